/*
 * Checks the login and server screens against a JSON table of painted areas. The table is read
 * once into a map keyed by area name; a fresh environment and both pages are then built before
 * each test row and destroyed after it. The ring test renders a surface without its child widgets,
 * walks the pixels just around one control and scales their positions into the table's own
 * coordinate space to judge place and colour. Another test runs the asset generator into a
 * temporary folder and compares what it writes with the committed files, which ties the table to
 * the pictures on screen.
 */
#include "LoginPage.h"
#include "LoginPanelFrame.h"
#include "ServerListFixture.h"
#include "ServerSelectPage.h"
#include "ServerSelectPanelFrame3.h"
#include "TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

// Every control of both screens sits inside the painted area meant for it: the pixels in a ring
// just outside the control, on the screen as painted without its controls, lie inside that
// area's rounded rectangle and have the area's fill colours, so no border or ornament touches
// it. The areas are the ones the art program painted (painted-areas.json beside the pictures).
class TestPaintedAreas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tableNamesEveryArea();
    void committedArtIsWhatAssetgenPaints();
    void ringIsInsideArea_data();
    void ringIsInsideArea();

private:
    // One entry of the table. rect and corners are measured in a space of spaceSize, not in widget
    // pixels, so positions must be scaled before they are compared. low and high are the
    // per-channel minimum and maximum over the area's fills, so either can be a mix that is not
    // itself one of the fills.
    struct Area
    {
        QSizeF spaceSize;
        QRectF rect;
        qreal corners[4] = {0, 0, 0, 0}; // top left, top right, bottom right, bottom left
        QColor low;
        QColor high;
    };

    // A name other than "login" gives the server page. The casts give both branches of the
    // conditional one common pointer type; the fixture keeps ownership.
    QWidget *screen(const QString &which) const
    {
        return which == QLatin1String("login") ? static_cast<QWidget *>(loginPage.get())
                                               : static_cast<QWidget *>(serverPage.get());
    }
    // Looked up by type rather than by object name, and null if the page has no such descendant.
    // Ring positions are mapped through this widget.
    QWidget *panel(const QString &which) const
    {
        return which == QLatin1String("login")
                   ? static_cast<QWidget *>(loginPage->findChild<LoginPanelFrame *>())
                   : static_cast<QWidget *>(serverPage->findChild<ServerSelectPanelFrame3 *>());
    }

    // Filled before the first test and only read afterwards. If two entries share a name, the
    // later one replaces the earlier.
    QMap<QString, Area> areas;
    // Declared ahead of the pages, so destruction of the members in reverse order would also take
    // the pages down first.
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<LoginPage> loginPage;
    std::unique_ptr<ServerSelectPage> serverPage;
};

