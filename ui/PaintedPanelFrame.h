#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPoint>

class QMouseEvent;
class QPainter;

// What both screens' painted panels share: the panel and tab-strip pictures, the static layers
// cached once per size, the tab hover row, and dragging the frameless window by the panel.
class PaintedPanelFrame : public QFrame
{
public:
    // Tab under a point in design units, 0 to 3, or -1 off the strip.
    static int tabAt(const QPoint &designPoint);

protected:
    explicit PaintedPanelFrame(QWidget *parent);

    // The static layers, painted in design units into the cached background.
    virtual void paintStaticLayers(QPainter &painter) = 0;
    // The fourth tab was released on; the first three open the portal home page.
    virtual void fourthTabReleased() = 0;
    // Clears the frame's own hover highlights; true when any changed.
    virtual bool clearHover();

    void renderBackground();
    // The cached background, then the painter turned to design units with the tab strip drawn.
    void paintPanel(QPainter &painter);

    // Press bookkeeping for a drag; returns the press point in design units.
    QPoint notePress(const QMouseEvent *event);
    // Moves the window for a press that is dragging: by the window manager where it can.
    void dragWindow(QMouseEvent *event, const QPoint &designPoint);
    // The tab strip's part of a release: judged by the release position alone.
    void releaseOnTabs(const QPoint &designPoint);
    // True when the hovered tab changed.
    bool setHoveredTab(int tab);
    // The pointer left the panel's own areas: highlights off, the arrow cursor.
    void leaveHover();

    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPixmap panelPicture;
    QPixmap menuPicture;
    QPixmap backgroundCache;
    int hoveredTab = -1;
    bool dragging = false;
    QPoint pressPoint;
    QPoint dragOffset;
};

// The portal's home page in the system browser.
void openPortalHomePage();
