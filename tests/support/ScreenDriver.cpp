/*
 * Drives the screen from outside the program under test. click, type and key each build an
 * argument list for xdotool(), which runs the tool as a child process and reduces the outcome to
 * one bool. grabScreen supplies pictures, and the pixel functions turn them into a yes or a count
 * that a test can assert on.
 */
#include "ScreenDriver.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <cstdlib>

namespace ScreenDriver {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    // Forwarding puts the tool's own error messages into the test's output, beside the failure
    // they explain.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("xdotool"), arguments);
    // False when the tool could not be started, ran past waitMs, crashed or returned non-zero. On
    // a timeout the QProcess destructor kills the child.
    return process.waitForFinished(waitMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool click(WindowId window, const QPoint &point)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                    QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
}

bool type(const QString &text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool key(const QString &name)
{
    return xdotool({QStringLiteral("key"), name});
}

QImage grabScreen(const QRect &rect)
{
    // Window 0 stands for the whole screen, so rect is in screen coordinates.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool isOneColour(const QImage &image)
{
    // An image without pixels counts as one colour, since the loops never run.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

int pixelsNear(const QImage &image, const QColor &colour, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // With tolerance 24, a wanted red of 100 accepts 76 to 124.
            if (std::abs(pixel.red() - colour.red()) <= tolerance &&
                std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

int pixelsDiffering(const QImage &a, const QImage &b)
{
    // Pictures of unequal size count as wholly different: a 10x5 first picture gives 50.
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

} // namespace ScreenDriver
