/*
 * Feeds server lists to the server page and checks what it shows, what it emits and what it writes
 * to the file of recently played servers. Most tests use a page without a client: setUsername()
 * loads the stored entry, setServers() fills the grid and the featured buttons, and a click leads
 * to serverSelected and the busy state, which lasts until setBusy(false) or reset(). The tests
 * read the page's own members, so renaming those breaks the build here. The last test takes its
 * list from a running portal instead.
 */
#include "DevPortal.h"
#include "LauncherApiClient.h"
#include "RecentServersStore.h"
#include "ServerListFixture.h"
#include "ServerSelectPage.h"
#include "ServerSelectPanelFrame3.h"
#include "TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// These strings are compared character by character with the page's style sheets and labels, so a
// change of wording, colour or even spacing in the page has to be repeated here.
const QString errorStyle = QStringLiteral("QLabel { color: #c02b18; background: transparent; font-family: "
                                          "Tahoma; font-size: 9.5pt; font-weight: bold; }");
const QString busyStyle = QStringLiteral("QLabel { color: #521900; background: transparent; font-family: "
                                         "Tahoma; font-size: 9pt; font-weight: bold; }");
const QString pageStyle = QStringLiteral(
    "QPushButton { background: transparent; color: #1c99c7; border: none; border-right: 1px solid #ffc900; "
    "font-family: Tahoma; font-size: 9pt; font-weight: bold; text-decoration: underline; text-align: "
    "center; }QPushButton:hover { color: #d44600; }");
const QString currentPageStyle = QStringLiteral(
    "QPushButton { background: transparent; color: #d51d16; border: none; border-right: 1px solid #ffc900; "
    "font-family: Tahoma; font-size: 9pt; font-weight: bold; text-decoration: none; text-align: center; }");
const QString noMatchText = QStringLiteral("Không tìm thấy máy chủ nào phù hợp !");
const QString maintenanceText = QStringLiteral("Máy chủ đang được bảo trì ! Vui lòng quay lại sau...");
const QString termsWarning = QStringLiteral("Vui lòng đồng ý điều khoản trước khi vào game !");
const QString placeholderItem = QStringLiteral("Chưa chơi máy chủ nào");

} // namespace

class TestServerSelectPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsAtTheirPixels_data();
    void controlsAtTheirPixels();
    void listDisplay_data();
    void listDisplay();
    void gridNeverShowsPastFortieth();
    void search_data();
    void search();
    void newListShowsWholeListDespiteSearchText();
    void pagerArrowsAndCurrentPage();
    void pageSlotFromOtherSenderChangesNothing();
    void busyFreezesListControls();
    void uncheckedTermsWarnAndKeepStore();
    void choiceWritesStoreBeforeSignal();
    void setBusyFalseWhileIdleChangesNothing();
    void showErrorTexts_data();
    void showErrorTexts();
    void listRefreshKeepsTheMessage_data();
    void listRefreshKeepsTheMessage();
    void recentBoxFromStore_data();
    void recentBoxFromStore();
    void recentServerMissingFromNewList();
    void recentServerMissingFromEmptyList();
    void recentBoxSurvivesSearch();
    void recentPlay();
    void serverWithoutIdStoresNothingUsable();
    void unwritableStoreStillSelects();
    void logoutOnlyWhenIdle();
    void resetAfterBusy();
    void accountNameShownAsText();
    void signedInPlayerPicksServerFromPortalList();

private:
    template<typename T> T *child(const QString &name) const { return page->findChild<T *>(name); }
    QPushButton *serverButton(int i) const { return page->serverButtons.at(i); }
    // Takes the page number as the player sees it, from 1, while page->currentPage counts from 0:
    // pageButton(3) leads to currentPage 2.
    QPushButton *pageButton(int n) const { return page->pageButtons.at(n - 1); }
    QLabel *status() const { return page->statusLabel; }
    QList<int> visibleServerIds() const;
    // Returns a copy, but one that works on the same file, so what a test saves through it is
    // found by the page at the next setUsername(), and the other way round.
    RecentServersStore store() const { return page->recentStore; }

    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<ServerSelectPage> page;
};

void TestServerSelectPage::init()
{
    environment = std::make_unique<TestEnvironment>();
    page = std::make_unique<ServerSelectPage>(nullptr);
    // Replaced before setUsername(), which reads the stored entry at once. The file lies in the
    // test environment and does not exist until something is saved.
    page->recentStore = RecentServersStore(environment->path(QStringLiteral("launcher_config.ini")));
    page->setUsername(QStringLiteral("alice"));
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
}

void TestServerSelectPage::cleanup()
{
    page.reset();
    environment.reset();
}

