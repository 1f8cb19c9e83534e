// Paints every resource picture of the launcher and writes assets.qrc.
// Usage: plimo-assetgen <assets folder>. The output is committed; run again after changing a painting.

#include "FileFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <QtMath>

#include <functional>

namespace {

// The style sheets' palette.
const QColor kBrownDark(0x52, 0x19, 0x00);
const QColor kBrown(0x6f, 0x35, 0x12);
const QColor kBrownLight(0x8a, 0x4a, 0x1e);
const QColor kBrownEdge(0x3a, 0x10, 0x00);
// In the sign-in, featured and play buttons kRedLight to kRedDeep is the normal face and kOrange
// to kRed the hovered one, so a change to one of these reds shows in several pictures at once.
const QColor kRed(0xd5, 0x1d, 0x16);
const QColor kRedDeep(0xc0, 0x2b, 0x18);
const QColor kRedLight(0xf0, 0x50, 0x2f);
const QColor kOrange(0xff, 0x8a, 0x2a);
const QColor kCyan(0x43, 0xc2, 0xe0);
const QColor kCyanDeep(0x2c, 0xae, 0xd6);
const QColor kCyanLight(0x8f, 0xe3, 0xf5);
const QColor kGold(0xff, 0xc9, 0x00);
const QColor kGoldPale(0xff, 0xf0, 0xa0);
const QColor kBronze(0xc6, 0x88, 0x3a);
const QColor kCard(0xff, 0xf3, 0xd6);  // the parchment behind the controls
const QColor kField(0xff, 0xfd, 0xf6); // inside fields and frames

// Where the screens draw the pictures, in design units (1100 x 550).
const QRectF kFormFramePlace(263, 129, 560, 341);
// The login frames' places are as large as their pictures, 345 x 330 here, so one pixel of them is
// one design unit.
const QRectF kNewsFramePlace(263, 140, 345, 330);
const QRectF kListBackdropPlace(478, 244, 348, 198);
const QRectF kListHeaderPlace(506, 251, 270, 23);
const QRectF kSearchFieldPlace(290, 248, 178, 31);
const QRectF kRecentBoxPlace(444, 202, 258, 31);
const QRectF kRecentPlayPlace(710, 202, 96, 31);

// The parchment card of panel.png that holds both screens' controls. Its right side leaves room
// for the server screen's ID label; its gold inner line runs 6 units inside the border.
const QRectF kCardRect(240, 82, 618, 418);
const qreal kCardRadius = 18;
// The gold line is a 1.5 wide stroke along a rectangle 6 units in, so it ends at 6.75 and 7 clears
// it.
const qreal kCardInset = 7; // the interior starts past the gold line
const QColor kSheetTop(0xff, 0xf9, 0xe8);

// The card's parchment as seen by a picture drawn into `place`: the login frames paint it where
// they are open, so the form reaches past their edges without a seam.
QLinearGradient sheetIn(const QRectF &place, const QSizeF &picture)
{
    // Moves the card's rows into the picture's own rows. For the news frame the scale is 330 / 330
    // = 1 and the gradient runs from 82 - 140 = -58 to 500 - 140 = 360, so the picture shows only
    // the slice of the sheet that lies behind it.
    const qreal sy = picture.height() / place.height();
    QLinearGradient g(QPointF(0, (kCardRect.top() - place.top()) * sy),
                      QPointF(0, (kCardRect.bottom() - place.top()) * sy));
    g.setColorAt(0, kSheetTop);
    g.setColorAt(1, kCard);
    return g;
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Linear in each channel, with t expected in 0 to 1 since nothing is clamped here. The alpha
    // of both colours is dropped and the result is opaque.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// `top` with its alpha laid over the opaque `base`.
QColor over(const QColor &base, const QColor &top)
{
    // Example: kSearchShadeColour has alpha 40, so t is 40 / 255 = 0.157, and over kField it gives
    // about (232, 222, 210).
    return mix(base, QColor(top.red(), top.green(), top.blue()), top.alphaF());
}

// The list header band: the tile's gradient, continued by the backdrop around the tile.
const QColor kBandTop(0xff, 0xf9, 0xe4);
const QColor kBandBottom(0xff, 0xe4, 0x9a);
const qreal kBandGradientTop = 251; // design y of the tile's first row
const qreal kBandGradientHeight = 29;
const QColor kListTop(0xff, 0xfb, 0xf0);
const QColor kListBottom(0xff, 0xec, 0xc0);

QColor bandAt(qreal designY)
{
    // The clamp keeps rows above 251 at kBandTop and rows below 280 at kBandBottom; row 265.5 lies
    // halfway. The backdrop's band starts above the tile, so it depends on the upper limit.
    return mix(kBandTop, kBandBottom, qBound(0.0, (designY - kBandGradientTop) / kBandGradientHeight, 1.0));
}

// A painted area that controls sit on: a rectangle in the coordinates of `space` (the design
// grid, or a control's own picture stretched over the control) with its corners' radii (top
// left, top right, bottom right, bottom left) and the colours its fill runs between. Written to
// painted-areas.json, which the screens' tests read.
struct Corners
{
    qreal topLeft, topRight, bottomRight, bottomLeft;
};

struct PaintedArea
{
    QString name;
    QString space;
    // The full extent of `space`, against which a reader can scale `rect`: 1100 x 550 for the
    // design grid, or the picture's own size.
    QSizeF spaceSize;
    QRectF rect;
    Corners corners;
    // A set of colours without positions, not gradient stops: the panel header lists four, two
    // plain ones and two under the gloss.
    QVector<QColor> fill;
};

// A rectangle of a picture drawn into `place`, in design units.
QRectF toDesign(const QRectF &pictureRect, const QRectF &place, const QSizeF &picture)
{
    // The two axes scale separately because a picture may be stretched unevenly: the list backdrop
    // shrinks by 348 / 373 = 0.933 across and 198 / 223 = 0.888 down, so its picture column 1.5
    // lands on design x 479.4.
    const qreal sx = place.width() / picture.width();
    const qreal sy = place.height() / picture.height();
    return QRectF(place.left() + pictureRect.left() * sx, place.top() + pictureRect.top() * sy,
                  pictureRect.width() * sx, pictureRect.height() * sy);
}

// Common canvas of all the pixel pictures; `body` runs once, before the function returns. JPEG has
// no alpha and transparent pixels would turn black in it, so pictures saved as .jpg either pass an
// opaque `fill` or paint their whole area first.
QImage paint(int width, int height, const std::function<void(QPainter &)> &body,
             const QColor &fill = Qt::transparent, bool antialias = true)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, antialias);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    body(p);
    return image;
}

QLinearGradient vertical(const QRectF &r, const QColor &top, const QColor &bottom)
{
    // The end points are absolute painter coordinates. A shape larger than `r` gets the end
    // colours beyond them, which gameFrame() uses for the red lining around the hole.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QColor alpha(QColor colour, int a)
{
    // Replaces the alpha instead of multiplying it. Fading to the same colour with alpha 0, rather
    // than to Qt::transparent, keeps the hue along the gradient.
    colour.setAlpha(a);
    return colour;
}

void fillRounded(QPainter &p, const QRectF &r, qreal radius, const QBrush &brush, const QPen &pen = Qt::NoPen)
{
    // The saved state leaves the caller's pen and brush as they were. A pen is centred on the edge
    // of `r`, so half of its width falls outside: the card's 3 wide border reaches 1.5 units
    // beyond kCardRect.
    p.save();
    p.setPen(pen);
    p.setBrush(brush);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

// A raised button face: gradient, glossy upper half, border. A glow colour draws a soft halo first.
void glossyFace(QPainter &p, const QRectF &r, qreal radius, const QColor &top, const QColor &bottom,
                const QColor &border, qreal borderWidth, const QColor &glow = Qt::transparent)
{
    // Largest and faintest first, each smaller layer on top: the face grown by 2.1 with alpha 40,
    // by 1.4 with 70, by 0.7 with 100. A glowing face therefore needs more than 2 pixels of free
    // margin in its picture.
    if (glow.alpha() > 0) {
        for (int i = 3; i >= 1; --i)
            fillRounded(p, r.adjusted(-i * 0.7, -i * 0.7, i * 0.7, i * 0.7), radius + i,
                        alpha(glow, 40 + 30 * (3 - i)));
    }
    fillRounded(p, r, radius, vertical(r, top, bottom));
    // The gloss is a plain rectangle, so without this clip its upper corners would show outside
    // the rounded face.
    QPainterPath face;
    face.addRoundedRect(r, radius, radius);
    p.save();
    p.setClipPath(face);
    const QRectF gloss(r.left(), r.top(), r.width(), r.height() * 0.5);
    p.fillRect(gloss, vertical(gloss, QColor(255, 255, 255, 110), QColor(255, 255, 255, 25)));
    p.restore();
    // Moving the stroke in by half its width puts its outer edge exactly on `r`. With a border of
    // 2.5 and a radius of 22 the path is inset by 1.25 and rounded by 20.75, so the corners stay
    // concentric.
    const qreal half = borderWidth / 2;
    fillRounded(p, r.adjusted(half, half, -half, -half), radius - half, Qt::NoBrush,
                QPen(border, borderWidth));
}

// A field or frame on the parchment: light face, bronze border, faint inner shadow at the top.
void insetField(QPainter &p, const QRectF &r, qreal radius, const QColor &face = kField)
{
    // The stroke is centred on `r` and reaches 0.75 outside it, so a caller that fills a whole
    // picture has to start at 0.75.
    fillRounded(p, r, radius, face, QPen(kBronze, 1.5));
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    p.save();
    p.setClipPath(clip);
    // Painted after the border, so the shade also darkens the inner half of the top stroke; it
    // fades out within 5 units.
    const QRectF shade(r.left(), r.top(), r.width(), 5);
    p.fillRect(shade, vertical(shade, QColor(111, 53, 18, 45), QColor(111, 53, 18, 0)));
    p.restore();
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QVector<QPointF>(points)));
    // addPolygon leaves the path open; without closing it a pen would not draw the edge from the
    // last point back to the first.
    path.closeSubpath();
    return path;
}

