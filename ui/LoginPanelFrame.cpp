/*
 * Paints the sign-in background and turns mouse input on it into slide changes, window drags, tab
 * actions and visits to the portal page. The slide timer starts a fade-out; the fade timer steps
 * the opacity, switches the picture at zero and fades back in. Painting, hit tests and gesture
 * distances share a 1100 by 550 grid of design units, so moving a painted shape means moving its
 * hit area too. A press in the banner stays undecided until movement makes it a swipe or a window
 * drag, and the release clears that state.
 */
#include "LoginPanelFrame.h"

#include "DesignGrid.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

constexpr int slidePeriodMs = 4000;
constexpr int fadeStepMs = 25;
// One fade direction takes about ten ticks, roughly 250 ms. Out and in together must stay well
// below slidePeriodMs, or the next startFade would cut the fade-in short.
constexpr double fadeStep = 0.1;

// Hit areas in design units; both ends included unless stated.
constexpr QPoint dotCentres[] = {QPoint(416, 311), QPoint(438, 311), QPoint(460, 311)};
constexpr int dotRadius = 8;
constexpr int newsLeft = 276;
constexpr int newsRight = 601;
constexpr int newsHeaderTop = 330;
constexpr int newsRowTop = 364;
constexpr int newsRowPitch = 31;
constexpr int newsRowHeight = 26;
constexpr int newsRowCount = 3;

const char *const newsTitles[newsRowCount] = {
    "Vua Nạp Xu ZAZ nhận PET Chí Tôn 5 Sao",
    "Khuyến Mãi 200% Xu",
    "Bảo trì máy chủ - 15/05/2026",
};

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

bool inBanner(const QPoint &p)
{
    return inRange(p.x(), 276, 601) && inRange(p.y(), 150, 320);
}

// Compares squared distances, which avoids a square root: (422, 316) is 6 and 5 units off the
// first dot, and 36 + 25 = 61 is within 64, so it returns 0. The centres are 22 units apart, so
// the circles never overlap and the first match is the sole one.
int dotAt(const QPoint &p)
{
    for (int i = 0; i < int(std::size(dotCentres)); ++i) {
        const int dx = p.x() - dotCentres[i].x();
        const int dy = p.y() - dotCentres[i].y();
        if (dx * dx + dy * dy <= dotRadius * dotRadius)
            return i;
    }
    return -1;
}

// The top edge belongs to a row and the bottom edge does not: row 0 covers y 364 to 389 and row 1
// starts at 395. The five units between them return -1, so the gap neither highlights nor clicks.
int newsRowAt(const QPoint &p)
{
    if (!inRange(p.x(), newsLeft, newsRight))
        return -1;
    for (int n = 0; n < newsRowCount; ++n) {
        const int top = newsRowTop + newsRowPitch * n;
        if (p.y() >= top && p.y() < top + newsRowHeight)
            return n;
    }
    return -1;
}

// Clicks reach one unit lower than the pointing-hand cursor does.
bool inNewsHeader(const QPoint &p, int bottom)
{
    return inRange(p.x(), newsLeft, newsRight) && inRange(p.y(), newsHeaderTop, bottom);
}

bool inMoreLink(const QPoint &p)
{
    return inRange(p.x(), 491, 591) && inRange(p.y(), 456, 478);
}

// A picture that cannot be loaded comes back as a null pixmap, so the paint code has to test for
// null before drawing it.
QPixmap loadPicture(const char *path)
{
    return QPixmap(QString::fromLatin1(path));
}

} // namespace

LoginPanelFrame::LoginPanelFrame(QWidget *parent)
    : PaintedPanelFrame(parent)
    , formFramePicture(loadPicture(":/assets/ui/auth/frame.jpg"))
    , newsFramePicture(loadPicture(":/assets/ui/auth/news_frame.jpg"))
    , bannerPictures{loadPicture(":/assets/ui/banners/banner_1.png"),
                     loadPicture(":/assets/ui/banners/banner_2.png"),
                     loadPicture(":/assets/ui/banners/banner_3.png")}
    , newsIcon(loadPicture(":/assets/ui/auth/news_icon.png"))
{
    slideTimer = new QTimer(this);
    fadeTimer = new QTimer(this);
    connect(slideTimer, &QTimer::timeout, this, &LoginPanelFrame::startFade);
    connect(fadeTimer, &QTimer::timeout, this, &LoginPanelFrame::stepFade);
    slideTimer->start(slidePeriodMs);
}

// Leaves bannerOpacity alone, so the fade-out continues from whatever value is current instead of
// jumping.
void LoginPanelFrame::startFade()
{
    fadingIn = false;
    fadeTimer->start(fadeStepMs);
}

