/*
 * Runs the sign-in and server pages against a local portal and plays small interactions through
 * real focus, key and pointer events. Tests first call showOnly(), since focus and native pointer
 * moves need a visible, active window, and then compare either field contents or grabbed images.
 * Images are compared with an earlier grab from the same run, not with stored pictures, so they do
 * not depend on fonts or theme. The pages hold a pointer to the client, and the client talks to
 * the portal, which fixes the order of setup and teardown.
 */
#include "DesignGrid.h"
#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "LoginPage.h"
#include "LoginPanelFrame.h"
#include "ServerListFixture.h"
#include "ServerSelectPage.h"
#include "ServerSelectPanelFrame3.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Small things a player notices on the two screens: what a failed sign-in leaves in the account
// field, how a focused picture button looks, and hover highlights when the pointer moves onto a
// control lying on the panel.
class TestScreenFrictions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failedSignInKeepsAccountUnselected_data();
    void failedSignInKeepsAccountUnselected();
    void focusedImageButtonLooksUnfocused_data();
    void focusedImageButtonLooksUnfocused();
    void hoverClearsOnChildControl_data();
    void hoverClearsOnChildControl();

private:
    QWidget *screen(const QString &which) const
    {
        return which == QLatin1String("login") ? static_cast<QWidget *>(loginPage.get())
                                               : static_cast<QWidget *>(serverPage.get());
    }
    QWidget *panel(const QString &which) const
    {
        // Looks the panel up by its class, not by an object name, so the page must contain a frame
        // of exactly this type for the hover tests.
        return which == QLatin1String("login")
                   ? static_cast<QWidget *>(loginPage->findChild<LoginPanelFrame *>())
                   : static_cast<QWidget *>(serverPage->findChild<ServerSelectPanelFrame3 *>());
    }
    // Shows one screen as the active window.
    void showOnly(const QString &which);

    // Declared in the order of creation: members are destroyed in reverse, so even without
    // cleanup() the pages would go before the client they point to.
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<DevPortal> portal;
    std::unique_ptr<LauncherApiClient> client;
    std::unique_ptr<LoginPage> loginPage;
    std::unique_ptr<ServerSelectPage> serverPage;
};

namespace {

// The panel's own painting, without the controls on it.
QImage paintedPanel(QWidget *panel)
{
    // A new QImage holds uninitialised memory, so it is cleared first; otherwise two renderings of
    // the same panel could differ. Leaving DrawChildren out of the flags keeps the controls out of
    // the picture.
    QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

QPoint pixels(const QPoint &designPoint)
{
    // A rectangle of no size goes through the same scaling as the layout, and its corner is the
    // scaled point.
    return DesignGrid::scaledRect(designPoint.x(), designPoint.y(), 0, 0).topLeft();
}

// The pointer as the window system moves it: the widgets under it get enter and leave events.
void movePointer(QWidget *panel, const QPoint &panelPoint)
{
    // Sending the move to the native window lets Qt work out which widget is under the pointer.
    // The window handle exists once the window has been created, so showOnly() must have run
    // before.
    QWidget *window = panel->window();
    QTest::mouseMove(window->windowHandle(), panel->mapTo(window, panelPoint));
}

} // namespace

void TestScreenFrictions::init()
{
    environment = std::make_unique<TestEnvironment>();
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    portal->addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    client = std::make_unique<LauncherApiClient>(portal->baseUrl());
    loginPage = std::make_unique<LoginPage>(client.get());
    serverPage = std::make_unique<ServerSelectPage>(client.get());
    // Twelve servers fill one page of eight and leave four for the second, so serverButton0 is
    // still visible after the focus test has moved to page 2.
    serverPage->setServers(serverList(12));
}

void TestScreenFrictions::cleanup()
{
    serverPage.reset();
    loginPage.reset();
    client.reset();
    portal.reset();
    environment.reset();
}

void TestScreenFrictions::showOnly(const QString &which)
{
    QWidget *shown = screen(which);
    QWidget *other =
        screen(which == QLatin1String("login") ? QStringLiteral("servers") : QStringLiteral("login"));
    // Hidden first, so that it can neither stay the active window nor cover the screen under test.
    other->hide();
    shown->move(40, 40);
    shown->show();
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));
}

void TestScreenFrictions::failedSignInKeepsAccountUnselected_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("sign-in button clicked") << true;
    QTest::newRow("Enter in the password field") << false;
}

// Disabling the focused sign-in button hands the focus on to the account field the way Tab
// does, which would select its text: the next keystroke must add to the name, not replace it.
void TestScreenFrictions::failedSignInKeepsAccountUnselected()
{
    QFETCH(bool, byButton);
    showOnly(QStringLiteral("login"));
    auto *account = loginPage->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
    auto *password = loginPage->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    auto *loginButton = loginPage->findChild<QPushButton *>(QStringLiteral("loginButton"));
    account->setText(QStringLiteral("alice"));
    password->setText(QStringLiteral("wrong"));

    // The spy is set up before the click. Its wait() needs a loginFailed that arrives later from
    // the event loop, and the disabled button below shows that the request is still under way at
    // that point.
    QSignalSpy failed(loginPage.get(), &LoginPage::loginFailed);
    if (byButton) {
        QTest::mouseClick(loginButton, Qt::LeftButton);
    } else {
        password->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(password, Qt::Key_Return);
    }
    QVERIFY(!loginButton->isEnabled());
    QVERIFY(account->selectedText().isEmpty());
    QVERIFY(failed.wait());

    QCOMPARE(account->text(), QStringLiteral("alice"));
    QVERIFY(account->selectedText().isEmpty());
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    // The key goes to whatever has the focus now. In the account field it must give "alicex"; had
    // the name been selected, the result would be just "x". With the focus elsewhere the name must
    // stay "alice".
    QTest::keyClick(focused, Qt::Key_X);
    QCOMPARE(account->text(), focused == account ? QStringLiteral("alicex") : QStringLiteral("alice"));
}