QPainterPath star(const QPointF &c, qreal outer, qreal inner, int points, qreal turn = -M_PI / 2)
{
    QPolygonF shape;
    // Tips and notches alternate, so there are two vertices per point, spaced by pi / points. With
    // 4 points that is 8 vertices 45 degrees apart, and the default turn puts the first tip
    // straight up because y grows downwards.
    for (int i = 0; i < points * 2; ++i) {
        const qreal radius = (i % 2 == 0) ? outer : inner;
        const qreal angle = turn + i * M_PI / points;
        shape << QPointF(c.x() + radius * qCos(angle), c.y() + radius * qSin(angle));
    }
    QPainterPath path;
    path.addPolygon(shape);
    path.closeSubpath();
    return path;
}

// Rolling ground from the left to the right edge of an area, filled down to its bottom.
QPainterPath hills(const QRectF &area, qreal baseline, qreal amplitude, qreal phase, qreal waves)
{
    QPainterPath path(QPointF(area.left(), area.bottom()));
    for (int i = 0; i <= 60; ++i) {
        const qreal x = area.left() + area.width() * i / 60.0;
        // The sine is subtracted, so positive values raise the ground. The outline stays within
        // baseline plus or minus amplitude, 448 to 492 for a baseline of 470 and an amplitude of
        // 22, and `waves` is the number of full periods across the area.
        const qreal y = baseline - amplitude * qSin(phase + waves * 2 * M_PI * i / 60.0);
        path.lineTo(x, y);
    }
    path.lineTo(area.right(), area.bottom());
    path.closeSubpath();
    return path;
}

void drawSparkle(QPainter &p, const QPointF &c, qreal r, const QColor &colour = Qt::white)
{
    // The notches sit at 0.22 of the tip radius, which makes the four arms thin; `r` is the reach
    // of the tips.
    p.fillPath(star(c, r, r * 0.22, 4), colour);
}

void drawSunRays(QPainter &p, const QPointF &c, qreal length, int count, const QColor &colour)
{
    for (int i = 0; i < count; ++i) {
        const qreal a = 2 * M_PI * i / count;
        // Half of a ray's angle: 0.6 of half the spacing, so rays fill 60 percent of the circle.
        // With 18 rays the spacing is 20 degrees, a ray takes 12 and the gap 8. Nothing stops the
        // rays at the scene's edge but the caller's clip or the picture's border.
        const qreal w = M_PI / count * 0.6;
        p.fillPath(polygon({c, c + length * QPointF(qCos(a - w), qSin(a - w)),
                            c + length * QPointF(qCos(a + w), qSin(a + w))}),
                   colour);
    }
}

void drawCoin(QPainter &p, const QPointF &c, qreal r)
{
    // The centre of the gradient is moved up and to the left, so the coin looks lit from there;
    // drawChick() shades its body the same way.
    QRadialGradient g(c - QPointF(r * 0.35, r * 0.35), r * 1.5);
    g.setColorAt(0, kGoldPale);
    g.setColorAt(0.45, kGold);
    g.setColorAt(1, QColor(0xc8, 0x82, 0x00));
    p.save();
    // The lower limit keeps the rim visible on small coins and takes over below a radius of 8.
    // Half of the rim lies outside `r`, so a coin of 15 covers 15.75.
    p.setPen(QPen(QColor(0x9a, 0x5a, 0x08), qMax(0.8, r * 0.1)));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(0xb8, 0x72, 0x00, 160), qMax(0.6, r * 0.07)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.72, r * 0.72);
    p.fillPath(star(c, r * 0.45, r * 0.2, 5), QColor(0xe0, 0x96, 0x00));
    p.restore();
}

void drawCrystal(QPainter &p, const QPointF &c, qreal h)
{
    // `c` is the middle of the foot, not of the crystal: it rises by `h` and spreads by 0.42 h to
    // each side. The one at (920, 300) with a height of 90 covers y 210 to 300 and x 882 to 958,
    // plus half its pen.
    const qreal w = h * 0.42;
    const QPainterPath body = polygon({{c.x(), c.y() - h},
                                       {c.x() + w, c.y() - h * 0.35},
                                       {c.x() + w * 0.7, c.y()},
                                       {c.x() - w * 0.7, c.y()},
                                       {c.x() - w, c.y() - h * 0.35}});
    QLinearGradient g(c - QPointF(w, h), c + QPointF(w, 0));
    g.setColorAt(0, kCyanLight);
    g.setColorAt(0.5, kCyan);
    g.setColorAt(1, QColor(0x14, 0x6e, 0x96));
    p.save();
    p.setPen(QPen(QColor(0x0e, 0x4f, 0x70), qMax(1.0, h * 0.03)));
    p.setBrush(g);
    p.drawPath(body);
    p.fillPath(
        polygon({{c.x(), c.y() - h}, {c.x() - w, c.y() - h * 0.35}, {c.x() - w * 0.2, c.y() - h * 0.3}}),
        QColor(255, 255, 255, 120));
    p.restore();
}

// The game's mascot: a round chick. With a crown instead of the comb for the treasure scenes.
void drawChick(QPainter &p, const QPointF &c, qreal r, bool crown = false)
{
    // Painted from back to front: shadow, feet, crown or comb, wings, body, face. The body then
    // hides the inner ends of the feet, the comb and the wings, so moving a part in this order
    // changes what shows. All sizes are fractions of `r`; the wings reach 1.14 r to each side, the
    // shadow 1.13 r down and the crown 1.43 r up.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 20, 0, 60));
    p.drawEllipse(QPointF(c.x(), c.y() + r * 0.98), r * 0.8, r * 0.15);
    p.setBrush(QColor(0xf0, 0x8a, 0x24));
    for (int side : {-1, 1}) {
        // The feet point upwards with their tips at 0.8 r, inside the body that is painted over
        // them later.
        const qreal x = c.x() + side * r * 0.35;
        p.drawPath(polygon(
            {{x - r * 0.18, c.y() + r * 1.0}, {x + r * 0.18, c.y() + r * 1.0}, {x, c.y() + r * 0.8}}));
    }
    if (crown) {
        // The crown's base lies at 0.88 r, below the top of the body at 0.95 r, so no gap can show
        // between the two.
        const qreal top = c.y() - r * 0.88;
        const QPainterPath shape = polygon({{c.x() - r * 0.4, top},
                                            {c.x() - r * 0.48, top - r * 0.45},
                                            {c.x() - r * 0.22, top - r * 0.22},
                                            {c.x(), top - r * 0.55},
                                            {c.x() + r * 0.22, top - r * 0.22},
                                            {c.x() + r * 0.48, top - r * 0.45},
                                            {c.x() + r * 0.4, top}});
        p.setPen(QPen(QColor(0x9a, 0x5a, 0x08), r * 0.04));
        p.setBrush(vertical(shape.boundingRect(), kGoldPale, QColor(0xe0, 0x96, 0x00)));
        p.drawPath(shape);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QPointF(c.x(), top - r * 0.12), r * 0.07, r * 0.07);
    } else {
        p.setBrush(kRed);
        // Three lobes; the outer two sit 0.07 r lower to follow the curve of the head.
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(QPointF(c.x() + i * r * 0.2, c.y() - r * 0.93 + qAbs(i) * r * 0.07), r * 0.14,
                          r * 0.19);
    }
    p.setBrush(QColor(0xf5, 0xa8, 0x14));
    for (int side : {-1, 1})
        p.drawEllipse(QPointF(c.x() + side * r * 0.88, c.y() + r * 0.25), r * 0.26, r * 0.2);
    QRadialGradient body(c - QPointF(r * 0.35, r * 0.4), r * 1.5);
    body.setColorAt(0, QColor(0xff, 0xf8, 0xb0));
    body.setColorAt(0.5, QColor(0xff, 0xd8, 0x4a));
    body.setColorAt(1, QColor(0xf0, 0x9a, 0x10));
    p.setPen(QPen(QColor(0x9a, 0x5a, 0x08), qMax(0.8, r * 0.05)));
    p.setBrush(body);
    p.drawEllipse(c, r, r * 0.95);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 110, 90, 140));
    for (int side : {-1, 1})
        p.drawEllipse(QPointF(c.x() + side * r * 0.55, c.y() + r * 0.12), r * 0.15, r * 0.09);
    for (int side : {-1, 1}) {
        // The iris is mirrored by `side` but the white glint is not: it lies to the upper left in
        // both eyes, matching the light on the body.
        const QPointF eye(c.x() + side * r * 0.3, c.y() - r * 0.15);
        p.setBrush(QColor(0x2a, 0x10, 0x00));
        p.drawEllipse(eye, r * 0.12, r * 0.14);
        p.setBrush(Qt::white);
        p.drawEllipse(eye + QPointF(-r * 0.04, -r * 0.05), r * 0.045, r * 0.045);
    }
    p.setBrush(QColor(0xff, 0x7a, 0x10));
    p.setPen(QPen(QColor(0xb0, 0x48, 0x00), qMax(0.6, r * 0.03)));
    p.drawPath(polygon({{c.x() - r * 0.16, c.y() + r * 0.02},
                        {c.x() + r * 0.16, c.y() + r * 0.02},
                        {c.x(), c.y() + r * 0.26}}));
    p.restore();
}

