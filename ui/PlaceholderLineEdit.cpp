/*
 * Puts the placeholder colour back into the palette at construction and after polish or style
 * changes, once the base class has handled the event.
 */
#include "PlaceholderLineEdit.h"

#include <QEvent>

PlaceholderLineEdit::PlaceholderLineEdit(const QColor &placeholderColour, QWidget *parent)
    : QLineEdit(parent)
    , placeholderColour(placeholderColour)
{
    applyPlaceholderColour();
}

bool PlaceholderLineEdit::event(QEvent *event)
{
    const bool handled = QLineEdit::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        applyPlaceholderColour();
    return handled;
}

void PlaceholderLineEdit::applyPlaceholderColour()
{
    QPalette palette = this->palette();
    bool changed = false;
    // All three groups are set, so the colour also holds in an inactive window or a disabled
    // field.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (palette.color(group, QPalette::PlaceholderText) != placeholderColour) {
            palette.setColor(group, QPalette::PlaceholderText, placeholderColour);
            changed = true;
        }
    }
    // An unchanged palette is not set again, which spares needless palette change events.
    if (changed)
        setPalette(palette);
}
