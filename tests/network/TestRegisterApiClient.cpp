// Registration: captcha, the classification of register.ashx answers, the confirming login.
#include "DevPortal.h"
#include "PortalProbes.h"
#include "PortalTransfer.h"
#include "RegisterApiClient.h"

#include <QRegularExpression>
#include <QtTest>

using Answer = DevPortal::Answer;

namespace {
// These sentences are compared literally with what the client reports. Several portal answers end
// in the same one: "exit", "EXIT" and "  Exit \r\n" all have to become this text.
const QString existing = QStringLiteral("Tài khoản này đã tồn tại.");
const QString wrongCode = QStringLiteral("Mã xác nhận không đúng.");
// Expected when the portal accepted the registration but the login that follows was not confirmed.
// The result still counts as a success.
const QString registeredLater = QStringLiteral("Đăng ký thành công. Hãy đăng nhập để vào game.");
} // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so every row
// starts with a new portal and client. Request counts, cookies and scripted answers therefore
// don't carry over, and checks can use absolute counts such as 1 or 0.
class TestRegisterApiClient : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadsTheCaptchaImage();
    void rejectsACaptchaThatIsNoImage_data();
    void rejectsACaptchaThatIsNoImage();
    void registersWithTheCaptchaSession();
    void classifiesTheRegisterAnswer_data();
    void classifiesTheRegisterAnswer();
    void confirmsTheNewLogin_data();
    void confirmsTheNewLogin();
    void givesUpOnASilentPortal();

private:
    RegisterProbe registerWith(const QString &name, const QString &password, const QString &code);

    // Members are destroyed in reverse order of declaration, so the client goes before the portal
    // it talks to, the same order as in cleanup().
    std::unique_ptr<DevPortal> portal;
    std::unique_ptr<RegisterApiClient> client;
};

void TestRegisterApiClient::init()
{
    portal = std::make_unique<DevPortal>();
    // A failed check in init() makes Qt Test skip the test function, so no test body runs with a
    // null client.
    QVERIFY(portal->isRunning());
    portal->seedDemo();
    client = std::make_unique<RegisterApiClient>(portal->baseUrl());
}

void TestRegisterApiClient::cleanup()
{
    // The timeout is static and outlives both objects. It is set back here rather than at the end
    // of givesUpOnASilentPortal(), because a failed check returns from the test early while
    // cleanup() still runs.
    PortalTransfer::setTimeoutMsForTests(0);
    client.reset();
    portal.reset();
}

// Registers and waits for the one callback. The same password goes into both password arguments,
// so a mismatch between them is not exercised by these tests.
RegisterProbe TestRegisterApiClient::registerWith(const QString &name, const QString &password,
                                                  const QString &code)
{
    RegisterProbe probe;
    client->registerAccount(name, password, password, QStringLiteral("new@plimo.vn"), code, probe.callback());
    // On failure the macro executes a bare return, which a function returning a value can't
    // contain, hence the void lambda. A timeout leaves only the lambda: the failure is recorded,
    // but the caller still gets the probe and continues.
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs); }();
    return probe;
}

void TestRegisterApiClient::loadsTheCaptchaImage()
{
    CaptchaProbe probe;
    client->fetchCaptcha(probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QVERIFY2(probe.ok, qPrintable(probe.error));
    QCOMPARE(probe.image.size(), QSize(120, 40));
    QCOMPARE(probe.error, QString());
    const QString rnd = portal->lastRequest("ValidateCode.aspx").param("rnd");
    // Only the form is checked, 32 lowercase hex digits. The value itself is printed when the
    // check fails.
    QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(rnd).hasMatch(), qPrintable(rnd));
}

void TestRegisterApiClient::rejectsACaptchaThatIsNoImage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // With status 200 the transfer itself succeeds, so the refusal has to come from the body not
    // being an image. The next row sends the same body with 500 and expects the network error
    // instead.
    QTest::newRow("HTML error page") << 200 << "Dữ liệu mã xác nhận không hợp lệ.";
    // %1 is filled in by the test, since Qt Test calls a _data function before init(), when portal
    // is still null and has no address.
    QTest::newRow("HTTP 500") << 500 << "Error transferring %1 - server replied: Internal Server Error";
}