QFont labelFont(int pixelSize)
{
    // Sizes are in pixels so that the text does not depend on the screen's resolution. If this
    // family is not installed Qt picks a substitute and the tab labels change their width.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// The panel's gold-edged inside and its red header band, where the window buttons sit.
const QRectF kPanelInner(18, 18, 1064, 514);
// These values are used by panel() for painting and by paintedAreaTable() for the written areas.
// Changing them here keeps both in step; a number typed into one of the two would not.
const qreal kPanelInnerRadius = 21;
const qreal kPanelInnerPen = 2.5;
const qreal kHeaderHeight = 56;
const qreal kHeaderGloss = 20;
const QColor kHeaderGlossColour(255, 255, 255, 40);

// ---- Panel, tab strip, frames -------------------------------------------------------------------

QImage panel()
{
    return paint(1100, 550, [](QPainter &p) {
        // From 10 to 1090 across and 10 to 540 down. The shadow, 4 units lower, ends at 544 and
        // still fits the 550 rows.
        const QRectF outer = kPanelInner.adjusted(-8, -8, 8, 8);
        fillRounded(p, outer.translated(0, 4), 28, QColor(0, 0, 0, 70));
        fillRounded(p, outer, 28, vertical(outer, kBrownLight, kBrownDark), QPen(kBrownEdge, 2));
        const QRectF inner = kPanelInner;
        QPainterPath innerPath;
        innerPath.addRoundedRect(inner, kPanelInnerRadius, kPanelInnerRadius);
        p.save();
        // The sky, the rays, the hills and the header are drawn without regard to the rounded
        // corners; this clip trims them.
        p.setClipPath(innerPath);
        QLinearGradient sky = vertical(inner, QColor(0xff, 0xe7, 0xa3), QColor(0xf5, 0x9a, 0x3a));
        sky.setColorAt(0.55, QColor(0xff, 0xc7, 0x66));
        p.fillRect(inner, sky);
        drawSunRays(p, QPointF(140, 330), 420, 18, QColor(255, 255, 255, 45));
        drawSunRays(p, QPointF(965, 340), 260, 14, QColor(255, 255, 255, 35));
        p.fillPath(hills(inner, 470, 22, 0.4, 2.5), QColor(0xe0, 0x7b, 0x22));
        p.fillPath(hills(inner, 505, 14, 1.7, 4), QColor(0xb8, 0x54, 0x1a));
        // The header covers y 18 to 74, the gold rule follows to 77 and the dark one to 79. The
        // card's border starts at 80.5, so a taller header would run under the card.
        const QRectF header(inner.left(), inner.top(), inner.width(), kHeaderHeight);
        p.fillRect(header, vertical(header, kRedLight, kRedDeep));
        p.fillRect(QRectF(header.left(), header.top(), header.width(), kHeaderGloss), kHeaderGlossColour);
        p.fillRect(QRectF(header.left(), header.bottom(), header.width(), 3), kGold);
        p.fillRect(QRectF(header.left(), header.bottom() + 3, header.width(), 2), kBrownDark);
        // The stars start right of the coin at x 52 and the last one is at 902, which leaves the
        // right end of the band free for the window buttons.
        for (qreal x = 90; x < 930; x += 28)
            p.fillPath(star(QPointF(x, header.center().y()), 4, 1.6, 4), QColor(255, 201, 0, 150));
        p.restore();
        // Stroked after the clip is gone, because half of the 2.5 wide line lies outside the clip
        // path and would be cut off.
        p.setPen(QPen(kGold, kPanelInnerPen));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner, kPanelInnerRadius, kPanelInnerRadius);
        drawCoin(p, QPointF(52, 46), 19);

        // Parchment behind the controls of both screens (tabs, forms, server list).
        const QRectF card = kCardRect;
        fillRounded(p, card.translated(0, 5), kCardRadius, QColor(82, 25, 0, 80));
        fillRounded(p, card, kCardRadius, vertical(card, kSheetTop, kCard), QPen(kBronze, 3));
        // Six units in with a radius of 13; kCardInset is measured against this line, so both have
        // to move together.
        fillRounded(p, card.adjusted(6, 6, -6, -6), kCardRadius - 5, Qt::NoBrush,
                    QPen(alpha(kGold, 150), 1.5));

        // Left: the mascot among coins; right: crystals and a second chick.
        drawChick(p, QPointF(135, 330), 78, true);
        // The ornaments are painted over the card and have to stay out of x 238.5 to 859.5, its
        // width with the border. The tightest one is the coin at x 222: 15 for the radius and 0.75
        // for the rim take it to 237.75.
        for (const QPointF &c : {QPointF(62, 190), QPointF(210, 175), QPointF(55, 455), QPointF(222, 440)})
            drawCoin(p, c, 15);
        drawSparkle(p, QPointF(110, 150), 14);
        drawSparkle(p, QPointF(226, 250), 10);
        drawCrystal(p, QPointF(920, 300), 90);
        drawCrystal(p, QPointF(1010, 290), 62);
        drawChick(p, QPointF(965, 410), 50);
        for (const QPointF &c : {QPointF(890, 470), QPointF(1045, 455)})
            drawCoin(p, c, 13);
        drawSparkle(p, QPointF(1040, 150), 12);
        drawSparkle(p, QPointF(880, 160), 9);
    });
}

const QStringList &tabLabels()
{
    // menuTop() indexes this list with 0 to 3, so it needs at least four entries, in the order of
    // the tabs. It is built once and handed out by reference.
    static const QStringList labels{QStringLiteral("Trang chủ"), QStringLiteral("Tin tức"),
                                    QStringLiteral("Diễn đàn"), QStringLiteral("Xóa cache")};
    return labels;
}

// Two rows of 37 pixels: the strip as drawn normally, then the same tabs hovered.
QImage menuTop()
{
    return paint(441, 74, [](QPainter &p) {
        for (int row = 0; row < 2; ++row) {
            const bool hovered = row == 1;
            for (int t = 0; t < 4; ++t) {
                // Three tabs of 110 and one of 111 make up the 441 pixels of the strip.
                const qreal width = t == 3 ? 111 : 110;
                const QRectF r(110 * t + 1.5, row * 37 + 2, width - 3, 35);
                QPainterPath tab; // rounded top corners, square bottom
                // The rounded rectangle and the square lower half overlap. Winding fill counts the
                // overlap as inside, where the default odd-even rule would cut it out, and
                // simplified() merges both into one outline so that the border does not run
                // through the tab.
                tab.setFillRule(Qt::WindingFill);
                tab.addRoundedRect(r, 9, 9);
                tab.addRect(r.adjusted(0, r.height() / 2, 0, 0));
                tab = tab.simplified();
                p.save();
                p.setClipPath(tab);
                p.fillRect(r,
                           hovered ? vertical(r, kRedLight, kRedDeep) : vertical(r, kBrownLight, kBrownDark));
                const QRectF gloss(r.left(), r.top(), r.width(), 15);
                p.fillRect(gloss, vertical(gloss, QColor(255, 255, 255, 90), QColor(255, 255, 255, 10)));
                if (hovered)
                    p.fillRect(QRectF(r.left(), r.bottom() - 3, r.width(), 3), kGold);
                p.restore();
                // The border comes after the restored clip, which would have cut away its outer
                // half.
                p.setPen(QPen(hovered ? kGold : kBrownEdge, 1.2));
                p.setBrush(Qt::NoBrush);
                p.drawPath(tab);
                p.setFont(labelFont(13));
                // The label is drawn twice, first dark and one pixel lower as a shadow, then in
                // its own colour.
                p.setPen(QColor(0, 0, 0, 110));
                p.drawText(r.translated(0, 1), Qt::AlignCenter, tabLabels().at(t));
                p.setPen(hovered ? QColor(Qt::white) : QColor(0xff, 0xe9, 0xa8));
                p.drawText(r, Qt::AlignCenter, tabLabels().at(t));
            }
        }
    });
}

// The login frames are open parchment: the form and the "xem thêm" link reach past their right
// and bottom edges onto the card, so the frames paint the card's own sheet and draw no border
// where a control or the link passes. What is left of them is a gold rule under the tabs, the
// stars over the sign-in column and the banner's mount.
const QRectF kTabRule(0, 0.5, 560, 2); // in frame.jpg
// 325 x 170 is half of the 650 x 340 grid of paintBanner(), so a banner fits without being
// distorted.
const QRectF kSlide(13, 10, 325, 170); // in news_frame.jpg, where the banner is drawn
// The mount hugs the slide on its right so the status line (from x 607) keeps its margin.
const QRectF kBannerMount = kSlide.adjusted(-1.5, -1.5, 1.5, 1.5);
// The stroke adds half a unit around the mount, whose right edge is 13 + 325 + 1.5 = 339.5. It
// ends at 340, design x 603, 4 units before the status line.
const qreal kMountPen = 1;

QImage formFrame()
{
    return paint(
        560, 341,
        [](QPainter &p) {
            // As large as kFormFramePlace, so sheetIn() does not scale and the numbers below are
            // design units counted from the frame's corner.
            const QSizeF size(560, 341);
            p.fillRect(QRectF(QPointF(0, 0), size), sheetIn(kFormFramePlace, size));
            // Full under the tabs (263 to 704), fading out before the frame's right edge.
            QLinearGradient rule(kTabRule.topLeft(), kTabRule.topRight());
            // The stops are fractions of 560. Solid up to 0.8 is x 448, design 711, just past the
            // end of the tabs at 704; fully faded at 0.97 is x 543, design 806, before the frame
            // ends at 823.
            rule.setColorAt(0, kBronze);
            rule.setColorAt(0.8, kBronze);
            rule.setColorAt(0.97, alpha(kBronze, 0));
            p.fillRect(kTabRule, rule);
            QLinearGradient shine(kTabRule.topLeft(), kTabRule.topRight());
            shine.setColorAt(0, alpha(kGold, 200));
            shine.setColorAt(0.8, alpha(kGold, 200));
            shine.setColorAt(0.97, alpha(kGold, 0));
            // Directly under the bronze rule, from 2.5 to 3.5; paintedAreaTable() starts the form
            // half a unit below it.
            p.fillRect(QRectF(kTabRule.left(), kTabRule.bottom(), kTabRule.width(), 1), shine);
            // Over the sign-in column (x 613 to 823 on the screen), clear of the first caption at y 170.
            for (qreal x = 425; x <= 485; x += 15)
                p.fillPath(star(QPointF(x, 22), 3.5, 1.3, 4), alpha(kBronze, 170));
        },
        kCard);
}

QImage newsFrame()
{
    return paint(
        345, 330,
        [](QPainter &p) {
            const QSizeF size(345, 330);
            p.fillRect(QRectF(QPointF(0, 0), size), sheetIn(kNewsFramePlace, size));
            // The slide's dark ground is laid over the mount, so only the rim of the gradient
            // stays visible around the banner.
            fillRounded(p, kBannerMount, 3, vertical(kBannerMount, kGold, kBronze), QPen(kBrown, kMountPen));
            p.fillRect(kSlide, kBrownDark);
            // Between the news rows (design y 364 + 31 n, 26 high).
            p.setPen(QPen(QColor(0xe8, 0xd4, 0xa8), 1, Qt::DashLine));
            // Three lines for the gaps between four rows. The first is at design y 140 + 252.5 =
            // 392.5, the middle between the end of one row at 390 and the start of the next at
            // 395. The half unit centres a one pixel line on a pixel row instead of smearing it
            // over two.
            for (int n = 0; n < 3; ++n)
                p.drawLine(QPointF(16, 252.5 + 31 * n), QPointF(335, 252.5 + 31 * n));
        },
        kCard);
}

