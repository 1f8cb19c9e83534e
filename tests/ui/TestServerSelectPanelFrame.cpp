/*
 * Shows a fresh page for each test, sends synthetic mouse events to its tab panel and checks the
 * hovered tab, cursor, status text, window position and single painted pixels. Design coordinates
 * become pixels through px(). Some tests also set the panel's state directly, and the painting
 * tests compare grabs taken before and after such a change.
 */
#include "BrowserRecorder.h"
#include "DesignGrid.h"
#include "ServerSelectPage.h"
#include "ServerSelectPanelFrame3.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QtTest>

#include <memory>

class TestServerSelectPanelFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cacheTabIgnoredWhileBusy();
    void hoverHighlightsOneTab_data();
    void hoverHighlightsOneTab();
    void fourthTabHighlightIsOneUnitWider();
    void dragMovesWindowAndReleaseOnTabTriggersIt();
    void missingBackdropLeavesTheRest();

private:
    static QPoint px(int x, int y) { return DesignGrid::scaledRect(x, y, 0, 0).topLeft(); }
    void hover(const QPoint &designPoint);
    QImage grabWithHover(int tab);
    QLabel *status() const { return page->findChild<QLabel *>(QStringLiteral("statusLabel")); }

    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<BrowserRecorder> browser;
    std::unique_ptr<ServerSelectPage> page;
    // Owned by the page it is found in, so it dangles from the reset in cleanup() until the next
    // init().
    ServerSelectPanelFrame3 *panel = nullptr;
};

void TestServerSelectPanelFrame::init()
{
    environment = std::make_unique<TestEnvironment>();
    browser = std::make_unique<BrowserRecorder>();
    page = std::make_unique<ServerSelectPage>(nullptr);
    panel = page->findChild<ServerSelectPanelFrame3 *>();
    QVERIFY(panel);
    page->move(100, 100);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
}

void TestServerSelectPanelFrame::cleanup()
{
    page.reset();
    browser.reset();
    environment.reset();
}

void TestServerSelectPanelFrame::hover(const QPoint &designPoint)
{
    const QPoint local = px(designPoint.x(), designPoint.y());
    QMouseEvent event(QEvent::MouseMove, local, panel->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(panel, &event);
}

void TestServerSelectPanelFrame::cacheTabIgnoredWhileBusy()
{
    // Has to come before the click: on an idle page a release at this same point puts a text
    // containing "cache" in the status label, as the drag test checks.
    page->setBusy(true);
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, px(650, 110));
    QCOMPARE(status()->text(), QStringLiteral("Đang vào game..."));
}

void TestServerSelectPanelFrame::hoverHighlightsOneTab_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("tab");

    QTest::newRow("first") << QPoint(300, 110) << 0;
    QTest::newRow("second, first unit") << QPoint(373, 110) << 1;
    QTest::newRow("third") << QPoint(500, 92) << 2;
    QTest::newRow("fourth, last unit") << QPoint(703, 128) << 3;
    QTest::newRow("off the strip") << QPoint(700, 200) << -1;
}

void TestServerSelectPanelFrame::hoverHighlightsOneTab()
{
    QFETCH(QPoint, point);
    QFETCH(int, tab);

    // Starts from a highlighted first tab, so the -1 row proves that leaving the strip clears the
    // highlight, not merely that none was set.
    hover(QPoint(270, 100));
    QCOMPARE(panel->hoveredTab, 0);
    hover(point);
    QCOMPARE(panel->hoveredTab, tab);
    QCOMPARE(panel->cursor().shape(), tab >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel, &leave);
    QCOMPARE(panel->hoveredTab, -1);
    QCOMPARE(panel->cursor().shape(), Qt::ArrowCursor);
}

QImage TestServerSelectPanelFrame::grabWithHover(int tab)
{
    panel->hoveredTab = tab;
    return panel->grab().toImage();
}

// The hovered row of the sprite is painted over exactly the tab's own columns.
void TestServerSelectPanelFrame::fourthTabHighlightIsOneUnitWider()
{
    const QImage plain = grabWithHover(-1);
    const QImage third = grabWithHover(2);
    const QImage fourth = grabWithHover(3);
    const int y = px(0, 110).y();
    // One pixel per column, at design height 110, tells whether the highlight reaches it. With tab
    // 2 hovered, column 560 differs from the plain grab while 600 and 702 match it; with tab 3
    // hovered it is the reverse.
    auto columnDiffers = [&](const QImage &image, int designX) {
        const int x = px(designX, 0).x();
        return image.pixel(x, y) != plain.pixel(x, y);
    };
    QVERIFY(columnDiffers(fourth, 600));
    QVERIFY(columnDiffers(fourth, 702));
    QVERIFY(!columnDiffers(fourth, 560));
    QVERIFY(columnDiffers(third, 560));
    QVERIFY(!columnDiffers(third, 600));
    QVERIFY(!columnDiffers(third, 702));
}

void TestServerSelectPanelFrame::dragMovesWindowAndReleaseOnTabTriggersIt()
{
    const QPoint start = page->pos();
    const QPoint pressAt = px(650, 110);
    const QPoint pressGlobal = panel->mapToGlobal(pressAt);
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, pressAt);
    // Both offsets count from the press point, not from each other, so the window ends 40, 30
    // design units from its start and not 50, 35. The local position is computed anew for each
    // step because the panel may have moved by then.
    for (const QPoint &step : {px(10, 5), px(40, 30)}) {
        const QPoint global = pressGlobal + step;
        QMouseEvent move(QEvent::MouseMove, panel->mapFromGlobal(global), global, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
    }
    // Retried because the window system may apply the move late; the release below maps back to
    // the tab only from the final position.
    QTRY_COMPARE(page->pos(), start + px(40, 30));
    // The window followed the mouse, so the release lands on the tab it started on.
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier,
                        panel->mapFromGlobal(pressGlobal + px(40, 30)));
    QVERIFY(status()->text().contains(QStringLiteral("cache")));
    QVERIFY(!panel->dragging);
}

void TestServerSelectPanelFrame::missingBackdropLeavesTheRest()
{
    const QImage with = panel->grab().toImage();
    panel->listBackdropPicture = QPixmap();
    // Emptied along with the picture, so that the second grab cannot reuse a background drawn
    // while the picture was there.
    panel->backgroundCache = QPixmap();
    const QImage without = panel->grab().toImage();

    const QRect backdrop = DesignGrid::scaledRect(478, 244, 348, 198);
    const QRect header = DesignGrid::scaledRect(506, 251, 270, 23);
    // A spot of the backdrop outside the header and the controls changed; the panel around it did not.
    const QPoint inside = px(560, 420);
    QVERIFY(backdrop.contains(inside) && !header.contains(inside));
    QVERIFY(with.pixel(inside) != without.pixel(inside));
    // The header's centre lies inside the backdrop's area and must still keep its pixel: losing
    // the backdrop may not take the header with it.
    for (const QPoint &p : {QPoint(20, 20), QPoint(1300, 640),
                            QPoint(backdrop.left() - 5, backdrop.top() + 50), px(300, 100), header.center()})
        QCOMPARE(with.pixel(p), without.pixel(p));
}

QTEST_MAIN(TestServerSelectPanelFrame)
#include "TestServerSelectPanelFrame.moc"
