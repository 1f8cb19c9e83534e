/*
 * Drives the registration dialog against a DevPortal that answers, counts and records its
 * requests. init starts the portal and a helper that dismisses message boxes; a test then shows
 * the dialog, fills its fields, clicks, and reads the status line, the helper's record and the
 * portal's requests. Answers arrive through the event loop, so results that depend on the portal
 * are awaited, while purely local ones are checked right after the click. The helper must be armed
 * before the action that raises a box, because a modal box holds up the code that opened it.
 */
#include "DevPortal.h"
#include "MessageBoxCloser.h"
#include "RegisterDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// The status line shows this once a captcha has loaded, so the tests use it as the sign that the
// dialog is ready for input.
const QString readyText = QStringLiteral("Sẵn sàng đăng ký");
}

class TestRegisterDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstShowLoadsCaptchaOnce();
    void tabOrder();
    void accountFieldTakesFourteenCharacters();
    void localChecks_data();
    void localChecks();
    void submitsTrimmedFieldsAndUntrimmedPasswords();
    void portalFailureShowsMessageAndNewCaptcha_data();
    void portalFailureShowsMessageAndNewCaptcha();
    void captchaFailureKeepsDialogUsable();

private:
    void openDialog();
    // Finds a child by both object name and type; a mismatch in either gives null.
    template<typename T> T *child(const char *name) const
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }
    QString status() const { return child<QLabel>("statusLabel")->text(); }
    void fill(const QString &account, const QString &password, const QString &repeated, const QString &email,
              const QString &code);

    std::unique_ptr<DevPortal> portal;
    std::unique_ptr<RegisterDialog> dialog;
    // Has the test object as parent but is deleted in cleanup, so that counts and signal
    // connections do not reach the next row.
    MessageBoxCloser *closer = nullptr;
};

void TestRegisterDialog::init()
{
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    // The name that the "account exists" row tries to register again.
    portal->addAccount(QStringLiteral("taken"), QStringLiteral("secret"));
    closer = new MessageBoxCloser(this);
}

// The dialog goes first, while the portal it talks to still exists.
void TestRegisterDialog::cleanup()
{
    dialog.reset();
    delete closer;
    closer = nullptr;
    portal.reset();
}

// Shows the dialog and waits for its first captcha. Tests that submit depend on this, since the
// portal's last code must belong to the picture on show.
void TestRegisterDialog::openDialog()
{
    dialog = std::make_unique<RegisterDialog>(portal->baseUrl());
    dialog->show();
    QTRY_COMPARE(status(), readyText);
}

// Sets all five fields at once, so a row's empty strings also clear what was there.
void TestRegisterDialog::fill(const QString &account, const QString &password, const QString &repeated,
                              const QString &email, const QString &code)
{
    child<QLineEdit>("usernameEdit")->setText(account);
    child<QLineEdit>("passwordEdit")->setText(password);
    child<QLineEdit>("confirmPasswordEdit")->setText(repeated);
    child<QLineEdit>("emailEdit")->setText(email);
    child<QLineEdit>("captchaEdit")->setText(code);
}

void TestRegisterDialog::firstShowLoadsCaptchaOnce()
{
    dialog = std::make_unique<RegisterDialog>(portal->baseUrl());
    // Constructing the dialog must not contact the portal; showing it does.
    QCOMPARE(portal->requestCount(QStringLiteral("ValidateCode.aspx")), 0);
    dialog->show();
    // The load is scheduled, not run inside show().
    QCOMPARE(status(), QString());
    QTRY_COMPARE(status(), readyText);
    QCOMPARE(portal->requestCount(QStringLiteral("ValidateCode.aspx")), 1);
    QVERIFY(!child<QLabel>("captchaLabel")->pixmap(Qt::ReturnByValue).isNull());
    // After the load the cursor waits in the code field.
    QCOMPARE(dialog->focusWidget(), child<QLineEdit>("captchaEdit"));
    QVERIFY(child<QPushButton>("registerButton")->isEnabled());

    dialog->hide();
    dialog->show();
    // Gives a load wrongly scheduled by the second show() the chance to start and change the
    // status line.
    QCoreApplication::processEvents();
    QCOMPARE(status(), readyText);

    // A second dialog is a new one and loads its own captcha. Its load being served proves the
    // first dialog's re-show asked for nothing (the portal counts in arrival order).
    RegisterDialog second(portal->baseUrl());
    second.show();
    QTRY_COMPARE(second.findChild<QLabel *>(QStringLiteral("statusLabel"))->text(), readyText);
    // One request per dialog: a reload on re-show would make this 3.
    QCOMPARE(portal->requestCount(QStringLiteral("ValidateCode.aspx")), 2);
}