QList<int> TestServerSelectPage::visibleServerIds() const
{
    // Holds the ids in grid order. Hidden buttons are skipped, so a page that is partly filled
    // gives fewer than eight entries and an empty one gives an empty list.
    QList<int> ids;
    for (int i = 0; i < 8; ++i) {
        QPushButton *button = serverButton(i);
        if (!button->isVisible())
            continue;
        ids.append(button->property("serverId").toInt());
        // The id label names the same server.
        QLabel *idLabel = page->serverIdLabels.at(i);
        // A label that is hidden or shows another number turns the entry into -1, an id no test
        // expects, so the list comparisons cover the labels as well.
        if (!idLabel->isVisible() || idLabel->text().toInt() != ids.last())
            ids.last() = -1;
    }
    return ids;
}

void TestServerSelectPage::controlsAtTheirPixels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("minimise") << "minimizeButton" << QRect(1145, 34, 41, 41);
    QTest::newRow("close") << "closeButton" << QRect(1193, 34, 41, 41);
    QTest::newRow("title") << "titleLabel" << QRect(340, 174, 660, 55);
    QTest::newRow("recent caption") << "recentCaptionLabel" << QRect(374, 242, 151, 37);
    QTest::newRow("recent box") << "recentCombo" << QRect(533, 242, 310, 37);
    QTest::newRow("recent play") << "recentPlayButton" << QRect(852, 242, 115, 37);
    QTest::newRow("user id") << "userIdLabel" << QRect(869, 164, 144, 43);
    QTest::newRow("logout") << "logoutButton" << QRect(869, 210, 134, 22);
    QTest::newRow("search") << "searchEdit" << QRect(348, 298, 214, 37);
    QTest::newRow("search icon") << "searchIcon" << QRect(529, 302, 26, 26);
    QTest::newRow("new server") << "newServerButton" << QRect(348, 347, 214, 78);
    QTest::newRow("new badge") << "newServerIcon" << QRect(350, 347, 53, 46);
    QTest::newRow("hot server") << "hotServerButton" << QRect(348, 430, 214, 78);
    QTest::newRow("hot badge") << "hotServerIcon" << QRect(350, 430, 53, 46);
    QTest::newRow("previous page") << "prevPageButton" << QRect(590, 302, 26, 25);
    QTest::newRow("page 1") << "pageButton1" << QRect(607, 301, 65, 28);
    QTest::newRow("page 5") << "pageButton5" << QRect(866, 301, 65, 28);
    QTest::newRow("next page") << "nextPageButton" << QRect(950, 302, 26, 25);
    // The first and the last button stand for the whole grid; between them lie 202 pixels across
    // and 144 down.
    QTest::newRow("server 0") << "serverButton0" << QRect(588, 337, 192, 42);
    QTest::newRow("server 7") << "serverButton7" << QRect(790, 481, 192, 42);
    QTest::newRow("status") << "statusLabel" << QRect(348, 533, 643, 24);
    QTest::newRow("terms row") << "termsRow" << QRect(348, 558, 643, 24);
    // A null position marks a row for which the size alone is checked.
    QTest::newRow("terms arrow") << "termsArrow" << QRect(QPoint(), QSize(12, 22));
}

void TestServerSelectPage::controlsAtTheirPixels()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    page->setServers(serverList(45));
    auto *widget = child<QWidget>(name);
    QVERIFY(widget);
    // The terms arrow takes the first branch: its position is left open, and further down it is
    // also exempt from having the panel as its parent. Other rows must match position and size,
    // both relative to the panel.
    if (geometry.topLeft().isNull())
        QCOMPARE(widget->size(), geometry.size());
    else
        QCOMPARE(widget->geometry(), geometry);
    if (name != QLatin1String("termsArrow"))
        QCOMPARE(widget->parentWidget(), static_cast<QWidget *>(page->panelFrame));
    QCOMPARE(page->panelFrame->size(), QSize(1320, 660));
    // An id label lies inside its server button.
    QCOMPARE(page->serverIdLabels.at(3)->parentWidget(), static_cast<QWidget *>(serverButton(3)));
    QCOMPARE(page->serverIdLabels.at(3)->geometry(), QRect(10, 0, 36, 42));
}

void TestServerSelectPage::listDisplay_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("newShown");
    QTest::addColumn<bool>("hotShown");
    QTest::addColumn<QList<int>>("firstPage");
    QTest::addColumn<QString>("statusText");

    // The new button takes the first server of the list and the hot button the second, so a list
    // of one shows new without hot. An empty list is the one case here that brings up a message.
    QTest::newRow("empty") << 0 << false << false << QList<int>{} << noMatchText;
    QTest::newRow("one") << 1 << true << false << QList<int>{1} << QString();
    QTest::newRow("three") << 3 << true << true << QList<int>{1, 2, 3} << QString();
    QTest::newRow("forty-five") << 45 << true << true << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << QString();
}

