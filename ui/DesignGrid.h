#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The screens are drawn on a 1100 x 550 design grid shown at a fixed panel size.
namespace DesignGrid {

inline constexpr QSize designSize(1100, 550);
inline constexpr QSize panelSize(1320, 660);

// Window buttons shared by both screens, in design units.
inline constexpr QRect minimizeButtonRect(954, 28, 34, 34);
inline constexpr QRect closeButtonRect(994, 28, 34, 34);

QRect scaledRect(int x, int y, int w, int h);
QRect scaledRect(const QRect &designRect);
QSize scaledSize(int w, int h);
QSize scaledSize(const QSize &designSize);

// Widget pixels back to design units; a widget without area maps nothing.
QPoint toDesignPoint(const QWidget *widget, const QPoint &point);

} // namespace DesignGrid
