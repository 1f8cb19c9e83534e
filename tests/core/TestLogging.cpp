/*
 * Opens log files in temporary folders, sends messages through Qt's logging calls and reads the
 * files back to check their lines. Logging::open puts its own message handler in place of the one
 * QtTest uses for its reports, so the tests remember that handler and reinstall it after each test
 * function or row. The rest covers the choice of log folder, truncation on a second start and a
 * file that cannot be opened.
 */
#include "Logging.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestLogging : public QObject
{
    Q_OBJECT

private:
    // The handler QtTest had installed when the run began.
    QtMessageHandler testHandler = nullptr;

    // Reads through a separate file object, so it sees only what has really reached the file.
    // Skipping empty parts drops the piece after the last newline, and an unreadable file gives an
    // empty list that fails the size checks.
    QStringList logLines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        // Qt has no call that just reads the current handler, so it is swapped out to learn it and
        // put straight back.
        testHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(testHandler);
    }
    // Runs after a failed test too, which may have returned with the log still open.
    void cleanup() { qInstallMessageHandler(testHandler); }

    void logFolder_data()
    {
        QTest::addColumn<QString>("appData");
        QTest::addColumn<QString>("folder");
        QTest::newRow("data location") << "/home/p/.local/share/PlimoMerovik/Plimo Launcher"
                                       << "/home/p/.local/share/PlimoMerovik/Plimo Launcher/logs";
        // An empty data location falls back to a folder in the home directory instead of a path
        // starting at /logs.
        QTest::newRow("no data location") << ""
                                          << "/home/p/.diraziredadov/logs";
    }
    void logFolder()
    {
        QFETCH(QString, appData);
        QFETCH(QString, folder);
        QCOMPARE(Logging::logFolder(appData, QStringLiteral("/home/p")), folder);
    }

    void writesOneFlushedLinePerMessage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("launcher-debug.log"));
        QVERIFY(Logging::open(path));
        qDebug() << "[Test] debug";
        qInfo("[Test] info");
        qWarning("[Test] warning");
        qCritical("[Test] critical");
        // The text reaches the handler with %1 and %2 in it. Building the line with a chain of
        // QString::arg calls could replace them, so they must arrive unchanged.
        qDebug("[Test] literal %s", "%1 and %2 100%");

        // Flushed per line: the file holds every line while the log is still open.
        QStringList lines = logLines(path);
        // The opening banner and the five messages above.
        QCOMPARE(lines.size(), 6);
        Logging::close();
        // Must not reach the file: the total grows from 6 to 7 lines through the closing banner
        // alone.
        qDebug("[Test] after close");

        lines = logLines(path);
        const QRegularExpression shape(
            QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\[([A-Z]+)\\] (.*)$"));
        QStringList words, texts;
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = shape.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            words << match.captured(1);
            texts << match.captured(2);
        }
        // The first and last words belong to the two banners, which are written as DEBUG like
        // ordinary messages.
        QCOMPARE(words, QStringList({"DEBUG", "DEBUG", "INFO", "WARN", "CRITICAL", "DEBUG", "DEBUG"}));
        QCOMPARE(texts.first(),
                 QStringLiteral("=== Plimo Launcher Started (Clean Flash Standalone Runtime) ==="));
        // Index 5 is the last message before the close, as the banner takes index 0.
        QCOMPARE(texts.at(5), QStringLiteral("[Test] literal %1 and %2 100%"));
        QCOMPARE(texts.last(), QStringLiteral("=== Plimo Launcher Exited ==="));
    }

    void secondStartTruncates()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("launcher-debug.log"));
        QVERIFY(Logging::open(path));
        qDebug("[Test] first run");
        Logging::close();
        QVERIFY(Logging::open(path));
        qDebug("[Test] second run");
        Logging::close();

        const QString all = logLines(path).join(QLatin1Char('\n'));
        QVERIFY(!all.contains(QLatin1String("first run")));
        QVERIFY(all.contains(QLatin1String("second run")));
        // Opening banner, one message, closing banner. A log that was appended to would hold six
        // lines.
        QCOMPARE(logLines(path).size(), 3);
    }

    void unopenableFileInstallsNothing()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path below a regular file cannot be opened, not even by root.
        QVERIFY(!Logging::open(dir.filePath(QStringLiteral("file/launcher-debug.log"))));
        // Installing a handler returns the one before it, so getting testHandler back shows that
        // the failed open left it in place.
        QVERIFY(qInstallMessageHandler(testHandler) == testHandler);
        // Called with no log open, which close has to tolerate.
        Logging::close();
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "TestLogging.moc"