// One tick of the fade. The end values are tested with >= and <= and then clamped, because
// repeated steps of 0.1 do not land exactly on 0 or 1 in binary floating point. The slide changes
// at zero opacity, where the swap cannot be seen, and the timer runs on for the fade-in.
void LoginPanelFrame::stepFade()
{
    if (fadingIn) {
        bannerOpacity += fadeStep;
        if (bannerOpacity >= 1.0) {
            bannerOpacity = 1.0;
            fadeTimer->stop();
        }
    } else {
        bannerOpacity -= fadeStep;
        if (bannerOpacity <= 0.0) {
            bannerOpacity = 0.0;
            fadingIn = true;
            currentSlide = (currentSlide + 1) % slideCount;
        }
    }
    update(bannerUpdateRect());
}

// A chosen slide skips the fade-out and fades in from zero. Restarting the slide timer gives it a
// full period before the carousel moves on. Choosing the current slide changes nothing, not even a
// fade in progress.
void LoginPanelFrame::goToSlide(int index)
{
    if (index == currentSlide)
        return;
    currentSlide = index;
    bannerOpacity = 0.0;
    fadingIn = true;
    slideTimer->start(slidePeriodMs);
    fadeTimer->start(fadeStepMs);
    update(bannerUpdateRect());
}

// The banner and its dots in widget pixels, for a partial repaint during fades. At 550 by 275 both
// scales are 0.5, so the origin (276, 150) becomes (138, 75), then (136, 73) with the margin. The
// margin takes in rounding and smoothed edges.
QRect LoginPanelFrame::bannerUpdateRect() const
{
    const double sx = width() / 1100.0;
    const double sy = height() / 550.0;
    return QRect(qRound(276 * sx), qRound(150 * sy), qRound(325 * sx), qRound(175 * sy))
        .adjusted(-2, -2, 2, 2);
}

// Order matters: the form frame covers the panel, and the news frame covers the left part of the
// form frame. The result is cached, so nothing that changes with hover or slide may be drawn here.
void LoginPanelFrame::paintStaticLayers(QPainter &painter)
{
    if (!panelPicture.isNull())
        painter.drawPixmap(QRect(0, 0, 1100, 550), panelPicture);
    else
        painter.fillRect(QRect(0, 0, 1100, 550), QColor(255, 240, 181, 220));
    if (!formFramePicture.isNull())
        painter.drawPixmap(QRect(263, 129, 560, 341), formFramePicture);
    if (!newsFramePicture.isNull())
        painter.drawPixmap(QRect(263, 140, 345, 330), newsFramePicture);
}

void LoginPanelFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // This leaves the painter scaled to design units, which the coordinates below rely on.
    paintPanel(painter);

    painter.save();
    const QPixmap &banner = bannerPictures[currentSlide];
    if (!banner.isNull()) {
        painter.setOpacity(bannerOpacity);
        painter.drawPixmap(QRect(276, 150, 325, 170), banner);
        // Without this the dots and the news list would fade along with the banner.
        painter.setOpacity(1.0);
    }

    painter.setPen(Qt::NoPen);
    for (int i = 0; i < slideCount; ++i) {
        painter.setBrush(i == currentSlide ? QColor(183, 50, 50) : QColor(71, 181, 208));
        painter.drawEllipse(QPointF(dotCentres[i]), dotRadius, dotRadius);
    }

    paintNews(painter);
    painter.restore();
}

// Needs a painter already in design units. The font size is scaled with the rest, so texts are
// measured and shortened against unscaled widths.
void LoginPanelFrame::paintNews(QPainter &painter)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    const QFontMetrics metrics(font);
    painter.setFont(font);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(211, 247, 255));
    painter.drawRoundedRect(QRect(276, 330, 325, 26), 5, 5);
    painter.setBrush(QColor(67, 194, 224));
    painter.drawRoundedRect(QRect(276, 330, 35, 26), 5, 5);
    painter.setPen(Qt::white);
    painter.drawText(QRect(276, 330, 35, 26), Qt::AlignCenter, QStringLiteral("HOT"));
    painter.setPen(QColor(51, 51, 51));
    const QString headerTitle = QStringLiteral("[18.05 - 20.05] Ưu đãi Tháng 05 - Flash Sale Siêu Đỉnh");
    painter.drawText(QRect(318, 330, 223, 26), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(headerTitle, Qt::ElideRight, 223));
    painter.drawText(QRect(546, 330, 45, 26), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("17-05"));

    for (int n = 0; n < newsRowCount; ++n) {
        // The same top as in newsRowAt, so the highlight matches the area that reacts.
        const int y = newsRowTop + newsRowPitch * n;
        if (n == hoveredNewsRow) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(211, 247, 255));
            painter.drawRoundedRect(QRect(276, y, 325, 26), 5, 5);
        }
        if (!newsIcon.isNull()) {
            painter.drawPixmap(QRect(280, y + 8, 9, 9), newsIcon);
        } else {
            painter.setBrush(QColor(216, 119, 24));
            painter.setPen(QColor(149, 69, 16));
            painter.drawEllipse(QPointF(280, y + 8), 4, 4);
        }
        painter.setPen(QColor(82, 25, 0));
        // Shortened to 250 units, the title ends at 541 and stays clear of the date column
        // starting at 546.
        painter.drawText(QRect(291, y, 250, 24), Qt::AlignLeft,
                         metrics.elidedText(QString::fromUtf8(newsTitles[n]), Qt::ElideRight, 250));
        painter.drawText(QRect(546, y, 45, 24), Qt::AlignRight, QStringLiteral("13-05"));
    }

    QFont linkFont(QStringLiteral("Tahoma"));
    linkFont.setPointSize(9);
    linkFont.setUnderline(true);
    linkFont.setWeight(moreLinkHovered ? QFont::Bold : QFont::Normal);
    painter.setFont(linkFont);
    painter.setPen(QColor(28, 160, 210));
    painter.drawText(QRect(491, 456, 100, 22), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("xem thêm »"));
}

void LoginPanelFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    pressedInBanner = inBanner(notePress(event));
    // Outside the banner a press is a window drag from the start; inside it, the first clear
    // movement decides.
    dragging = !pressedInBanner;
    event->accept();
}

void LoginPanelFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        const QPoint p = DesignGrid::toDesignPoint(this, event->pos());
        const int dx = p.x() - pressPoint.x();
        const int dy = p.y() - pressPoint.y();
        if (pressedInBanner) {
            // More than 8 units, mostly sideways, is a swipe: (20, 5) holds the window still and
            // waits for the release. (5, 12) fails this test and becomes a window drag below, as
            // does an even diagonal such as (10, 10). Smaller movements fall through to the hover
            // update.
            if (std::abs(dx) > 8 && std::abs(dx) > std::abs(dy)) {
                dragging = false;
                event->accept();
                return;
            }
            if (std::abs(dy) > 8) {
                pressedInBanner = false;
                dragging = true;
            }
        }
        if (dragging) {
            dragWindow(event, p);
            return;
        }
    }

    const QPoint p = DesignGrid::toDesignPoint(this, event->pos());
    const bool active =
        inBanner(p) || tabAt(p) >= 0 || inMoreLink(p) || inNewsHeader(p, 355) || newsRowAt(p) >= 0;
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);

    const int row = newsRowAt(p);
    const bool more = inMoreLink(p);
    // Called ahead of the condition because it also stores the tab; inside the || chain it could
    // be skipped.
    const bool tabChanged = setHoveredTab(tabAt(p));
    if (tabChanged || row != hoveredNewsRow || more != moreLinkHovered) {
        hoveredNewsRow = row;
        moreLinkHovered = more;
        update();
    }
    QFrame::mouseMoveEvent(event);
}

void LoginPanelFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    const QPoint p = DesignGrid::toDesignPoint(this, event->pos());
    const int dx = p.x() - pressPoint.x();
    const int dy = p.y() - pressPoint.y();

    // A swipe needs 30 units, more than the 8 that hold back a window drag. A shorter one falls to
    // the dot test and changes the slide just when it ends on a dot.
    if (pressedInBanner && std::abs(dx) > 30 && std::abs(dx) > std::abs(dy)) {
        // Leftward goes to the next slide, rightward to the previous one. With three slides,
        // adding 2 is stepping back by 1 without a negative remainder: from slide 0, (0 + 2) % 3
        // gives 2. A different slideCount would need slideCount - 1 here.
        goToSlide(dx < 0 ? (currentSlide + 1) % slideCount : (currentSlide + 2) % slideCount);
    } else if (!dragging) {
        const int dot = dotAt(p);
        if (dot >= 0)
            goToSlide(dot);
    }

    // Judged by the release position alone: a drag that ends on an item triggers it too.
    releaseOnTabs(p);
    if (newsRowAt(p) >= 0 || inNewsHeader(p, 356) || inMoreLink(p))
        openPortalHomePage();

    dragging = false;
    pressedInBanner = false;
    event->accept();
}

bool LoginPanelFrame::clearHover()
{
    // The base call stands first so that it is always made; after another true operand it would be
    // skipped and the tab would stay lit.
    const bool changed = PaintedPanelFrame::clearHover() || hoveredNewsRow != -1 || moreLinkHovered;
    hoveredNewsRow = -1;
    moreLinkHovered = false;
    return changed;
}

void LoginPanelFrame::fourthTabReleased()
{
    emit clearCacheRequested();
}

// The constructor already started the timer, so the check keeps a first show from restarting the
// period; after a hide it starts the carousel again.
void LoginPanelFrame::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!slideTimer->isActive())
        slideTimer->start(slidePeriodMs);
}

void LoginPanelFrame::hideEvent(QHideEvent *event)
{
    slideTimer->stop();
    fadeTimer->stop();
    // A fade cut off by hiding would otherwise leave the banner half transparent when the panel
    // returns. The current slide is kept.
    bannerOpacity = 1.0;
    fadingIn = false;
    QFrame::hideEvent(event);
}
