/*
 * Runs the real login page and API client against a local DevPortal and checks what the user sees,
 * what the page signals and what the portal was asked. Each test gets a fresh environment, portal,
 * client and page from init(). Sign-ins are asynchronous: a check right after a click sees the
 * state in between, and the result comes once a signal spy has waited. Registration is different,
 * as its dialog runs a nested loop inside the click, so a RegistrationDriver has to be in place
 * before that click.
 */
#include "BrowserRecorder.h"
#include "ClearCacheUseCase.h"
#include "DesignGrid.h"
#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "LoginPage.h"
#include "LoginPanelFrame.h"
#include "RegisterDialog.h"
#include "TestEnvironment.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

// Lets a QVariant carry a session, which is how QSignalSpy keeps signal arguments. The macro has
// to stand outside every namespace.
Q_DECLARE_METATYPE(UserSession)

namespace {

// The three styles are compared with the label's style sheet as plain text, so a change of even
// one space in the page's style has to be repeated here.
const QString neutralStyle = QStringLiteral(
    "QLabel { color: #6f3512; background: transparent; font-family: 'Segoe UI'; font-size: 9pt; }");
const QString errorStyle = QStringLiteral(
    "QLabel { color: #c02b18; background: transparent; font-family: 'Segoe UI Semibold', 'Segoe "
    "UI'; font-size: 9pt; font-weight: 700; }");
const QString successStyle = QStringLiteral(
    "QLabel { color: #167a2f; background: transparent; font-family: 'Segoe UI Semibold', 'Segoe "
    "UI'; font-size: 9pt; font-weight: 700; }");

// Acts on the registration dialog from inside its nested loop, once its captcha has arrived.
class RegistrationDriver : public QObject
{
public:
    // Polling begins at once. Create the driver before the click that opens the dialog, since that
    // click returns only after the dialog has closed.
    explicit RegistrationDriver(std::function<void(RegisterDialog *)> action)
        : action(std::move(action))
    {
        connect(&timer, &QTimer::timeout, this, &RegistrationDriver::poll);
        timer.start(5);
    }
    // Lets the test tell a dialog that was worked from one that never opened, where the checks
    // after it might pass for no reason.
    bool acted = false;

private:
    void poll()
    {
        // Gives the modal window in front, so while a message box covers the dialog the cast fails
        // and the tick does nothing.
        auto *dialog = qobject_cast<RegisterDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (dialog->findChild<QLabel *>(QStringLiteral("statusLabel"))->text() !=
            QStringLiteral("Sẵn sàng đăng ký"))
            return;
        // Stopped before the action runs. The action may enter an event loop of its own, and a
        // further tick in there would carry it out a second time.
        timer.stop();
        acted = true;
        action(dialog);
    }

    std::function<void(RegisterDialog *)> action;
    QTimer timer;
};

} // namespace

// Finds the controls by object name and works them as a user would, with clicks and keys. The one
// shortcut is failureTexts(), which calls the page's completion directly.
class TestLoginPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsSitOnTheirFrames_data();
    void controlsSitOnTheirFrames();
    void filledTemplates_data();
    void filledTemplates();
    void emptyFieldSendsNothing_data();
    void emptyFieldSendsNothing();
    void enterSignsInOnlyFromPasswordField();
    void successEmitsSessionAndKeepsStatus();
    void secondEnterDuringSignInIsIgnored();
    void accountOfSpacesIsSentAsTyped();
    void failureShowsPortalText_data();
    void failureShowsPortalText();
    void failureTexts_data();
    void failureTexts();
    void resetClearsStatus();
    void cancelledRegistrationChangesNothing();
    void registrationFillsFieldsAndSignsIn();
    void toggleTwiceHidesPasswordAgain();
    void forgotPasswordOpensHomePage();
    void clearCacheOutcomes_data();
    void clearCacheOutcomes();