namespace {

// Room for the pictures' compression and for smooth scaling at an edge; a border or ornament
// colour is much further away from every fill.
constexpr int colourTolerance = 20;

// Clamps the point into the rectangle shrunk by the radius of its nearest corner, then measures
// how far the clamp moved it. Along straight sides that distance stays within the radius, so a
// point can fail only near a corner. For a 100 by 50 rectangle at the origin with radius 10, (2,2)
// clamps to (10,10) and gives 64 + 64 = 128 > 100, outside; (4,4) gives 72, inside.
bool insideRounded(const QRectF &r, const qreal corners[4], const QPointF &p)
{
    if (p.x() < r.left() || p.x() > r.right() || p.y() < r.top() || p.y() > r.bottom())
        return false;
    // The centre lines pick the corner; a point exactly on one counts as right or bottom. The
    // indexes follow the clockwise order of Area::corners.
    const bool left = p.x() < r.center().x();
    const bool top = p.y() < r.center().y();
    const qreal radius = top ? corners[left ? 0 : 1] : corners[left ? 3 : 2];
    // std::clamp needs its low bound not above its high one, so a radius may be at most half the
    // width and half the height.
    const qreal cx = std::clamp(p.x(), r.left() + radius, r.right() - radius);
    const qreal cy = std::clamp(p.y(), r.top() + radius, r.bottom() - radius);
    const qreal dx = p.x() - cx;
    const qreal dy = p.y() - cy;
    // A radius of 0 leaves the point unmoved, so the test becomes 0 <= 0 and a square corner
    // passes.
    return dx * dx + dy * dy <= radius * radius;
}

// Compares channel by channel with the tolerance added at both ends: if red runs from 30 to 50
// over the fills, 10 to 70 passes. Alpha must be exactly 255, so a pixel the surface left
// unpainted fails whatever its colour.
bool withinFill(const QColor &c, const QColor &low, const QColor &high)
{
    auto near = [](int v, int lo, int hi) { return v >= lo - colourTolerance && v <= hi + colourTolerance; };
    return c.alpha() == 255 && near(c.red(), low.red(), high.red()) &&
           near(c.green(), low.green(), high.green()) && near(c.blue(), low.blue(), high.blue());
}

// The widget's own painting without its children: what lies behind the controls.
QImage paintedBehind(QWidget *surface)
{
    // The image keeps a device pixel ratio of 1, so one image pixel is one widget unit and mapped
    // widget positions can index it directly.
    QImage image(surface->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Starting from transparent makes unpainted places
    // recognisable by their alpha.
    image.fill(Qt::transparent);
    // The default render flags also include DrawChildren; naming DrawWindowBackground alone keeps
    // the controls out of the picture.
    surface->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void TestPaintedAreas::initTestCase()
{
    QFile file(QStringLiteral(PLIMO_PAINTED_AREAS));
    // A failed check here makes Qt Test skip the test functions, so none of them runs on an unread
    // table.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // Text that does not parse as JSON gives an empty list, not an error; tableNamesEveryArea then
    // reports the absent names.
    const QJsonArray list =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("areas")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject o = value.toObject();
        const QJsonArray size = o.value(QLatin1String("spaceSize")).toArray();
        const QJsonArray rect = o.value(QLatin1String("rect")).toArray();
        Area area;
        area.spaceSize = QSizeF(size.at(0).toDouble(), size.at(1).toDouble());
        area.rect = QRectF(rect.at(0).toDouble(), rect.at(1).toDouble(), rect.at(2).toDouble(),
                           rect.at(3).toDouble());
        const QJsonArray corners = o.value(QLatin1String("corners")).toArray();
        for (int i = 0; i < 4; ++i)
            area.corners[i] = corners.at(i).toDouble();
        // The bounds start inverted so that the first fill sets both. Fills #102030 and #182818
        // give low #102018 and high #182830. With no fills the bounds stay inverted and no colour
        // can pass withinFill.
        int lo[3] = {255, 255, 255};
        int hi[3] = {0, 0, 0};
        for (const QJsonValue &fill : o.value(QLatin1String("fill")).toArray()) {
            const QColor c(fill.toString());
            const int channels[3] = {c.red(), c.green(), c.blue()};
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], channels[i]);
                hi[i] = std::max(hi[i], channels[i]);
            }
        }
        area.low = QColor(lo[0], lo[1], lo[2]);
        area.high = QColor(hi[0], hi[1], hi[2]);
        areas.insert(o.value(QLatin1String("name")).toString(), area);
    }
}

void TestPaintedAreas::init()
{
    // Made before the pages and, in cleanup, destroyed after them.
    environment = std::make_unique<TestEnvironment>();
    loginPage = std::make_unique<LoginPage>(nullptr);
    serverPage = std::make_unique<ServerSelectPage>(nullptr);
    // Twelve entries are more than the eight server buttons the ring rows look up.
    serverPage->setServers(serverList(12));
    loginPage->show();
    serverPage->show();
    // The ring test reads sizes and positions straight away, so both windows must be up with their
    // layouts applied.
    QVERIFY(QTest::qWaitForWindowExposed(loginPage.get()));
    QVERIFY(QTest::qWaitForWindowExposed(serverPage.get()));
}

// Undoes init in reverse, so the pages still have their environment while they are destroyed.
void TestPaintedAreas::cleanup()
{
    serverPage.reset();
    loginPage.reset();
    environment.reset();
}

void TestPaintedAreas::tableNamesEveryArea()
{
    // These are the six area names the ring rows refer to; the message is the first one absent
    // from the table.
    for (const char *name :
         {"panelHeader", "card", "loginForm", "serverListHeader", "serverList", "searchFace"})
        QVERIFY2(areas.contains(QLatin1String(name)), name);
}

