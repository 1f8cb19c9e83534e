// The tab strip both painted panels share, released on as a player clicks it: the first three tabs
// open the portal home page, the fourth clears the cache, the edges count, a unit past them does not.
#include "BrowserRecorder.h"
#include "DesignGrid.h"
#include "LauncherDefaults.h"
#include "LoginPanelFrame.h"
#include "ServerSelectPage.h"
#include "ServerSelectPanelFrame3.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The fixture holds what both screens share; tabRelease builds the screen itself, since its type
// depends on the row.
class TestPanelFrameTabs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabRelease_data();
    void tabRelease();

private:
    std::unique_ptr<TestEnvironment> environment;
    // Created after the environment and destroyed before it. A new one per row means its URL list
    // starts without the clicks of earlier rows.
    std::unique_ptr<BrowserRecorder> browser;
};

void TestPanelFrameTabs::init()
{
    environment = std::make_unique<TestEnvironment>();
    browser = std::make_unique<BrowserRecorder>();
}

void TestPanelFrameTabs::cleanup()
{
    browser.reset();
    environment.reset();
}

void TestPanelFrameTabs::tabRelease_data()
{
    QTest::addColumn<bool>("serverScreen");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("clearsCache");
    QTest::addColumn<bool>("opensHomePage");

    // Points are in design units. Taken together the rows fix the strip at x 263 to 703 and y 92
    // to 128, both ends included, with the fourth tab starting at x 593; its 111th unit is 593 +
    // 110 = 703.
    const struct
    {
        const char *name;
        QPoint point;
        bool clearsCache;
        bool opensHomePage;
    } rows[] = {
        {"first tab, left edge", {263, 100}, false, true},
        {"second tab, bottom edge", {400, 128}, false, true},
        {"third tab, last unit", {592, 100}, false, true},
        {"third tab, top edge", {592, 92}, false, true},
        {"fourth tab, first unit", {593, 100}, true, false},
        {"fourth tab, 111th unit", {703, 110}, true, false},
        {"fourth tab, bottom edge", {703, 128}, true, false},
        {"left of the strip", {262, 100}, false, false},
        {"right of the strip", {704, 100}, false, false},
        {"above the strip", {300, 91}, false, false},
        {"below the strip", {300, 129}, false, false},
    };
    // The same eleven points run on both screens, which holds the two panel classes to the same
    // tab geometry.
    for (bool serverScreen : {false, true}) {
        for (const auto &row : rows)
            QTest::addRow("%s: %s", serverScreen ? "server screen" : "login screen", row.name)
                << serverScreen << row.point << row.clearsCache << row.opensHomePage;
    }
    // A point well below the strip, where a click must neither open a page nor clear the cache.
    QTest::newRow("server screen: list backdrop") << true << QPoint(600, 300) << false << false;
}

void TestPanelFrameTabs::tabRelease()
{
    QFETCH(bool, serverScreen);
    QFETCH(QPoint, point);
    QFETCH(bool, clearsCache);
    QFETCH(bool, opensHomePage);

    // Converts design units to widget pixels; the rectangle has no size because just its corner is
    // used.
    const QPoint local = DesignGrid::scaledRect(point.x(), point.y(), 0, 0).topLeft();
    if (serverScreen) {
        ServerSelectPage page(nullptr);
        auto *panel = page.findChild<ServerSelectPanelFrame3 *>();
        QVERIFY(panel);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The press and release go to the panel itself, in its own coordinates, not to whatever
        // child may lie at that point.
        QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, local);
        // The page's own cache clear ran when its status line reports one of its outcomes.
        const QString status = page.findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
        // Success, nothing to clear and failure all prove that the clear was run. Failure is
        // matched by its prefix because details follow it.
        const QStringList outcomes{QStringLiteral("Xóa cache thành công !"),
                                   QStringLiteral("Không có cache cũ để xóa !")};
        QCOMPARE(outcomes.contains(status) || status.startsWith(QStringLiteral("Không thể xóa cache: ")),
                 clearsCache);
    } else {
        LoginPanelFrame panel;
        // No page lays this panel out, so it is given the size the scaled points assume.
        panel.setFixedSize(DesignGrid::panelSize);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Must be connected before the click, or the signal would be missed.
        QSignalSpy clearSpy(&panel, &LoginPanelFrame::clearCacheRequested);
        QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, local);
        QCOMPARE(clearSpy.count(), clearsCache ? 1 : 0);
    }
    const QList<QUrl> expected =
        opensHomePage ? QList<QUrl>{QUrl(QString::fromLatin1(Launcher::portalHomePage))} : QList<QUrl>{};
    // Compares the whole list, so a tab that opened the page twice fails as well as one that
    // opened nothing.
    QCOMPARE(browser->openedUrls, expected);
}

QTEST_MAIN(TestPanelFrameTabs)
#include "TestPanelFrameTabs.moc"
