#pragma once

#include <QColor>
#include <QLineEdit>

// A line edit whose placeholder keeps its own colour under a style sheet. Style sheets have no
// placeholder sub-control and their polish resets the palette's placeholder colour to the text
// colour, so an empty field would look filled in; the colour goes back after every polish.
class PlaceholderLineEdit : public QLineEdit
{
public:
    PlaceholderLineEdit(const QColor &placeholderColour, QWidget *parent);

protected:
    bool event(QEvent *event) override;

private:
    void applyPlaceholderColour();

    QColor placeholderColour;
};
