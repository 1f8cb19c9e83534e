/*
 * Drives a LoginPanelFrame with synthetic mouse events and checks what follows: pages opened,
 * slide shown, hover state, window position, fade and cached background. Tests speak in design
 * coordinates, which px() turns into panel pixels before press(), dragBy(), hover() and
 * releaseAtMouse() send the events. A gesture must start with press(), because the later steps
 * work from the screen positions it stores. QtTest calls init() and cleanup() around every data
 * row, so a row starts with a new panel and an empty record of opened pages.
 */
#include "BrowserRecorder.h"
#include "DesignGrid.h"
#include "LoginPanelFrame.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestLoginPanelFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // QtTest pairs a function with its table by name: the slot ending in _data fills the rows, and
    // the slot without the suffix runs once per row.
    void newsAreasOpenHomePage_data();
    void newsAreasOpenHomePage();
    void swipe_data();
    void swipe();
    void dotClickPicksSlide_data();
    void dotClickPicksSlide();
    void dragFromDotMovesWindowAndPicksNothing();
    void dragEndingOnItemTriggersIt();
    void hoverAndLeave_data();
    void hoverAndLeave();
    void fadeTakesElevenTicksEachWay();
    void fadeRunsOnItsTimer();
    void hideStopsCarouselAndShowRestartsIt();
    void backgroundCacheRebuiltOnlyOnResize();

private:
    // Serves for offsets as well as positions: dragBy() passes it a delta, which is right only
    // while scaling maps (0, 0) to (0, 0).
    static QPoint px(int x, int y) { return DesignGrid::scaledRect(x, y, 0, 0).topLeft(); }
    void press(const QPoint &designPoint);
    void dragBy(const QPoint &designDelta);
    void hover(const QPoint &designPoint);
    void releaseAtMouse();
    void click(const QPoint &designPoint);

    // Reads the frame's carousel and hover state.
    int currentSlide() const { return panel->currentSlide; }
    double opacity() const { return panel->bannerOpacity; }

    LoginPanelFrame *panel = nullptr;
    BrowserRecorder *browser = nullptr;
    // Screen position of the last press, the fixed base from which dragBy() measures.
    QPoint pressGlobal;
    // Screen position of the simulated mouse. It is kept in global terms so that it stays valid
    // when the panel window moves under it.
    QPoint mouseGlobal;
};

void TestLoginPanelFrame::init()
{
    // The recorder exists before the panel and outlives it in cleanup(), so it covers the panel's
    // whole life.
    browser = new BrowserRecorder;
    panel = new LoginPanelFrame;
    panel->setFixedSize(DesignGrid::panelSize);
    panel->move(100, 100);
    panel->show();
    // If the window is not exposed in time, init() fails and QtTest skips the test body for that
    // row.
    QVERIFY(QTest::qWaitForWindowExposed(panel));
}

void TestLoginPanelFrame::cleanup()
{
    delete panel;
    panel = nullptr;
    delete browser;
    browser = nullptr;
}

void TestLoginPanelFrame::press(const QPoint &designPoint)
{
    const QPoint local = px(designPoint.x(), designPoint.y());
    pressGlobal = panel->mapToGlobal(local);
    mouseGlobal = pressGlobal;
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, local);
}

// The mouse travels in screen terms: when the window follows it, it stays over the same spot
// of the panel.
void TestLoginPanelFrame::dragBy(const QPoint &designDelta)
{
    // The delta counts from the press, not from the previous move: dragBy(0, 5) followed by
    // dragBy(0, 20) ends 20 units below the press, not 25.
    mouseGlobal = pressGlobal + px(designDelta.x(), designDelta.y());
    const QPoint local = panel->mapFromGlobal(mouseGlobal);
    // For a move, the changed button is NoButton while the held buttons carry LeftButton; the held
    // state is what tells a drag from the plain move sent by hover().
    QMouseEvent event(QEvent::MouseMove, local, mouseGlobal, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &event);
}