void TestServerSelectPage::listDisplay()
{
    QFETCH(int, count);
    QFETCH(bool, newShown);
    QFETCH(bool, hotShown);
    QFETCH(QList<int>, firstPage);
    QFETCH(QString, statusText);

    // Before any list nothing of the list shows.
    QVERIFY(!page->newServerButton->isVisible());
    QVERIFY(!pageButton(1)->isVisible());

    page->setServers(serverList(count));
    QCOMPARE(page->newServerButton->isVisible(), newShown);
    QCOMPARE(page->newServerIcon->isVisible(), newShown);
    QCOMPARE(page->hotServerButton->isVisible(), hotShown);
    QCOMPARE(page->hotServerIcon->isVisible(), hotShown);
    if (newShown) {
        QCOMPARE(page->newServerButton->text(), QStringLiteral("GÀ CHIẾN 1"));
        // The caption is in capitals, but the property keeps the name as it came in the list.
        QCOMPARE(page->newServerButton->property("serverName").toString(), QStringLiteral("Gà Chiến 1"));
        QCOMPARE(page->newServerButton->property("serverId").toInt(), 1);
    }
    if (hotShown)
        QCOMPARE(page->hotServerButton->property("serverId").toInt(), 2);
    QCOMPARE(visibleServerIds(), firstPage);
    if (!firstPage.isEmpty())
        QCOMPARE(serverButton(0)->text(), QStringLiteral("Gà Chiến 1"));
    QCOMPARE(status()->text(), statusText);

    // Always five pages; those past the list show nothing and say nothing.
    for (int n = 1; n <= 5; ++n)
        QVERIFY(pageButton(n)->isVisible() && pageButton(n)->isEnabled());
    // Page 2 would begin with the ninth server, so with three servers its grid is empty. Unlike an
    // empty list, that is no reason for the "no match" message.
    if (count == 3) {
        QTest::mouseClick(pageButton(2), Qt::LeftButton);
        QCOMPARE(visibleServerIds(), QList<int>{});
        QCOMPARE(status()->text(), QString());
    }
}

void TestServerSelectPage::gridNeverShowsPastFortieth()
{
    page->setServers(serverList(45));
    QTest::mouseClick(pageButton(5), Qt::LeftButton);
    // Five pages of eight make 40 places: page 5 starts after 4 × 8 = 32 servers, and numbers 41
    // to 45 have no page of their own.
    QCOMPARE(visibleServerIds(), (QList<int>{33, 34, 35, 36, 37, 38, 39, 40}));
    QVERIFY(!page->nextPageButton->isEnabled());
    // The button is disabled on the last page, so the click must leave currentPage at 4, its
    // highest value.
    QTest::mouseClick(page->nextPageButton, Qt::LeftButton);
    QCOMPARE(page->currentPage, 4);

    // The search brings the others forward.
    page->searchEdit->setText(QStringLiteral("4"));
    // Ten of the 45 names contain a 4, and the first eight fill the page. 41, 42 and 43 are among
    // them, which shows that the search covers the whole list and not just the 40 that can be
    // paged to.
    QCOMPARE(visibleServerIds(), (QList<int>{4, 14, 24, 34, 40, 41, 42, 43}));
    QCOMPARE(page->currentPage, 0);
}

void TestServerSelectPage::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("lower case finds upper case") << QStringLiteral("rồng") << QList<int>{1, 2};
    QTest::newRow("inside a name") << QStringLiteral("ăng") << QList<int>{2};
    // Spaces count as typed: two in a row match just the name with a double space, while a single
    // one matches the four names made of several words.
    QTest::newRow("two spaces") << QStringLiteral("  ") << QList<int>{3};
    QTest::newRow("one space") << QStringLiteral(" ") << QList<int>{1, 2, 3, 4};
    QTest::newRow("not trimmed") << QStringLiteral("lửa ") << QList<int>{};
    QTest::newRow("ids are not searched") << QStringLiteral("7") << QList<int>{};
    QTest::newRow("emptied again") << QString() << QList<int>{1, 2, 3, 4, 9};
}

void TestServerSelectPage::search()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, ids);

    page->setServers(QJsonArray{server(1, QStringLiteral("Rồng Lửa")), server(2, QStringLiteral("RỒNG BĂNG")),
                                server(3, QStringLiteral("Phượng  Hoàng")),
                                server(4, QStringLiteral("Gà Kỳ Lân")), server(9, QStringLiteral("Plimo"))});
    // Setting a text equal to the present one emits no textChanged. Going through "x" first makes
    // the row with the empty text a real change, so the search runs there too.
    page->searchEdit->setText(QStringLiteral("x"));
    page->searchEdit->setText(text);
    QCOMPARE(visibleServerIds(), ids);
    QCOMPARE(status()->text(), ids.isEmpty() ? noMatchText : QString());

    // Every search starts on page 1.
    page->setServers(serverList(45));
    QTest::mouseClick(pageButton(3), Qt::LeftButton);
    page->searchEdit->setText(QStringLiteral("Gà"));
    QCOMPARE(page->currentPage, 0);
    QCOMPARE(pageButton(1)->styleSheet(), currentPageStyle);
}

