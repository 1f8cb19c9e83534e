// The emulator runtime in the game page under an X server, against the development portal over
// real HTTP: what it plays, what reaches the portal, what it refuses, and what it leaves behind.
#include "ConfigService.h"
#include "DevPortal.h"
#include "EmulatorGameService.h"
#include "EmulatorTesting.h"
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "GamePage.h"
#include "SwfWriter.h"
#include "TestEnvironment.h"

#include <QNetworkCookie>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

// Upper limit in milliseconds for a single wait. The waits return as soon as their condition
// holds, so the limit costs time only when something fails. probe() uses a quarter of it, 15000
// ms, for each title change.
constexpr int waitMs = 60000;
// Compared exactly, pixel by pixel. The stage colour, the shape colour and black must stay three
// different values, because playsTheColouredMovie counts them separately and adds the counts up.
const QColor stageColour(0x20, 0x40, 0xc0);
const QColor shapeColour(0xe0, 0x30, 0x30);
// Distinctive enough that finding it in logLines can only mean the session cookie's value was
// logged.
const QByteArray sessionValue = "emulator-session-4711";

// Filled by recordMessage() and cleared in init(), so a count of log lines covers a single test
// row.
QStringList logLines;
// The handler replaced in initTestCase(). recordMessage() passes messages on to it, so they still
// show in the test's output.
QtMessageHandler previousHandler = nullptr;

// Keeps the bare text without type or category, which is why the tests search for parts of a
// message with filter().
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logLines << message;
    previousHandler(type, context, message);
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every row
// gets its own portal, page and log. The usual path is to script the portal's answers, start a
// game through GamePage, wait for gameReady or gameExited, and then compare what the page shows
// with what the portal received. The web page's own view is reached through probe(), which brings
// a script's result back in the document title.
class TestEmulatorRuntime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playsTheColouredMovie();
    void movieRequestReachesThePortalWithItsVariableAndSession();
    void pageRequests_data();
    void pageRequests();
    void newWindowsAndJavascriptUrlsAreRefused();
    void failuresEndTheGameWithTheirReason_data();
    void failuresEndTheGameWithTheirReason();
    void stopReleasesTheEngine();
    void autoChoosesTheRuntime_data();
    void autoChoosesTheRuntime();

private:
    void setEngine(const QString &engine);
    GameLaunchInfo launchInfo(const QString &movie, const QString &query = QString()) const;
    EmulatorGameService *emulator() const;
    QWebEnginePage *webPage() const;
    // Runs script in the page; it sets document.title to "probe:..." when done, which is returned.
    QString probe(const QString &script);

    // Declared first, so it is destroyed last, after the page and the portal.
    TestEnvironment environment;
    // Declared before the page, so that the portal outlives a page still using it. cleanup() keeps
    // the same order.
    std::unique_ptr<DevPortal> portal;
    std::unique_ptr<GamePage> page;
};

void TestEmulatorRuntime::initTestCase()
{
    // These names select the settings file. setEngine() builds its QSettings from them, so they
    // must be set before the first init().
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
    // A failed check in initTestCase() makes Qt Test skip the test functions, so a missing
    // emulator shows as one clear failure with its folder instead of a timeout per test.
    QVERIFY(Emulator::isPrepared());
    QVERIFY2(Emulator::filesPresent(), qPrintable(Emulator::filesDirectory()));
    previousHandler = qInstallMessageHandler(recordMessage);
}

void TestEmulatorRuntime::init()
{
    logLines.clear();
    portal = std::make_unique<DevPortal>();
    QVERIFY(portal->isRunning());
    const QSize stage(400, 300);
    DevPortal::Answer movie;
    // The rectangle is centred: 400 - 200 leaves 100 on either side and 300 - 150 leaves 75 above
    // and below. It covers 200 x 150 = 30000 of 400 x 300 = 120000 pixels, a quarter, and
    // playsTheColouredMovie relies on both facts.
    movie.body = SwfWriter::colouredStage(stage, stageColour, QRect(100, 75, 200, 150), shapeColour);
    movie.headers = {{"Content-Type", "application/x-shockwave-flash"}};
    movie.repeat = 0;
    portal->scriptNextAnswer(QStringLiteral("flash/stage.swf"), movie);
    // Written before the page is made, so the page cannot have read a setting left by an earlier
    // row. autoChoosesTheRuntime() overwrites it.
    setEngine(QStringLiteral("emulator"));
    page = std::make_unique<GamePage>();
    page->resize(1260, 760);
    page->show();
    // The tests read pixels and focus from the page, so it has to be on the screen before a game
    // starts.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
}