void TestLoginPanelFrame::hover(const QPoint &designPoint)
{
    const QPoint local = px(designPoint.x(), designPoint.y());
    QMouseEvent event(QEvent::MouseMove, local, panel->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(panel, &event);
}

void TestLoginPanelFrame::releaseAtMouse()
{
    // Maps back through the panel's current position. After a window drag this gives the pressed
    // spot again; after a swipe, where the window stays put, it gives the shifted spot.
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, panel->mapFromGlobal(mouseGlobal));
}

void TestLoginPanelFrame::click(const QPoint &designPoint)
{
    press(designPoint);
    releaseAtMouse();
}

void TestLoginPanelFrame::newsAreasOpenHomePage_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("opens");

    QTest::newRow("header badge") << QPoint(280, 340) << true;
    QTest::newRow("header bottom unit") << QPoint(500, 356) << true;
    QTest::newRow("below header") << QPoint(500, 358) << false;
    // Rows include their first unit and exclude the one past the end: y 364 and 389 hit row 0
    // while 390 falls in the gap, and x 601 hits while 602 misses.
    QTest::newRow("row 0 top") << QPoint(300, 364) << true;
    QTest::newRow("row 0 last unit") << QPoint(601, 389) << true;
    QTest::newRow("between rows 0 and 1") << QPoint(300, 390) << false;
    QTest::newRow("row 1") << QPoint(400, 400) << true;
    QTest::newRow("row 2 bottom") << QPoint(400, 451) << true;
    QTest::newRow("below row 2") << QPoint(400, 452) << false;
    QTest::newRow("right of rows") << QPoint(602, 370) << false;
    QTest::newRow("more link left") << QPoint(491, 456) << true;
    QTest::newRow("more link right bottom") << QPoint(591, 478) << true;
    QTest::newRow("past more link") << QPoint(592, 470) << false;
    QTest::newRow("panel corner") << QPoint(50, 50) << false;
}

void TestLoginPanelFrame::newsAreasOpenHomePage()
{
    QFETCH(QPoint, point);
    QFETCH(bool, opens);

    QSignalSpy clearSpy(panel, &LoginPanelFrame::clearCacheRequested);
    click(point);

    QCOMPARE(browser->openedUrls.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(browser->openedUrls.first(), QUrl(QStringLiteral("http://portal.plimo.example/")));
    // A click in the news area must not also set off the clear-cache tab.
    QCOMPARE(clearSpy.count(), 0);
}

void TestLoginPanelFrame::swipe_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("slide");

    // A swipe must exceed 30 units. Leftward goes forward, 0 to 1; rightward goes back and wraps
    // from 0 to 2, the last slide.
    QTest::newRow("31 to the left") << -31 << 0 << 1;
    QTest::newRow("30 to the left") << -30 << 0 << 0;
    QTest::newRow("31 to the right") << 31 << 0 << 2;
    QTest::newRow("30 to the right") << 30 << 0 << 0;
    QTest::newRow("left, slightly diagonal") << -40 << 6 << 1;
}

void TestLoginPanelFrame::swipe()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, slide);

    const QPoint windowPos = panel->pos();
    press(QPoint(450, 200));
    // An intermediate move, so the drag arrives in two steps. Integer division truncates, -31 / 2
    // being -15, but the second move still ends at the full -31 because it counts from the press.
    dragBy(QPoint(dx / 2, dy / 2));
    dragBy(QPoint(dx, dy));
    releaseAtMouse();

    QCOMPARE(currentSlide(), slide);
    QCOMPARE(panel->pos(), windowPos);
    QVERIFY(browser->openedUrls.isEmpty());
}

void TestLoginPanelFrame::dotClickPicksSlide_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("slide");

    QTest::newRow("second dot centre") << QPoint(438, 311) << 1;
    QTest::newRow("third dot centre") << QPoint(460, 311) << 2;
    // The hit area is round, judged by squared distance from the dot centre: 8 across gives 64 and
    // hits, 9 gives 81 and misses. Below, 25 + 36 = 61 hits and 36 + 36 = 72 misses, though a
    // square reaching 8 each way would accept both.
    QTest::newRow("third dot, 8 to the right") << QPoint(468, 311) << 2;
    QTest::newRow("third dot, 9 to the right") << QPoint(469, 311) << 0;
    QTest::newRow("second dot, 5/6 off (61)") << QPoint(443, 305) << 1;
    QTest::newRow("second dot, 6/6 off (72)") << QPoint(444, 305) << 0;
}

