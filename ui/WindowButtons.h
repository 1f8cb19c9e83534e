#pragma once

class QWidget;

// The minimise and close image buttons both screens carry in their panel's top right corner.
// They act on the panel's top-level window.
void addWindowButtons(QWidget *panel);
