/*
 * Builds two image buttons as children of the given panel, which therefore owns them. One helper
 * sets up the look, position and labels, and the public function connects each button to its
 * window action.
 */
#include "WindowButtons.h"

#include "DesignGrid.h"

#include <QPushButton>

namespace {

// The pressed rule must stay last: a pressed button under the mouse also matches hover, and with
// equal weight the later rule wins.
const char windowButtonTemplate[] = "QPushButton { border: none; background-color: transparent; "
                                    "border-image: url(%1) 0 0 0 0 stretch stretch; }"
                                    "QPushButton:hover { border-image: url(%2) 0 0 0 0 stretch stretch; }"
                                    "QPushButton:pressed { border-image: url(%3) 0 0 0 0 stretch stretch; }";

QPushButton *addWindowButton(QWidget *panel, const char *objectName, const QRect &designRect,
                             const QString &label, const char *picture)
{
    const QString base = QStringLiteral(":/assets/ui/controls/") + QLatin1String(picture);
    auto *button = new QPushButton(panel);
    button->setObjectName(QLatin1String(objectName));
    button->setGeometry(DesignGrid::scaledRect(designRect));
    // Clicking the button leaves keyboard focus where it was, for example in a text field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(label);
    button->setAccessibleName(label);
    // For "minimize" the three places become minimize.png, minimize_hover.png and
    // minimize_pressed.png under the controls folder.
    button->setStyleSheet(QString::fromLatin1(windowButtonTemplate)
                              .arg(base + QLatin1String(".png"), base + QLatin1String("_hover.png"),
                                   base + QLatin1String("_pressed.png")));
    return button;
}

} // namespace

void addWindowButtons(QWidget *panel)
{
    QPushButton *minimize = addWindowButton(panel, "minimizeButton", DesignGrid::minimizeButtonRect,
                                            QStringLiteral("Thu nhỏ"), "minimize");
    // The window is looked up at click time, so the panel may be placed in its window after this
    // call. Passing panel as context drops the connection when it is destroyed.
    QObject::connect(minimize, &QPushButton::clicked, panel, [panel] { panel->window()->showMinimized(); });
    QPushButton *close =
        addWindowButton(panel, "closeButton", DesignGrid::closeButtonRect, QStringLiteral("Đóng"), "close");
    QObject::connect(close, &QPushButton::clicked, panel, [panel] { panel->window()->close(); });
}