void TestLoginPanelFrame::dotClickPicksSlide()
{
    QFETCH(QPoint, point);
    QFETCH(int, slide);

    click(point);
    QCOMPARE(currentSlide(), slide);
    // A picked slide is swapped in at once and starts transparent, skipping the fade-out. Rows
    // expecting 0 are misses, where no fade starts.
    if (slide != 0) {
        QCOMPARE(opacity(), 0.0);
        QVERIFY(panel->fadingIn);
        QVERIFY(panel->fadeTimer->isActive());
    }
}

void TestLoginPanelFrame::dragFromDotMovesWindowAndPicksNothing()
{
    const QPoint dot(460, 311);
    const QPoint start = panel->pos();
    press(dot);
    dragBy(QPoint(0, 5));
    dragBy(QPoint(0, 20));
    // Retries while events run, since the window system may apply a move late.
    QTRY_COMPARE(panel->pos(), start + px(0, 20));
    // The window followed the mouse: the release lands on the dot again.
    QCOMPARE(panel->mapFromGlobal(mouseGlobal), px(460, 311));
    releaseAtMouse();

    QCOMPARE(currentSlide(), 0);
    // Full opacity shows that no fade was started either.
    QCOMPARE(opacity(), 1.0);
    QVERIFY(browser->openedUrls.isEmpty());
}

void TestLoginPanelFrame::dragEndingOnItemTriggersIt()
{
    QSignalSpy clearSpy(panel, &LoginPanelFrame::clearCacheRequested);
    const QPoint tab(650, 110);
    const QPoint start = panel->pos();
    press(tab);
    dragBy(QPoint(40, 30));
    QTRY_COMPARE(panel->pos(), start + px(40, 30));
    releaseAtMouse();

    // Unlike a dot, a tab still acts when the button is released over it after a window drag.
    QCOMPARE(clearSpy.count(), 1);
}

void TestLoginPanelFrame::hoverAndLeave_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("moreLink");
    QTest::addColumn<bool>("hand");

    // Tabs and rows count from zero and -1 means none, so the fourth tab is 3.
    QTest::newRow("fourth tab") << QPoint(600, 100) << 3 << -1 << false << true;
    QTest::newRow("news row 1") << QPoint(300, 400) << -1 << 1 << false << true;
    QTest::newRow("more link") << QPoint(520, 466) << -1 << -1 << true << true;
    QTest::newRow("banner") << QPoint(300, 200) << -1 << -1 << false << true;
    QTest::newRow("header, cursor edge") << QPoint(300, 355) << -1 << -1 << false << true;
    // The hand cursor ends one unit before the clickable area: y 356 still opens the page in
    // newsAreasOpenHomePage(), but shows the arrow here.
    QTest::newRow("header, click-only unit") << QPoint(300, 356) << -1 << -1 << false << false;
    QTest::newRow("empty panel") << QPoint(900, 400) << -1 << -1 << false << false;
}

void TestLoginPanelFrame::hoverAndLeave()
{
    QFETCH(QPoint, point);
    QFETCH(int, tab);
    QFETCH(int, row);
    QFETCH(bool, moreLink);
    QFETCH(bool, hand);

    hover(point);
    QCOMPARE(panel->hoveredTab, tab);
    QCOMPARE(panel->hoveredNewsRow, row);
    QCOMPARE(panel->moreLinkHovered, moreLink);
    QCOMPARE(panel->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel, &leave);
    QCOMPARE(panel->hoveredTab, -1);
    QCOMPARE(panel->hoveredNewsRow, -1);
    QCOMPARE(panel->moreLinkHovered, false);
    QCOMPARE(panel->cursor().shape(), Qt::ArrowCursor);
}