private:
    // Finds a control by its object name and type; the result is null when either differs. The
    // names are thus part of what the page must keep.
    template<typename T> T *child(const char *name) const
    {
        return page->findChild<T *>(QLatin1String(name));
    }
    QLineEdit *accountEdit() const { return child<QLineEdit>("accountEdit"); }
    QLineEdit *passwordEdit() const { return child<QLineEdit>("passwordEdit"); }
    QLabel *statusLabel() const { return child<QLabel>("statusLabel"); }
    QPushButton *loginButton() const { return child<QPushButton>("loginButton"); }
    QPushButton *registerButton() const { return child<QPushButton>("registerButton"); }
    void clickFourthTab();

    // Declared in order of dependence: the page holds a plain pointer to the client, and the
    // client is built on the portal's address.
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<DevPortal> portal;
    std::unique_ptr<LauncherApiClient> client;
    std::unique_ptr<LoginPage> page;
};

void TestLoginPage::initTestCase()
{
    // Makes the type known at run time as well, so that the spy can copy the session out of
    // loginSuccess.
    qRegisterMetaType<UserSession>();
}

void TestLoginPage::init()
{
    // Made first and dropped last, so the portal, the client and the page live entirely inside the
    // test's own environment.
    environment = std::make_unique<TestEnvironment>();
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    // The one account known at the start. Tests that need a refused sign-in use another name or
    // script the answer.
    portal->addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    client = std::make_unique<LauncherApiClient>(portal->baseUrl());
    page = std::make_unique<LoginPage>(client.get());
    page->show();
    // The tests set focus and send keys and clicks, so they start only when the window is really
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
}

void TestLoginPage::cleanup()
{
    // Released in the reverse order of init(): the page goes while the client it points to still
    // exists.
    page.reset();
    client.reset();
    portal.reset();
    environment.reset();
}

void TestLoginPage::controlsSitOnTheirFrames_data()
{
    QTest::addColumn<QString>("name");
    // Pixels relative to the parent, already scaled by 1.2. The register button, for example, is
    // 619,426 198x53 in design units and 743,511 238x64 here.
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("minimise") << "minimizeButton" << QRect(1145, 34, 41, 41);
    QTest::newRow("close") << "closeButton" << QRect(1193, 34, 41, 41);
    QTest::newRow("account caption") << "accountLabel" << QRect(736, 204, 139, 31);
    QTest::newRow("account field") << "accountEdit" << QRect(736, 235, 250, 34);
    QTest::newRow("password caption") << "passwordLabel" << QRect(736, 274, 252, 31);
    QTest::newRow("password field") << "passwordEdit" << QRect(736, 305, 250, 34);
    // Measured inside the password field, which is 250 wide: the button covers 215 to 244 and
    // leaves 6 pixels at the right.
    QTest::newRow("password toggle") << "passwordToggleButton" << QRect(215, 2, 29, 29);
    QTest::newRow("remember") << "rememberCheckBox" << QRect(736, 350, 125, 22);
    QTest::newRow("forgot password") << "forgotPasswordButton" << QRect(864, 350, 124, 22);
    QTest::newRow("sign in") << "loginButton" << QRect(778, 420, 168, 61);
    QTest::newRow("register") << "registerButton" << QRect(743, 511, 238, 64);
    QTest::newRow("status") << "statusLabel" << QRect(728, 384, 266, 34);
}

void TestLoginPage::controlsSitOnTheirFrames()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    auto *widget = page->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    const bool inField = name == QLatin1String("passwordToggleButton");
    // The geometry counts from the parent, so the same numbers under another parent would put the
    // control somewhere else.
    QCOMPARE(widget->parentWidget(), inField ? static_cast<QWidget *>(passwordEdit())
                                             : static_cast<QWidget *>(page->findChild<LoginPanelFrame *>()));
    QCOMPARE(page->findChild<LoginPanelFrame *>()->size(), DesignGrid::panelSize);
}