void TestEmulatorRuntime::cleanup()
{
    // The page goes before the portal, so a game still running never loses the server under it. Qt
    // Test calls cleanup() after a failed test too, so a game left running by an early return ends
    // here.
    page.reset();
    portal.reset();
    // Undoes the folder overrides. The tests point them at QTemporaryDir objects that are gone
    // once the test function has returned.
    Emulator::setFilesDirectory(QString());
    FlashProjectorGameService::setApplicationDirectory(QString());
    // The engine's pages go with the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(EmulatorGameService::liveProfiles(), 0, waitMs);
}

// Stores the engine choice in the user's INI file under the names set in initTestCase(). sync()
// writes it out at once, so a settings object created later reads the new value. A page has to be
// prepared after this call to follow it.
void TestEmulatorRuntime::setEngine(const QString &engine)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    settings.setValue(QStringLiteral("runtime/engine"), engine);
    settings.sync();
}

// Builds a launch against the current portal. The movie path has no leading slash because it is
// appended directly to the base URL, and the query is added as it stands, so the caller must
// percent-encode it. "flash/stage.swf" with "v=3" becomes the base URL followed by
// flash/stage.swf?v=3. Without a query no question mark is added.
GameLaunchInfo TestEmulatorRuntime::launchInfo(const QString &movie, const QString &query) const
{
    GameLaunchInfo info;
    info.setBaseUrl(portal->baseUrl());
    info.setSwfUrl(portal->baseUrl() + movie + (query.isEmpty() ? QString() : QLatin1Char('?') + query));
    info.setPageUrl(portal->baseUrl() + QStringLiteral("PlayGame.aspx?id=1"));
    // The session reaches the runtime only through this cookie. The tests look for the same name
    // and value in the portal's requests to see that it was carried along.
    QNetworkCookie session(DevPortal::sessionCookieName, sessionValue);
    session.setDomain(QStringLiteral("127.0.0.1"));
    session.setPath(QStringLiteral("/"));
    info.setCookies({session});
    return info;
}

// Looks the service up afresh on each call. The result is null until the page has made an emulator
// runtime, so tests call this after startGame().
EmulatorGameService *TestEmulatorRuntime::emulator() const
{
    return page->findChild<EmulatorGameService *>();
}

// Null without an emulator service, without a web view, or with a view of another type. The view
// disappears after a stop or a failure, so the pointer must not be kept beyond that.
QWebEnginePage *TestEmulatorRuntime::webPage() const
{
    auto *view = emulator() ? qobject_cast<QWebEngineView *>(emulator()->webView()) : nullptr;
    return view ? view->page() : nullptr;
}

// Runs the script and reads its answer from title changes, which also works for scripts that
// finish later, such as a fetch. The two failure texts, "no page" and "no answer", come back as
// ordinary results and make the caller's comparison fail with a readable message.
QString TestEmulatorRuntime::probe(const QString &script)
{
    QWebEnginePage *web = webPage();
    if (!web)
        return QStringLiteral("no page");
    // Connected before the script runs, so that no title change is missed.
    QSignalSpy titles(web, &QWebEnginePage::titleChanged);
    // Setting 'pending' first makes the answer a change even when it equals the one before. Two
    // probes that both end in "probe:true" would otherwise leave the title as it was and send no
    // signal.
    web->runJavaScript(QStringLiteral("document.title = 'pending';") + script);
    // The index survives the waits. One wait can bring several titles, and the inner loop looks at
    // each of them once before waiting again.
    for (int seen = 0;;) {
        for (; seen < titles.size(); ++seen) {
            const QString title = titles.at(seen).first().toString();
            if (title.startsWith(QLatin1String("probe:")))
                return title.mid(6);
        }
        // The limit starts anew with each title change, so it bounds the silence between titles
        // and not the whole probe.
        if (!titles.wait(waitMs / 4))
            return QStringLiteral("no answer");
    }
}

