/*
 * Provides the cached background, tab strip, hover state and window dragging that a derived panel
 * builds on. On each paint, paintPanel refreshes the cache if needed and hands back a painter
 * scaled to design units. For a drag, notePress must run first, since dragWindow measures from the
 * point and offset it stores. Hover setters report changes and leave repainting to their callers.
 */
#include "PaintedPanelFrame.h"

#include "DesignGrid.h"
#include "LauncherDefaults.h"

#include <QChildEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int tabsLeft = 263;
constexpr int tabsRight = 703;
constexpr int tabsTop = 92;
constexpr int tabsBottom = 128;
constexpr int tabWidth = 110;
constexpr int lastTab = 3;
constexpr int stripWidth = 441;
constexpr int stripHeight = 37;

// The window manager moves the window itself where the platform lets it.
bool platformMovesWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

PaintedPanelFrame::PaintedPanelFrame(QWidget *parent)
    : QFrame(parent)
    , panelPicture(QStringLiteral(":/assets/ui/auth/panel.png"))
    , menuPicture(QStringLiteral(":/assets/ui/auth/menutop.png"))
{
    setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events would arrive just while a button is held, and hovering would
    // show nothing.
    setMouseTracking(true);
}

// The right edge is included, so x = 703 gives 440 / 110 = 4; the cap turns that into tab 3.
int PaintedPanelFrame::tabAt(const QPoint &p)
{
    if (p.x() < tabsLeft || p.x() > tabsRight || p.y() < tabsTop || p.y() > tabsBottom)
        return -1;
    return std::min((p.x() - tabsLeft) / tabWidth, lastTab);
}

// Rebuilds the cache when the widget size or pixel ratio changes, and for no other reason, so the
// static layers may depend on nothing else. The pixmap is sized in device pixels: 1100 by 550 at
// ratio 1.25 becomes 1375 by 688.
void PaintedPanelFrame::renderBackground()
{
    if (width() <= 0 || height() <= 0)
        return;

    const qreal dpr = devicePixelRatioF();
    const QSize wanted(qRound(width() * dpr), qRound(height() * dpr));
    if (!backgroundCache.isNull() && backgroundCache.size() == wanted &&
        qFuzzyCompare(backgroundCache.devicePixelRatioF(), dpr))
        return;

    QPixmap cache(wanted);
    cache.setDevicePixelRatio(dpr);
    cache.fill(Qt::transparent);
    QPainter painter(&cache);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(width() / double(DesignGrid::designSize.width()),
                  height() / double(DesignGrid::designSize.height()));
    paintStaticLayers(painter);
    painter.end();
    backgroundCache = cache;
}

void PaintedPanelFrame::paintPanel(QPainter &painter)
{
    // The cache already has the widget's size, so it is drawn before the scaling below; afterwards
    // it would be scaled twice.
    renderBackground();
    if (!backgroundCache.isNull())
        painter.drawPixmap(0, 0, backgroundCache);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(width() / double(DesignGrid::designSize.width()),
                  height() / double(DesignGrid::designSize.height()));

    // The scaling is done by now, so callers get design units even without a menu picture.
    if (menuPicture.isNull())
        return;
    painter.drawPixmap(QRect(tabsLeft, tabsTop, stripWidth, stripHeight), menuPicture,
                       QRect(0, 0, stripWidth, stripHeight));
    if (hoveredTab >= 0 && hoveredTab <= lastTab) {
        // The last tab is one unit wider so the four cover the whole strip.
        const int w = hoveredTab == lastTab ? tabWidth + 1 : tabWidth;
        // The lower half of the picture holds the hovered look. Tab 3 copies 111 units from x 330
        // to x 593, ending at the strip's right edge.
        painter.drawPixmap(QRect(tabsLeft + tabWidth * hoveredTab, tabsTop, w, stripHeight), menuPicture,
                           QRect(tabWidth * hoveredTab, stripHeight, w, stripHeight));
    }
}

QPoint PaintedPanelFrame::notePress(const QMouseEvent *event)
{
    pressPoint = DesignGrid::toDesignPoint(this, event->pos());
    // The grabbed point's distance from the window corner; keeping it constant holds that point
    // under the pointer.
    dragOffset = event->globalPos() - window()->frameGeometry().topLeft();
    return pressPoint;
}

void PaintedPanelFrame::dragWindow(QMouseEvent *event, const QPoint &p)
{
    // Two units of slack keep a plain click from starting a system move.
    const bool moved = std::abs(p.x() - pressPoint.x()) > 2 || std::abs(p.y() - pressPoint.y()) > 2;
    if (moved && platformMovesWindows()) {
        QWindow *handle = window()->windowHandle();
        if (handle && handle->startSystemMove()) {
            // The window manager has the drag now, so later moves must not shift the window as
            // well. If it declines, the window is moved by hand below.
            dragging = false;
            event->accept();
            return;
        }
    }
    window()->move(event->globalPos() - dragOffset);
    event->accept();
}

void PaintedPanelFrame::releaseOnTabs(const QPoint &p)
{
    const int tab = tabAt(p);
    if (tab == lastTab)
        fourthTabReleased();
    else if (tab >= 0)
        openPortalHomePage();
}

bool PaintedPanelFrame::setHoveredTab(int tab)
{
    if (tab == hoveredTab)
        return false;
    hoveredTab = tab;
    return true;
}

bool PaintedPanelFrame::clearHover()
{
    return setHoveredTab(-1);
}

void PaintedPanelFrame::leaveHover()
{
    if (clearHover())
        update();
    setCursor(Qt::ArrowCursor);
}

void PaintedPanelFrame::leaveEvent(QEvent *event)
{
    leaveHover();
    QFrame::leaveEvent(event);
}

// The panel gets no leave event when the pointer moves onto a control lying on it, nor the
// moves over the control: the controls' enter events stand for it.
bool PaintedPanelFrame::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        // A child may still be under construction when this event comes, so nothing beyond its
        // being a widget is asked.
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    return QFrame::event(event);
}

bool PaintedPanelFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter)
        leaveHover();
    // The event is passed on, so the control still gets its own enter event.
    return QFrame::eventFilter(watched, event);
}

void openPortalHomePage()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(Launcher::portalHomePage), QUrl::TolerantMode));
}