QImage newsIcon()
{
    return paint(9, 9, [](QPainter &p) {
        QRadialGradient g(QPointF(3.2, 3.2), 6);
        g.setColorAt(0, QColor(0xff, 0xc8, 0x60));
        g.setColorAt(1, QColor(0xd8, 0x77, 0x18));
        p.setPen(QPen(QColor(0x95, 0x45, 0x10), 1));
        p.setBrush(g);
        p.drawEllipse(QPointF(4.5, 4.5), 3.8, 3.8);
    });
}

// ---- Buttons of the login screen ----------------------------------------------------------------

QImage signInButton(bool hovered)
{
    return paint(140, 51, [hovered](QPainter &p) {
        // The margin of 3 pixels makes room for the halo of the hovered face, which reaches 2.1
        // beyond it. Both states use the same rectangle, so the button does not move when hovered.
        const QRectF r(3, 3, 134, 45);
        if (hovered)
            glossyFace(p, r, 22, kOrange, kRed, kGoldPale, 2.5, kGold);
        else
            glossyFace(p, r, 22, kRedLight, kRedDeep, kGold, 2.5);
        // An arrow entering a door.
        QPen pen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // The dark pen serves the first pass only: the loop switches to the white one at the end
        // of a pass, so the arrow is drawn over its own shadow, which lies 1.5 lower.
        p.setPen(QPen(QColor(120, 20, 0, 120), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (int pass = 0; pass < 2; ++pass) {
            const QPointF o = pass == 0 ? QPointF(0, 1.5) : QPointF(0, 0);
            p.drawLine(QPointF(50, 25.5) + o, QPointF(74, 25.5) + o);
            p.drawPolyline(QPolygonF({QPointF(65, 16.5) + o, QPointF(75, 25.5) + o, QPointF(65, 34.5) + o}));
            p.drawPolyline(QPolygonF({QPointF(80, 13.5) + o, QPointF(90, 13.5) + o, QPointF(90, 37.5) + o,
                                      QPointF(80, 37.5) + o}));
            p.setPen(pen);
        }
    });
}

QImage quickRegisterButton()
{
    return paint(198, 53, [](QPainter &p) {
        const QRectF r(3, 3, 192, 47);
        // Painted first and 1.5 larger than the face, so that a brown ring remains around the
        // white border.
        fillRounded(p, r.adjusted(-1.5, -1.5, 1.5, 1.5), 24, kBrown);
        glossyFace(p, r, 23, QColor(0x7a, 0xdc, 0xf2), kCyanDeep, Qt::white, 2);
        // A person with a plus sign.
        const QPointF c(93, 26.5);
        // As on the sign-in button, the first pass paints the shadow 1.5 lower and the second the
        // white figure over it.
        for (int pass = 0; pass < 2; ++pass) {
            const QColor colour = pass == 0 ? QColor(10, 80, 110, 110) : QColor(Qt::white);
            const QPointF o = pass == 0 ? QPointF(0, 1.5) : QPointF(0, 0);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(c + o + QPointF(0, -7), 6.5, 6.5);
            QPainterPath shoulders;
            shoulders.moveTo(c + o + QPointF(-12, 15));
            // A cubic of this form rises three quarters of the way to its control points: the
            // shoulders top out 4.5 below `c`, not 1, which leaves a gap of 5 under the head that
            // ends at -0.5.
            shoulders.cubicTo(c + o + QPointF(-12, 1), c + o + QPointF(12, 1), c + o + QPointF(12, 15));
            shoulders.closeSubpath();
            p.drawPath(shoulders);
            p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + o + QPointF(24, 4), c + o + QPointF(24, 18));
            p.drawLine(c + o + QPointF(17, 11), c + o + QPointF(31, 11));
        }
    });
}

enum class ButtonState { Normal, Hover, Pressed };

QImage windowButton(bool close, ButtonState state)
{
    return paint(34, 34, [close, state](QPainter &p) {
        // A pressed button sinks by one pixel: the face moves from rows 2 to 32 to rows 3 to 33
        // and still fits the 34.
        const qreal shift = state == ButtonState::Pressed ? 1 : 0;
        const QRectF r(2, 2 + shift, 30, 30);
        QColor top = kBrownLight, bottom = kBrownDark, ring = kGold;
        if (state == ButtonState::Hover) {
            top = kRedLight;
            bottom = kRedDeep;
            ring = kGoldPale;
        } else if (state == ButtonState::Pressed) {
            top = QColor(0xa3, 0x1a, 0x10);
            bottom = QColor(0x6a, 0x10, 0x06);
            ring = QColor(0xc9, 0x9a, 0x00);
        }
        glossyFace(p, r, 15, top, bottom, ring, 1.8);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // Taken from the shifted face, so the sign sinks together with it.
        const QPointF c = r.center();
        if (close) {
            p.drawLine(c + QPointF(-5.5, -5.5), c + QPointF(5.5, 5.5));
            p.drawLine(c + QPointF(5.5, -5.5), c + QPointF(-5.5, 5.5));
        } else {
            p.drawLine(c + QPointF(-6, 4), c + QPointF(6, 4));
        }
    });
}

QByteArray eyeSvg(bool crossed)
{
    // Written as text, so the colours repeat kBrown and kCyanDeep, and the stroke below kRedDeep,
    // as literals. A change to the palette has to be made here as well.
    QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
        "fill=\"none\" stroke=\"#6f3512\" stroke-width=\"2\" stroke-linecap=\"round\" "
        "stroke-linejoin=\"round\">\n"
        "  <path d=\"M1.5 12C4 7 7.8 4.5 12 4.5S20 7 22.5 12C20 17 16.2 19.5 12 19.5S4 17 1.5 12Z\"/>\n"
        "  <circle cx=\"12\" cy=\"12\" r=\"3.5\" fill=\"#2caed6\" stroke=\"#6f3512\"/>\n";
    // Appended last, because SVG paints in document order and the stroke has to lie over the eye.
    if (crossed)
        svg += "  <path d=\"M3 3L21 21\" stroke=\"#c02b18\" stroke-width=\"2.4\"/>\n";
    svg += "</svg>\n";
    return svg;
}

// ---- Carousel slides ----------------------------------------------------------------------------

// Painted on a 650 x 340 grid and scaled to the slide's size.
void paintBanner(QPainter &p, int variant)
{
    // Coordinates are grid units; banner() has already scaled the painter. Any variant other than
    // 0 and 1 takes the last branch. Pen and brush are changed without being restored, so each
    // scene sets its own before drawing.
    const QRectF all(0, 0, 650, 340);
    if (variant == 0) { // sunny meadow with coins
        p.fillRect(all, vertical(all, kCyanDeep, QColor(0xd0, 0xf5, 0xff)));
        drawSunRays(p, QPointF(560, 70), 260, 16, QColor(255, 240, 160, 70));
        QRadialGradient sun(QPointF(560, 70), 48);
        sun.setColorAt(0, kGoldPale);
        sun.setColorAt(1, kGold);
        p.setPen(Qt::NoPen);
        p.setBrush(sun);
        p.drawEllipse(QPointF(560, 70), 44, 44);
        p.setBrush(QColor(255, 255, 255, 230));
        for (const QPointF &c : {QPointF(110, 70), QPointF(340, 48)}) {
            p.drawEllipse(c, 46, 20);
            p.drawEllipse(c + QPointF(-28, 8), 30, 16);
            p.drawEllipse(c + QPointF(30, 6), 34, 17);
        }
        // Later hills have a lower baseline and are painted over the earlier ones, which puts them
        // in front.
        p.fillPath(hills(all, 255, 20, 0.5, 1.5), QColor(0x8c, 0xd0, 0x58));
        p.fillPath(hills(all, 290, 14, 2.0, 2.2), QColor(0x4f, 0xa8, 0x3a));
        drawChick(p, QPointF(190, 230), 78);
        const QPointF arc[] = {{330, 210}, {385, 165}, {450, 145}, {515, 165}, {570, 210}};
        for (const QPointF &c : arc)
            drawCoin(p, c, 24);
        drawSparkle(p, QPointF(300, 140), 16);
        drawSparkle(p, QPointF(600, 150), 12);
        drawSparkle(p, QPointF(450, 95), 14, kGoldPale);
    } else if (variant == 1) { // sunset treasure
        QLinearGradient sky = vertical(all, QColor(0xff, 0xd3, 0x6b), kRed);
        // Adds a third stop between the two that vertical() has set.
        sky.setColorAt(0.6, kOrange);
        p.fillRect(all, sky);
        QRadialGradient glow(QPointF(325, 250), 200);
        glow.setColorAt(0, QColor(255, 245, 180, 230));
        glow.setColorAt(1, QColor(255, 245, 180, 0));
        p.fillRect(all, glow);
        drawSunRays(p, QPointF(430, 230), 400, 20, QColor(255, 250, 200, 55));
        p.fillPath(hills(all, 265, 24, 1.0, 1.3), QColor(0x8a, 0x3a, 0x12));
        p.fillPath(hills(all, 300, 12, 0.2, 2.5), kBrownDark);
        // The chest: body, lid, bands, lock, with coins spilling over.
        const QRectF body(350, 200, 170, 95);
        fillRounded(p, body, 8, vertical(body, kBrownLight, kBrownDark), QPen(kBrownEdge, 3));
        const QRectF lid(345, 150, 180, 58);
        QPainterPath lidPath;
        lidPath.moveTo(lid.bottomLeft());
        // The control points lie at y 140, but the curve peaks at 0.25 x 208 + 0.75 x 140 = 157.
        // The lid's lower edge at 208 covers the first 8 units of the chest's body, so no gap
        // shows between them.
        lidPath.cubicTo(lid.left(), lid.top() - 10, lid.right(), lid.top() - 10, lid.right(), lid.bottom());
        lidPath.closeSubpath();
        p.setPen(QPen(kBrownEdge, 3));
        p.setBrush(vertical(lid, QColor(0xa8, 0x5c, 0x28), kBrown));
        p.drawPath(lidPath);
        p.setPen(Qt::NoPen);
        for (qreal x : {372.0, 488.0}) {
            p.fillRect(QRectF(x, 150, 14, 145),
                       vertical(QRectF(x, 150, 14, 145), kGold, QColor(0xc8, 0x82, 0x00)));
        }
        p.fillRect(QRectF(350, 204, 170, 10), kGold);
        fillRounded(p, QRectF(423, 212, 24, 30), 5, kGold, QPen(QColor(0x9a, 0x5a, 0x08), 2));
        p.fillRect(QRectF(432, 224, 6, 10), kBrownDark);
        // Painted after the chest so that the coins overlap its lid; the last three lie on the
        // ground beside it.
        for (const QPointF &c : {QPointF(365, 150), QPointF(395, 135), QPointF(430, 128), QPointF(470, 134),
                                 QPointF(505, 148), QPointF(540, 285), QPointF(570, 300), QPointF(325, 292)})
            drawCoin(p, c, 17);
        drawChick(p, QPointF(180, 235), 72, true);
        drawSparkle(p, QPointF(440, 95), 20, kGoldPale);
        drawSparkle(p, QPointF(560, 120), 13);
        drawSparkle(p, QPointF(300, 110), 11);
    } else { // moonlit castle with crystals
        QLinearGradient sky = vertical(all, QColor(0x1b, 0x14, 0x46), kCyanDeep);
        sky.setColorAt(0.55, QColor(0x2a, 0x4f, 0x9a));
        p.fillRect(all, sky);
        // The fixed start value makes the sky the same on each run, so that repainting does not
        // alter the committed picture.
        quint32 seed = 7;
        auto next = [&seed]() {
            // The unsigned arithmetic wraps at 32 bits by definition. Only bits 16 to 30 are
            // returned, 0 to 32767, because the low bits of such a generator repeat after few
            // steps.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7fff;
        };
        for (int i = 0; i < 70; ++i) {
            const QPointF c(next() % 650, next() % 190);
            // The tips reach 1.5, 2.5 or 3.5 units and the alpha runs from 150 to 249.
            p.fillPath(star(c, 1.5 + next() % 3, 0.6, 4), QColor(255, 255, 230, 150 + int(next() % 100)));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xf6, 0xc8));
        // The crescent is cut out as a shape, so the sky's gradient and the stars behind it stay
        // visible in the bite.
        QPainterPath moon;
        moon.addEllipse(QPointF(110, 70), 38, 38);
        QPainterPath bite;
        bite.addEllipse(QPointF(128, 58), 32, 32);
        p.drawPath(moon.subtracted(bite));
        // Castle on the right.
        const QColor castle(0x2a, 0x14, 0x50);
        p.setBrush(castle);
        p.drawRect(QRectF(420, 150, 170, 140));
        // Each tower is 45 wide with its roof's tip at x + 22.5; the flags below repeat those tips
        // as 427.5, 502.5 and 582.5 and have to move with the towers.
        for (qreal x : {405.0, 480.0, 560.0}) {
            p.drawRect(QRectF(x, 105, 45, 185));
            p.drawPath(polygon({{x - 6, 107}, {x + 22.5, 50}, {x + 51, 107}}));
        }
        p.setBrush(kGold);
        for (const QRectF &w : {QRectF(420, 140, 12, 18), QRectF(495, 130, 14, 20), QRectF(575, 140, 12, 18),
                                QRectF(455, 200, 12, 18), QRectF(540, 200, 12, 18)})
            p.drawRoundedRect(w, 5, 5);
        p.setBrush(kRed);
        for (qreal x : {427.5, 502.5, 582.5})
            p.drawPath(polygon({{x, 50}, {x, 30}, {x + 20, 38}}));
        p.fillPath(hills(all, 285, 12, 0.8, 1.8), QColor(0x23, 0x1a, 0x5a));
        drawCrystal(p, QPointF(345, 300), 80);
        drawCrystal(p, QPointF(395, 310), 50);
        drawCrystal(p, QPointF(620, 315), 60);
        drawChick(p, QPointF(150, 250), 58);
        drawChick(p, QPointF(255, 272), 40);
        drawSparkle(p, QPointF(340, 200), 12, kCyanLight);
        drawSparkle(p, QPointF(300, 150), 9);
    }
    // A soft dark rim keeps the slide apart from its gold mount.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    // Six rings of 2 units, each touching the next: ring i covers 2i to 2i + 2 from the edge, with
    // alpha 50, 42, 34, 26, 18 and 10. The path lies at 1 + 2i because the stroke is centred on
    // it.
    for (int i = 0; i < 6; ++i) {
        p.setPen(QPen(QColor(40, 10, 0, 50 - i * 8), 2));
        p.drawRect(all.adjusted(1 + 2 * i, 1 + 2 * i, -1 - 2 * i, -1 - 2 * i));
    }
}

