// Reads back the few SWF structures the writer produces, straight from the file format: the
// header, bit-packed RECTs, tag headers, DefineShape records and AVM1 action records.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QVector>

namespace SwfReader {

class BitReader
{
public:
    explicit BitReader(const QByteArray &data, int offset = 0)
        : data(data)
        , byte(offset)
    {
    }
    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (byte >= data.size()) {
                overrun = true;
                return 0;
            }
            const int bit = (quint8(data[byte]) >> (7 - bit_)) & 1;
            value = (value << 1) | quint32(bit);
            if (++bit_ == 8) {
                bit_ = 0;
                ++byte;
            }
        }
        return value;
    }
    qint32 signedBits(int count)
    {
        const quint32 raw = bits(count);
        if (count == 0)
            return 0;
        const quint32 sign = 1u << (count - 1);
        return qint32((raw ^ sign) - sign);
    }
    // The next whole byte after the bits read so far.
    int alignedOffset() const { return bit_ ? byte + 1 : byte; }
    bool overrun = false;

private:
    const QByteArray &data;
    int byte;
    int bit_ = 0;
};

inline quint16 u16(const QByteArray &d, int at)
{
    return quint16(quint8(d[at]) | (quint8(d[at + 1]) << 8));
}
inline quint32 u32(const QByteArray &d, int at)
{
    return quint32(u16(d, at)) | (quint32(u16(d, at + 2)) << 16);
}
inline QColor rgb(const QByteArray &d, int at)
{
    return QColor(quint8(d[at]), quint8(d[at + 1]), quint8(d[at + 2]));
}

struct Rect
{
    int bits = 0;
    qint32 xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int end = 0; // offset of the byte after it
};

inline Rect rect(const QByteArray &d, int at)
{
    BitReader r(d, at);
    Rect out;
    out.bits = int(r.bits(5));
    out.xMin = r.signedBits(out.bits);
    out.xMax = r.signedBits(out.bits);
    out.yMin = r.signedBits(out.bits);
    out.yMax = r.signedBits(out.bits);
    out.end = r.alignedOffset();
    return out;
}

struct Header
{
    QByteArray signature;
    int version = 0;
    quint32 fileLength = 0;
    Rect frame;
    double frameRate = 0;
    int frameCount = 0;
    int tagsStart = 0;
};

inline Header header(const QByteArray &d)
{
    Header h;
    h.signature = d.left(3);
    h.version = quint8(d[3]);
    h.fileLength = u32(d, 4);
    h.frame = rect(d, 8);
    h.frameRate = u16(d, h.frame.end) / 256.0;
    h.frameCount = u16(d, h.frame.end + 2);
    h.tagsStart = h.frame.end + 4;
    return h;
}

struct Tag
{
    int code = 0;
    QByteArray body;
    bool longHeader = false;
};

// Every tag from the first to the End tag; `complete` is false when a tag runs past the data,
// no End tag comes, or bytes follow it.
inline QVector<Tag> tags(const QByteArray &d, bool *complete)
{
    QVector<Tag> out;
    int at = header(d).tagsStart;
    *complete = false;
    while (at + 2 <= d.size()) {
        const quint16 codeAndLength = u16(d, at);
        at += 2;
        Tag t;
        t.code = codeAndLength >> 6;
        qint64 length = codeAndLength & 0x3f;
        if (length == 0x3f) {
            if (at + 4 > d.size())
                return out;
            length = u32(d, at);
            at += 4;
            t.longHeader = true;
        }
        if (at + length > d.size())
            return out;
        t.body = d.mid(at, int(length));
        at += int(length);
        out.append(t);
        if (t.code == 0) {
            *complete = at == d.size();
            return out;
        }
    }
    return out;
}

inline QVector<int> codes(const QVector<Tag> &tags)
{
    QVector<int> out;
    for (const Tag &t : tags)
        out.append(t.code);
    return out;
}

// DefineShape with one solid fill and straight edges only, as the writer draws rectangles.
struct Shape
{
    int id = 0;
    Rect bounds;
    int fillStyles = 0;
    int fillType = -1;
    QColor fill;
    int lineStyles = -1;
    QVector<QPoint> path; // the pen's positions in twips, the move first
    int fillStyle1 = -1;
    int edges = 0;
    bool ended = false;
    bool exact = false; // the records end in the tag's last byte
};

inline Shape shape(const QByteArray &body)
{
    Shape s;
    s.id = u16(body, 0);
    s.bounds = rect(body, 2);
    int at = s.bounds.end;
    s.fillStyles = quint8(body[at++]);
    s.fillType = quint8(body[at++]);
    s.fill = rgb(body, at);
    at += 3;
    s.lineStyles = quint8(body[at++]);
    BitReader r(body, at);
    const int fillBits = int(r.bits(4));
    const int lineBits = int(r.bits(4));
    QPoint pen;
    while (!r.overrun) {
        if (r.bits(1) == 0) {
            const quint32 flags = r.bits(5);
            if (flags == 0) {
                s.ended = true;
                break;
            }
            if (flags & 0x01) {
                const int moveBits = int(r.bits(5));
                const int x = r.signedBits(moveBits);
                const int y = r.signedBits(moveBits);
                pen = QPoint(x, y);
                s.path.append(pen);
            }
            if (flags & 0x02)
                r.bits(fillBits);
            if (flags & 0x04)
                s.fillStyle1 = int(r.bits(fillBits));
            if (flags & 0x08)
                r.bits(lineBits);
            if (flags & 0x10)
                return s; // new styles: not written by the writer
        } else {
            if (r.bits(1) == 0)
                return s; // curved edge: not written by the writer
            const int bits = int(r.bits(4)) + 2;
            if (r.bits(1)) {
                const int dx = r.signedBits(bits);
                pen += QPoint(dx, r.signedBits(bits));
            } else if (r.bits(1)) {
                pen += QPoint(0, r.signedBits(bits));
            } else {
                pen += QPoint(r.signedBits(bits), 0);
            }
            ++s.edges;
            s.path.append(pen);
        }
    }
    s.exact = !r.overrun && r.alignedOffset() == body.size();
    return s;
}

struct Action
{
    int code = 0;
    QByteArray payload;
};

// The action records of a DoAction tag; `complete` when they end with the end action in the
// tag's last byte.
inline QVector<Action> actions(const QByteArray &body, bool *complete)
{
    QVector<Action> out;
    int at = 0;
    *complete = false;
    while (at < body.size()) {
        Action a;
        a.code = quint8(body[at++]);
        if (a.code == 0) {
            *complete = at == body.size();
            return out;
        }
        if (a.code >= 0x80) {
            if (at + 2 > body.size())
                return out;
            const int length = u16(body, at);
            at += 2;
            if (at + length > body.size())
                return out;
            a.payload = body.mid(at, length);
            at += length;
        }
        out.append(a);
    }
    return out;
}

} // namespace SwfReader
