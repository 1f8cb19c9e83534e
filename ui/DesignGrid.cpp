/*
 * Scales design-grid coordinates to panel pixels and turns widget pixels back into design units,
 * rounding to the nearest integer both ways.
 */
#include "DesignGrid.h"

#include <QWidget>

namespace DesignGrid {
namespace {

// The double factor keeps the fraction until rounding: 613 * 1320 / 1100 = 735.6 gives 736.
int scaleX(int value)
{
    return qRound(value * double(panelSize.width()) / designSize.width());
}

int scaleY(int value)
{
    return qRound(value * double(panelSize.height()) / designSize.height());
}

} // namespace

QRect scaledRect(int x, int y, int w, int h)
{
    return QRect(scaleX(x), scaleY(y), scaleX(w), scaleY(h));
}

QRect scaledRect(const QRect &designRect)
{
    return scaledRect(designRect.x(), designRect.y(), designRect.width(), designRect.height());
}

QSize scaledSize(int w, int h)
{
    return QSize(scaleX(w), scaleY(h));
}

QSize scaledSize(const QSize &size)
{
    return scaledSize(size.width(), size.height());
}

// Divides by the widget's current size, not `panelSize`, so the result stays right for a widget of
// another size.
QPoint toDesignPoint(const QWidget *widget, const QPoint &point)
{
    const int width = widget->width();
    const int height = widget->height();
    if (width <= 0 || height <= 0)
        return point;
    return QPoint(qRound(point.x() * double(designSize.width()) / width),
                  qRound(point.y() * double(designSize.height()) / height));
}

} // namespace DesignGrid
