/*
 * Declares a panel that adds a timed banner, a news list and their hit handling to the tabs,
 * cached background and press state of PaintedPanelFrame.
 */
#pragma once

#include "PaintedPanelFrame.h"

#include <QPixmap>
#include <QPoint>

class QPainter;
class QTimer;

// The painted background of the login screen: tabs, banner carousel, news list; drags the window.
class LoginPanelFrame : public PaintedPanelFrame
{
    Q_OBJECT
public:
    explicit LoginPanelFrame(QWidget *parent = nullptr);

signals:
    void clearCacheRequested();

private slots:
    void startFade();
    void stepFade();
    void goToSlide(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class TestLoginPanelFrame;

    // Sizes bannerPictures and wraps the slide index; the dots and the backward swipe also count
    // on three.
    static constexpr int slideCount = 3;

    void paintStaticLayers(QPainter &painter) override;
    void fourthTabReleased() override;
    bool clearHover() override;
    void paintNews(QPainter &painter);
    QRect bannerUpdateRect() const;

    QPixmap formFramePicture;
    QPixmap newsFramePicture;
    QPixmap bannerPictures[slideCount];
    QPixmap newsIcon;
    QTimer *slideTimer = nullptr;
    QTimer *fadeTimer = nullptr;
    int currentSlide = 0;
    double bannerOpacity = 1.0;
    // Direction of the running fade; currentSlide changes at the turn from out to in.
    bool fadingIn = false;
    int hoveredNewsRow = -1;
    bool moreLinkHovered = false;
    // True while a press may still be a click or swipe; a window drag clears it.
    bool pressedInBanner = false;
};