void TestRegisterApiClient::rejectsACaptchaThatIsNoImage()
{
    QFETCH(int, status);
    QFETCH(QString, error);
    Answer page = Answer::html("<html><body><h1>Server Error in '/' Application.</h1></body></html>");
    page.status = status;
    portal->scriptNextAnswer("ValidateCode.aspx", page);
    CaptchaProbe probe;
    client->fetchCaptcha(probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QVERIFY(!probe.ok);
    QVERIFY(probe.image.isNull());
    // Error texts name the address without its query.
    QCOMPARE(probe.error, error.contains("%1") ? error.arg(portal->baseUrl() + "ValidateCode.aspx") : error);
}

void TestRegisterApiClient::registersWithTheCaptchaSession()
{
    CaptchaProbe captcha;
    client->fetchCaptcha(captcha.callback());
    QTRY_COMPARE_WITH_TIMEOUT(captcha.calls, 1, portalWaitMs);

    // The password holds characters that change if a query is not escaped: "+" would be read as a
    // space and "%41" as "A".
    const RegisterProbe probe = registerWith("newbie", "pa+ss %41", portal->lastCaptchaCode());
    QVERIFY(probe.result.success);
    // This short sentence means the confirming login was accepted too. If register.ashx and
    // checkuser.ashx received the password in different forms, registeredLater would appear here.
    QCOMPARE(probe.result.message, QStringLiteral("Đăng ký thành công."));
    // The captcha opened the session (the jar was empty); its cookie came back with the form.
    QVERIFY(!portal->lastRequest("ValidateCode.aspx").hasCookie(DevPortal::sessionCookieName));
    QVERIFY(portal->lastRequest("register.ashx").hasCookie(DevPortal::sessionCookieName));
    QCOMPARE(portal->lastRequest("register.ashx").param("code"), portal->lastCaptchaCode());
    QVERIFY(portal->hasAccount("newbie"));

    // The same name again, with a fresh code, is an existing account.
    client->fetchCaptcha(captcha.callback());
    // The probe keeps counting from the first fetch. Waiting for 1 would be satisfied at once, and
    // the code read below could still be the old one.
    QTRY_COMPARE_WITH_TIMEOUT(captcha.calls, 2, portalWaitMs);
    // The password differs from the first registration, so the refusal depends on the name alone.
    const RegisterProbe again = registerWith("newbie", "other", portal->lastCaptchaCode());
    QCOMPARE(again.result.success, false);
    QCOMPARE(again.result.message, existing);

    // A code not of this session's image is refused by the portal.
    const RegisterProbe wrong = registerWith("second", "x", "0000");
    QCOMPARE(wrong.result.success, false);
    QCOMPARE(wrong.result.message, wrongCode);
}

// Rows with the same leading number exercise the same case. Case 12 is the fall-through: the
// portal's own text, trimmed, becomes the failure message.
void TestRegisterApiClient::classifiesTheRegisterAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    // Written as escapes because U+0090 here and U+0081 below are control characters, which an
    // editor would not show.
    const QString misdecodedSuccess =
        QString::fromUtf16(u"\u00E6\u00B3\u00A8\u00E5\u2020\u0152\u00E6\u02C6\u0090\u00E5\u0160\u0178");
    const QString misdecodedCaptcha =
        QString::fromUtf16(u"\u00E9\u00AA\u0152\u00E8\u00AF\u0081\u00E7\u00A0\u0081");

    // The body claims success, yet the HTTP status decides first.
    QTest::newRow("1 network error") << 500 << "Đăng ký thành công, đang chuyển hướng vào game..." << false
                                     << "Error transferring %1 - server replied: Internal Server Error";
    QTest::newRow("2 exit") << 200 << "exit" << false << existing;
    QTest::newRow("2 EXIT") << 200 << "EXIT" << false << existing;
    QTest::newRow("2 Exit, spaces") << 200 << "  Exit \r\n" << false << existing;
    QTest::newRow("3 success sentence, line break")
        << 200 << "Đăng ký thành công, đang chuyển hướng bạn đến trò chơi...\r\n"
        << true << registeredLater;
    QTest::newRow("4 success sentence, line break")
        << 200 << "Đăng ký thành công, đang chuyển hướng vào game...\n"
        << true << registeredLater;
    // Markers are found anywhere in the body, unlike the Vietnamese success sentences, which must
    // match as a whole after trimming.
    QTest::newRow("5 Chinese marker inside") << 200 << "<p>恭喜，注册成功！</p>" << true << registeredLater;
    QTest::newRow("6 misdecoded marker inside")
        << 200 << "xx" + misdecodedSuccess + "yy" << true << registeredLater;
    // Only whitespace is left, so trimming gives an empty text and a general failure sentence
    // replaces a blank message.
    QTest::newRow("7 empty") << 200 << " \r\n" << false << "Đăng ký thất bại.";
    QTest::newRow("8 captcha") << 200 << "Mã captcha không đúng!" << false << wrongCode;
    QTest::newRow("9 code") << 200 << "Mã xác nhận không hợp lệ!\n" << false << wrongCode;
    QTest::newRow("10 Chinese captcha inside") << 200 << "错误：验证码不正确" << false << wrongCode;
    QTest::newRow("11 misdecoded captcha inside")
        << 200 << "<b>" + misdecodedCaptcha + "</b>" << false << wrongCode;
    QTest::newRow("12 anything else")
        << 200 << " Tên tài khoản không hợp lệ " << false << "Tên tài khoản không hợp lệ";
    // Four stops instead of three: the sentence no longer matches, so it is reported word for word
    // as a failure.
    QTest::newRow("12 sentence with one more stop")
        << 200 << "Đăng ký thành công, đang chuyển hướng vào game...." << false
        << "Đăng ký thành công, đang chuyển hướng vào game....";
    // "exit" must be the whole answer; as part of a longer word it has no special meaning.
    QTest::newRow("12 exit inside") << 200 << "exits" << false << "exits";
    // Both markers are present, which pins the order of the checks: success is tested before
    // captcha.
    QTest::newRow("success before captcha") << 200 << "注册成功 验证码" << true << registeredLater;
}