QImage banner(int variant, int width, int height)
{
    // Width and height scale separately, so a size that is not in the ratio 650 to 340 would
    // stretch the scene. Both sizes used by main(), 650 x 340 and 325 x 170, keep it.
    return paint(width, height, [=](QPainter &p) {
        p.scale(width / 650.0, height / 340.0);
        paintBanner(p, variant);
    });
}

// ---- Server selection screen --------------------------------------------------------------------

// The list backdrop, 373 x 223, drawn into 348 x 198 design units. Its edges are thin: the
// server buttons come within 12 units of the sides and 6 of the bottom, the status line starts
// 2 units below it and the pager sits 7 units under its top. The header band holds the pager and
// continues the tile's gradient around the tile.
const QRectF kListOutline(0, 0, 373, 221);
const qreal kListRadius = 5;
const qreal kListBorder = 1.5; // on the top and the sides; one unit at the bottom
// From (1.5, 1.5) to (371.5, 220) in the picture. paintedAreaTable() derives the header and list
// areas from this rectangle, so they follow a change of the border.
const QRectF kListInterior = kListOutline.adjusted(kListBorder, kListBorder, -kListBorder, -1);
const qreal kListBandBottom = 38; // the pager's rows end at 37.6 in the picture's rows

QImage listBackdrop()
{
    return paint(373, 223, [](QPainter &p) {
        const QSizeF size(373, 223);
        // The border is not stroked: the whole outline is filled with bronze and the interior
        // painted over it. That allows a bottom edge thinner than the others, which one pen could
        // not give.
        fillRounded(p, kListOutline, kListRadius, kBronze);
        QPainterPath interior;
        interior.addRoundedRect(kListInterior, kListRadius - kListBorder, kListRadius - kListBorder);
        p.save();
        p.setClipPath(interior);
        p.fillRect(kListInterior, vertical(kListInterior, kListTop, kListBottom));
        const QRectF band(kListInterior.left(), kListInterior.top(), kListInterior.width(),
                          kListBandBottom - kListInterior.top());
        // Converts the band's design rows into picture rows: the gradient starts at (251 - 244) x
        // 223 / 198 = 7.9 and would end at 40.5. The band stops at 38, so its last row has not
        // quite reached kBandBottom. bandAt() computes the same colours for design rows.
        const qreal sy = size.height() / kListBackdropPlace.height();
        QLinearGradient bandFill(
            QPointF(0, (kBandGradientTop - kListBackdropPlace.top()) * sy),
            QPointF(0, (kBandGradientTop + kBandGradientHeight - kListBackdropPlace.top()) * sy));
        bandFill.setColorAt(0, kBandTop);
        bandFill.setColorAt(1, kBandBottom);
        p.fillRect(band, bandFill);
        p.restore();
    });
}

// Two pixels wide, tiled over the pager; its rows are design rows 251 to 280.
QImage listHeaderTile()
{
    return paint(2, 30, [](QPainter &p) {
        // The gradient takes the first 29 rows and the last one is solid, so the tile ends in
        // exactly kBandBottom. Nothing varies from left to right, which lets the tile repeat
        // without a seam.
        p.fillRect(QRectF(0, 0, 2, kBandGradientHeight),
                   vertical(QRectF(0, 0, 2, kBandGradientHeight), kBandTop, kBandBottom));
        p.fillRect(QRectF(0, kBandGradientHeight, 2, 1), kBandBottom);
    });
}

QImage pageArrow(bool next)
{
    return paint(22, 22, [next](QPainter &p) {
        glossyFace(p, QRectF(1, 1, 20, 20), 10, kCyanLight, kCyanDeep, Qt::white, 1.5);
        // The sign mirrors the arrow. Its triangle spans x 8.3 to 16.3 for next and 5.7 to 13.7
        // for previous, mirror images about the middle at 11.
        const qreal d = next ? 1 : -1;
        const QPointF c(11 + d * 0.8, 11);
        p.setPen(QPen(QColor(10, 80, 110), 1));
        p.setBrush(Qt::white);
        p.drawPath(polygon({c + QPointF(d * 4.5, 0), c + QPointF(-d * 3.5, -5), c + QPointF(-d * 3.5, 5)}));
    });
}

// The featured buttons carry their badge (44 x 38 units at the button's top-left, 2 units in)
// over a seat in the face's corner. The name is centred on the whole button by its style sheet,
// so the badge keeps to the corner inside the face and above the name's line (it ends 25 units
// down, the capitals start at about 30).
const QPointF kBadgeCentre(14.5, 15.5); // in the badge picture
// Shared by serverBadge(), which paints the badge, and featuredButton(), which paints the seat
// under it; changing one of these values moves or resizes both.
const qreal kBadgeRadius = 9;

