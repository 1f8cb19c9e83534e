// Renders the login screen, the registration dialog and the server screen to PNG files,
// without a display:
//   plimo-screenshots <output folder>
// An in-process development portal gives the captcha and, after a real sign-in, the server list.

#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "LoginPage.h"
#include "RegisterDialog.h"
#include "ServerSelectPage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFont>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

#include <functional>

namespace {

// Runs the event loop until the condition holds; false when it does not within the limit.
bool waitFor(const std::function<bool()> &condition, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

bool save(QWidget *widget, const QString &path)
{
    QCoreApplication::processEvents();
    if (!widget->grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    QTextStream(stdout) << path << '\n';
    return true;
}

template<typename T> T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The offscreen platform defaults to 12 pt; the desktop platforms (xcb, Windows) use 9 pt.
    QFont font = QApplication::font();
    font.setPointSize(9);
    QApplication::setFont(font);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: plimo-screenshots <output folder>\n";
        return 2;
    }
    const QDir out(arguments.at(1));
    if (!QDir().mkpath(out.path())) {
        QTextStream(stderr) << "cannot create " << out.path() << '\n';
        return 1;
    }

    DevPortal portal;
    if (!portal.isRunning()) {
        QTextStream(stderr) << "the development portal did not start\n";
        return 1;
    }
    portal.seedDemo();
    LauncherApiClient client(portal.baseUrl());

    LoginPage page(&client);
    page.show();
    child<QLineEdit>(&page, "accountEdit")->setText(QStringLiteral("alice"));
    child<QLineEdit>(&page, "passwordEdit")->setText(QStringLiteral("secret"));
    bool ok = save(&page, out.filePath(QStringLiteral("login-page.png")));

    // An empty password: the status line shows its error look.
    child<QLineEdit>(&page, "passwordEdit")->clear();
    child<QPushButton>(&page, "loginButton")->click();
    ok = save(&page, out.filePath(QStringLiteral("login-page-error.png"))) && ok;
    page.hide();

    RegisterDialog dialog(portal.baseUrl());
    dialog.show();
    auto *status = child<QLabel>(&dialog, "statusLabel");
    if (!waitFor([status] { return status->text() == QStringLiteral("Sẵn sàng đăng ký"); })) {
        QTextStream(stderr) << "no captcha from the development portal\n";
        return 1;
    }
    child<QLineEdit>(&dialog, "usernameEdit")->setText(QStringLiteral("newplayer"));
    child<QLineEdit>(&dialog, "passwordEdit")->setText(QStringLiteral("secret"));
    child<QLineEdit>(&dialog, "confirmPasswordEdit")->setText(QStringLiteral("secret"));
    child<QLineEdit>(&dialog, "emailEdit")->setText(QStringLiteral("newplayer@example.com"));
    ok = save(&dialog, out.filePath(QStringLiteral("register-dialog.png"))) && ok;
    dialog.hide();

    // The server screen as a signed-in player first sees it.
    bool signedIn = false;
    client.login(QStringLiteral("demo"), QStringLiteral("demo123"),
                 [&signedIn](bool success, const QString &, const QString &) { signedIn = success; });
    QJsonArray servers;
    bool listed = false;
    if (waitFor([&signedIn] { return signedIn; })) {
        client.fetchServerList([&](bool success, const QJsonArray &list, const QString &) {
            servers = list;
            listed = success;
        });
    }
    if (!waitFor([&listed] { return listed; })) {
        QTextStream(stderr) << "no server list from the development portal\n";
        return 1;
    }
    ServerSelectPage serverPage(&client);
    serverPage.setUsername(QStringLiteral("demo"));
    serverPage.reset();
    serverPage.setServers(servers);
    serverPage.show();
    ok = save(&serverPage, out.filePath(QStringLiteral("server-page.png"))) && ok;
    return ok ? 0 : 1;
}
