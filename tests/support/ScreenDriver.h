#pragma once

#include "NativeWindow.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// A player's hands and eyes on an X server: input through xdotool, the screen through Qt.
namespace ScreenDriver {

constexpr int waitMs = 20000;

bool xdotool(const QStringList &arguments);
// A left click at a point of a window, in the window's own coordinates.
bool click(WindowId window, const QPoint &point);
bool type(const QString &text);
bool key(const QString &name);

QImage grabScreen(const QRect &rect);
bool isOneColour(const QImage &image);
// How many pixels lie within tolerance of the colour in each channel.
int pixelsNear(const QImage &image, const QColor &colour, int tolerance = 24);
// How many pixels two pictures of the same size differ in.
int pixelsDiffering(const QImage &a, const QImage &b);

} // namespace ScreenDriver