void TestRegisterDialog::tabOrder()
{
    openDialog();
    QWidget *widget = child<QLineEdit>("usernameEdit");
    const char *const expected[] = {"passwordEdit", "confirmPasswordEdit", "emailEdit", "captchaEdit",
                                    "registerButton"};
    for (const char *name : expected) {
        widget = widget->nextInFocusChain();
        // The focus chain also holds labels and other widgets the Tab key passes over, so these
        // are skipped before comparing names.
        while (!(widget->focusPolicy() & Qt::TabFocus))
            widget = widget->nextInFocusChain();
        QCOMPARE(widget->objectName(), QLatin1String(name));
    }
}

void TestRegisterDialog::accountFieldTakesFourteenCharacters()
{
    openDialog();
    auto *edit = child<QLineEdit>("usernameEdit");
    edit->setFocus();
    // Sixteen letters are typed as key events, as a user would; a to n are kept and the last two
    // dropped.
    QTest::keyClicks(edit, QStringLiteral("abcdefghijklmnop"));
    QCOMPARE(edit->text(), QStringLiteral("abcdefghijklmn"));
}

// In the rows after the first, one field is wrong and the rest are good. The first row leaves
// everything empty to show that the account is checked before the others.
void TestRegisterDialog::localChecks_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    const QString okMail = QStringLiteral("new@example.com");
    QTest::newRow("everything empty: account first")
        << QString() << QString() << QString() << QString() << QString()
        << QStringLiteral("Vui lòng nhập tài khoản.") << QStringLiteral("usernameEdit");
    QTest::newRow("account of spaces")
        << QStringLiteral("   ") << QStringLiteral("pw") << QStringLiteral("pw") << okMail
        << QStringLiteral("1234") << QStringLiteral("Vui lòng nhập tài khoản.")
        << QStringLiteral("usernameEdit");
    QTest::newRow("password empty") << QStringLiteral("newbie") << QString() << QString() << okMail
                                    << QStringLiteral("1234") << QStringLiteral("Vui lòng nhập mật khẩu.")
                                    << QStringLiteral("passwordEdit");
    // Passwords are compared exactly, without trimming, so a trailing space counts as a
    // difference.
    QTest::newRow("passwords differ by a space")
        << QStringLiteral("newbie") << QStringLiteral("pw") << QStringLiteral("pw ") << okMail
        << QStringLiteral("1234") << QStringLiteral("Hai lần nhập mật khẩu không khớp.")
        << QStringLiteral("confirmPasswordEdit");
    QTest::newRow("e-mail without domain")
        << QStringLiteral("newbie") << QStringLiteral("pw") << QStringLiteral("pw") << QStringLiteral("new@")
        << QStringLiteral("1234") << QStringLiteral("Email không đúng định dạng.")
        << QStringLiteral("emailEdit");
    QTest::newRow("e-mail blank") << QStringLiteral("newbie") << QStringLiteral("pw") << QStringLiteral("pw")
                                  << QStringLiteral("   ") << QStringLiteral("1234")
                                  << QStringLiteral("Email không đúng định dạng.")
                                  << QStringLiteral("emailEdit");
    QTest::newRow("code of spaces") << QStringLiteral("newbie") << QStringLiteral("pw")
                                    << QStringLiteral("pw") << okMail << QStringLiteral("  ")
                                    << QStringLiteral("Vui lòng nhập mã xác nhận.")
                                    << QStringLiteral("captchaEdit");
}