void TestServerSelectPage::newListShowsWholeListDespiteSearchText()
{
    page->setServers(serverList(20));
    // Matches "Chiến 2" and "Chiến 20", as the text may sit anywhere in the name. The new list
    // below then drops the filter but leaves the text in the field.
    page->searchEdit->setText(QStringLiteral("Chiến 2"));
    QCOMPARE(visibleServerIds(), (QList<int>{2, 20}));
    page->setServers(serverList(20));
    QCOMPARE(page->searchEdit->text(), QStringLiteral("Chiến 2"));
    QCOMPARE(visibleServerIds(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

void TestServerSelectPage::pagerArrowsAndCurrentPage()
{
    page->setServers(serverList(45));
    QVERIFY(!page->prevPageButton->isEnabled());
    QVERIFY(page->nextPageButton->isEnabled());
    QTest::mouseClick(page->nextPageButton, Qt::LeftButton);
    // Page 2 starts with the ninth server, since the first eight are on page 1.
    QCOMPARE(visibleServerIds().first(), 9);
    QVERIFY(page->prevPageButton->isEnabled());
    for (int n = 1; n <= 5; ++n)
        QCOMPARE(pageButton(n)->styleSheet(), n == 2 ? currentPageStyle : pageStyle);
    QTest::mouseClick(page->prevPageButton, Qt::LeftButton);
    QCOMPARE(page->currentPage, 0);
    QVERIFY(!page->prevPageButton->isEnabled());
    QTest::mouseClick(pageButton(5), Qt::LeftButton);
    QVERIFY(!page->nextPageButton->isEnabled());
    QCOMPARE(page->nextPageButton->geometry(), QRect(950, 302, 26, 25));
}

void TestServerSelectPage::pageSlotFromOtherSenderChangesNothing()
{
    page->setServers(serverList(45));
    QTest::mouseClick(pageButton(3), Qt::LeftButton);
    // Called directly, the slot has no sender; from another button it has the wrong one.
    QMetaObject::invokeMethod(page.get(), "onPageButtonClicked");
    QCOMPARE(page->currentPage, 2);
    // The string form looks the slot up at run time by its name, as invokeMethod() does above.
    // With the logout button as sender there is no page number to take, so page 3 must stay, whose
    // first server is 2 × 8 + 1 = 17.
    connect(page->logoutButton, SIGNAL(clicked()), page.get(), SLOT(onPageButtonClicked()));
    page->logoutButton->click();
    QCOMPARE(page->currentPage, 2);
    QCOMPARE(visibleServerIds().first(), 17);
}

void TestServerSelectPage::busyFreezesListControls()
{
    page->setServers(serverList(45));
    // On page 2 both arrows are enabled while idle, so finding them disabled below is the work of
    // setBusy() and not of the first or last page.
    QTest::mouseClick(pageButton(2), Qt::LeftButton);
    page->setBusy(true);

    QList<QWidget *> frozen{page->searchEdit,      page->termsCheckBox,    page->logoutButton,
                            page->recentCombo,     page->recentPlayButton, page->newServerButton,
                            page->hotServerButton, page->prevPageButton,   page->nextPageButton};
    for (QPushButton *button : qAsConst(page->pageButtons))
        frozen.append(button);
    for (int i = 0; i < 8; ++i)
        frozen.append(serverButton(i));
    for (QWidget *widget : qAsConst(frozen)) {
        QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
        QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));
    }
    QCOMPARE(status()->text(), QStringLiteral("Đang vào game..."));
    QCOMPARE(status()->styleSheet(), busyStyle);

    // Slots reached some other way ignore input too.
    QMetaObject::invokeMethod(page.get(), "onNextPageClicked");
    QMetaObject::invokeMethod(page.get(), "onPrevPageClicked");
    QMetaObject::invokeMethod(page.get(), "onSearchChanged", Q_ARG(QString, QStringLiteral("Chiến 4")));
    QCOMPARE(page->currentPage, 1);
    QCOMPARE(visibleServerIds().first(), 9);

    // A new list while busy keeps every button disabled.
    page->setServers(serverList(3));
    // Filling the grid anew must not enable its buttons again, or the player could choose a second
    // server while the first is being entered.
    QVERIFY(!page->newServerButton->isEnabled());
    QVERIFY(!serverButton(0)->isEnabled());
}

void TestServerSelectPage::uncheckedTermsWarnAndKeepStore()
{
    page->setServers(serverList(10));
    page->termsCheckBox->setChecked(false);
    QSignalSpy selected(page.get(), &ServerSelectPage::serverSelected);
    QTest::mouseClick(serverButton(4), Qt::LeftButton);
    QTest::mouseClick(page->newServerButton, Qt::LeftButton);
    QCOMPARE(selected.count(), 0);
    QCOMPARE(status()->text(), termsWarning);
    QVERIFY(!page->busy);
    // The file is created by the first save, so its absence proves that neither click wrote
    // anything.
    QVERIFY(!QFile::exists(store().filePath()));
}

void TestServerSelectPage::choiceWritesStoreBeforeSignal()
{
    page->setServers(serverList(10));
    RecentServersStore::Entry atSignal;
    // Runs inside the emit, in the same thread, and so sees the file exactly as the receiver of
    // the signal would. Had the page saved after emitting, atSignal would not hold server 5.
    connect(page.get(), &ServerSelectPage::serverSelected, this,
            [&atSignal, this] { atSignal = store().load(QStringLiteral("alice")); });
    QSignalSpy selected(page.get(), &ServerSelectPage::serverSelected);

    QTest::mouseClick(serverButton(4), Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toInt(), 5);
    QCOMPARE(selected.first().at(1).toString(), QStringLiteral("Gà Chiến 5"));
    QCOMPARE(atSignal.id, 5);
    QCOMPARE(atSignal.name, QStringLiteral("Gà Chiến 5"));
    QCOMPARE(status()->text(), QStringLiteral("Đang vào game..."));
    // The last-played box shows the choice at once, not only from the next sign-in on.
    QCOMPARE(page->recentCombo->currentText(), QStringLiteral("Gà Chiến 5"));
    QCOMPARE(page->recentCombo->currentData().toInt(), 5);

    // Busy now: a second choice does nothing, even through the slot.
    serverButton(2)->click();
    // A disabled button ignores click(), so this call by name is what reaches the slot itself
    // while busy.
    QMetaObject::invokeMethod(page.get(), "onServerButtonClicked");
    QCOMPARE(selected.count(), 1);
    QCOMPARE(store().load(QStringLiteral("alice")).id, 5);

    // The featured buttons choose too.
    page->setBusy(false);
    // Needs the setBusy(false) before it, because the choice of server 5 left the page busy. The
    // hot button holds the second server, hence id 2 in the signal, the store and the box.
    QTest::mouseClick(page->hotServerButton, Qt::LeftButton);
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.last().at(0).toInt(), 2);
    QCOMPARE(store().load(QStringLiteral("alice")).id, 2);
    QCOMPARE(page->recentCombo->currentData().toInt(), 2);
    page->setBusy(false);
    QVERIFY(page->recentCombo->isEnabled());
    QVERIFY(page->recentPlayButton->isEnabled());
}

