// plimo-swfwriter: the test movies as files, for the demo and the benchmark.
//   plimo-swfwriter stage <out.swf> [WxH] [#bg] [x,y,w,h] [#shape] [frames per second]
//   plimo-swfwriter request <out.swf> <variable> <relativeUrl>
#include "SwfWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QVector>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: plimo-swfwriter stage <out.swf> [WxH] [#bg] [x,y,w,h] [#shape] [fps]\n"
                         "       plimo-swfwriter request <out.swf> <variable> <relativeUrl>\n");
    return 2;
}

// Accepts exactly `count` non-negative integers: "800x600" split at 'x' gives 800 and 600, while
// "800" and "800x" are refused. Zero passes, so callers that need more check it themselves. After
// a failure `out` may hold old or partial values.
bool parseInts(const QString &text, QChar separator, int count, QVector<int> &out)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != count)
        return false;
    out.clear();
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0)
            return false;
        out.append(value);
    }
    return true;
}

// Takes whatever QColor can parse, so "red" works as well as "#ff0000". `out` is overwritten even
// on failure.
bool parseColour(const QString &text, QColor &out)
{
    out = QColor(text);
    return out.isValid();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();

    QByteArray swf;
    // Optional arguments are positional: giving one means giving those before it, and those left
    // out keep the defaults below. The limit of seven includes the mode and the file name.
    if (args[0] == QLatin1String("stage") && args.size() <= 7) {
        QSize stage(550, 400);
        QColor background(0x20, 0x60, 0xc0);
        QRect shape(150, 100, 250, 200);
        QColor shapeColour(0xf0, 0xc0, 0x20);
        QVector<int> n;
        if (args.size() > 2) {
            if (!parseInts(args[2], QLatin1Char('x'), 2, n) || n[0] == 0 || n[1] == 0)
                return usage();
            stage = QSize(n[0], n[1]);
        }
        if (args.size() > 3 && !parseColour(args[3], background))
            return usage();
        if (args.size() > 4) {
            // A zero width or height is accepted: the shape is then empty and only the background
            // is drawn.
            if (!parseInts(args[4], QLatin1Char(','), 4, n))
                return usage();
            shape = QRect(n[0], n[1], n[2], n[3]);
        }
        if (args.size() > 5 && !parseColour(args[5], shapeColour))
            return usage();
        int frameRate = 24;
        // A single number has no separator, so a comma makes two parts and fails. Rates that
        // movie() would clamp are refused here instead.
        if (args.size() > 6) {
            if (!parseInts(args[6], QLatin1Char(','), 1, n) || n[0] < 1 || n[0] > 255)
                return usage();
            frameRate = n[0];
        }
        swf = SwfWriter::colouredStage(stage, background, shape, shapeColour, frameRate);
    } else if (args[0] == QLatin1String("request") && args.size() == 4) {
        swf = SwfWriter::flashVarRequestMovie(QSize(550, 400), QColor(0x30, 0xa0, 0x50), args[2], args[3]);
    } else {
        return usage();
    }

    QFile out(args[1]);
    // Opened only once the movie is built, so wrong arguments leave an existing file untouched. A
    // short write counts as a failure too.
    if (!out.open(QIODevice::WriteOnly) || out.write(swf) != swf.size()) {
        std::fprintf(stderr, "plimo-swfwriter: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
