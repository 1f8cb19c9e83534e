/*
 * Starts a copy of the launcher as a child process and judges it from outside, by its X11 windows,
 * its exit status and the files it leaves. The folders, the projector file and the environment are
 * prepared before the start, since the launcher looks at them while starting up. The windows are
 * examined while it runs; the log is read after it has ended, when its last line must be there.
 * One data-driven test covers the projector places, an unwritable log and the ways to end the
 * program.
 */
#include "LauncherChild.h"
#include "X11Probe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

// Runs the real launcher binary on the X server and closes its window as a user would.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    // The two middle folders are the organization and application names, which Qt appends to
    // XDG_DATA_HOME.
    static QString logPath(const QString &dataHome)
    {
        return dataHome + QLatin1String("/PlimoMerovik/Plimo Launcher/logs/launcher-debug.log");
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class.
        if (!X11Probe().connected())
            QSKIP("needs an X server");
    }

    void startsShowsAndExitsCleanly_data()
    {
        // Where the projector lies: "beside" (the application folder's runtime), "per-user" (the
        // per-user application-data folder's runtime) or nowhere.
        QTest::addColumn<QString>("projectorPlace");
        QTest::addColumn<bool>("logWritable");
        // 0: the window is closed; otherwise the signal the session sends to end the launcher.
        QTest::addColumn<int>("endSignal");
        QTest::newRow("projector beside") << "beside" << true << 0;
        QTest::newRow("projector in the per-user folder") << "per-user" << true << 0;
        QTest::newRow("no projector") << "" << true << 0;
        // The projector lies beside the launcher here because the data folder, which holds the
        // per-user place, cannot exist in this row.
        QTest::newRow("no log file") << "beside" << false << 0;
        QTest::newRow("ended by SIGTERM") << "beside" << true << int(SIGTERM);
        QTest::newRow("ended by Ctrl+C") << "beside" << true << int(SIGINT);
        QTest::newRow("ended by SIGHUP") << "beside" << true << int(SIGHUP);
    }
    void startsShowsAndExitsCleanly()
    {
        QFETCH(QString, projectorPlace);
        QFETCH(bool, logWritable);
        QFETCH(int, endSignal);

        QTemporaryDir root;
        const QString appDir = root.filePath(QStringLiteral("T"));
        QVERIFY(QDir().mkpath(appDir));
        const QString launcher = appDir + QLatin1String("/plimo-launcher");
        // Copied so that the test decides what lies beside the binary: the launcher searches from
        // the folder it runs in. QFile::copy carries the execute permission over.
        QVERIFY(QFile::copy(QStringLiteral(PLIMO_LAUNCHER_PATH), launcher));
        const QString dataHome = root.filePath(QStringLiteral("data"));
        const QString userData = dataHome + QLatin1String("/PlimoMerovik/Plimo Launcher");
        // Also computed when there is no projector; the path is then neither created nor expected
        // in the log.
        const QString projector = (projectorPlace == QLatin1String("per-user") ? userData : appDir) +
                                  QLatin1String("/runtime/flashplayer_sa.exe");
        if (!projectorPlace.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(projector).path()));
            // An empty file is enough, because the launcher only looks for the projector at
            // startup and does not run it here.
            QFile file(projector);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        if (!logWritable) {
            QFile blocker(dataHome); // a file where the data folder must go
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment env = launcherChildEnvironment();
        // Home, data, configuration, cache and roaming folders all point below the temporary root,
        // so the run neither reads nor changes the user's own files.
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("APPDATA"), root.filePath(QStringLiteral("roaming")));
        // An inherited value such as offscreen would keep the launcher off the X server, and no
        // window would be found.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));

        QProcess process;
        process.setProcessEnvironment(env);
        // Kept, so that an end that is not clean shows what the launcher (or a sanitizer) said.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(launcher, QStringList());
        QVERIFY(process.waitForStarted());
        // Taken while the process runs, since QProcess reports 0 once it has ended.
        const qint64 pid = process.processId();

        X11Probe x11;
        QTRY_VERIFY_WITH_TIMEOUT(!x11.mappedWindowsOfProcess(pid).isEmpty(), 30000);
        const QList<WindowId> windows = x11.mappedWindowsOfProcess(pid);
        QCOMPARE(windows.size(), 1); // the game window stays hidden
        QCOMPARE(x11.geometry(windows.first()).size(), QSize(1320, 660));
        QCOMPARE(x11.title(windows.first()), QStringLiteral("Plimo Launcher"));
        // Set after the first frame, from the four pictures of the icon file.
        QTRY_COMPARE_WITH_TIMEOUT(x11.iconSizes(windows.first()).size(), 4, 30000);
        QList<QSize> iconSizes = x11.iconSizes(windows.first());
        // Sorted by width so that the order in which the window offers its icons does not matter.
        std::sort(iconSizes.begin(), iconSizes.end(),
                  [](const QSize &a, const QSize &b) { return a.width() < b.width(); });
        QCOMPARE(iconSizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {256, 256}}));

        if (endSignal)
            ::kill(pid_t(pid), endSignal);
        else
            x11.requestClose(windows.first());
        QVERIFY(process.waitForFinished(30000));
        const QByteArray said = process.readAll();
        // For the signal rows this proves that the launcher handles the signal and leaves its
        // event loop. The default action would kill the process, and exitStatus() would then
        // report a crash.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 qPrintable(QStringLiteral("status %1, code %2, output:\n%3")
                                .arg(process.exitStatus())
                                .arg(process.exitCode())
                                .arg(QString::fromLocal8Bit(said))));

        QFile log(logPath(dataHome));
        // The launcher must have run and ended normally without a log; there is nothing further to
        // read in this row.
        if (!logWritable) {
            QVERIFY(!log.exists());
            return;
        }
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines =
            QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The start line, the projector line and the exit line are the least that must be there.
        QVERIFY(lines.size() >= 3);
        QVERIFY(lines.first().endsWith(
            QLatin1String("[DEBUG] === Plimo Launcher Started (Clean Flash Standalone Runtime) ===")));
        QVERIFY(lines.last().endsWith(QLatin1String("[DEBUG] === Plimo Launcher Exited ===")));
        const QString all = lines.join(QLatin1Char('\n'));
        // Rebuilds the folders in search order. For an application folder /tmp/x/T, three levels
        // up gives /third_party/cleanflash/windows and one level up gives
        // /tmp/x/third_party/cleanflash/windows.
        QStringList searched{appDir + QLatin1String("/runtime"), appDir};
        for (const char *up : {"/../../..", "/../..", "/.."})
            searched << QDir::cleanPath(appDir + QLatin1String(up) +
                                        QLatin1String("/third_party/cleanflash/windows"));
        searched << userData + QLatin1String("/runtime");
        // The folders are joined with quote, comma, quote, and the outer quotes stand in the
        // pattern, so the result reads like a string list printed by qDebug.
        const QString probeLine =
            !projectorPlace.isEmpty()
                ? QStringLiteral("[DEBUG] [Main] Clean Flash Standalone Projector ready at \"%1\"")
                      .arg(projector)
                : QStringLiteral(
                      "[WARN] [Main] Clean Flash Standalone Projector binary not yet found beside \"%1\" "
                      "- looked for flashplayer_sa.exe in (\"%2\")")
                      .arg(appDir, searched.join(QLatin1String("\", \"")));
        QVERIFY2(all.contains(probeLine), qPrintable(all));
        // Expected in the row without a projector too: the trust file is written at startup
        // whether or not one was found.
        QVERIFY(QFile::exists(root.filePath(QStringLiteral(
            "roaming/Macromedia/Flash Player/#Security/FlashPlayerTrust/plimo_launcher.cfg"))));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