void TestLoginPage::filledTemplates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("styleSheet");

    // %1 is the padding on the right, the one thing in which the two fields differ.
    const QString field = QStringLiteral(
        "QLineEdit { background: #ffffff; color: #1f1f1f; border: 1px solid rgba(150, 120, 65, 170); "
        "border-radius: 5px; font-family: Tahoma; font-size: 9pt; padding: 2px %1px 2px 7px; }"
        "QLineEdit:hover { border: 1px solid rgba(83, 167, 207, 210); }"
        "QLineEdit:focus { border: 1px solid #2caed6; background: #fffefa; }"
        "QLineEdit::placeholder { color: #777777; }");
    // The blocks join without a space, as in "}QPushButton:hover". The comparison is of plain
    // text, so that detail has to match too.
    const QString button = QStringLiteral(
        "QPushButton { border: none; background-color: transparent; border-image: url(%1) 0 0 0 0 stretch "
        "stretch; }QPushButton:hover { border-image: url(%2) 0 0 0 0 stretch stretch; }QPushButton:pressed { "
        "border-image: url(%3) 0 0 0 0 stretch stretch; }");
    QTest::newRow("account field") << "accountEdit" << field.arg(QLatin1String("8"));
    // The eye button begins 250 - 215 = 35 pixels from the right edge; a padding of 38 keeps long
    // passwords from running under it.
    QTest::newRow("password field, room for the eye") << "passwordEdit" << field.arg(QLatin1String("38"));
    QTest::newRow("minimise") << "minimizeButton"
                              << button.arg(QLatin1String(":/assets/ui/controls/minimize.png"),
                                            QLatin1String(":/assets/ui/controls/minimize_hover.png"),
                                            QLatin1String(":/assets/ui/controls/minimize_pressed.png"));
    QTest::newRow("close") << "closeButton"
                           << button.arg(QLatin1String(":/assets/ui/controls/close.png"),
                                         QLatin1String(":/assets/ui/controls/close_hover.png"),
                                         QLatin1String(":/assets/ui/controls/close_pressed.png"));
}

void TestLoginPage::filledTemplates()
{
    QFETCH(QString, name);
    QFETCH(QString, styleSheet);
    QCOMPARE(page->findChild<QWidget *>(name)->styleSheet(), styleSheet);
}

void TestLoginPage::emptyFieldSendsNothing_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("account empty") << QString() << QStringLiteral("secret");
    QTest::newRow("password empty") << QStringLiteral("alice") << QString();
    QTest::newRow("both empty") << QString() << QString();
}

void TestLoginPage::emptyFieldSendsNothing()
{
    QFETCH(QString, account);
    QFETCH(QString, password);

    accountEdit()->setText(account);
    passwordEdit()->setText(password);
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    // Needs no waiting, because the fields are checked within the click itself.
    QCOMPARE(statusLabel()->text(), QStringLiteral("Vui lòng nhập đủ thông tin !"));
    QCOMPARE(statusLabel()->styleSheet(), errorStyle);
    QVERIFY(loginButton()->isEnabled());
    QVERIFY(registerButton()->isEnabled());

    // A complete sign-in afterwards is the portal's first visit: nothing went out before it.
    QSignalSpy success(page.get(), &LoginPage::loginSuccess);
    accountEdit()->setText(QStringLiteral("alice"));
    passwordEdit()->setText(QStringLiteral("secret"));
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    QVERIFY(success.wait());
    QCOMPARE(portal->requestCount(QStringLiteral("login.html")), 1);
    QCOMPARE(portal->requestCount(QStringLiteral("checkuser.ashx")), 1);
}

void TestLoginPage::enterSignsInOnlyFromPasswordField()
{
    QSignalSpy success(page.get(), &LoginPage::loginSuccess);
    accountEdit()->setText(QStringLiteral("alice"));
    passwordEdit()->setText(QStringLiteral("secret"));

    accountEdit()->setFocus();
    // Return and the keypad's Enter are different keys, so both are tried.
    QTest::keyClick(accountEdit(), Qt::Key_Return);
    QTest::keyClick(accountEdit(), Qt::Key_Enter);
    // Neither the error for missing input nor the progress text has appeared, so the keys did
    // nothing at all.
    QCOMPARE(statusLabel()->text(), QString());
    QVERIFY(loginButton()->isEnabled());

    passwordEdit()->setFocus();
    QTest::keyClick(passwordEdit(), Qt::Key_Return);
    // No events are processed between the key and this check, so the portal's answer cannot have
    // changed the text yet.
    QCOMPARE(statusLabel()->text(), QStringLiteral("Đang đăng nhập..."));
    QVERIFY(!loginButton()->isEnabled());
    QVERIFY(success.wait());
    QCOMPARE(success.count(), 1);
    QCOMPARE(portal->requestCount(QStringLiteral("checkuser.ashx")), 1);
}