void TestServerSelectPage::setBusyFalseWhileIdleChangesNothing()
{
    page->setServers(serverList(3));
    page->termsCheckBox->setChecked(false);
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    // The unticked terms stopped the choice, so the page is idle and shows a warning.
    // setBusy(false) clears the busy text after a real entry; here there is none, and the warning
    // has to stay readable.
    QCOMPARE(status()->text(), termsWarning);
    page->setBusy(false);
    QCOMPARE(status()->text(), termsWarning);
}

void TestServerSelectPage::showErrorTexts_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << QString() << maintenanceText;
    // A message that speaks of maintenance is replaced as a whole by the fixed sentence, whatever
    // else it says, here the hour. An empty message gets the same sentence.
    QTest::newRow("capital initials") << QStringLiteral("Máy chủ Bảo Trì đến 10h") << maintenanceText;
    QTest::newRow("other") << QStringLiteral("Không thể kết nối") << QStringLiteral("Không thể kết nối");
}

void TestServerSelectPage::showErrorTexts()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);

    page->setServers(serverList(3));
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    QCOMPARE(status()->styleSheet(), busyStyle);
    // What the owner does after a failed entry.
    page->setBusy(false);
    // Comes after setBusy(false), so the text set here is the last word. The label still had the
    // busy look from the click, which showError() has to exchange for the error look.
    page->showError(message);
    QCOMPARE(status()->text(), shown);
    QCOMPARE(status()->styleSheet(), errorStyle);
    QVERIFY(serverButton(0)->isEnabled());
}

void TestServerSelectPage::listRefreshKeepsTheMessage_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("after");

    const QString crash = QStringLiteral("Trình chạy Flash đã dừng đột ngột.");
    QTest::newRow("game end reason") << crash << 45 << crash;
    QTest::newRow("nothing shown") << QString() << 45 << QString();
    // "No match" describes the list itself, so an empty list overrides the older message, and in
    // the next row a filled list takes it away again.
    QTest::newRow("empty list") << crash << 0 << noMatchText;
    QTest::newRow("no match any more") << noMatchText << 3 << QString();
}