void TestRegisterDialog::localChecks()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, repeated);
    QFETCH(QString, email);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    openDialog();
    fill(account, password, repeated, email, code);
    // Focus starts on the first field, so in the rows that expect another field the dialog itself
    // must have moved it.
    child<QLineEdit>("usernameEdit")->setFocus();
    // Has to come before the click, which does not return until the warning box is closed.
    closer->closeNext();
    QTest::mouseClick(child<QPushButton>("registerButton"), Qt::LeftButton);

    QCOMPARE(closer->closedCount, 1);
    QCOMPARE(closer->lastTitle, QStringLiteral("Lỗi"));
    QCOMPARE(closer->lastText, message);
    QCOMPARE(closer->lastIcon, QMessageBox::Warning);
    QCOMPARE(closer->lastButtonCount, 1);
    QCOMPARE(dialog->focusWidget()->objectName(), focus);
    // A rejected form leaves the dialog as it was: ready status, enabled button, still open.
    QCOMPARE(status(), readyText);
    QVERIFY(child<QPushButton>("registerButton")->isEnabled());
    QVERIFY(dialog->isVisible());
    // The checks are local, so the portal must not have seen a registration.
    QCOMPARE(portal->requestCount(QStringLiteral("register.ashx")), 0);
}

void TestRegisterDialog::submitsTrimmedFieldsAndUntrimmedPasswords()
{
    openDialog();
    const QString code = portal->lastCaptchaCode();
    QVERIFY(!code.isEmpty());
    // Account, e-mail and code carry outer spaces that must go; the password's outer spaces are
    // part of it and must stay.
    fill(QStringLiteral("  newbie "), QStringLiteral(" pass word "), QStringLiteral(" pass word "),
         QStringLiteral(" newbie@example.com  "), QLatin1Char(' ') + code + QLatin1Char(' '));
    // Set up before the click so that the signal cannot be missed.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::mouseClick(child<QPushButton>("registerButton"), Qt::LeftButton);

    // Read before the event loop runs again, so the answer cannot have been handled yet and the
    // busy state is still visible. The controls are locked meanwhile, which rules out a second
    // submission or a captcha change.
    QCOMPARE(status(), QStringLiteral("Đang đăng ký..."));
    for (const char *name :
         {"usernameEdit", "captchaEdit", "registerButton", "closeButton", "refreshCaptchaButton"})
        QVERIFY2(!child<QWidget>(name)->isEnabled(), name);

    // Runs the event loop until the dialog finishes, or fails after QSignalSpy's default timeout
    // of five seconds.
    QVERIFY(finished.wait());
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    // The dialog hands back the same forms it sent: the trimmed name and the exact password.
    QCOMPARE(dialog->registeredUsername(), QStringLiteral("newbie"));
    QCOMPARE(dialog->registeredPassword(), QStringLiteral(" pass word "));
    QCOMPARE(closer->closedCount, 0);

    const DevPortal::Request request = portal->lastRequest(QStringLiteral("register.ashx"));
    QCOMPARE(request.param(QStringLiteral("username")), QStringLiteral("newbie"));
    QCOMPARE(request.param(QStringLiteral("password")), QStringLiteral(" pass word "));
    // Both password fields are sent, although the dialog has already compared them.
    QCOMPARE(request.param(QStringLiteral("repassword")), QStringLiteral(" pass word "));
    QCOMPARE(request.param(QStringLiteral("email")), QStringLiteral("newbie@example.com"));
    QCOMPARE(request.param(QStringLiteral("code")), code);
    QVERIFY(portal->hasAccount(QStringLiteral("newbie")));
}

void TestRegisterDialog::portalFailureShowsMessageAndNewCaptcha_data()
{
    // Empty scripted bytes leave the answer to the portal's own checks of the account and the
    // code; otherwise they are sent as the answer.
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("rightCode");
    QTest::addColumn<QByteArray>("scripted");
    QTest::addColumn<QString>("message");

    QTest::newRow("account exists") << QStringLiteral("taken") << true << QByteArray()
                                    << QStringLiteral("Tài khoản này đã tồn tại.");
    QTest::newRow("wrong code") << QStringLiteral("fresh") << false << QByteArray()
                                << QStringLiteral("Mã xác nhận không đúng.");
    // The spaces and line end around the text must be gone when it is shown.
    QTest::newRow("portal's own text")
        << QStringLiteral("fresh") << true << QByteArray("  Hệ thống đang bảo trì  \r\n")
        << QStringLiteral("Hệ thống đang bảo trì");
}