void TestLoginPage::successEmitsSessionAndKeepsStatus()
{
    QSignalSpy success(page.get(), &LoginPage::loginSuccess);
    QSignalSpy failure(page.get(), &LoginPage::loginFailed);
    accountEdit()->setText(QStringLiteral("alice"));
    passwordEdit()->setText(QStringLiteral("secret"));
    QTest::mouseClick(loginButton(), Qt::LeftButton);

    // The state while the answer is under way: the buttons are locked against a second start, but
    // the fields can still be edited.
    QCOMPARE(statusLabel()->styleSheet(), neutralStyle);
    QVERIFY(!loginButton()->isEnabled());
    QVERIFY(!registerButton()->isEnabled());
    QVERIFY(accountEdit()->isEnabled());
    QVERIFY(passwordEdit()->isEnabled());

    QVERIFY(success.wait());
    const auto session = success.first().first().value<UserSession>();
    QCOMPARE(session.username(), QStringLiteral("alice"));
    QCOMPARE(session.sessionToken(), QStringLiteral("web-session"));
    // Success leaves the progress text standing. Only the buttons return to normal, and what
    // follows is up to whoever receives the signal.
    QCOMPARE(statusLabel()->text(), QStringLiteral("Đang đăng nhập..."));
    QVERIFY(loginButton()->isEnabled());
    QVERIFY(registerButton()->isEnabled());
    QCOMPARE(failure.count(), 0);
}

void TestLoginPage::secondEnterDuringSignInIsIgnored()
{
    QSignalSpy success(page.get(), &LoginPage::loginSuccess);
    accountEdit()->setText(QStringLiteral("alice"));
    passwordEdit()->setText(QStringLiteral("secret"));
    passwordEdit()->setFocus();
    QTest::keyClick(passwordEdit(), Qt::Key_Return);
    // Sent before the event loop runs again, so the first sign-in is certainly still open.
    QTest::keyClick(passwordEdit(), Qt::Key_Return);
    QVERIFY(success.wait());

    // A later sign-in is the second one the portal sees, and the page reports it alone.
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    QTRY_COMPARE(success.count(), 2);
    // Had the second Enter gone through, the portal would have counted three visits by now.
    QCOMPARE(portal->requestCount(QStringLiteral("login.html")), 2);
    QCOMPARE(portal->requestCount(QStringLiteral("checkuser.ashx")), 2);
}

void TestLoginPage::accountOfSpacesIsSentAsTyped()
{
    QSignalSpy failure(page.get(), &LoginPage::loginFailed);
    // The check for missing input looks for an empty text and does not trim, so three spaces count
    // as an account and are left for the portal to refuse.
    accountEdit()->setText(QStringLiteral("   "));
    passwordEdit()->setText(QStringLiteral("secret"));
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    QCOMPARE(statusLabel()->text(), QStringLiteral("Đang đăng nhập..."));
    QVERIFY(failure.wait());
    QCOMPARE(portal->lastRequest(QStringLiteral("checkuser.ashx")).param(QStringLiteral("username")),
             QStringLiteral("   "));
}

void TestLoginPage::failureShowsPortalText_data()
{
    QTest::addColumn<QByteArray>("answer");
    // The label's text and the signal's text are listed apart, because the page rewords the first
    // and passes on the second.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");

    // A locked account is recognised whatever the case of the letters. The label then shows a
    // fixed sentence, while the signal keeps the portal's own spelling.
    QTest::newRow("locked, capitals")
        << QByteArray("Tài khoản đã BỊ KHÓA") << QStringLiteral("Tài khoản của bạn đã bị khóa !")
        << QStringLiteral("Tài khoản đã BỊ KHÓA");
    QTest::newRow("portal text") << QByteArray("Sai mật khẩu")
                                 << QStringLiteral("Đăng nhập thất bại: Sai mật khẩu")
                                 << QStringLiteral("Sai mật khẩu");
    // The words appear twice because the client already reports "Đăng nhập thất bại" for a blank
    // answer, and the page puts the same words in front of any error.
    QTest::newRow("empty answer") << QByteArray(" \r\n")
                                  << QStringLiteral("Đăng nhập thất bại: Đăng nhập thất bại")
                                  << QStringLiteral("Đăng nhập thất bại");
}