void TestScreenFrictions::focusedImageButtonLooksUnfocused_data()
{
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<QString>("button");

    QTest::newRow("sign in") << "login"
                             << "loginButton";
    QTest::newRow("quick register") << "login"
                                    << "registerButton";
    QTest::newRow("recent play") << "servers"
                                 << "recentPlayButton";
    QTest::newRow("previous page") << "servers"
                                   << "prevPageButton";
    QTest::newRow("next page") << "servers"
                               << "nextPageButton";
    QTest::newRow("featured, new") << "servers"
                                   << "newServerButton";
    QTest::newRow("featured, hot") << "servers"
                                   << "hotServerButton";
    QTest::newRow("server grid") << "servers"
                                 << "serverButton0";
}

// Tab still reaches the button; focused, it looks the same as without the focus.
void TestScreenFrictions::focusedImageButtonLooksUnfocused()
{
    QFETCH(QString, screenName);
    QFETCH(QString, button);
    showOnly(screenName);
    auto *target = screen(screenName)->findChild<QPushButton *>(button);
    QVERIFY(target);
    // On page 1 the previous arrow is disabled and the check below would fail for its row.
    if (screenName == QLatin1String("servers")) // on page 2 both arrows lead somewhere
        QTest::mouseClick(screen(screenName)->findChild<QPushButton *>(QStringLiteral("nextPageButton")),
                          Qt::LeftButton);
    QVERIFY(target->isVisible() && target->isEnabled());
    QVERIFY(target->focusPolicy() & Qt::TabFocus);

    // Takes the focus off the button clicked above, so that the first picture shows the target
    // without it.
    screen(screenName)->setFocus();
    const QImage unfocused = target->grab().toImage();
    QWidget *start = QApplication::focusWidget();
    // Walks the real Tab order instead of calling setFocus(), so a button left out of that order
    // fails the comparison below. The limit of 80 presses ends the loop if the target is not
    // reached, and start receives the key should no widget have the focus.
    for (int presses = 0; presses < 80 && QApplication::focusWidget() != target; ++presses) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : start, Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(target));
    QVERIFY(target->hasFocus());
    QCOMPARE(target->grab().toImage(), unfocused);
}

void TestScreenFrictions::hoverClearsOnChildControl_data()
{
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<QPoint>("hovered");  // design point on the panel
    QTest::addColumn<QRect>("highlight"); // design rect that changes while hovered
    QTest::addColumn<QString>("child");

    QTest::newRow("login, tab onto a caption")
        << "login" << QPoint(320, 110) << QRect(263, 92, 110, 37) << "accountLabel";
    QTest::newRow("login, fourth tab onto the status line")
        << "login" << QPoint(650, 110) << QRect(593, 92, 111, 37) << "statusLabel";
    QTest::newRow("login, news row onto the status line")
        << "login" << QPoint(420, 370) << QRect(276, 364, 325, 26) << "statusLabel";
    QTest::newRow("login, news row onto the account field")
        << "login" << QPoint(420, 432) << QRect(276, 426, 325, 26) << "accountEdit";
    QTest::newRow("servers, tab onto the title")
        << "servers" << QPoint(430, 110) << QRect(373, 92, 110, 37) << "titleLabel";
    QTest::newRow("servers, tab onto the user ID")
        << "servers" << QPoint(650, 110) << QRect(593, 92, 111, 37) << "userIdLabel";
}

void TestScreenFrictions::hoverClearsOnChildControl()
{
    QFETCH(QString, screenName);
    QFETCH(QPoint, hovered);
    QFETCH(QRect, highlight);
    QFETCH(QString, child);
    showOnly(screenName);
    QWidget *frame = panel(screenName);
    auto *target = screen(screenName)->findChild<QWidget *>(child);
    QVERIFY(target && target->isVisible());
    // The row gives the rectangle in design units; scaling it the way the points are scaled makes
    // the cut-out match the panel at its present size.
    const QRect area = DesignGrid::scaledRect(highlight);

    // Starting from a neutral spot gives a picture without highlight, wherever the pointer was
    // before.
    movePointer(frame, pixels(QPoint(1060, 300))); // on the panel, off every active spot
    const QImage plain = paintedPanel(frame).copy(area);
    movePointer(frame, pixels(hovered));
    // Proves that the highlight appears at all; without this the final comparison would also pass
    // on a panel that ignores the pointer.
    QVERIFY(paintedPanel(frame).copy(area) != plain);
    QCOMPARE(frame->cursor().shape(), Qt::PointingHandCursor);

    // The centre of the child is turned into panel coordinates because movePointer() expects
    // those. The pointer stays inside the panel's rectangle but is now over another widget, so the
    // panel must drop its highlight and hand cursor without the pointer leaving its area.
    movePointer(frame, target->mapTo(frame, target->rect().center()));
    QCOMPARE(paintedPanel(frame).copy(area), plain);
    QCOMPARE(frame->cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(TestScreenFrictions)
#include "TestScreenFrictions.moc"
