#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>

// The decorative picture around the game area.
class GameFrameWidget : public QWidget
{
public:
    explicit GameFrameWidget(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Decoded when the frame is first shown, not with the launcher's start: the game window stays
    // hidden until a game starts, and the picture is 8 MB decoded.
    void loadPicture();

    QPixmap framePicture;
    // The painted frame at the current size: scaling the picture takes milliseconds, and the frame is
    // repainted whenever the game area's native windows are shown or hidden, as a game starts.
    QPixmap paintedFrame;
};

// The game area inside a frame widget: 1260 x 760, scaled down (keeping its shape) to fit a
// smaller frame, centred.
QRect gameAreaRect(const QWidget *frameWidget);
// Where the whole frame picture is drawn so that its 1000 x 600 window lies over gameArea; a null
// rectangle for an empty area.
QRect framePictureRect(const QRect &gameArea);