void TestLoginPage::failureShowsPortalText()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, status);
    QFETCH(QString, error);

    // Set before the click, as it replaces the answer to the next check. The account and password
    // are right, so the failure comes from the scripted text alone.
    portal->scriptNextAnswer(QStringLiteral("checkuser.ashx"), DevPortal::Answer::text(answer));
    QSignalSpy success(page.get(), &LoginPage::loginSuccess);
    QSignalSpy failure(page.get(), &LoginPage::loginFailed);
    accountEdit()->setText(QStringLiteral("alice"));
    passwordEdit()->setText(QStringLiteral("secret"));
    QTest::mouseClick(loginButton(), Qt::LeftButton);

    QVERIFY(failure.wait());
    QCOMPARE(failure.first().first().toString(), error);
    QCOMPARE(statusLabel()->text(), status);
    QCOMPARE(statusLabel()->styleSheet(), errorStyle);
    QVERIFY(loginButton()->isEnabled());
    QVERIFY(registerButton()->isEnabled());
    QCOMPARE(success.count(), 0);
}

void TestLoginPage::failureTexts_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("status");

    // The space after the colon stays even when nothing follows it.
    QTest::newRow("empty") << QString() << QStringLiteral("Đăng nhập thất bại: ");
    QTest::newRow("white space only") << QStringLiteral("  \n ") << QStringLiteral("Đăng nhập thất bại: ");
    QTest::newRow("trimmed") << QStringLiteral("  Connection refused\n")
                             << QStringLiteral("Đăng nhập thất bại: Connection refused");
    QTest::newRow("locked, lower case")
        << QStringLiteral("tài khoản bị khóa") << QStringLiteral("Tài khoản của bạn đã bị khóa !");
    QTest::newRow("locked, mixed case")
        << QStringLiteral("Bị Khóa rồi") << QStringLiteral("Tài khoản của bạn đã bị khóa !");
    // Only the case is ignored, not the marks: "bi khoa" is shown like any other error.
    QTest::newRow("locked without diacritics is not locked")
        << QStringLiteral("bi khoa") << QStringLiteral("Đăng nhập thất bại: bi khoa");
}

// The real client never reports an empty text, so these cases go straight to the completion.
void TestLoginPage::failureTexts()
{
    QFETCH(QString, error);
    QFETCH(QString, status);

    QSignalSpy failure(page.get(), &LoginPage::loginFailed);
    // No sign-in is under way and nothing goes over the network, so the results can be checked at
    // once.
    page->completeLogin(false, QString(), error);
    QCOMPARE(statusLabel()->text(), status);
    QCOMPARE(statusLabel()->styleSheet(), errorStyle);
    QCOMPARE(failure.count(), 1);
    // The signal carries the error as it came in, with its white space; trimming is for the label
    // alone.
    QCOMPARE(failure.first().first().toString(), error);
}

void TestLoginPage::resetClearsStatus()
{
    // Both fields are still empty, so this click brings up the error text without asking the
    // portal.
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    QCOMPARE(statusLabel()->styleSheet(), errorStyle);
    accountEdit()->setText(QStringLiteral("kept"));
    page->reset();
    QCOMPARE(statusLabel()->text(), QString());
    QCOMPARE(statusLabel()->styleSheet(), neutralStyle);
    // A reset clears the message but must not throw away what the user typed.
    QCOMPARE(accountEdit()->text(), QStringLiteral("kept"));
    QVERIFY(loginButton()->isEnabled());
}

