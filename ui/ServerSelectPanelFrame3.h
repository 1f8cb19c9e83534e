#pragma once

#include "PaintedPanelFrame.h"

class ServerSelectPage;

// The painted background of the server screen: the panel, the tab strip and the list backdrop.
class ServerSelectPanelFrame3 : public PaintedPanelFrame
{
public:
    explicit ServerSelectPanelFrame3(ServerSelectPage *page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class TestServerSelectPanelFrame;

    void paintStaticLayers(QPainter &painter) override;
    void fourthTabReleased() override;

    ServerSelectPage *page = nullptr;
    QPixmap listBackdropPicture;
    QPixmap listHeaderPicture;
};
