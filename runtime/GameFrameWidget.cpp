/*
 * Paints the decorative frame and works out where the game area lies in it. gameAreaRect fits the
 * area into the widget, framePictureRect places the picture around that area, and paintEvent
 * renders the result into a cached pixmap that later repaints copy from. The picture is decoded on
 * show, or on paint if it is still null.
 */
#include "GameFrameWidget.h"

#include "LauncherDefaults.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr QSize pictureSize(1918, 1018);
constexpr QRect pictureWindow(459, 209, 1000, 600);

} // namespace

GameFrameWidget::GameFrameWidget(QWidget *parent)
    : QWidget(parent)
{
}

void GameFrameWidget::loadPicture()
{
    if (framePicture.isNull())
        framePicture = QPixmap(QStringLiteral(":/assets/images/khungPlay.jpg"));
}

void GameFrameWidget::showEvent(QShowEvent *event)
{
    // Before the window maps, so that the decoding never lands between a projector's start and
    // its capture.
    loadPicture();
    QWidget::showEvent(event);
}

QRect gameAreaRect(const QWidget *frameWidget)
{
    const QRect frame = frameWidget->rect();
    if (frame.isEmpty())
        return frame;

    QSize size = Launcher::gameAreaSize;
    if (frame.width() < size.width() || frame.height() < size.height()) {
        // Integer division rounds down. A 1000 x 700 frame gives 700 * 1260 / 760 = 1160, wider
        // than 1000, so the width decides: 1000 x 603, placed at (0, 48).
        const int widthForHeight =
            frame.height() * Launcher::gameAreaSize.width() / Launcher::gameAreaSize.height();
        if (widthForHeight <= frame.width())
            size = QSize(widthForHeight, frame.height());
        else
            size = QSize(frame.width(),
                         frame.width() * Launcher::gameAreaSize.height() / Launcher::gameAreaSize.width());
    }
    return QRect((frame.width() - size.width()) / 2, (frame.height() - size.height()) / 2, size.width(),
                 size.height());
}

QRect framePictureRect(const QRect &gameArea)
{
    if (gameArea.isEmpty())
        return QRect();
    // Each axis has its own scale, as the two shapes differ slightly: a 1260 x 760 area gives 1.26
    // and about 1.267, so the picture is drawn 2417 x 1289.
    const double sx = double(gameArea.width()) / pictureWindow.width();
    const double sy = double(gameArea.height()) / pictureWindow.height();
    return QRect(qRound(gameArea.x() - pictureWindow.x() * sx), qRound(gameArea.y() - pictureWindow.y() * sy),
                 qRound(pictureSize.width() * sx), qRound(pictureSize.height() * sy));
}

void GameFrameWidget::paintEvent(QPaintEvent *event)
{
    const qreal ratio = devicePixelRatioF();
    // The cache is measured in device pixels, so a changed size or a changed pixel ratio rebuilds
    // it.
    if (paintedFrame.isNull() || paintedFrame.size() != size() * ratio) {
        loadPicture();
        paintedFrame = QPixmap(size() * ratio);
        paintedFrame.setDevicePixelRatio(ratio);
        QPainter framePainter(&paintedFrame);
        framePainter.fillRect(rect(), Qt::black);
        const QRect target = framePictureRect(gameAreaRect(this));
        if (!framePicture.isNull() && !target.isEmpty()) {
            framePainter.setRenderHint(QPainter::SmoothPixmapTransform);
            framePainter.drawPixmap(target, framePicture);
        }
    }
    QPainter painter(this);
    // The target is in widget coordinates but the source rectangle is in the pixmap's own pixels,
    // hence the factor.
    painter.drawPixmap(event->rect(), paintedFrame,
                       QRectF(QRectF(event->rect()).topLeft() * ratio, QSizeF(event->rect().size()) * ratio));
}