QImage featuredButton(bool hovered)
{
    return paint(165, 67, [hovered](QPainter &p) {
        const QRectF r(3, 3, 159, 61);
        if (hovered)
            glossyFace(p, r, 14, kOrange, kRed, kGoldPale, 2.5, kGold);
        else
            glossyFace(p, r, 14, kRedLight, kRedDeep, kGold, 2.5);
        p.setPen(QPen(alpha(kGoldPale, 120), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(5, 5, -5, -5), 10, 10);
        // The badge's seat: the badge centre seen in this picture (button 178 x 65 units).
        const QPointF seat((2 + kBadgeCentre.x()) * 165.0 / 178.0, kBadgeCentre.y() * 67.0 / 65.0);
        // The seat is a circle of radius 13.5 around about (15.3, 16.0), so it reaches x 1.8, left
        // of the face that starts at 3. The clip follows the middle of the 2.5 wide border and
        // keeps the seat inside the button.
        QPainterPath face;
        face.addRoundedRect(r.adjusted(1.25, 1.25, -1.25, -1.25), 12.75, 12.75);
        p.save();
        p.setClipPath(face);
        p.setPen(QPen(alpha(kGold, 200), 1.5));
        p.setBrush(hovered ? QColor(0xc0, 0x2b, 0x18) : QColor(0x9a, 0x1c, 0x0e));
        p.drawEllipse(seat, kBadgeRadius + 4.5, kBadgeRadius + 4.5);
        p.restore();
        drawSparkle(p, QPointF(148, 16), 5, alpha(Qt::white, hovered ? 255 : 170));
        drawSparkle(p, QPointF(140, 52), 3.5, alpha(Qt::white, hovered ? 230 : 140));
    });
}

QImage serverBadge(bool hot)
{
    return paint(44, 38, [hot](QPainter &p) {
        const QPointF c = kBadgeCentre;
        const qreal r = kBadgeRadius;
        if (hot) { // a flame
            // Turns units of the badge's radius into picture pixels, so the flame follows
            // kBadgeCentre and kBadgeRadius: at(0, -1.05) is (14.5, 6.05).
            auto at = [&c, r](qreal x, qreal y) { return QPointF(c.x() + x * r, c.y() + y * r); };
            QPainterPath flame;
            flame.moveTo(at(0, -1.05));
            flame.cubicTo(at(0.45, -0.5), at(0.85, -0.2), at(0.75, 0.35));
            flame.cubicTo(at(0.65, 0.8), at(0.3, 1.0), at(0, 1.0));
            flame.cubicTo(at(-0.4, 1.0), at(-0.75, 0.75), at(-0.75, 0.3));
            flame.cubicTo(at(-0.75, -0.05), at(-0.45, -0.25), at(-0.4, -0.6));
            flame.cubicTo(at(-0.2, -0.35), at(-0.15, -0.2), at(-0.15, 0));
            flame.cubicTo(at(0, -0.3), at(0.05, -0.65), at(0, -1.05));
            QLinearGradient g(at(0, -1.05), at(0, 1.0));
            g.setColorAt(0, kGold);
            g.setColorAt(0.5, kOrange);
            g.setColorAt(1, kRed);
            p.setPen(QPen(QColor(0x8a, 0x12, 0x08), 1.2));
            p.setBrush(g);
            p.drawPath(flame);
            QPainterPath core;
            core.moveTo(at(0, -0.05));
            core.cubicTo(at(0.3, 0.3), at(0.35, 0.55), at(0.22, 0.72));
            core.cubicTo(at(0.1, 0.88), at(-0.2, 0.88), at(-0.27, 0.72));
            core.cubicTo(at(-0.38, 0.5), at(-0.15, 0.3), at(0, -0.05));
            p.setPen(Qt::NoPen);
            p.setBrush(kGoldPale);
            p.drawPath(core);
        } else { // a cyan seal with a white star
            p.setPen(QPen(QColor(0x0e, 0x4f, 0x70), 1.1));
            p.setBrush(vertical(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), kCyanLight, kCyanDeep));
            // Twelve shallow points, with notches at 0.8 of the radius, give the serrated edge of
            // a seal.
            p.drawPath(star(c, r, r * 0.8, 12));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 1));
            p.drawEllipse(c, r * 0.62, r * 0.62);
            p.fillPath(star(c, r * 0.5, r * 0.21, 5), Qt::white);
        }
    });
}

// The server number's label is centred 28 px into the button and the name starts 38 px in
// (the button is 192 px for 160 here): the chip is centred under the number and ends before
// the name.
QImage serverButton(bool hovered)
{
    return paint(160, 37, [hovered](QPainter &p) {
        const QRectF r(1, 1, 158, 35);
        if (hovered)
            fillRounded(p, r, 8, vertical(r, QColor(0xff, 0xf4, 0xc0), QColor(0xff, 0xd2, 0x4a)),
                        QPen(kCyanDeep, 2));
        else
            fillRounded(p, r, 8, vertical(r, QColor(0xff, 0xfd, 0xf5), QColor(0xff, 0xe9, 0xb8)),
                        QPen(QColor(0xd8, 0xa8, 0x50), 1.5));
        const QRectF gloss(2, 2, 156, 14);
        fillRounded(p, gloss, 6, vertical(gloss, QColor(255, 255, 255, 150), QColor(255, 255, 255, 0)));
        // The number's centre, 28 of 192 px, is 23.3 in this picture, and the chip's is 15 + 8 =
        // 23. The name starts at 38 x 160 / 192 = 31.7, and the chip with its stroke ends at 31.5.
        const QRectF chip(15, 5, 16, 27);
        fillRounded(p, chip, 5,
                    hovered ? vertical(chip, kCyanLight, kCyan)
                            : vertical(chip, QColor(0xe6, 0xf8, 0xff), QColor(0xbf, 0xee, 0xfa)),
                    QPen(kCyanDeep, 1));
        if (hovered)
            drawSparkle(p, QPointF(150, 10), 3.5);
    });
}

// The search icon (22 x 22 units) sits 4 units under the field's top and 5 from its right end:
// the field's edge is one pixel with small corners, so the icon keeps clear of it. The edge has
// the login fields' colour (their border over white), light enough that the stretched picture's
// smoothing leaves the row under it the face's colour.
const QRectF kSearchOutline(0, 0, 159, 31);
// One pixel inside the outline. paintedAreaTable() publishes this rectangle as the search face.
const QRectF kSearchFace = kSearchOutline.adjusted(1, 1, -1, -1);
const qreal kSearchRadius = 3;
const qreal kSearchShade = 3; // rows of inner shadow under the top edge
const QColor kSearchShadeColour(111, 53, 18, 40);
const QColor kFieldEdge(185, 165, 128);

QImage searchField()
{
    return paint(159, 31, [](QPainter &p) {
        const QSizeF size(159, 31);
        // A JPEG cannot leave the corners open, so they are filled with the parchment that lies
        // behind the field on the card.
        p.fillRect(QRectF(QPointF(0, 0), size), sheetIn(kSearchFieldPlace, size));
        // The edge is a filled shape with a radius of 4, and the face one pixel inside it has 3,
        // so what remains visible is an even line of one pixel.
        fillRounded(p, kSearchOutline, kSearchRadius + 1, kFieldEdge);
        // Lighter along the top, where the icon is one pixel under the edge.
        p.fillRect(QRectF(kSearchRadius + 1, 0, kSearchOutline.width() - 2 * (kSearchRadius + 1), 1),
                   mix(kFieldEdge, kField, 0.35));
        fillRounded(p, kSearchFace, kSearchRadius, kField);
        const QRectF shade(kSearchFace.left(), kSearchFace.top(), kSearchFace.width(), kSearchShade);
        // Fades from alpha 40 to nothing within three rows. The darkest result is listed in the
        // painted areas as the second colour of the search face.
        p.fillRect(shade, vertical(shade, kSearchShadeColour, alpha(kSearchShadeColour, 0)));
    });
}

QImage searchIcon()
{
    // Opaque and filled with the field's own colour, so the square of the icon does not stand out
    // on the field.
    return paint(
        22, 22,
        [](QPainter &p) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kRedDeep, 2.2));
            p.drawEllipse(QPointF(9, 9), 5.5, 5.5);
            p.setPen(QPen(kBrown, 3.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(13.5, 13.5), QPointF(18.5, 18.5));
        },
        kField);
}

// The recent box is stretched to 310 x 37 px; its drop-down is the right 24 px. The painted
// button stays inside those 24 px and clear of the text.
const QRectF kSelectButton(229, 5, 12.5, 21);

QImage selectBox()
{
    return paint(245, 31, [](QPainter &p) {
        const QSizeF size(245, 31);
        p.fillRect(QRectF(QPointF(0, 0), size), sheetIn(kRecentBoxPlace, size));
        // The 1.5 wide border is centred on this rectangle, so an offset of 0.75 puts its outer
        // edge on the picture's edge.
        insetField(p, QRectF(0.75, 0.75, 243.5, 29.5), 6);
        // Stretched by 310 / 245 = 1.265, the button covers about 289 to 306 px with its border,
        // inside the drop-down that starts at 310 - 24 = 286.
        fillRounded(p, kSelectButton, 4, vertical(kSelectButton, kCyanLight, kCyanDeep),
                    QPen(QColor(0x1c, 0x8a, 0xb0), 1));
        const QPointF c = kSelectButton.center();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(polygon({c + QPointF(-4, -2.5), c + QPointF(4, -2.5), c + QPointF(0, 3)}));
    });
}

// Used for the single pictures and the sprite, so both show the same button. No glow is passed:
// the callers leave one pixel around the face, too little for the halo.
void paintPlayButton(QPainter &p, const QRectF &r, bool hovered)
{
    if (hovered)
        glossyFace(p, r, 9, kOrange, kRed, kGoldPale, 1.8);
    else
        glossyFace(p, r, 9, kRedLight, kRedDeep, kGold, 1.8);
    const QPointF c = r.center() + QPointF(1, 0);
    p.setPen(QPen(QColor(120, 20, 0, 140), 1));
    p.setBrush(Qt::white);
    p.drawPath(polygon({c + QPointF(-6, -8), c + QPointF(8, 0), c + QPointF(-6, 8)}));
}

QImage playButton(bool hovered)
{
    return paint(95, 31, [hovered](QPainter &p) {
        const QSizeF size(95, 31);
        // The corners outside the rounded face show the card's sheet at this button's own place,
        // because the JPEG has no transparency.
        p.fillRect(QRectF(QPointF(0, 0), size), sheetIn(kRecentPlayPlace, size));
        paintPlayButton(p, QRectF(1, 1, 93, 29), hovered);
    });
}

QImage playButtonSprite()
{
    // Two halves of 31 rows, normal above and hovered below. The second face starts at 31 + 1 =
    // 32, so both have the same offset within their half.
    return paint(
        95, 62,
        [](QPainter &p) {
            paintPlayButton(p, QRectF(1, 1, 93, 29), false);
            paintPlayButton(p, QRectF(1, 32, 93, 29), true);
        },
        kCard);
}

QImage titleRibbon()
{
    return paint(561, 39, [](QPainter &p) {
        for (int side : {0, 1}) { // folded ends behind the band
            // The sign of `in` mirrors the right end. The ends reach inwards to x 42 and 519,
            // under the band that covers 28 to 533 and is painted afterwards; the notches are at
            // 16 and 545.
            const qreal x = side == 0 ? 2 : 559;
            const qreal in = side == 0 ? 40 : -40;
            p.setPen(QPen(kBrownEdge, 1));
            p.setBrush(kRedDeep.darker(130));
            p.drawPath(polygon({{x, 8}, {x + in, 8}, {x + in, 37}, {x, 37}, {x + in * 0.35, 22.5}}));
        }
        const QRectF band(28, 2, 505, 31);
        glossyFace(p, band, 4, kRedLight, kRedDeep, kGold, 2);
        for (qreal x = 60; x <= 500; x += 440)
            p.fillPath(star(QPointF(x, 17.5), 6, 2.2, 4), kGold);
    });
}