void TestLoginPage::cancelledRegistrationChangesNothing()
{
    accountEdit()->setText(QStringLiteral("someone"));
    passwordEdit()->setText(QStringLiteral("typed"));
    // This account is not known to the portal, so the sign-in fails and leaves an error on the
    // label. With an empty label, the test could not show that cancelling keeps the status.
    QTest::mouseClick(loginButton(), Qt::LeftButton);
    QSignalSpy failure(page.get(), &LoginPage::loginFailed);
    QVERIFY(failure.wait());
    const QString statusBefore = statusLabel()->text();
    const QString styleBefore = statusLabel()->styleSheet();

    RegistrationDriver driver([](RegisterDialog *dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
    });
    // Comes back once the driver has closed the dialog, so the checks below see the page after the
    // cancellation.
    QTest::mouseClick(registerButton(), Qt::LeftButton);

    QVERIFY(driver.acted);
    QCOMPARE(accountEdit()->text(), QStringLiteral("someone"));
    QCOMPARE(passwordEdit()->text(), QStringLiteral("typed"));
    QCOMPARE(statusLabel()->text(), statusBefore);
    QCOMPARE(statusLabel()->styleSheet(), styleBefore);
    // The one request is the failed sign-in from before; cancelling must not start another.
    QCOMPARE(portal->requestCount(QStringLiteral("checkuser.ashx")), 1);
    // The page must delete the dialog after use, or one would pile up with each opening.
    QVERIFY(!page->findChild<RegisterDialog *>());
}

void TestLoginPage::registrationFillsFieldsAndSignsIn()
{
    DevPortal *devPortal = portal.get();
    // The account is entered with spaces around it and must arrive trimmed, unlike on the sign-in
    // page. The password has a space inside, which must be kept. The captcha code is read when the
    // action runs, since it does not exist before the dialog has asked for it.
    RegistrationDriver driver([devPortal](RegisterDialog *dialog) {
        const auto set = [dialog](const char *name, const QString &text) {
            dialog->findChild<QLineEdit *>(QLatin1String(name))->setText(text);
        };
        set("usernameEdit", QStringLiteral(" newcomer "));
        set("passwordEdit", QStringLiteral("new pass"));
        set("confirmPasswordEdit", QStringLiteral("new pass"));
        set("emailEdit", QStringLiteral("newcomer@example.com"));
        set("captchaEdit", devPortal->lastCaptchaCode());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("registerButton")), Qt::LeftButton);
    });
    QSignalSpy success(page.get(), &LoginPage::loginSuccess);
    QTest::mouseClick(registerButton(), Qt::LeftButton);

    QVERIFY(driver.acted);
    // The account is there as soon as the click returns, because the registration is completed
    // inside the dialog's loop.
    QVERIFY(portal->hasAccount(QStringLiteral("newcomer")));
    QCOMPARE(accountEdit()->text(), QStringLiteral("newcomer"));
    QCOMPARE(passwordEdit()->text(), QStringLiteral("new pass"));
    // The sign-in starts in the same turn and writes its own status over the registration's.
    QCOMPARE(statusLabel()->text(), QStringLiteral("Đang đăng nhập..."));
    QVERIFY(!loginButton()->isEnabled());
    QVERIFY(!page->findChild<RegisterDialog *>());

    // The sign-in with the new account is still open here and needs the event loop to finish.
    QVERIFY(success.wait());
    QCOMPARE(success.first().first().value<UserSession>().username(), QStringLiteral("newcomer"));
    QCOMPARE(portal->lastRequest(QStringLiteral("checkuser.ashx")).param(QStringLiteral("username")),
             QStringLiteral("newcomer"));
}