// Lists arrive right after a game ends: the reason it ended is not wiped before it is read.
void TestServerSelectPage::listRefreshKeepsTheMessage()
{
    QFETCH(QString, before);
    QFETCH(int, count);
    QFETCH(QString, after);

    page->setServers(before == noMatchText ? QJsonArray() : serverList(10));
    // The "no match" text is not set through showError(): it comes from the empty list given just
    // above, the way it arises in use.
    if (before != noMatchText && !before.isEmpty())
        page->showError(before);
    QCOMPARE(status()->text(), before);
    page->setServers(serverList(count));
    QCOMPARE(status()->text(), after);
    // Paging and searching are the player's own moves and start afresh.
    if (count > 0) {
        // Puts a message there whatever the row left behind, so that its disappearance is due to
        // the click on page 2.
        page->showError(QStringLiteral("x"));
        QTest::mouseClick(pageButton(2), Qt::LeftButton);
        QCOMPARE(status()->text(), QString());
    }
}

void TestServerSelectPage::recentBoxFromStore_data()
{
    QTest::addColumn<int>("storedId");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<bool>("usable");

    // An entry needs both a positive id and a name to be offered. An id of -1 tells the test to
    // save nothing, while 0 is really written to the file.
    QTest::newRow("nothing stored") << -1 << QString() << false;
    QTest::newRow("real entry") << 12 << QStringLiteral("Gà Chiến 12") << true;
    QTest::newRow("id without name") << 5 << QString() << false;
    QTest::newRow("name without id") << 0 << QStringLiteral("Gà Chiến 1") << false;
}

void TestServerSelectPage::recentBoxFromStore()
{
    QFETCH(int, storedId);
    QFETCH(QString, storedName);
    QFETCH(bool, usable);

    if (storedId >= 0)
        store().save(QStringLiteral("bob"), storedId, storedName);
    page->setUsername(QStringLiteral("bob"));
    QCOMPARE(page->recentCombo->count(), 1);
    QCOMPARE(page->recentCombo->currentText(), usable ? storedName : placeholderItem);
    QCOMPARE(page->recentCombo->currentData().toInt(), usable ? storedId : 0);
    QCOMPARE(page->recentCombo->isEnabled(), usable);
    QCOMPARE(page->recentPlayButton->isEnabled(), usable);

    // Busy and back: the box follows its item.
    page->setServers(serverList(20));
    // Going busy disables the box in any case. Coming back must not simply enable it: with the
    // placeholder item, whose id is 0, the play button has to stay disabled.
    page->setBusy(true);
    QVERIFY(!page->recentCombo->isEnabled());
    page->setBusy(false);
    QCOMPARE(page->recentPlayButton->isEnabled(), usable);
}

void TestServerSelectPage::recentServerMissingFromNewList()
{
    // Saved before setUsername(), which is when the page reads the entry for that account.
    store().save(QStringLiteral("bob"), 44, QStringLiteral("Gà Chiến 44"));
    page->setUsername(QStringLiteral("bob"));
    page->setServers(serverList(45));
    QCOMPARE(page->recentCombo->currentData().toInt(), 44);

    page->setServers(QJsonArray{server(7, QStringLiteral("Rồng")), server(8, QStringLiteral("Lân"))});
    QCOMPARE(page->recentCombo->count(), 1);
    // Server 44 is gone from the new list, so its first server takes the place, both in the box
    // and in the store. The item is exchanged, not added, and the count stays at one.
    QCOMPARE(page->recentCombo->currentText(), QStringLiteral("Rồng"));
    QCOMPARE(page->recentCombo->currentData().toInt(), 7);
    QVERIFY(page->recentPlayButton->isEnabled());
    const RecentServersStore::Entry stored = store().load(QStringLiteral("bob"));
    QCOMPARE(stored.id, 7);
    QCOMPARE(stored.name, QStringLiteral("Rồng"));
}

void TestServerSelectPage::recentServerMissingFromEmptyList()
{
    store().save(QStringLiteral("bob"), 44, QStringLiteral("Gà Chiến 44"));
    page->setUsername(QStringLiteral("bob"));
    page->setServers(QJsonArray());
    QCOMPARE(page->recentCombo->currentText(), placeholderItem);
    QCOMPARE(page->recentCombo->currentData().toInt(), 0);
    // The box falls back to the placeholder, and with no server behind it there is nothing to
    // play.
    QVERIFY(!page->recentPlayButton->isEnabled());
    // Nothing to put in its place, so the store keeps the old entry.
    QCOMPARE(store().load(QStringLiteral("bob")).id, 44);
}

