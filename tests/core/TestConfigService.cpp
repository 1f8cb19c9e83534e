/*
 * Writes values into the launcher's ini file through QSettings and checks what ConfigService makes
 * of them, including its fallbacks for missing, blank and unknown values. The settings go to a
 * temporary folder owned by the environment member, and all tests share the one file there. QtTest
 * runs the slots in the order they are declared, and the check for a missing file relies on coming
 * before those that write.
 */
#include "ConfigService.h"
#include "LauncherDefaults.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

class TestConfigService : public QObject
{
    Q_OBJECT

private slots:
    // Both names are part of the ini file's path, so they must be set before any QSettings or
    // ConfigService is made.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
        QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
    }

    // Has to stay ahead of the other tests, which create the file.
    void missingFileGivesDefault()
    {
        QSettings probe(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                        QCoreApplication::applicationName());
        // Guards the user's real settings: if the path were outside the temporary root, the later
        // tests would write there.
        QVERIFY(probe.fileName().startsWith(environment.root()));
        // Constructing a QSettings does not create its file, so the probe does not spoil the
        // condition it checks.
        QVERIFY(!QFile::exists(probe.fileName()));
        ConfigService config;
        QCOMPARE(config.baseUrl(), QString::fromLatin1(Launcher::defaultPortalBaseUrl));
    }

    void baseUrl_data()
    {
        // Separates a key that is absent from one stored as an empty string, which the stored
        // column alone cannot express.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        const QString fallback = QString::fromLatin1(Launcher::defaultPortalBaseUrl);
        QTest::newRow("no value") << false << "" << fallback;
        QTest::newRow("empty") << true << "" << fallback;
        QTest::newRow("blanks") << true << " \t " << fallback;
        // This one address counts as no choice at all and gives way to the present default.
        QTest::newRow("old default") << true << "http://localhost:8080" << fallback;
        // Blanks are trimmed before the comparison with the old default, so padding does not hide
        // it.
        QTest::newRow("old default padded") << true << "  http://localhost:8080\t" << fallback;
        // The old default must match exactly. A trailing slash is enough to make it the user's own
        // value.
        QTest::newRow("trailing slash kept") << true << "http://localhost:8080/"
                                             << "http://localhost:8080/";
        QTest::newRow("capitals kept") << true << "HTTP://localhost:8080"
                                       << "HTTP://localhost:8080";
        QTest::newRow("trimmed only") << true << " \thttps://portal.example.com/game \t"
                                      << "https://portal.example.com/game";
        // The value is not checked or completed, so a host without a scheme comes back as it was
        // stored.
        QTest::newRow("bare host") << true << "portal.example.com"
                                   << "portal.example.com";
    }
    void baseUrl()
    {
        QFETCH(bool, present);
        QFETCH(QString, stored);
        QFETCH(QString, expected);

        QSettings writer(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                         QCoreApplication::applicationName());
        // Rows share one file, so a row without a value has to remove what the row before it
        // stored.
        if (present)
            writer.setValue(QStringLiteral("launcher/baseUrl"), stored);
        else
            writer.remove(QStringLiteral("launcher/baseUrl"));
        // Writes the change to the ini file before ConfigService reads it.
        writer.sync();

        ConfigService config;
        QCOMPARE(config.baseUrl(), expected);
    }

    void runtimeEngine_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no value") << false << "" << "auto";
        QTest::newRow("blank") << true << "  " << "auto";
        QTest::newRow("projector") << true << "projector" << "projector";
        // The engine name is trimmed and lowered, so callers can compare it with plain lower-case
        // text.
        QTest::newRow("emulator, any case, padded") << true << " Emulator\t" << "emulator";
        QTest::newRow("auto") << true << "auto" << "auto";
        QTest::newRow("unknown") << true << "ruffle" << "auto";
    }
    void runtimeEngine()
    {
        QFETCH(bool, present);
        QFETCH(QString, stored);
        QFETCH(QString, expected);

        QSettings writer(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                         QCoreApplication::applicationName());
        if (present)
            writer.setValue(QStringLiteral("runtime/engine"), stored);
        else
            writer.remove(QStringLiteral("runtime/engine"));
        writer.sync();

        // Only an unknown name is worth a warning: "ruffle" meets all three conditions, while a
        // blank value fails the second and "auto" the third. The expectation has to be set before
        // ConfigService reads the value, and QtTest fails the row if the warning never comes.
        if (expected == QLatin1String("auto") && !stored.trimmed().isEmpty() && stored != expected)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("runtime/engine .* using auto")));
        ConfigService config;
        QCOMPARE(config.runtimeEngine(), expected);
    }

private:
    // Created before the first QSettings of the process, which fixes the user folder.
    TestEnvironment environment;
};

QTEST_GUILESS_MAIN(TestConfigService)
#include "TestConfigService.moc"