void TestEmulatorRuntime::playsTheColouredMovie()
{
    // Both spies are connected before the start, so an early exit is recorded as well as the ready
    // signal.
    QSignalSpy ready(page.get(), &GamePage::gameReady);
    QSignalSpy exited(page.get(), &GamePage::gameExited);
    page->startGame(launchInfo(QStringLiteral("flash/stage.swf"), QStringLiteral("v=3")));
    QVERIFY(emulator());
    QVERIFY(ready.wait(waitMs));
    QVERIFY(exited.isEmpty());

    // The stage fills the game area as the projector shows it (letterboxed if need be), the
    // rectangle in its middle: these two colours exactly, and nothing of the emulator's own.
    QWidget *area = emulator()->gameWidget();
    // gameReady is not taken as proof of a painted frame, so the widget is polled until the
    // rectangle's colour shows up.
    QTRY_VERIFY_WITH_TIMEOUT(EmulatorTesting::pixelsOf(EmulatorTesting::widgetPicture(area), shapeColour) > 0,
                             waitMs);
    // The centre check and the counts below use this one picture, so they describe the same frame.
    const QImage picture = EmulatorTesting::widgetPicture(area);
    const QPoint centre(picture.width() / 2, picture.height() / 2);
    QCOMPARE(QColor(picture.pixel(centre)), shapeColour);
    const int total = picture.width() * picture.height();
    // Counts only the stage left visible around the rectangle, which is three quarters of it. At
    // the movie's own size that is 90000 pixels against 30000 for the shape, so three times the
    // shape should equal the stage. The tolerance of a twentieth leaves room for blended edges,
    // and the strict comparison also fails when no stage colour is found at all.
    const int stagePixels = EmulatorTesting::pixelsOf(picture, stageColour);
    const int shapePixels = EmulatorTesting::pixelsOf(picture, shapeColour);
    const int black = EmulatorTesting::pixelsOf(picture, Qt::black);
    // The rectangle is a quarter of the stage.
    QVERIFY2(qAbs(shapePixels * 3 - stagePixels) < stagePixels / 20,
             qPrintable(QStringLiteral("stage %1, shape %2").arg(stagePixels).arg(shapePixels)));
    // Black counts as letterbox: a 4:3 stage cannot fill a wider area. The hundredth left over is
    // for blended pixels along the edges. In a picture of 1260 by 760, 957600 pixels, more than
    // 948024 must have one of the three colours.
    QVERIFY2(stagePixels + shapePixels + black > total * 99 / 100,
             qPrintable(QStringLiteral("%1 of %2 pixels in the movie's colours or black")
                            .arg(stagePixels + shapePixels + black)
                            .arg(total)));
    // Exactly one line, so the page chose its runtime once for this start.
    QVERIFY(logLines.filter(QStringLiteral("[GamePage] Game runtime: the Flash emulator")).size() == 1);
    // The keys go to the movie: the emulator's element has the page's focus.
    QCOMPARE(probe(QStringLiteral("document.title = 'probe:' + (document.activeElement && document.activeElement.id)")),
             QStringLiteral("player"));
}