void TestRegisterDialog::portalFailureShowsMessageAndNewCaptcha()
{
    QFETCH(QString, account);
    QFETCH(bool, rightCode);
    QFETCH(QByteArray, scripted);
    QFETCH(QString, message);

    openDialog();
    // Scripts one answer for this path, set before the click that requests it.
    if (!scripted.isEmpty())
        portal->scriptNextAnswer(QStringLiteral("register.ashx"), DevPortal::Answer::text(scripted));
    const QString code = rightCode ? portal->lastCaptchaCode() : QStringLiteral("wrong-code");
    fill(account, QStringLiteral("pw"), QStringLiteral("pw"), QStringLiteral("a@example.com"), code);

    QString statusWhileShown;
    // Catches the status line at the moment the box closes, because the captcha loaded afterwards
    // overwrites it. The lambda refers to a local variable; the connection ends when cleanup
    // deletes closer.
    connect(closer, &MessageBoxCloser::closed, this, [&] { statusWhileShown = status(); });
    closer->closeNext();
    QTest::mouseClick(child<QPushButton>("registerButton"), Qt::LeftButton);
    // Unlike the local checks, this box appears after the portal has answered, so it has to be
    // awaited.
    QTRY_COMPARE(closer->closedCount, 1);

    QCOMPARE(closer->lastTitle, QStringLiteral("Lỗi"));
    QCOMPARE(closer->lastText, message);
    QCOMPARE(closer->lastIcon, QMessageBox::Warning);
    QCOMPARE(statusWhileShown, message);

    // A captcha is good for one try: a new one is loaded and the code field emptied.
    QTRY_COMPARE(portal->requestCount(QStringLiteral("ValidateCode.aspx")), 2);
    QTRY_COMPARE(status(), readyText);
    QCOMPARE(child<QLineEdit>("captchaEdit")->text(), QString());
    // Just the code has to be typed again; the other fields keep their text.
    QCOMPARE(child<QLineEdit>("usernameEdit")->text(), account);
    QCOMPARE(child<QLineEdit>("passwordEdit")->text(), QStringLiteral("pw"));
    QCOMPARE(child<QLineEdit>("emailEdit")->text(), QStringLiteral("a@example.com"));
    QVERIFY(dialog->isVisible());
    // QDialog's result starts as Rejected, so this and the empty name show that the failure was
    // not taken for success.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(dialog->registeredUsername(), QString());
}

void TestRegisterDialog::captchaFailureKeepsDialogUsable()
{
    // Must be set before the dialog is shown, since the first show requests the captcha. An HTML
    // page instead of a picture makes the load fail.
    portal->scriptNextAnswer(QStringLiteral("ValidateCode.aspx"),
                             DevPortal::Answer::html("<html><body>Server Error</body></html>"));
    // openDialog() does not fit here: it waits for the ready text, which a failed load does not
    // produce.
    dialog = std::make_unique<RegisterDialog>(portal->baseUrl());
    closer->closeNext();
    dialog->show();
    QTRY_COMPARE(closer->closedCount, 1);

    QCOMPARE(closer->lastTitle, QStringLiteral("Lỗi"));
    QCOMPARE(closer->lastText,
             QStringLiteral("Không tải được mã xác nhận: Dữ liệu mã xác nhận không hợp lệ."));
    // A failed load is shown as critical, whereas rejected input gets a warning.
    QCOMPARE(closer->lastIcon, QMessageBox::Critical);
    QCOMPARE(closer->lastButtonCount, 1);
    QCOMPARE(status(), QStringLiteral("Không tải được mã"));
    // The refresh button must stay enabled, since it is the way to another captcha without
    // reopening the dialog.
    QVERIFY(child<QPushButton>("refreshCaptchaButton")->isEnabled());
    QVERIFY(child<QLineEdit>("usernameEdit")->isEnabled());

    // "Đổi mã" tries again.
    QTest::mouseClick(child<QPushButton>("refreshCaptchaButton"), Qt::LeftButton);
    // The script covered one answer, so this request gets a real captcha and the dialog recovers.
    QTRY_COMPARE(status(), readyText);
    QVERIFY(!child<QLabel>("captchaLabel")->pixmap(Qt::ReturnByValue).isNull());
}

QTEST_MAIN(TestRegisterDialog)
#include "TestRegisterDialog.moc"