void TestLoginPage::toggleTwiceHidesPasswordAgain()
{
    auto *toggle = child<QToolButton>("passwordToggleButton");
    // Icons cannot be compared directly, so both sides are drawn at the button's icon size and
    // their pixels compared.
    const auto iconImage = [](const QIcon &icon) { return icon.pixmap(QSize(23, 23)).toImage(); };
    const QImage eye = iconImage(QIcon(QStringLiteral(":/assets/ui/auth/password_eye.svg")));
    const QImage eyeOff = iconImage(QIcon(QStringLiteral(":/assets/ui/auth/password_eye_off.svg")));
    // Missing image files would give empty pictures that are all equal, and the comparisons below
    // would then prove nothing.
    QVERIFY(!eye.isNull());
    QVERIFY(eye != eyeOff);

    QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
    // The tooltip names what the next click will do, not the present state: "show" while the
    // password is hidden.
    QCOMPARE(toggle->toolTip(), QStringLiteral("Hiện mật khẩu"));
    QCOMPARE(toggle->iconSize(), QSize(23, 23));
    QCOMPARE(iconImage(toggle->icon()), eye);

    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Normal);
    QCOMPARE(toggle->toolTip(), QStringLiteral("Ẩn mật khẩu"));
    QCOMPARE(iconImage(toggle->icon()), eyeOff);

    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(toggle->toolTip(), QStringLiteral("Hiện mật khẩu"));
    QCOMPARE(iconImage(toggle->icon()), eye);
}

void TestLoginPage::forgotPasswordOpensHomePage()
{
    // Has to exist before the click, so that the opened address is caught here.
    BrowserRecorder browser;
    QTest::mouseClick(child<QPushButton>("forgotPasswordButton"), Qt::LeftButton);
    QCOMPARE(browser.openedUrls, QList<QUrl>{QUrl(QStringLiteral("http://portal.plimo.example/"))});
}

// Clicks the tab that clears the cache. The events go to the panel itself, so the tab is found by
// position alone.
void TestLoginPage::clickFourthTab()
{
    auto *panel = page->findChild<LoginPanelFrame *>();
    // The size does not matter, only the corner: 650,110 in design units is pixel 780,132. The tab
    // begins at 593 units, so this lies well inside it.
    const QPoint tab = DesignGrid::scaledRect(650, 110, 0, 0).topLeft();
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, tab);
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, tab);
}

void TestLoginPage::clearCacheOutcomes_data()
{
    // A key for the state that clearCacheOutcomes() prepares. "nothing" has no branch there, as
    // the emptied folders are already the state it wants.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("style");

    QTest::newRow("something cleared")
        << "flash data" << QStringLiteral("Xóa cache thành công !") << successStyle;
    QTest::newRow("nothing to clear")
        << "nothing" << QStringLiteral("Không có cache cũ để xóa !") << errorStyle;
    QTest::newRow("own folder cannot be made")
        << "blocked" << QStringLiteral("Không thể xóa cache: Không thể tạo lại thư mục cache ") << errorStyle;
}

void TestLoginPage::clearCacheOutcomes()
{
    QFETCH(QString, setup);
    QFETCH(QString, status);
    QFETCH(QString, style);

    // The launcher folder beside the executable is part of every clear; start it empty.
    QDir(QCoreApplication::applicationDirPath() + QLatin1String("/cache")).removeRecursively();
    if (setup == QLatin1String("flash data")) {
        const QString folder =
            environment->path(QStringLiteral("AppData/Roaming/Macromedia/Flash Player/#SharedObjects/ABC"));
        QVERIFY(QDir().mkpath(folder));
        // Opening the file for writing creates it, and an empty file is enough to count as cache.
        QFile file(folder + QLatin1String("/game.sol"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setup == QLatin1String("blocked")) {
        // The per-user cache folder sits under a plain file, so it can never be made.
        const QString blocker = environment->path(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // On Linux, Qt takes the per-user cache location from this variable.
        environment->set("XDG_CACHE_HOME", blocker);
    }

    clickFourthTab();
    // Compares just the beginning, because the failure text goes on with the folder's path. That
    // the path is the blocked one is checked separately below.
    QVERIFY2(statusLabel()->text().startsWith(status), qPrintable(statusLabel()->text()));
    QCOMPARE(statusLabel()->styleSheet(), style);
    if (setup == QLatin1String("blocked"))
        QVERIFY(statusLabel()->text().contains(QLatin1String("not-a-folder")));
    // The helper object for the clearing must be gone once the status is shown, so repeated clicks
    // leave none behind.
    QVERIFY(!page->findChild<ClearCacheUseCase *>());
}

// The page is made of widgets, so the test needs a full QApplication.
QTEST_MAIN(TestLoginPage)
#include "TestLoginPage.moc"