// Drawn without antialiasing: a handful of colours for the GIF.
QImage checkArrow()
{
    // The last argument turns antialiasing off. What remains is three solid colours on full
    // transparency, far below the 255 colours encodeGif() accepts, and no half-transparent edge
    // that its alpha limit of 128 would make ragged.
    return paint(
        10, 23,
        [](QPainter &p) {
            p.setPen(QColor(0x8a, 0x12, 0x08));
            p.setBrush(kRed);
            p.drawPolygon(QPolygon({QPoint(1, 5), QPoint(8, 11), QPoint(1, 17)}));
            p.setPen(kGold);
            p.drawLine(QPoint(2, 8), QPoint(2, 14));
        },
        Qt::transparent, false);
}

// ---- Game frame and application icon ------------------------------------------------------------

QImage gameFrame()
{
    return paint(1918, 1018, [](QPainter &p) {
        const QRectF all(0, 0, 1918, 1018);
        // The radius is a little more than the distance from the middle to a corner, about 1086,
        // so the darkest colour is only approached at the corners.
        QRadialGradient bg(QPointF(959, 509), 1100);
        bg.setColorAt(0, kBrownLight);
        bg.setColorAt(0.6, kBrown);
        bg.setColorAt(1, kBrownEdge);
        p.fillRect(all, bg);
        drawSunRays(p, QPointF(959, 509), 1200, 28, QColor(255, 201, 0, 18));
        // Exactly centred: (1918 - 1000) / 2 = 459 and (1018 - 600) / 2 = 209. All mouldings are
        // derived from this rectangle.
        const QRectF hole(459, 209, 1000, 600);
        // Carved wood, then gold moulding, then a red lining around the game.
        const QRectF wood = hole.adjusted(-70, -70, 70, 70);
        // Each layer is painted over the larger one before it, at 70, 34 and 12 units around the
        // hole. What stays visible is 36 units of wood, 22 of gold and 12 of red.
        fillRounded(p, wood.translated(0, 10), 40, QColor(0, 0, 0, 90));
        fillRounded(p, wood, 40, vertical(wood, QColor(0xa8, 0x5c, 0x28), kBrownDark), QPen(kBrownEdge, 4));
        const QRectF gold = hole.adjusted(-34, -34, 34, 34);
        QLinearGradient goldGradient(gold.topLeft(), gold.bottomRight());
        goldGradient.setColorAt(0, kGoldPale);
        goldGradient.setColorAt(0.5, kGold);
        goldGradient.setColorAt(1, QColor(0xb8, 0x72, 0x00));
        fillRounded(p, gold, 24, goldGradient, QPen(QColor(0x9a, 0x5a, 0x08), 3));
        fillRounded(p, hole.adjusted(-12, -12, 12, 12), 10, vertical(hole, kRed, kRedDeep.darker(140)),
                    QPen(kBrownEdge, 2));
        p.fillRect(hole, Qt::black);
        // The signs move each coin 40 units from its corner towards the middle of the picture: the
        // top left corner (389, 139) gives (429, 179).
        for (const QPointF &c : {wood.topLeft(), wood.topRight(), wood.bottomLeft(), wood.bottomRight()}) {
            drawCoin(p, c + QPointF(c.x() < 959 ? 40 : -40, c.y() < 509 ? 40 : -40), 34);
        }
        // Eighteen units from the wood's edge is the middle of its visible 36 unit ring. The
        // loop's limits keep the sparkles off the corner coins.
        for (qreal x = gold.left() + 110; x < gold.right() - 60; x += 90) {
            drawSparkle(p, QPointF(x, wood.top() + 18), 9, kGoldPale);
            drawSparkle(p, QPointF(x, wood.bottom() - 18), 9, kGoldPale);
        }
        // Crest above the game and the mascots at its sides.
        const QRectF crest(859, 60, 200, 110);
        QPainterPath crestPath;
        crestPath.moveTo(crest.left(), crest.bottom());
        crestPath.cubicTo(crest.left(), crest.top(), crest.right(), crest.top(), crest.right(),
                          crest.bottom());
        crestPath.closeSubpath();
        p.setPen(QPen(QColor(0x9a, 0x5a, 0x08), 4));
        // The gradient still has the end points of the gold moulding, so the crest takes up the
        // shade of the moulding near it instead of running from light to dark on its own.
        p.setBrush(goldGradient);
        p.drawPath(crestPath);
        p.fillPath(star(QPointF(959, 120), 34, 14, 5), kRed);
        drawChick(p, QPointF(230, 760), 150, true);
        drawChick(p, QPointF(1690, 780), 120);
        drawCrystal(p, QPointF(1740, 560), 160);
        drawCrystal(p, QPointF(1610, 600), 100);
        for (const QPointF &c : {QPointF(150, 300), QPointF(300, 200), QPointF(330, 470), QPointF(1700, 200),
                                 QPointF(1600, 300)})
            drawCoin(p, c, 40);
        for (const QPointF &c :
             {QPointF(220, 120), QPointF(1800, 380), QPointF(120, 520), QPointF(1580, 900)})
            drawSparkle(p, c, 28, kGoldPale);
    });
}

QImage appIcon(int size)
{
    return paint(size, size, [size](QPainter &p) {
        // Everything below is in units of a 256 grid, while `size` in the conditions is the real
        // size in pixels.
        p.scale(size / 256.0, size / 256.0);
        const QRectF r(8, 8, 240, 240);
        // Small icons get less detail and bolder shapes. At 32 px a line of 8 units would be one
        // pixel wide, 14 units give 1.75. Below 48 the rays are invisible and the crown is
        // replaced by the comb, and below 32 the chick grows from 78 to 88.
        fillRounded(p, r, 52, vertical(r, kRedLight, kBrownDark), QPen(kGold, size >= 48 ? 8 : 14));
        drawSunRays(p, QPointF(128, 140), 140, 12, QColor(255, 230, 150, size >= 48 ? 60 : 0));
        drawChick(p, QPointF(128, 140), size >= 32 ? 78 : 88, size >= 48);
    });
}

// ---- The painted areas the controls sit on ---------------------------------------------------

QVector<PaintedArea> paintedAreaTable()
{
    const QString design = QStringLiteral("design");
    const QSizeF grid(1100, 550);
    QVector<PaintedArea> areas;

    // Half of the border's stroke lies inside kPanelInner, so the usable area starts 1.25 further
    // in. The header area then runs from y 19.25 to 74, where the gold rule begins.
    const qreal edge = kPanelInnerPen / 2;
    // The header's own colour at the lower edge of the gloss, 20 / 56 = 0.36 of the way down.
    // over() adds the gloss to it for the table.
    const QColor glossEnd = mix(kRedLight, kRedDeep, kHeaderGloss / kHeaderHeight);
    areas.append(
        {QStringLiteral("panelHeader"),
         design,
         grid,
         QRectF(kPanelInner.left() + edge, kPanelInner.top() + edge, kPanelInner.width() - 2 * edge,
                kHeaderHeight - edge),
         {kPanelInnerRadius - edge, kPanelInnerRadius - edge, 0, 0},
         {kRedLight, kRedDeep, over(kRedLight, kHeaderGlossColour), over(glossEnd, kHeaderGlossColour)}});

    // Becomes x 247 to 851 and y 89 to 493, with a corner radius of 18 - 7 = 11.
    const QRectF card = kCardRect.adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);
    const qreal cardRadius = kCardRadius - kCardInset;
    areas.append({QStringLiteral("card"),
                  design,
                  grid,
                  card,
                  {cardRadius, cardRadius, cardRadius, cardRadius},
                  {kSheetTop, kCard}});

    // Right of the banner's mount and under the tab rule, to the card's gold line.
    const qreal formLeft = kNewsFramePlace.left() + kBannerMount.right() + kMountPen / 2 + 0.5;
    // 129 + 2.5 + 1.5 = 133: below the rule and the gold shine under it. The left side is 263 +
    // 339.5 + 0.5 + 0.5 = 603.5, half a unit clear of the mount's stroke.
    const qreal formTop = kFormFramePlace.top() + kTabRule.bottom() + 1.5;
    areas.append({QStringLiteral("loginForm"),
                  design,
                  grid,
                  QRectF(formLeft, formTop, card.right() - formLeft, card.bottom() - formTop),
                  {0, cardRadius, cardRadius, 0},
                  {kSheetTop, kCard}});

    const QSizeF backdrop(373, 223);
    // The picture shrinks more in height than in width, so its corners turn slightly elliptical.
    // The width's factor gives the larger radius, 3.27, and so the more cautious area.
    const qreal listRadius = (kListRadius - kListBorder) * kListBackdropPlace.width() / backdrop.width();
    const QRectF band(kListInterior.left(), kListInterior.top(), kListInterior.width(),
                      kListBandBottom - kListInterior.top());
    // The band ends at design y 277.74, where the gradient has covered 26.74 of its 29 rows. The
    // table therefore takes its last colour from bandAt() and not kBandBottom.
    const QRectF bandOnScreen = toDesign(band, kListBackdropPlace, backdrop);
    areas.append({QStringLiteral("serverListHeader"),
                  design,
                  grid,
                  bandOnScreen,
                  {listRadius, listRadius, 0, 0},
                  {kBandTop, bandAt(bandOnScreen.bottom())}});
    // The list's gradient already starts at the top of the interior, behind the band, so the two
    // colours given for this area enclose a slightly wider range than it shows.
    const QRectF list(kListInterior.left(), kListBandBottom, kListInterior.width(),
                      kListInterior.bottom() - kListBandBottom);
    areas.append({QStringLiteral("serverList"),
                  design,
                  grid,
                  toDesign(list, kListBackdropPlace, backdrop),
                  {0, 0, listRadius, listRadius},
                  {kListTop, kListBottom}});

    // Given in the picture's own pixels, because the field is stretched over its control: a reader
    // has to scale by the control's size over 159 x 31.
    areas.append({QStringLiteral("searchFace"),
                  QStringLiteral("ui/vexa/bg-timkiem.jpg"),
                  QSizeF(159, 31),
                  kSearchFace,
                  {kSearchRadius, kSearchRadius, kSearchRadius, kSearchRadius},
                  {kField, over(kField, kSearchShadeColour)}});
    return areas;
}

