/*
 * Decodes pictures from the resource bundle and checks what comes out. A table of paths and sizes
 * drives one test through QImageReader, which covers the raster pictures. The SVG icons are drawn
 * and their visible pixels counted, and the application icon is read picture by picture, since one
 * file holds several sizes.
 */
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QSize>
#include <QSvgRenderer>
#include <QtTest>

// Every picture the screens load by path: present in the bundle, decodable by the installed image
// plug-ins (JPEG, GIF, ICO, SVG) and exactly the size the layouts were drawn for.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void decodesAtItsSize_data();
    void decodesAtItsSize();
    void vectorIconsRender_data();
    void vectorIconsRender();
    void applicationIconHasFourSizes();
};

void TestResources::decodesAtItsSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // A new picture needs one row here: its resource path, then width and height in pixels.
    const struct
    {
        const char *path;
        int width;
        int height;
    } pictures[] = {
        {":/assets/images/khungPlay.jpg", 1918, 1018},
        {":/assets/ui/auth/panel.png", 1100, 550},
        {":/assets/ui/auth/menutop.png", 441, 74},
        {":/assets/ui/auth/frame.jpg", 560, 341},
        {":/assets/ui/auth/news_frame.jpg", 345, 330},
        {":/assets/ui/auth/news_icon.png", 9, 9},
        {":/assets/ui/auth/button.png", 140, 51},
        {":/assets/ui/auth/button_hover.png", 140, 51},
        {":/assets/ui/auth/quick_register.png", 198, 53},
        {":/assets/ui/banners/banner_1.png", 650, 340},
        {":/assets/ui/banners/banner_2.png", 650, 340},
        {":/assets/ui/banners/banner_3.png", 325, 170},
        {":/assets/ui/controls/minimize.png", 34, 34},
        {":/assets/ui/controls/minimize_hover.png", 34, 34},
        {":/assets/ui/controls/minimize_pressed.png", 34, 34},
        {":/assets/ui/controls/close.png", 34, 34},
        {":/assets/ui/controls/close_hover.png", 34, 34},
        {":/assets/ui/controls/close_pressed.png", 34, 34},
        {":/assets/ui/vexa/bg-list-server.png", 373, 223},
        {":/assets/ui/vexa/jcarousel-bg.png", 2, 30},
        {":/assets/ui/vexa/jcarousel-prev.png", 22, 22},
        {":/assets/ui/vexa/jcarousel-next.png", 22, 22},
        {":/assets/ui/vexa/bt-new-server.png", 165, 67},
        {":/assets/ui/vexa/bt-new-server-hov.png", 165, 67},
        {":/assets/ui/vexa/icon-server-new.png", 44, 38},
        {":/assets/ui/vexa/icon-server-hot.png", 44, 38},
        {":/assets/ui/vexa/bt-server-nor.png", 160, 37},
        {":/assets/ui/vexa/bt-server-hov.png", 160, 37},
        {":/assets/ui/vexa/bg-timkiem.jpg", 159, 31},
        {":/assets/ui/vexa/icon-timkiem.jpg", 22, 22},
        {":/assets/ui/vexa/bg-select.jpg", 245, 31},
        {":/assets/ui/vexa/choi-ngay-nor.jpg", 95, 31},
        {":/assets/ui/vexa/choi-ngay-hov.jpg", 95, 31},
        {":/assets/ui/vexa/check-arrow.gif", 10, 23},
        {":/assets/ui/vexa/bg-chonmaychu.png", 561, 39},
        {":/assets/ui/vexa/choi-ngay.jpg", 95, 62},
    };
    // The path doubles as the row name, so a failure names the picture.
    for (const auto &picture : pictures)
        QTest::newRow(picture.path) << QString::fromLatin1(picture.path)
                                    << QSize(picture.width, picture.height);
}

void TestResources::decodesAtItsSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // Checked apart from decoding, so that a missing file is not reported as a broken one.
    QVERIFY2(QFile::exists(path), "not in the resource bundle");
    QImageReader reader(path);
    const QByteArray suffix = QFileInfo(path).suffix().toLatin1();
    // The format has to be asked for before read(), because afterwards the reader may have no
    // image left to identify. Qt says "jpeg" where the file name says "jpg"; the other suffixes
    // equal their format names. A PNG saved as .jpg would report "png" and fail.
    QCOMPARE(reader.format(), suffix == "jpg" ? QByteArray("jpeg") : suffix);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
}

void TestResources::vectorIconsRender_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("eye") << QStringLiteral(":/assets/ui/auth/password_eye.svg");
    QTest::newRow("eye off") << QStringLiteral(":/assets/ui/auth/password_eye_off.svg");
}

void TestResources::vectorIconsRender()
{
    QFETCH(QString, path);
    QSvgRenderer renderer(path);
    // Shows only that the file parses; a valid SVG can still draw nothing, which the pixel count
    // below finds out.
    QVERIFY(renderer.isValid());
    // Through QIcon the SVG image plug-in draws it at the login page's icon size.
    const QImage drawn = QIcon(path).pixmap(QSize(23, 23)).toImage().convertToFormat(QImage::Format_ARGB32);
    // QIcon may return a smaller pixmap than requested, or a null one if it cannot draw the file.
    QCOMPARE(drawn.size(), QSize(23, 23));
    // Counts the pixels that are not fully transparent. Of 23 x 23 = 529 pixels, more than 40 must
    // be painted, roughly one in thirteen.
    int painted = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            painted += qAlpha(drawn.pixel(x, y)) > 0 ? 1 : 0;
    QVERIFY2(painted > 40, "the icon draws (almost) nothing");
}

void TestResources::applicationIconHasFourSizes()
{
    const QString path = QStringLiteral(":/assets/images/plimo.ico");
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), 4);
    QSet<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        // Selects the picture that the next read() decodes.
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        // Since width equals height, the width alone can stand for the size in the set.
        QCOMPARE(image.width(), image.height());
        sizes.insert(image.width());
    }
    // With exactly four pictures in the file, four different sizes also mean that none occurs
    // twice.
    QCOMPARE(sizes, (QSet<int>{16, 32, 48, 256}));
    // The same sizes must be offered through QIcon, which the windows use, and not just through
    // the reader.
    const QList<QSize> available = QIcon(path).availableSizes();
    for (int side : {16, 32, 48, 256})
        QVERIFY2(available.contains(QSize(side, side)), qPrintable(QString::number(side)));
}

// Needs a GUI application, because QIcon::pixmap works with QPixmap.
QTEST_MAIN(TestResources)
#include "TestResources.moc"
