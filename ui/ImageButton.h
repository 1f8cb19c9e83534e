#pragma once

#include <QPushButton>

// A push button whose look is its picture: focused, it draws no focus rectangle, as the painted
// panels have none, while Tab still reaches it.
class ImageButton : public QPushButton
{
public:
    explicit ImageButton(QWidget *parent, const QString &text = QString());

protected:
    void paintEvent(QPaintEvent *event) override;
};