void TestEmulatorRuntime::movieRequestReachesThePortalWithItsVariableAndSession()
{
    DevPortal::Answer movie;
    // The movie asks for answer.txt by a relative name. The portal is expected to see
    // flash/answer.txt, so the name must be resolved against the movie's folder and not against
    // the page's address.
    movie.body = SwfWriter::flashVarRequestMovie(QSize(320, 240), stageColour, QStringLiteral("user"),
                                                 QStringLiteral("answer.txt"));
    movie.headers = {{"Content-Type", "application/x-shockwave-flash"}};
    movie.repeat = 0;
    portal->scriptNextAnswer(QStringLiteral("flash/request.swf"), movie);
    portal->scriptNextAnswer(QStringLiteral("flash/answer.txt"), DevPortal::Answer::text("done=1"));

    QSignalSpy ready(page.get(), &GamePage::gameReady);
    // The accented letter and the space need percent-encoding, giving kh%C3%A1ch%207. The name has
    // to survive the way from the movie's URL into its variable and out again in the request.
    const QString player = QStringLiteral("khách 7");
    page->startGame(launchInfo(QStringLiteral("flash/request.swf"),
                               QStringLiteral("server=2&user=") + QString::fromLatin1(QUrl::toPercentEncoding(player))));
    QVERIFY(ready.wait(waitMs));
    // The movie sends its request on its own time, possibly after gameReady, so the portal is
    // polled.
    QTRY_VERIFY_WITH_TIMEOUT(portal->requestCount(QStringLiteral("flash/answer.txt")) > 0, waitMs);

    const DevPortal::Request request = portal->lastRequest(QStringLiteral("flash/answer.txt"));
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.param(QStringLiteral("user")), player);
    QCOMPARE(request.cookie(DevPortal::sessionCookieName), sessionValue);
    // The movie itself came the same way, with the session.
    const DevPortal::Request swf = portal->lastRequest(QStringLiteral("flash/request.swf"));
    QCOMPARE(swf.cookie(DevPortal::sessionCookieName), sessionValue);
    QCOMPARE(swf.param(QStringLiteral("server")), QStringLiteral("2"));
    // Nothing of the session or the query in the log.
    QCOMPARE(logLines.filter(QString::fromLatin1(sessionValue)), QStringList());
    // In a logged URL the name would appear percent-encoded, so the search uses that spelling.
    QCOMPARE(logLines.filter(QStringLiteral("kh%C3%A1ch")), QStringList());
}

void TestEmulatorRuntime::pageRequests_data()
{
    // The address is loaded in the way named by "how"; "served" tells whether the portal's answer
    // must come back or the request must be refused. Ports are known only at run time, hence the
    // placeholders.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("served");
    // %PORTAL% is the game's portal, %OTHER% a second portal on another port (another origin).
    QTest::newRow("portal by absolute URL") << "%PORTAL%probe.txt?x=1" << "fetch" << true;
    // The page's own address is on the plimo-game scheme, so this path does not name the portal
    // directly. The row expects it to be answered from there all the same.
    QTest::newRow("portal, relative") << "/probe.txt?x=2" << "fetch" << true;
    QTest::newRow("portal, a form sent") << "/probe.txt" << "post" << true;
    QTest::newRow("another origin") << "%OTHER%probe.txt" << "fetch" << false;
    // The same target is tried by fetch, XMLHttpRequest and image, because a page can load by each
    // of these and the refusal must hold for all three.
    QTest::newRow("another origin, XMLHttpRequest") << "%OTHER%probe.txt" << "xhr" << false;
    QTest::newRow("another origin, image") << "%OTHER%probe.png" << "img" << false;
    QTest::newRow("file") << "file:///etc/hostname" << "fetch" << false;
    QTest::newRow("file, XMLHttpRequest") << "file:///etc/hostname" << "xhr" << false;
    // The slashes stay encoded as %2F, so URL parsing sees one path segment and does not resolve
    // the ".." parts before the request is handled.
    QTest::newRow("emulator folder escape") << "/__plimo__/emulator/..%2F..%2Fplimo-launcher" << "fetch" << false;
}