void TestServerSelectPage::recentBoxSurvivesSearch()
{
    store().save(QStringLiteral("bob"), 12, QStringLiteral("Gà Chiến 12"));
    page->setUsername(QStringLiteral("bob"));
    page->setServers(serverList(45));
    page->searchEdit->setText(QStringLiteral("Chiến 3"));
    // This search finds nothing at all, yet the box must keep server 12. It follows the full list
    // given to setServers(), not the filtered grid.
    page->searchEdit->setText(QStringLiteral("không có"));
    QCOMPARE(page->recentCombo->currentText(), QStringLiteral("Gà Chiến 12"));
    QVERIFY(page->recentPlayButton->isEnabled());
}

void TestServerSelectPage::recentPlay()
{
    QSignalSpy selected(page.get(), &ServerSelectPage::serverSelected);
    page->setServers(serverList(45));
    QTest::mouseClick(page->recentPlayButton, Qt::LeftButton); // disabled: nothing
    // The account has no stored server yet, so the box holds the placeholder with id 0. The slot
    // must answer that with a request to choose one and must not emit serverSelected.
    QMetaObject::invokeMethod(page.get(), "onRecentSelectClicked");
    QCOMPARE(status()->text(), QStringLiteral("Vui lòng chọn máy chủ đã chơi !"));
    QCOMPARE(selected.count(), 0);

    store().save(QStringLiteral("bob"), 12, QStringLiteral("Gà Chiến 12"));
    page->setUsername(QStringLiteral("bob"));
    page->termsCheckBox->setChecked(false);
    QTest::mouseClick(page->recentPlayButton, Qt::LeftButton);
    QCOMPARE(status()->text(), termsWarning);
    QCOMPARE(selected.count(), 0);

    page->termsCheckBox->setChecked(true);
    // The file now says 30 while the box still holds 12. The signal must carry 12 and its name,
    // because the player chooses what is on the screen, not what the file says meanwhile.
    store().save(QStringLiteral("bob"), 30, QStringLiteral("changed behind the page"));
    QTest::mouseClick(page->recentPlayButton, Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toInt(), 12);
    QCOMPARE(selected.first().at(1).toString(), QStringLiteral("Gà Chiến 12"));
    QVERIFY(page->busy);
    // The recent choice itself does not write.
    QCOMPARE(store().load(QStringLiteral("bob")).id, 30);
}

void TestServerSelectPage::serverWithoutIdStoresNothingUsable()
{
    QSignalSpy selected(page.get(), &ServerSelectPage::serverSelected);
    // Without an "id" the server counts as number 0. It can still be chosen, and the signal
    // carries the 0, but an id of 0 is not offered as a recent server at the next sign-in.
    page->setServers(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Không Số")}}});
    QCOMPARE(serverButton(0)->property("serverId").toInt(), 0);
    QCOMPARE(page->serverIdLabels.at(0)->text(), QStringLiteral("0"));
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toInt(), 0);
    QCOMPARE(store().load(QStringLiteral("alice")).id, 0);

    page->setUsername(QStringLiteral("alice"));
    QCOMPARE(page->recentCombo->currentText(), placeholderItem);
}

void TestServerSelectPage::unwritableStoreStillSelects()
{
    // A folder where the file should be: the write is lost, the choice is not.
    QVERIFY(QDir().mkpath(environment->path(QStringLiteral("blocked/launcher_config.ini"))));
    // mkpath() has made a directory with the name of the file, so opening it for writing fails.
    // setUsername() is called again afterwards to make the page read from the new store.
    page->recentStore = RecentServersStore(environment->path(QStringLiteral("blocked/launcher_config.ini")));
    page->setUsername(QStringLiteral("alice"));
    page->setServers(serverList(3));
    QSignalSpy selected(page.get(), &ServerSelectPage::serverSelected);
    QTest::mouseClick(serverButton(2), Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toInt(), 3);
    QCOMPARE(status()->text(), QStringLiteral("Đang vào game..."));
    // Reading the account anew shows what really reached the disk: nothing, so the placeholder is
    // back although server 3 was chosen and announced.
    page->setBusy(false);
    page->setUsername(QStringLiteral("alice"));
    QCOMPARE(page->recentCombo->currentText(), placeholderItem);
}