void TestLoginPanelFrame::fadeTakesElevenTicksEachWay()
{
    // The ticks are driven by hand; the timer cannot fire while the event loop does not run.
    QMetaObject::invokeMethod(panel, "startFade");
    for (int tick = 1; tick <= 10; ++tick) {
        panel->stepFade();
        QCOMPARE(currentSlide(), 0);
        QVERIFY(opacity() > 0.0);
    }
    // The eleventh tick reaches zero and swaps the slide in the same step, so the change happens
    // while the banner is invisible.
    panel->stepFade();
    QCOMPARE(currentSlide(), 1);
    QCOMPARE(opacity(), 0.0);
    QVERIFY(panel->fadingIn);

    for (int tick = 1; tick <= 10; ++tick) {
        panel->stepFade();
        QVERIFY(opacity() < 1.0);
        QVERIFY(panel->fadeTimer->isActive());
    }
    // The eleventh tick of the fade-in restores full opacity and stops the timer.
    panel->stepFade();
    QCOMPARE(opacity(), 1.0);
    QVERIFY(!panel->fadeTimer->isActive());
    QCOMPARE(currentSlide(), 1);
}

void TestLoginPanelFrame::fadeRunsOnItsTimer()
{
    QCOMPARE(panel->slideTimer->interval(), 4000);
    QVERIFY(panel->slideTimer->isActive());
    QMetaObject::invokeMethod(panel, "startFade");
    QCOMPARE(panel->fadeTimer->interval(), 25);
    // At 25 ms a tick, 11 ticks out and 11 in take about 550 ms, well inside the 4000 ms between
    // slides, so the carousel should not advance again before the last check.
    QTRY_COMPARE(currentSlide(), 1);
    QTRY_VERIFY(!panel->fadeTimer->isActive());
    QCOMPARE(opacity(), 1.0);
    QCOMPARE(currentSlide(), 1);
}

void TestLoginPanelFrame::hideStopsCarouselAndShowRestartsIt()
{
    QMetaObject::invokeMethod(panel, "startFade");
    // One tick leaves the fade half done, so hiding has something to reset.
    panel->stepFade();
    QVERIFY(opacity() < 1.0);

    panel->hide();
    QVERIFY(!panel->slideTimer->isActive());
    QVERIFY(!panel->fadeTimer->isActive());
    // Hiding drops the unfinished fade; otherwise the panel would come back with a partly
    // transparent banner.
    QCOMPARE(opacity(), 1.0);
    QVERIFY(!panel->fadingIn);

    panel->show();
    QVERIFY(panel->slideTimer->isActive());
    QCOMPARE(panel->slideTimer->interval(), 4000);
    QVERIFY(!panel->fadeTimer->isActive());
}

void TestLoginPanelFrame::backgroundCacheRebuiltOnlyOnResize()
{
    // grab() paints the panel at once, which fills the cache without waiting for a paint event.
    panel->grab();
    // A pixmap's key changes when it is replaced or painted on, so an equal key later means the
    // cache was left alone.
    const qint64 first = panel->backgroundCache.cacheKey();
    // The cache is held in device pixels: at a ratio of 2 it is twice the panel's width and
    // height.
    QCOMPARE(panel->backgroundCache.size(), DesignGrid::panelSize * panel->devicePixelRatioF());

    // Hover repaints and a slide change reuse the cache.
    hover(QPoint(300, 400));
    QMetaObject::invokeMethod(panel, "goToSlide", Q_ARG(int, 2));
    panel->grab();
    QCOMPARE(panel->backgroundCache.cacheKey(), first);

    panel->setFixedSize(1100, 550);
    panel->grab();
    const qint64 second = panel->backgroundCache.cacheKey();
    QVERIFY(second != first);
    QCOMPARE(panel->backgroundCache.size(), QSize(1100, 550) * panel->devicePixelRatioF());
    // A second paint at the new size must reuse the rebuilt cache.
    panel->grab();
    QCOMPARE(panel->backgroundCache.cacheKey(), second);
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestLoginPanelFrame)
#include "TestLoginPanelFrame.moc"
