/*
 * Paints the button through the style as usual, but clears the focus flag from the style option
 * before drawing.
 */
#include "ImageButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

ImageButton::ImageButton(QWidget *parent, const QString &text)
    : QPushButton(text, parent)
{
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButton, option);
}
