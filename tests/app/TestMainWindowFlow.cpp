/*
 * Signs in through the real main window by typing into its login form, then checks both ends: the
 * session the window holds and the requests the portal counted. initTestCase must write the
 * portal's address to the settings before a window is built.
 */
#include "DevPortal.h"
#include "LoginPage.h"
#include "MainWindow.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

// The main window against the development portal: the configured portal is the one signed in to.
class TestMainWindowFlow : public QObject
{
    Q_OBJECT

private:
    // Declared before the portal, so it is set up first and torn down last.
    TestEnvironment environment;
    DevPortal portal;

private slots:
    void initTestCase()
    {
        // QSettings derives its file path from these two names, so they are set before it is used.
        QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
        QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
        QVERIFY(portal.isRunning());
        portal.seedDemo();
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                           QCoreApplication::applicationName());
        settings.setValue(QStringLiteral("launcher/baseUrl"), portal.baseUrl());
    }

    void signsInOnTheConfiguredPortal()
    {
        MainWindow window;
        window.show();
        QCOMPARE(window.stack->currentWidget(), static_cast<QWidget *>(window.loginPage));

        auto *account = window.loginPage->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
        auto *password = window.loginPage->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        auto *login = window.loginPage->findChild<QPushButton *>(QStringLiteral("loginButton"));
        // findChild gives null for a missing name or a different type.
        QVERIFY(account && password && login);
        QTest::keyClicks(account, QStringLiteral("demo"));
        QTest::keyClicks(password, QStringLiteral("demo123"));
        QTest::mouseClick(login, Qt::LeftButton);

        // The answer arrives through the event loop, which this wait keeps running.
        QTRY_COMPARE_WITH_TIMEOUT(window.session.username(), QStringLiteral("demo"), 15000);
        QCOMPARE(window.session.sessionToken(), QStringLiteral("web-session"));
        QCOMPARE(portal.requestCount("checkuser.ashx"), 1);
    }
};

QTEST_MAIN(TestMainWindowFlow)
#include "TestMainWindowFlow.moc"