void TestEmulatorRuntime::pageRequests()
{
    QFETCH(QString, address);
    QFETCH(QString, how);
    QFETCH(bool, served);

    DevPortal other;
    QVERIFY(other.isRunning());
    address.replace(QStringLiteral("%PORTAL%"), portal->baseUrl()).replace(QStringLiteral("%OTHER%"), other.baseUrl());
    // Both portals give the same text, so a request that got through to the wrong one would return
    // "probe answer" and not pass for a refusal.
    DevPortal::Answer answer = DevPortal::Answer::text("probe answer");
    answer.repeat = 0;
    portal->scriptNextAnswer(QStringLiteral("probe.txt"), answer);
    other.scriptNextAnswer(QStringLiteral("probe.txt"), answer);

    QSignalSpy ready(page.get(), &GamePage::gameReady);
    page->startGame(launchInfo(QStringLiteral("flash/stage.swf")));
    QVERIFY(ready.wait(waitMs));

    // Turns the address into a correctly escaped JavaScript literal. A JSON document holds an
    // array or an object at its top level, so the address is wrapped in an array and the scripts
    // read element [0].
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{address}).toJson(QJsonDocument::Compact));
    QString script;
    if (how == QLatin1String("fetch")) {
        script = QStringLiteral("fetch(%1[0]).then(r => r.text()).then(t => document.title = 'probe:' + t,"
                                " e => document.title = 'probe:refused')");
    } else if (how == QLatin1String("post")) {
        // The body is already encoded. The portal must receive it unchanged, so that its
        // parameters decode to "khách" and "12" below.
        script = QStringLiteral("fetch(%1[0], {method: 'POST', headers: {'Content-Type': 'application/x-www-form-urlencoded'},"
                                " body: 'name=kh%C3%A1ch&score=12'}).then(r => r.text()).then(t => document.title = 'probe:' + t,"
                                " e => document.title = 'probe:refused')");
    } else if (how == QLatin1String("xhr")) {
        // The braces keep the constant local to this script, so a second probe in the same page
        // could declare the same name again.
        script = QStringLiteral("{ const x = new XMLHttpRequest(); x.open('GET', %1[0]);"
                                " x.onload = () => document.title = 'probe:' + x.responseText;"
                                " x.onerror = () => document.title = 'probe:refused'; x.send(); }");
    } else {
        // An image gives no text to read, so the script reports only whether it loaded.
        script = QStringLiteral("{ const i = new Image(); i.onload = () => document.title = 'probe:loaded';"
                                " i.onerror = () => document.title = 'probe:refused'; i.src = %1[0]; }");
    }
    // One arg() call fills the single place marker. The text it inserts is not scanned again, so
    // the %2F of an address stays intact, and the %C3 and %A1 of the form body are no markers
    // because a letter follows the percent sign.
    const QString result = probe(script.arg(quoted));
    if (served) {
        QCOMPARE(result, QStringLiteral("probe answer"));
        // The script sets no cookie; the session must have been added on the way to the portal.
        QCOMPARE(portal->lastRequest(QStringLiteral("probe.txt")).cookie(DevPortal::sessionCookieName), sessionValue);
        if (how == QLatin1String("post")) {
            const DevPortal::Request form = portal->lastRequest(QStringLiteral("probe.txt"));
            QCOMPARE(form.method, QByteArray("POST"));
            QCOMPARE(form.param(QStringLiteral("name")), QStringLiteral("khách"));
            QCOMPARE(form.param(QStringLiteral("score")), QStringLiteral("12"));
            QCOMPARE(form.headerCount("X-Plimo-Body"), 0);
        }
    } else {
        QCOMPARE(result, QStringLiteral("refused"));
        // A refusal must happen before the portal is asked, not after it has answered.
        QCOMPARE(portal->requestCount(QStringLiteral("probe.txt")), 0);
    }
    // Checked for the served rows too. For the image row this is the stronger check, since an
    // image can also fail because of a bad answer.
    QCOMPARE(other.requests().size(), 0);
    // A refused request does not end the game.
    QVERIFY(emulator()->isRunning());
}

