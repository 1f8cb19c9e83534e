#pragma once

// The two containers Qt 5 cannot write for us: GIF (no writer plug-in) and a multi-size ICO.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QVector>

#include <algorithm>

namespace FileFormats {

inline void appendLe16(QByteArray &out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

inline void appendLe32(QByteArray &out, quint32 value)
{
    appendLe16(out, int(value & 0xffff));
    appendLe16(out, int(value >> 16));
}

// GIF89a with one frame. Pixels with alpha below 128 become the transparent index 0; the others must use
// at most 255 distinct colours (paint without antialiasing). The LZW stream holds literal codes only and
// a clear code before the table would widen the code size: valid for every decoder, barely compressed,
// which does not matter for a few hundred pixels.
inline QByteArray encodeGif(const QImage &source, QString *error)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QVector<QRgb> palette{qRgb(0, 0, 0)}; // index 0: transparent
    QVector<int> indexes;
    indexes.reserve(image.width() * image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 128) {
                indexes.append(0);
                continue;
            }
            const QRgb opaque = pixel | 0xff000000u;
            int index = palette.indexOf(opaque, 1);
            if (index < 0) {
                if (palette.size() == 256) {
                    if (error)
                        *error = QStringLiteral("more than 255 colours");
                    return {};
                }
                palette.append(opaque);
                index = palette.size() - 1;
            }
            indexes.append(index);
        }
    }

    int bits = 4; // minimum code size; at least 4 keeps the clear codes sparse
    while ((1 << bits) < palette.size())
        ++bits;
    while (palette.size() < (1 << bits))
        palette.append(qRgb(0, 0, 0));

    QByteArray out("GIF89a");
    appendLe16(out, image.width());
    appendLe16(out, image.height());
    out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))); // global table, colour resolution, size
    out.append(char(0));                                     // background index
    out.append(char(0));                                     // square pixels
    for (const QRgb colour : palette) {
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    out.append("\x21\xf9\x04\x01\x00\x00\x00\x00", 8); // graphic control: transparent index 0
    out.append(char(0x2c));                               // image descriptor
    appendLe16(out, 0);
    appendLe16(out, 0);
    appendLe16(out, image.width());
    appendLe16(out, image.height());
    out.append(char(0)); // no local table, not interlaced
    out.append(char(bits));

    const int clearCode = 1 << bits;
    const int endCode = clearCode + 1;
    const int codeWidth = bits + 1;
    // After a clear the decoder adds one table entry per code but the first; it widens the codes when
    // the next free entry reaches 1 << codeWidth. Staying two entries short of that is safe.
    const int literalsPerClear = (1 << codeWidth) - (clearCode + 2) - 1;

    QByteArray stream;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    auto emitCode = [&](int code) {
        bitBuffer |= quint32(code) << bitCount;
        bitCount += codeWidth;
        while (bitCount >= 8) {
            stream.append(char(bitBuffer & 0xff));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    for (int i = 0; i < indexes.size(); ++i) {
        if (i % literalsPerClear == 0)
            emitCode(clearCode);
        emitCode(indexes.at(i));
    }
    emitCode(endCode);
    if (bitCount > 0)
        stream.append(char(bitBuffer & 0xff));

    for (int offset = 0; offset < stream.size(); offset += 255) {
        const int length = std::min(255, int(stream.size()) - offset);
        out.append(char(length));
        out.append(stream.mid(offset, length));
    }
    out.append(char(0));    // end of image data
    out.append(char(0x3b)); // trailer
    return out;
}

// ICO with PNG payloads (read by Windows since Vista and by Qt's ico plug-in).
inline QByteArray encodeIco(const QVector<QImage> &images)
{
    QVector<QByteArray> payloads;
    for (const QImage &image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        payloads.append(png);
    }
    QByteArray out;
    appendLe16(out, 0);
    appendLe16(out, 1); // icon
    appendLe16(out, images.size());
    quint32 offset = quint32(6 + 16 * images.size());
    for (int i = 0; i < images.size(); ++i) {
        const QImage &image = images.at(i);
        out.append(char(image.width() >= 256 ? 0 : image.width())); // 0 means 256
        out.append(char(image.height() >= 256 ? 0 : image.height()));
        out.append(char(0)); // no palette
        out.append(char(0));
        appendLe16(out, 1);  // planes
        appendLe16(out, 32); // bits per pixel
        appendLe32(out, quint32(payloads.at(i).size()));
        appendLe32(out, offset);
        offset += quint32(payloads.at(i).size());
    }
    for (const QByteArray &payload : payloads)
        out.append(payload);
    return out;
}

} // namespace FileFormats
