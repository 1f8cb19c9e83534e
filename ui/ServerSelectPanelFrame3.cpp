/*
 * Draws the background of the server screen and turns mouse input on it into tab hovering, tab
 * releases and window dragging. A left press arms the drag flag, moves with the button still held
 * drag the window, and the release goes to the tabs before the flag is cleared. Mouse positions
 * are converted to design coordinates before they are tested against the tabs.
 */
#include "ServerSelectPanelFrame3.h"

#include "DesignGrid.h"
#include "ServerSelectPage.h"

#include <QMouseEvent>
#include <QPainter>

ServerSelectPanelFrame3::ServerSelectPanelFrame3(ServerSelectPage *page)
    : PaintedPanelFrame(page)
    , page(page)
    , listBackdropPicture(QStringLiteral(":/assets/ui/vexa/bg-list-server.png"))
    , listHeaderPicture(QStringLiteral(":/assets/ui/vexa/jcarousel-bg.png"))
{
}

// Order matters: the panel goes down first, then the backdrop, then the header strip, which lies
// inside the backdrop (x 506 to 776 within 478 to 826). A picture that failed to load is skipped.
void ServerSelectPanelFrame3::paintStaticLayers(QPainter &painter)
{
    if (!panelPicture.isNull())
        painter.drawPixmap(QRect(0, 0, 1100, 550), panelPicture);
    if (!listBackdropPicture.isNull())
        painter.drawPixmap(QRect(478, 244, 348, 198), listBackdropPicture);
    // Tiled, so the picture repeats across the 270 by 23 strip instead of being stretched.
    if (!listHeaderPicture.isNull())
        painter.drawTiledPixmap(QRect(506, 251, 270, 23), listHeaderPicture, QPoint(0, 0));
}

void ServerSelectPanelFrame3::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPanel(painter);
}

void ServerSelectPanelFrame3::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        PaintedPanelFrame::mousePressEvent(event);
        return;
    }
    notePress(event);
    dragging = true;
    event->accept();
}

void ServerSelectPanelFrame3::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = DesignGrid::toDesignPoint(this, event->pos());
    const int tab = tabAt(p);
    setCursor(tab >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);

    // Move events carry no single button, hence the buttons() mask. Hover changes only while no
    // drag is on, and repaints only when the hovered tab really changed.
    if (!(event->buttons() & Qt::LeftButton) || !dragging) {
        if (setHoveredTab(tab))
            update();
        PaintedPanelFrame::mouseMoveEvent(event);
        return;
    }
    dragWindow(event, p);
}

void ServerSelectPanelFrame3::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        PaintedPanelFrame::mouseReleaseEvent(event);
        return;
    }
    releaseOnTabs(DesignGrid::toDesignPoint(this, event->pos()));
    dragging = false;
    event->accept();
}

void ServerSelectPanelFrame3::fourthTabReleased()
{
    if (page)
        page->onClearCacheButtonClicked();
}