void TestEmulatorRuntime::newWindowsAndJavascriptUrlsAreRefused()
{
    DevPortal other;
    QVERIFY(other.isRunning());
    QSignalSpy ready(page.get(), &GamePage::gameReady);
    page->startGame(launchInfo(QStringLiteral("flash/stage.swf")));
    QVERIFY(ready.wait(waitMs));
    // The service exists only once startGame() has made it, so this spy cannot be connected
    // earlier.
    QSignalSpy refused(emulator(), &EmulatorGameService::requestRefused);
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();

    // A blocked window.open() returns null, so "true" is the refusal here.
    QCOMPARE(probe(QStringLiteral("document.title = 'probe:' + (window.open('/probe.txt') === null)")),
             QStringLiteral("true"));
    // "clicked" proves only that the script ran to its end. That no window opened and nothing was
    // requested is checked at the end of the test.
    QCOMPARE(probe(QStringLiteral("{ const a = document.createElement('a'); a.href = %1; a.target = '_blank';"
                                  " document.body.appendChild(a); a.click(); document.title = 'probe:clicked'; }")
                       .arg(QStringLiteral("'") + other.baseUrl() + QStringLiteral("'"))),
             QStringLiteral("clicked"));
    // The page itself stays where it is.
    webPage()->runJavaScript(QStringLiteral("location.href = '%1'").arg(other.baseUrl()));
    QTRY_VERIFY_WITH_TIMEOUT(refused.count() >= 1, waitMs);
    // Dropping the last character, the slash that ends the base URL, lets the search match whether
    // or not the logged address ends in one.
    QTRY_VERIFY_WITH_TIMEOUT(!logLines.filter(QStringLiteral("Refused a navigation to"))
                                  .filter(other.baseUrl().chopped(1))
                                  .isEmpty(),
                             waitMs);
    // A javascript: address runs nothing.
    webPage()->runJavaScript(QStringLiteral("location.href = \"javascript:document.title='probe:ran'\""));
    QTRY_VERIFY_WITH_TIMEOUT(!logLines.filter(QStringLiteral("Refused to run the JavaScript URL")).isEmpty(), waitMs);
    // The page still answers from its own address, so neither assignment to location.href replaced
    // it.
    QCOMPARE(probe(QStringLiteral("document.title = 'probe:' + location.href")),
             QStringLiteral("plimo-game://game/__plimo__/play.html"));

    QCOMPARE(other.requests().size(), 0);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore.size());
    QVERIFY(emulator()->isRunning());
}

void TestEmulatorRuntime::failuresEndTheGameWithTheirReason_data()
{
    // The reasons are the full texts shown to the player, compared word for word. A movie that is
    // absent and one that cannot be read give the same text.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    QTest::newRow("emulator files missing")
        << "files" << "Không tìm thấy trình giả lập Flash (Ruffle) trong thư mục runtime/emulator của Launcher.";
    QTest::newRow("movie not on the portal") << "404" << "Trình giả lập Flash không tải được trò chơi.";
    QTest::newRow("not a movie") << "garbage" << "Trình giả lập Flash không tải được trò chơi.";
}

void TestEmulatorRuntime::failuresEndTheGameWithTheirReason()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);

    // A folder without emulator files. It must exist until the failure has been reported, so it is
    // declared for the whole test.
    QTemporaryDir empty;
    QString movie = QStringLiteral("flash/stage.swf");
    if (failure == QLatin1String("files")) {
        Emulator::setFilesDirectory(empty.path());
    } else if (failure == QLatin1String("404")) {
        // No answer was scripted for this name.
        movie = QStringLiteral("flash/none.swf");
    } else {
        movie = QStringLiteral("flash/garbage.swf");
        // Here the portal does answer, but with plain text, so the failure comes from reading the
        // movie.
        portal->scriptNextAnswer(movie, DevPortal::Answer::text("this is no movie"));
    }
    QSignalSpy ready(page.get(), &GamePage::gameReady);
    QSignalSpy exited(page.get(), &GamePage::gameExited);
    page->startGame(launchInfo(movie));
    // wait() succeeds only for a signal that arrives while it runs. The failure must therefore be
    // reported from the event loop, after startGame() has returned.
    QVERIFY(exited.wait(waitMs));
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.first().first().toString(), reason);
    QVERIFY(ready.isEmpty());
    QVERIFY(!emulator()->isRunning());
    // The view may go later than the report, so it is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!emulator()->webView(), waitMs);
}