void TestServerSelectPage::logoutOnlyWhenIdle()
{
    QSignalSpy back(page.get(), &ServerSelectPage::backRequested);
    page->setServers(serverList(3));
    QTest::mouseClick(page->logoutButton, Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    page->setBusy(true);
    // The disabled button would stop a click, so the slot is called by name to show that it checks
    // the busy state too. The count stays at the one from the idle click.
    QMetaObject::invokeMethod(page.get(), "onBackButtonClicked");
    QCOMPARE(back.count(), 1);
}

void TestServerSelectPage::resetAfterBusy()
{
    page->setServers(serverList(20));
    page->searchEdit->setText(QStringLiteral("Chiến 1"));
    page->termsCheckBox->setChecked(false);
    page->termsCheckBox->setChecked(true);
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    QVERIFY(page->busy);
    // A disabled box can still be changed from code. Together with the search text and the busy
    // state, this gives reset() something to undo in each place checked below.
    page->termsCheckBox->setChecked(false);

    page->reset();
    QVERIFY(!page->busy);
    QCOMPARE(page->searchEdit->text(), QString());
    // The first page of the whole list is back without a new setServers(), so reset() keeps the
    // list it has and drops just the filter.
    QCOMPARE(visibleServerIds(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(status()->text(), QString());
    QVERIFY(page->termsCheckBox->isChecked());
    QVERIFY(serverButton(0)->isEnabled());
}

void TestServerSelectPage::accountNameShownAsText()
{
    QCOMPARE(page->userIdLabel->text(),
             QStringLiteral("ID:<br/><span style='font-weight: bold;'>alice</span>"));
    page->setUsername(QStringLiteral("<i>kẻ</i>&b"));
    // The label is given HTML, so the name has to be escaped: "<i>" arrives as "&lt;i&gt;" and is
    // read as plain characters instead of turning the text italic.
    QCOMPARE(page->userIdLabel->text(),
             QStringLiteral("ID:<br/><span style='font-weight: bold;'>&lt;i&gt;kẻ&lt;/i&gt;&amp;b</span>"));
    // A server name's '&' is shown, not taken as a shortcut marker.
    page->setServers(QJsonArray{server(1, QStringLiteral("Gà & Vịt"))});
    // In a button text Qt takes a single "&" as the mark of a shortcut and draws "&&" as one "&".
    // The doubling belongs to the caption; the serverName property keeps the single one.
    QCOMPARE(page->newServerButton->text(), QStringLiteral("GÀ && VỊT"));
    QCOMPARE(serverButton(0)->text(), QStringLiteral("Gà && Vịt"));
    QCOMPARE(serverButton(0)->property("serverName").toString(), QStringLiteral("Gà & Vịt"));
}

// The whole screen against the development portal: sign in, fetch the list, search, page, choose.
void TestServerSelectPage::signedInPlayerPicksServerFromPortalList()
{
    // Declared before the client, so the client is destroyed first and the portal outlives its
    // last request.
    DevPortal portal;
    QVERIFY(portal.isRunning());
    portal.seedDemo();
    LauncherApiClient client(portal.baseUrl());

    bool signedIn = false;
    client.login(QStringLiteral("demo"), QStringLiteral("demo123"),
                 [&signedIn](bool ok, const QString &, const QString &) { signedIn = ok; });
    // The answer comes through the event loop, which QTRY_VERIFY keeps running while it waits. A
    // refused sign-in leaves the flag false and ends in a timeout. The lambdas write to local
    // variables, so their answers must be awaited before going on.
    QTRY_VERIFY(signedIn);
    QJsonArray servers;
    client.fetchServerList([&servers](bool ok, const QJsonArray &list, const QString &) {
        if (ok)
            servers = list;
    });
    QTRY_COMPARE(servers.size(), 45);

    page->setUsername(QStringLiteral("demo"));
    page->reset();
    page->setServers(servers);
    QCOMPARE(visibleServerIds().size(), 8);
    QTest::mouseClick(pageButton(4), Qt::LeftButton);
    // Page 4 starts after 3 × 8 = 24 servers, hence index 24. The expected id is taken from the
    // list itself, as the portal need not number its servers from 1.
    QCOMPARE(visibleServerIds().first(), servers.at(24).toObject().value(QStringLiteral("id")).toInt());
    // Index 41 is the 42nd server, beyond the 40 that the pages reach, so the search is the way to
    // get to it. insert() goes into a field that reset() has emptied.
    page->searchEdit->insert(servers.at(41).toObject().value(QStringLiteral("name")).toString());
    QVERIFY(visibleServerIds().contains(servers.at(41).toObject().value(QStringLiteral("id")).toInt()));
    QVERIFY(page->termsCheckBox->isChecked());

    QSignalSpy selected(page.get(), &ServerSelectPage::serverSelected);
    QTest::mouseClick(serverButton(0), Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    // The button keeps its id after the choice, so it can be compared with the signal, and the
    // signal in turn with what was stored for this account.
    QCOMPARE(selected.first().at(0).toInt(), serverButton(0)->property("serverId").toInt());
    QCOMPARE(store().load(QStringLiteral("demo")).id, selected.first().at(0).toInt());
}

QTEST_MAIN(TestServerSelectPage)
#include "TestServerSelectPage.moc"