QByteArray paintedAreasJson()
{
    QJsonArray list;
    for (const PaintedArea &area : paintedAreaTable()) {
        QJsonArray fill;
        // name() writes #rrggbb without alpha. Nothing is lost, since the table holds opaque
        // colours only: translucent ones have gone through over() before.
        for (const QColor &colour : area.fill)
            fill.append(colour.name());
        // Two decimals keep the scaled values short, such as 277.74, and free of floating point
        // noise in the committed file.
        auto round2 = [](qreal v) { return qRound(v * 100) / 100.0; };
        list.append(QJsonObject{
            {QStringLiteral("name"), area.name},
            {QStringLiteral("space"), area.space},
            {QStringLiteral("spaceSize"), QJsonArray{area.spaceSize.width(), area.spaceSize.height()}},
            {QStringLiteral("rect"), QJsonArray{round2(area.rect.x()), round2(area.rect.y()),
                                                round2(area.rect.width()), round2(area.rect.height())}},
            {QStringLiteral("corners"),
             QJsonArray{round2(area.corners.topLeft), round2(area.corners.topRight),
                        round2(area.corners.bottomRight), round2(area.corners.bottomLeft)}},
            {QStringLiteral("fill"), fill},
        });
    }
    const QJsonObject root{
        {QStringLiteral("about"),
         QStringLiteral("Written by plimo-assetgen. Painted areas the screens' controls sit on: a rectangle "
                        "(x, y, width, height) with its corners' radii (top left, top right, bottom right, "
                        "bottom left) in the coordinates of 'space' "
                        "(the 1100 x 550 design grid, or a control's picture stretched over the control), "
                        "clear of borders and ornaments, and the colours its fill runs between.")},
        {QStringLiteral("areas"), list},
    };
    // QJsonObject keeps its keys sorted, so unchanged areas give the same text on each run, though
    // not in the order written above.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// ---- Output -------------------------------------------------------------------------------------

struct Output
{
    // Paths passed to the methods are relative to this folder, and the .qrc file is written into
    // it.
    QDir root;
    // Paths for the .qrc file, in the order of writing; main() reads the list after the last
    // picture.
    QStringList resources;
    // Counted instead of stopping, so one run reports all the bad files; main() turns a count
    // above zero into exit code 1.
    int failures = 0;

    bool writeBytes(const QString &path, const QByteArray &bytes)
    {
        const QString file = root.filePath(path);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        // A short write, as on a full disk, counts as a failure just like a file that cannot be
        // opened.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
            QTextStream(stderr) << "cannot write " << file << '\n';
            ++failures;
            return false;
        }
        return true;
    }

    // Writes the picture in the format its suffix names and reads it back to check the size.
    void image(const QString &path, const QImage &picture, bool inBundle = true)
    {
        const QString file = root.filePath(path);
        QDir().mkpath(QFileInfo(file).absolutePath());
        const QString suffix = QFileInfo(path).suffix().toLower();
        bool ok = false;
        if (suffix == QLatin1String("gif")) {
            QString error;
            const QByteArray gif = FileFormats::encodeGif(picture, &error);
            // encodeGif() returns an empty array for too many colours; nothing is written then and
            // the check below reports the file.
            ok = !gif.isEmpty() && writeBytes(path, gif);
        } else if (suffix == QLatin1String("jpg")) {
            // JPEG stores no alpha, hence the opaque format; 92 is the quality on a scale to 100.
            ok = picture.convertToFormat(QImage::Format_RGB32).save(file, "JPEG", 92);
        } else {
            ok = picture.save(file, "PNG");
        }
        // Opens the file anew, which also shows that Qt can read the format. A missing or
        // unreadable file has an invalid size and so never matches. Only the size is compared, not
        // the pixels.
        QImageReader reader(file);
        if (!ok || reader.size() != picture.size()) {
            QTextStream(stderr) << "bad output " << file << '\n';
            ++failures;
        }
        // False is for files that are installed on their own and must not appear in the .qrc file.
        if (inBundle)
            resources << path;
    }

    // For files that are ready as bytes. There is no picture to read back, so a complete write is
    // the only condition for being listed.
    void text(const QString &path, const QByteArray &bytes)
    {
        if (writeBytes(path, bytes))
            resources << path;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before the application object, whose constructor loads the platform plug-in. A
    // value set by the user is kept; otherwise the tool runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Read after the constructor, which takes Qt's own options such as -platform out of argc and
    // argv.
    if (argc != 2) {
        QTextStream(stderr) << "usage: plimo-assetgen <assets folder>\n";
        return 2;
    }
    Output out{QDir(QString::fromLocal8Bit(argv[1])), {}, 0};
    // Creates the assets folder itself if it does not exist yet.
    out.root.mkpath(QStringLiteral("."));

    QVector<QImage> iconImages;
    // 256 has to stay last: iconImages.last() is written below as the 256 pixel PNG.
    for (int size : {16, 32, 48, 256})
        iconImages << appIcon(size);
    // Written as bytes, because image() takes one picture and would save an .ico path as PNG.
    if (out.writeBytes(QStringLiteral("images/plimo.ico"), FileFormats::encodeIco(iconImages)))
        out.resources << QStringLiteral("images/plimo.ico");
    out.image(QStringLiteral("images/plimo-256.png"), iconImages.last(), false); // desktop icon, installed
    // The desktop icon at the icon theme's other sizes, each painted for its size; installed.
    for (int size : {16, 24, 32, 48, 64, 128})
        out.image(QStringLiteral("images/plimo-%1.png").arg(size), appIcon(size), false);
    out.image(QStringLiteral("images/khungPlay.jpg"), gameFrame());

    out.image(QStringLiteral("ui/auth/panel.png"), panel());
    out.image(QStringLiteral("ui/auth/menutop.png"), menuTop());
    out.image(QStringLiteral("ui/auth/frame.jpg"), formFrame());
    out.image(QStringLiteral("ui/auth/news_frame.jpg"), newsFrame());
    out.image(QStringLiteral("ui/auth/news_icon.png"), newsIcon());
    out.image(QStringLiteral("ui/auth/button.png"), signInButton(false));
    out.image(QStringLiteral("ui/auth/button_hover.png"), signInButton(true));
    out.image(QStringLiteral("ui/auth/quick_register.png"), quickRegisterButton());
    out.text(QStringLiteral("ui/auth/password_eye.svg"), eyeSvg(false));
    out.text(QStringLiteral("ui/auth/password_eye_off.svg"), eyeSvg(true));

    out.image(QStringLiteral("ui/banners/banner_1.png"), banner(0, 650, 340));
    out.image(QStringLiteral("ui/banners/banner_2.png"), banner(1, 650, 340));
    // Painted at half the size of the other two; the scene is the same grid scaled by 0.5.
    out.image(QStringLiteral("ui/banners/banner_3.png"), banner(2, 325, 170));

    const struct
    {
        const char *suffix;
        ButtonState state;
    } states[] = {
        {"", ButtonState::Normal}, {"_hover", ButtonState::Hover}, {"_pressed", ButtonState::Pressed}};
    // Two pictures per state: the hover entry gives minimize_hover.png and close_hover.png, and
    // the empty suffix minimize.png and close.png.
    for (const auto &s : states) {
        out.image(QStringLiteral("ui/controls/minimize%1.png").arg(QLatin1String(s.suffix)),
                  windowButton(false, s.state));
        out.image(QStringLiteral("ui/controls/close%1.png").arg(QLatin1String(s.suffix)),
                  windowButton(true, s.state));
    }

    out.image(QStringLiteral("ui/vexa/bg-list-server.png"), listBackdrop());
    out.image(QStringLiteral("ui/vexa/jcarousel-bg.png"), listHeaderTile());
    out.image(QStringLiteral("ui/vexa/jcarousel-prev.png"), pageArrow(false));
    out.image(QStringLiteral("ui/vexa/jcarousel-next.png"), pageArrow(true));
    out.image(QStringLiteral("ui/vexa/bt-new-server.png"), featuredButton(false));
    out.image(QStringLiteral("ui/vexa/bt-new-server-hov.png"), featuredButton(true));
    out.image(QStringLiteral("ui/vexa/icon-server-new.png"), serverBadge(false));
    out.image(QStringLiteral("ui/vexa/icon-server-hot.png"), serverBadge(true));
    out.image(QStringLiteral("ui/vexa/bt-server-nor.png"), serverButton(false));
    out.image(QStringLiteral("ui/vexa/bt-server-hov.png"), serverButton(true));
    out.image(QStringLiteral("ui/vexa/bg-timkiem.jpg"), searchField());
    out.image(QStringLiteral("ui/vexa/icon-timkiem.jpg"), searchIcon());
    out.image(QStringLiteral("ui/vexa/bg-select.jpg"), selectBox());
    out.image(QStringLiteral("ui/vexa/choi-ngay-nor.jpg"), playButton(false));
    out.image(QStringLiteral("ui/vexa/choi-ngay-hov.jpg"), playButton(true));
    out.image(QStringLiteral("ui/vexa/choi-ngay.jpg"), playButtonSprite());
    out.image(QStringLiteral("ui/vexa/check-arrow.gif"), checkArrow());
    out.image(QStringLiteral("ui/vexa/bg-chonmaychu.png"), titleRibbon());

    // Not in the bundle: the screens' tests read it from the source tree.
    out.writeBytes(QStringLiteral("painted-areas.json"), paintedAreasJson());

    // The bundle: resource paths ":/assets/<path>" for the files beside the .qrc.
    QByteArray qrc = "<RCC>\n    <qresource prefix=\"/\">\n";
    // This has to follow the last call that adds a resource, or the file would be missing from the
    // bundle. The paths are fixed names without characters that XML reserves, so they are inserted
    // unescaped.
    for (const QString &path : qAsConst(out.resources))
        qrc += "        <file alias=\"assets/" + path.toUtf8() + "\">" + path.toUtf8() + "</file>\n";
    qrc += "    </qresource>\n</RCC>\n";
    out.writeBytes(QStringLiteral("assets.qrc"), qrc);

    // Includes failures of the JSON and .qrc files, not just of pictures. The files that did
    // succeed stay in place.
    if (out.failures > 0) {
        QTextStream(stderr) << out.failures << " pictures failed\n";
        return 1;
    }
    QTextStream(stdout) << "wrote " << out.resources.size() << " resources to " << out.root.absolutePath()
                        << '\n';
    return 0;
}