// The engine's zygotes (and its audio service) live as long as the process's web engine, which
// Qt ends only with the application: what must go with each game is its page's renderer, and
// nothing may pile up from one game to the next.
void TestEmulatorRuntime::stopReleasesTheEngine()
{
    QSignalSpy ready(page.get(), &GamePage::gameReady);
    QStringList afterStop;
    // The first round sets the list of processes that may stay. The next two must end with the
    // same list, so one extra process per game would show in the second round.
    for (int round = 0; round < 3; ++round) {
        page->startGame(launchInfo(QStringLiteral("flash/stage.swf")));
        QVERIFY(ready.wait(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(EmulatorTesting::engineProcesses().contains(QStringLiteral("renderer")), waitMs);
        QVERIFY(emulator()->webView());

        page->stopGame();
        // The view, its profile and its renderer process end one after another through the event
        // loop, so each is waited for before the remaining processes are listed.
        QTRY_VERIFY_WITH_TIMEOUT(!emulator()->webView(), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(EmulatorGameService::liveProfiles(), 0, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!EmulatorTesting::engineProcesses().contains(QStringLiteral("renderer")), waitMs);
        const QStringList left = EmulatorTesting::engineProcesses();
        if (round == 0)
            afterStop = left;
        QCOMPARE(left, afterStop);
    }
    qInfo() << "engine processes left for the application's life:" << afterStop;
    QVERIFY(!afterStop.contains(QStringLiteral("?")));
}

void TestEmulatorRuntime::autoChoosesTheRuntime_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("projectorPresent");
    QTest::addColumn<QString>("runtime");
    // With "auto" a projector is preferred when one is there, and the emulator is the fallback. A
    // named engine is kept whatever the folder holds: "projector" without a projector still makes
    // the projector service and does not switch to the emulator.
    QTest::newRow("auto, a projector") << "auto" << true << "FlashProjectorGameService";
    QTest::newRow("auto, no projector") << "auto" << false << "EmulatorGameService";
    QTest::newRow("unset, no projector") << "" << false << "EmulatorGameService";
    QTest::newRow("projector, none there") << "projector" << false << "FlashProjectorGameService";
    QTest::newRow("emulator, a projector") << "emulator" << true << "EmulatorGameService";
}

void TestEmulatorRuntime::autoChoosesTheRuntime()
{
    QFETCH(QString, engine);
    QFETCH(bool, projectorPresent);
    QFETCH(QString, runtime);

    // The projector stand-in of the build tree, or a folder without one.
    QTemporaryDir empty;
    FlashProjectorGameService::setApplicationDirectory(projectorPresent ? QCoreApplication::applicationDirPath()
                                                                        : empty.path());
    // Confirms the setup before the choice is tested: the search must find nothing exactly when
    // the row says that no projector is there.
    QVERIFY(FlashProjectorGameService::findProjectorExecutable(FlashProjectorGameService::applicationDirectory())
                .isEmpty() != projectorPresent);
    setEngine(engine);
    // A page of its own, made after the setting was changed. The page from init() never prepares a
    // runtime in this test, so the single log line counted below belongs to this one.
    // prepareRuntime() makes the choice without starting a game.
    GamePage fresh;
    fresh.prepareRuntime();
    auto *chosen = fresh.findChild<IGameRuntimeService *>();
    QVERIFY(chosen);
    // The class name lets the table hold both kinds of runtime as plain text.
    QCOMPARE(QString::fromLatin1(chosen->metaObject()->className()), runtime);
    const QString line = runtime == QLatin1String("EmulatorGameService") ? QStringLiteral("the Flash emulator")
                                                                          : QStringLiteral("the Flash projector");
    const QStringList said = logLines.filter(QStringLiteral("[GamePage] Game runtime: ") + line);
    QCOMPARE(said.size(), 1);
    // One quoted value, as written in the settings file, and no debug stream's spacing.
    QVERIFY2(said.first().endsWith(QStringLiteral(" (runtime/engine \"%1\")").arg(ConfigService().runtimeEngine())),
             qPrintable(said.first()));
}

PLIMO_EMULATOR_TEST_MAIN(TestEmulatorRuntime)
#include "TestEmulatorRuntime.moc"