void TestRegisterApiClient::classifiesTheRegisterAnswer()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, success);
    QFETCH(QString, message);
    portal->scriptNextAnswer("register.ashx", Answer::text(body.toUtf8(), status));
    // No captcha is fetched, as the scripted answer replaces the portal's own judgement of the
    // code. It also creates no account, so in the success rows the confirming login fails and
    // registeredLater is expected.
    const RegisterProbe probe = registerWith("someone", "secret", "1234");
    QCOMPARE(probe.result.success, success);
    const DevPortal::Request request = portal->lastRequest("register.ashx");
    // The request URL in a network error is shown without its query: that holds the password.
    QCOMPARE(probe.result.message,
             message.contains("%1") ? message.arg(portal->baseUrl() + "register.ashx") : message);
    QVERIFY(!probe.result.message.contains(QLatin1String("secret")));
    // Shows that the password really was in the query; without this the check above could pass for
    // a request that never carried it.
    QVERIFY(QString::fromLatin1(request.query).contains(QLatin1String("secret")));
    // The confirming login is sent once after a success and not at all after a refusal.
    QCOMPARE(portal->requestCount("checkuser.ashx"), success ? 1 : 0);
}

void TestRegisterApiClient::confirmsTheNewLogin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // The answer is trimmed and compared without regard to case, so " OK\n" confirms the login.
    QTest::newRow("ok") << 200 << QByteArray(" OK\n") << "Đăng ký thành công.";
    QTest::newRow("not ok") << 200 << QByteArray("Tài khoản chưa kích hoạt") << registeredLater;
    // The body alone would confirm the login, but a failed transfer outweighs it.
    QTest::newRow("network error") << 500 << QByteArray("ok") << registeredLater;
}

void TestRegisterApiClient::confirmsTheNewLogin()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    portal->scriptNextAnswer("register.ashx",
                             Answer::text("Đăng ký thành công, đang chuyển hướng vào game..."));
    portal->scriptNextAnswer("checkuser.ashx", Answer::text(body, status));
    const RegisterProbe probe = registerWith("someone", "secret", "1234");
    // Holds for every row: the outcome of the login changes the message, not the success of the
    // registration.
    QVERIFY(probe.result.success);
    QCOMPARE(probe.result.message, message);
}

void TestRegisterApiClient::givesUpOnASilentPortal()
{
    // Must be set before the fetch. The reply is due after 120 s and the client gives up after 0.3
    // s, so the error below comes from the client's own timeout.
    PortalTransfer::setTimeoutMsForTests(300);
    portal->scriptNextAnswer("ValidateCode.aspx", Answer::delayed(120000));
    CaptchaProbe probe;
    client->fetchCaptcha(probe.callback());
    QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, portalWaitMs);
    QVERIFY(!probe.ok);
    QCOMPARE(probe.error, QStringLiteral("Socket operation timed out"));
}

QTEST_MAIN(TestRegisterApiClient)
#include "TestRegisterApiClient.moc"
