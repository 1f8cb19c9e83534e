// The whole road once through the real main window with runtime/engine=emulator: the
// development portal's boot movie played by the Flash emulator, no projector involved, the
// emulator's engine loaded from its module as the launcher loads it.
#include "DevPortal.h"
#include "EmulatorTesting.h"
#include "GamePage.h"
#include "IGameRuntimeService.h"
#include "LauncherRoad.h"
#include "MainWindow.h"
#include "MessageBoxCloser.h"
#include "ProjectorStandIn.h"
#include "ServerSelectPage.h"
#include "X11Probe.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The colours of the development portal's boot movie.
const QColor stageColour(0x12, 0x2b, 0x4f);
const QColor shapeColour(0xf2, 0xa5, 0x1a);
constexpr int waitMs = 60000;

} // namespace

class TestMainWindowEmulatorRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(X11Probe().connected(), "needs an X server");
        LauncherRoad::nameApplication();
        QVERIFY(Emulator::isPrepared());
    }

    void playsTheBootMovieAndComesBack()
    {
        LauncherRoad road(LauncherRoad::accountFor(QStringLiteral("emulator")), QStringLiteral("emu-secret"));
        road.open();
        {
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                               QCoreApplication::applicationName());
            settings.setValue(QStringLiteral("runtime/engine"), QStringLiteral("emulator"));
        }
        road.signIn();
        QTest::mouseClick(road.serverButton(0), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(road.runtime(), waitMs);
        QCOMPARE(QString::fromLatin1(road.runtime()->metaObject()->className()),
                 QStringLiteral("EmulatorGameService"));
        QWidget *area = road.runtime()->gameWidget();
        QTRY_VERIFY_WITH_TIMEOUT(road.gameWindow() && road.gameWindow()->isVisible(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EmulatorTesting::pixelsOf(EmulatorTesting::widgetPicture(area), shapeColour) > 0,
                                 waitMs);
        const QImage picture = EmulatorTesting::widgetPicture(area);
        QCOMPARE(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)), shapeColour);
        QVERIFY(EmulatorTesting::pixelsOf(picture, stageColour) > picture.width() * picture.height() / 2);
        QVERIFY(!road.window()->isVisible());
        QCOMPARE(road.serverStatus()->text(), QStringLiteral("Đang vào game..."));
        // The movie came from the portal with the game entry's query and the session.
        const DevPortal::Request movie = road.portal()->lastRequest(QStringLiteral("flash/Loading.swf"));
        QCOMPARE(movie.param(QStringLiteral("user")), road.account());
        QVERIFY(movie.hasCookie(DevPortal::sessionCookieName));
        QVERIFY(road.standInPids().isEmpty());

        // Closed as a window manager's close button does.
        road.probe().requestClose(road.gameWindow()->winId());
        road.waitForServerScreen();
        QTRY_COMPARE_WITH_TIMEOUT(road.portal()->requestCount(QStringLiteral("serverlist.ashx")), 2, waitMs);
        QCOMPARE(road.serverStatus()->text(), QString());
        QVERIFY(road.boxes()->shown.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!EmulatorTesting::engineProcesses().contains(QStringLiteral("renderer")), waitMs);
    }
};

PLIMO_EMULATOR_MODULE_TEST_MAIN(TestMainWindowEmulatorRoad)
#include "TestMainWindowEmulatorRoad.moc"
