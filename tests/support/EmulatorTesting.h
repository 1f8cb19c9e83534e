#pragma once

// What the tests of the emulator runtime share. Header only: the support library itself does
// not link the web engine.
#include "Emulator.h"
#include "EmulatorEngine.h"
#include "Processes.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <QtTest>

namespace EmulatorTesting {

inline bool isEngineProcess(const QList<QByteArray> &arguments)
{
    return !arguments.isEmpty() && arguments.first().endsWith("QtWebEngineProcess");
}

// Processes below this one that belong to the web engine, by the role Chromium gives them
// ("zygote", "utility", ...; a zygote's own child is a "renderer"), zombies included: a child
// not reaped is still left behind.
inline QStringList engineProcesses(qint64 root = QCoreApplication::applicationPid())
{
    QStringList found;
    const QHash<qint64, qint64> parents = processParents();
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 ancestor = it.value();
        while (ancestor > 1 && ancestor != root)
            ancestor = parents.value(ancestor, 0);
        if (ancestor != root)
            continue;
        const QList<QByteArray> arguments = processCommandLine(it.key());
        if (!isEngineProcess(arguments))
            continue;
        QString role = QStringLiteral("?");
        for (const QByteArray &argument : arguments)
            if (argument.startsWith("--type="))
                role = QString::fromLatin1(argument.mid(7));
        // Renderers are forked from the zygote and keep its command line.
        if (role == QLatin1String("zygote") && isEngineProcess(processCommandLine(it.value())))
            role = QStringLiteral("renderer");
        found << role;
    }
    found.sort();
    return found;
}

// The picture of a widget and its children, as the widget paints it: windows of other tests on
// the same display cannot cover it.
inline QImage widgetPicture(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline int pixelsOf(const QImage &picture, const QColor &colour)
{
    const QRgb wanted = colour.rgb();
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += (picture.pixel(x, y) | 0xff000000u) == (wanted | 0xff000000u);
    return count;
}

} // namespace EmulatorTesting

// A test main for the emulator. Linked: the engine is linked into the test, its scheme
// registered before the application as Qt documents. Module: the engine is loaded from the
// module beside the executable at the first game, as the launcher does (the test executable
// exports its symbols for the module).
#define PLIMO_EMULATOR_TEST_MAIN_WITH(TestObject, linkEngine)                                                \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        Emulator::prepareProcess();                                                                          \
        linkEngine;                                                                                          \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
#define PLIMO_EMULATOR_TEST_MAIN(TestObject)                                                                 \
    PLIMO_EMULATOR_TEST_MAIN_WITH(TestObject, EmulatorEngine::linkIntoProcess())
#define PLIMO_EMULATOR_MODULE_TEST_MAIN(TestObject) PLIMO_EMULATOR_TEST_MAIN_WITH(TestObject, (void)0)