// The table and the pictures the screens load are the program's output, not hand-kept copies.
void TestPaintedAreas::committedArtIsWhatAssetgenPaints()
{
    // Deletes the folder and its contents when the test returns, including an early return from a
    // failed check.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess assetgen;
    // The generator's error output goes to the test log, where it explains a non-zero exit.
    assetgen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    assetgen.start(QStringLiteral(PLIMO_ASSETGEN), {out.path()});
    // False if the program cannot start or runs longer than 60 seconds.
    QVERIFY(assetgen.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(assetgen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(assetgen.exitCode(), 0);

    const QDir committed(QStringLiteral(PLIMO_ASSETS_DIR));
    int compared = 0;
    // The walk follows the generated files: each must have a committed partner at the same
    // relative path, while committed files without a generated partner take no part.
    QDirIterator it(out.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString painted = it.next();
        const QString relative = QDir(out.path()).relativeFilePath(painted);
        const QString suffix = QFileInfo(painted).suffix();
        QFile mine(committed.filePath(relative));
        QVERIFY2(mine.open(QIODevice::ReadOnly), qPrintable(relative));
        ++compared;
        // Files that are not pictures, such as the area table, must match byte for byte.
        if (suffix != QLatin1String("png") && suffix != QLatin1String("jpg") &&
            suffix != QLatin1String("gif")) {
            QFile fresh(painted);
            QVERIFY(fresh.open(QIODevice::ReadOnly));
            QVERIFY2(fresh.readAll() == mine.readAll(), qPrintable(relative + QStringLiteral(" differs")));
            continue;
        }
        // Pixels, not bytes: another build of the image libraries may encode the same picture
        // differently, and a JPEG decoder may round differently.
        const QImage a = QImage(painted).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(committed.filePath(relative)).convertToFormat(QImage::Format_ARGB32);
        // A committed picture that fails to load is null with size 0 by 0, so the size comparison
        // catches it too.
        QVERIFY2(!a.isNull() && a.size() == b.size(), qPrintable(relative));
        // PNG and GIF are lossless once decoded and must match exactly; JPEG may be off by 3 in a
        // channel.
        const int tolerance = suffix == QLatin1String("jpg") ? 3 : 0;
        int worst = 0;
        for (int y = 0; y < a.height(); ++y) {
            const QRgb *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
            const QRgb *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                // Keeps the largest single-channel difference, not a sum: a pixel off by 1, 3, 0
                // and 0 counts as 3, which passes for JPEG and fails for PNG.
                worst = std::max(
                    {worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                     std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
            }
        }
        QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("%1 differs by %2").arg(relative).arg(worst)));
    }
    // Without this, a generator that wrote nothing would pass, since the loop would have nothing
    // to compare.
    QVERIFY(compared > 30);
}

void TestPaintedAreas::ringIsInsideArea_data()
{
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("surface"); // the widget whose painting the area belongs to
    QTest::addColumn<int>("ring");

    // By default a control gets a 4 pixel ring judged on the panel's painting; another surface is
    // given by the object name of its widget.
    auto row = [](const char *screenName, const QString &control, const char *area, int ring = 4,
                  const char *surface = "panel") {
        // The streamed values must follow the column order, where surface comes before ring, the
        // reverse of this lambda's parameters.
        QTest::addRow("%s %s", screenName, qPrintable(control))
            << QString::fromLatin1(screenName) << control << QString::fromLatin1(area)
            << QString::fromLatin1(surface) << ring;
    };
    for (const char *screenName : {"login", "servers"}) {
        row(screenName, QStringLiteral("minimizeButton"), "panelHeader");
        row(screenName, QStringLiteral("closeButton"), "panelHeader");
    }
    for (const char *control :
         {"accountLabel", "accountEdit", "passwordLabel", "passwordEdit", "rememberCheckBox",
          "forgotPasswordButton", "loginButton", "registerButton", "statusLabel"})
        row("login", QLatin1String(control), "loginForm");

    for (const char *control :
         {"titleLabel", "recentCaptionLabel", "recentCombo", "recentPlayButton", "userIdLabel",
          "logoutButton", "searchEdit", "newServerButton", "hotServerButton", "statusLabel", "termsRow"})
        row("servers", QLatin1String(control), "card");
    row("servers", QStringLiteral("prevPageButton"), "serverListHeader");
    for (int n = 1; n <= 5; ++n)
        row("servers", QStringLiteral("pageButton%1").arg(n), "serverListHeader");
    row("servers", QStringLiteral("nextPageButton"), "serverListHeader");
    for (int i = 0; i < 8; ++i)
        row("servers", QStringLiteral("serverButton%1").arg(i), "serverList");
    // The icon is 4 px under the field's top, and the field's edge takes one of them.
    row("servers", QStringLiteral("searchIcon"), "searchFace", 3, "searchEdit");
}

void TestPaintedAreas::ringIsInsideArea()
{
    QFETCH(QString, screenName);
    QFETCH(QString, control);
    QFETCH(QString, area);
    QFETCH(QString, surface);
    QFETCH(int, ring);

    // value() on an unknown name would return a default Area with an empty rectangle, and the
    // failure would then look like a layout problem.
    QVERIFY(areas.contains(area));
    const Area painted = areas.value(area);
    QWidget *widget = screen(screenName)->findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));
    // "panel" stands for the screen's frame; other values are object names searched for within the
    // screen.
    QWidget *behind = surface == QLatin1String("panel") ? panel(screenName)
                                                        : screen(screenName)->findChild<QWidget *>(surface);
    QVERIFY(behind);
    // Ring widths are in widget pixels, so the rows hold for this one panel size.
    QCOMPARE(panel(screenName)->size(), QSize(1320, 660));
    // A line edit paints its text and focus look itself, not through children, so either could
    // show up in the ring.
    if (auto *edit = qobject_cast<QLineEdit *>(behind))
        QVERIFY(edit->text().isEmpty() && !edit->hasFocus());

    const QImage image = paintedBehind(behind);
    // Mapping both widgets to the panel and subtracting works whether the control is the surface's
    // child or just lies over it. A control at (500,300) over a surface at (480,290) gets the
    // local position (20,10).
    const QRect rect(widget->mapTo(panel(screenName), QPoint(0, 0)) -
                         behind->mapTo(panel(screenName), QPoint(0, 0)),
                     widget->size());
    const QRect outer = rect.adjusted(-ring, -ring, ring, ring);
    // The pixels are read without a further range check, so the whole ring must lie within the
    // image.
    QVERIFY2(image.rect().contains(outer), "the ring leaves the painted surface");

    // Table units per widget pixel. A space 2640 wide over a panel 1320 wide gives 2, so the
    // centre of pixel column 10 lies at 10.5 * 2 = 21.
    const qreal sx = painted.spaceSize.width() / behind->width();
    const qreal sy = painted.spaceSize.height() / behind->height();
    int pixels = 0;
    int outside = 0;
    int offColour = 0;
    QStringList examples;
    // QRect's bottom() and right() are the last row and column inside it, hence <=.
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            // Leaves just the ring: a 20 by 20 control with ring 4 gives 28 * 28 - 20 * 20 = 384
            // pixels.
            if (rect.contains(x, y))
                continue;
            ++pixels;
            const QPointF at((x + 0.5) * sx, (y + 0.5) * sy);
            const QColor colour = QColor::fromRgba(image.pixel(x, y));
            const bool in = insideRounded(painted.rect, painted.corners, at);
            const bool filled = withinFill(colour, painted.low, painted.high);
            // Place and colour are counted apart, and one pixel can add to both.
            outside += in ? 0 : 1;
            offColour += filled ? 0 : 1;
            // Six examples are enough to locate the trouble without flooding the log.
            if ((!in || !filled) && examples.size() < 6)
                examples << QStringLiteral("(%1,%2) %3%4")
                                .arg(x)
                                .arg(y)
                                .arg(colour.name(), in ? QString() : QStringLiteral(" outside"));
        }
    }
    QVERIFY2(
        outside == 0 && offColour == 0,
        qPrintable(QStringLiteral("%1 of %2 ring pixels outside %3, %4 not its fill (%5 to %6): %7")
                       .arg(outside)
                       .arg(pixels)
                       .arg(area)
                       .arg(offColour)
                       .arg(painted.low.name(), painted.high.name(), examples.join(QStringLiteral(", ")))));
}

// Widgets need the QApplication this macro creates. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestPaintedAreas)
#include "TestPaintedAreas.moc"
