/*
 * Checks the main window's fixed frameless frame, its two-page stack, the separate game window
 * created with it, and setWindowCloaked. Before each test init puts a fresh RecordingCompositor in
 * place of the platform's Compositor, and cleanup takes it away again, so the strips and cloak
 * calls a test counts are its own. A MainWindow therefore has to be built inside a test body,
 * where its constructor's calls reach the recorder. The window tests read widget state directly,
 * while FlagsChangeCounter catches native window re-creations, which that state does not show.
 */
#include "LoginPage.h"
#include "MainWindow.h"
#include "ServerSelectPage.h"
#include "RecordingCompositor.h"
#include "ScopedPlatformDouble.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QtTest>

// Counts the window re-creations that setWindowFlags causes.
class FlagsChangeCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WinIdChange)
            ++count;
        // False passes the event on to the window, so counting does not change what is being
        // tested.
        return false;
    }
};

class TestMainWindowFrame : public QObject
{
    Q_OBJECT

private:
    TestEnvironment environment; // no user settings, no user data folders
    std::unique_ptr<ScopedPlatformDouble<Compositor, RecordingCompositor>> compositorScope;
    // Borrowed from compositorScope, so it is valid only between init and cleanup.
    RecordingCompositor *compositor = nullptr;

private slots:
    void init()
    {
        compositorScope = std::make_unique<ScopedPlatformDouble<Compositor, RecordingCompositor>>();
        // The first star unwraps the unique_ptr, the second asks the scope for its recorder.
        compositor = &**compositorScope;
    }
    void cleanup()
    {
        compositor = nullptr;
        compositorScope.reset();
    }

    void panelMode()
    {
        MainWindow window;
        QVERIFY(!window.isVisible());
        QCOMPARE(window.size(), QSize(1320, 660));
        QCOMPARE(window.minimumSize(), QSize(1320, 660));
        QCOMPARE(window.maximumSize(), QSize(1320, 660));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(window.windowTitle(), QStringLiteral("Plimo Launcher"));
        // Exactly one entry: the constructor asks for a strip for this window, and the game window
        // created with it adds none.
        QCOMPARE(compositor->frameStrips, QList<WindowId>{window.winId()});

        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred in the area left free by panels, offset included. With 1920x1040 available at
        // (0, 0) this gives (300, 190); on an area smaller than the window the halves go negative
        // and the window overhangs evenly.
        QCOMPARE(window.pos(), QPoint((available.width() - 1320) / 2 + available.x(),
                                      (available.height() - 660) / 2 + available.y()));

        auto *stack = window.findChild<QStackedWidget *>(QStringLiteral("mainStackedWidget"));
        QVERIFY(stack);
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->widget(0), static_cast<QWidget *>(window.loginPage));
        QCOMPARE(stack->widget(1), static_cast<QWidget *>(window.serverSelectPage));
        QCOMPARE(stack->currentWidget(), static_cast<QWidget *>(window.loginPage));
        QCOMPARE(stack->styleSheet(),
                 QStringLiteral("#mainStackedWidget { background: transparent; border: none; }"));
        QVERIFY(!stack->autoFillBackground());
        QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("mainCentralWidget"));
        QCOMPARE(window.centralWidget()->styleSheet(),
                 QStringLiteral("#mainCentralWidget { background: transparent; }"));
        QCOMPARE(window.styleSheet(), QStringLiteral("QMainWindow { background: transparent; }"));
    }

    void gameWindow()
    {
        MainWindow window;
        QMainWindow *game = nullptr;
        // The game window is told apart only by being another top-level QMainWindow. Hidden
        // widgets are listed too, so it is found before it was ever shown.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget != &window && qobject_cast<QMainWindow *>(widget))
                game = static_cast<QMainWindow *>(widget);
        }
        QVERIFY(game);
        QVERIFY(!game->isVisible());
        QCOMPARE(game->size(), QSize(1260, 760));
        QCOMPARE(game->minimumSize(), game->maximumSize());
        QCOMPARE(game->windowTitle(), QStringLiteral("Plimo Launcher"));
        QCOMPARE(game->styleSheet(), QStringLiteral("QMainWindow { background: #000000; }"));
        QCOMPARE(game->focusPolicy(), Qt::NoFocus);
        QVERIFY(!(game->windowFlags() & Qt::FramelessWindowHint));

        QPointer<QMainWindow> guard(game);
        {
            MainWindow other;
        }
        QVERIFY(guard); // each window deletes only its own game window
    }

    void reenteringKeepsVisibilityAndFlags_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::newRow("hidden") << false;
        QTest::newRow("visible") << true;
    }
    void reenteringKeepsVisibilityAndFlags()
    {
        QFETCH(bool, visible);
        MainWindow window;
        if (visible)
            window.show();
        FlagsChangeCounter counter;
        // Installed after show(), so that window creation is not counted as a flags change.
        window.installEventFilter(&counter);
        // Moved off centre first, so the position check below proves that enterPanelMode centres
        // the window again.
        window.move(0, 0);
        window.enterPanelMode();
        QCOMPARE(window.isVisible(), visible);
        QCOMPARE(counter.count, 0);
        QCOMPARE(window.size(), QSize(1320, 660));
        // One strip from the constructor and one from enterPanelMode: the strip is requested again
        // even when the flags stay as they were.
        QCOMPARE(compositor->frameStrips.size(), 2);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window.pos(), QPoint((available.width() - 1320) / 2 + available.x(),
                                      (available.height() - 660) / 2 + available.y()));
    }

    void flagsChangeIsDetected()
    {
        // The counter above would see a real flags change: prove it.
        MainWindow window;
        FlagsChangeCounter counter;
        window.installEventFilter(&counter);
        window.setWindowFlags(window.windowFlags() | Qt::WindowMaximizeButtonHint);
        QVERIFY(counter.count > 0);
        // Reset so that the next count belongs to enterPanelMode alone, which has to drop the
        // maximize hint and so re-creates the window.
        counter.count = 0;
        window.enterPanelMode();
        QVERIFY(counter.count > 0);
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void cloaking_data()
    {
        QTest::addColumn<bool>("wine");
        QTest::addColumn<bool>("platformResult");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("calls");
        QTest::newRow("windows, accepted") << false << true << true << 1;
        QTest::newRow("windows, refused") << false << false << false << 1;
        // The platform would accept here, so a false result with no calls shows that Wine is ruled
        // out before the platform is asked.
        QTest::newRow("wine") << true << true << false << 0;
    }
    void cloaking()
    {
        QFETCH(bool, wine);
        QFETCH(bool, platformResult);
        QFETCH(bool, result);
        QFETCH(int, calls);
        compositor->wine = wine;
        compositor->cloakResult = platformResult;

        QWidget widget;
        QCOMPARE(setWindowCloaked(&widget, true), result);
        QCOMPARE(compositor->cloakCalls.size(), calls);
        // The Wine row records nothing, and first() must not be called on an empty list.
        if (calls)
            QCOMPARE(compositor->cloakCalls.first(), qMakePair(widget.winId(), true));
        // Cloaking must leave Qt's own show and hide working, whatever the platform answered.
        widget.show();
        QVERIFY(widget.isVisible());
        widget.hide();
        QVERIFY(!widget.isVisible());
    }

    void nullWidgetIsNotCloaked()
    {
        QVERIFY(!setWindowCloaked(nullptr, true));
        // No probe either: the null check comes before the Wine check.
        QCOMPARE(compositor->wineProbes, 0);
        QVERIFY(compositor->cloakCalls.isEmpty());
    }
};

QTEST_MAIN(TestMainWindowFrame)
#include "TestMainWindowFrame.moc"
