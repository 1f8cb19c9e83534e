#pragma once

#include <QMainWindow>

class QStackedWidget;

// The launcher's frameless top-level window and the separate game window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static void centreOnPrimaryScreen(QWidget *widget);

private:
    friend class TestMainWindowFrame;

    void buildFrame();
    void buildGameWindow();
    void enterPanelMode();

    QStackedWidget *stack = nullptr;
    QMainWindow *gameWindow = nullptr;
};

// Hides or shows a window in the desktop compositor; false when that is not possible.
bool setWindowCloaked(QWidget *widget, bool cloaked);
