#include "SwfWriter.h"

#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace SwfWriter {
namespace {

constexpr int TwipsPerPixel = 20;
constexpr quint8 SwfVersion = 10;
// A straight edge's delta has at most 15 + 2 bits (its NumBits field is 4 bits wide).
constexpr int MaxEdgeDelta = (1 << 16) - 1;

// Bit fields are written most significant bit first; flush() pads to the next byte.
class BitWriter
{
public:
    void writeBits(quint32 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            current = quint8((current << 1) | ((value >> i) & 1u));
            if (++used == 8)
                pushByte();
        }
    }
    void writeSigned(qint32 value, int bits) { writeBits(quint32(value), bits); }
    void flush()
    {
        if (used > 0) {
            current = quint8(current << (8 - used));
            pushByte();
        }
    }
    QByteArray bytes;

private:
    void pushByte()
    {
        bytes.append(char(current));
        current = 0;
        used = 0;
    }
    quint8 current = 0;
    int used = 0;
};

// Bits a signed field needs to hold `value` (at least one, so no field is empty).
int signedBits(qint64 value)
{
    quint64 magnitude = quint64(value < 0 ? ~value : value);
    int bits = 1;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

void appendU8(QByteArray &out, quint8 v)
{
    out.append(char(v));
}
void appendU16(QByteArray &out, quint16 v)
{
    appendU8(out, quint8(v & 0xff));
    appendU8(out, quint8(v >> 8));
}
void appendU32(QByteArray &out, quint32 v)
{
    appendU16(out, quint16(v & 0xffff));
    appendU16(out, quint16(v >> 16));
}
void appendRgb(QByteArray &out, const QColor &c)
{
    appendU8(out, quint8(c.red()));
    appendU8(out, quint8(c.green()));
    appendU8(out, quint8(c.blue()));
}

QByteArray rect(qint32 xMin, qint32 xMax, qint32 yMin, qint32 yMax)
{
    const int bits = std::max({signedBits(xMin), signedBits(xMax), signedBits(yMin), signedBits(yMax)});
    BitWriter w;
    w.writeBits(quint32(bits), 5);
    for (qint32 v : {xMin, xMax, yMin, yMax})
        w.writeSigned(v, bits);
    w.flush();
    return w.bytes;
}

QByteArray pixelRect(const QRect &r)
{
    return rect(r.x() * TwipsPerPixel, (r.x() + r.width()) * TwipsPerPixel, r.y() * TwipsPerPixel,
                (r.y() + r.height()) * TwipsPerPixel);
}

QByteArray tag(quint16 code, const QByteArray &body)
{
    QByteArray out;
    // The short header holds lengths up to 62; 63 marks the long form.
    if (body.size() < 0x3f) {
        appendU16(out, quint16((code << 6) | body.size()));
    } else {
        appendU16(out, quint16((code << 6) | 0x3f));
        appendU32(out, quint32(body.size()));
    }
    out.append(body);
    return out;
}

QByteArray fileAttributes()
{
    QByteArray body;
    // UseNetwork only: AVM1, no metadata; lets a movie opened from a file reach the network.
    appendU32(body, 0x01);
    return tag(FileAttributesTag, body);
}

QByteArray backgroundColour(const QColor &c)
{
    QByteArray body;
    appendRgb(body, c);
    return tag(SetBackgroundColorTag, body);
}

// Straight edges of at most MaxEdgeDelta twips along one axis each.
void writeAxisEdge(BitWriter &w, qint32 delta, bool vertical)
{
    while (delta != 0) {
        const qint32 step = delta > 0 ? std::min(delta, MaxEdgeDelta) : std::max(delta, -MaxEdgeDelta);
        const int bits = std::max(2, signedBits(step));
        w.writeBits(1, 1); // edge record
        w.writeBits(1, 1); // straight
        w.writeBits(quint32(bits - 2), 4);
        w.writeBits(0, 1); // not a general line: one axis
        w.writeBits(vertical ? 1 : 0, 1);
        w.writeSigned(step, bits);
        delta -= step;
    }
}

QByteArray defineRectangleShape(quint16 id, const QRect &r, const QColor &colour)
{
    QByteArray body;
    appendU16(body, id);
    body.append(pixelRect(r));
    appendU8(body, 1);    // one fill style
    appendU8(body, 0x00); // solid
    appendRgb(body, colour);
    appendU8(body, 0); // no line styles

    BitWriter w;
    w.writeBits(1, 4); // fill style index bits
    w.writeBits(0, 4); // line style index bits
    // Style change: move to the top left corner, fill style 1 on the right of the path.
    const qint32 x = r.x() * TwipsPerPixel;
    const qint32 y = r.y() * TwipsPerPixel;
    w.writeBits(0, 1);
    w.writeBits(0, 1); // new styles
    w.writeBits(0, 1); // line style
    w.writeBits(1, 1); // fill style 1
    w.writeBits(0, 1); // fill style 0
    w.writeBits(1, 1); // move to
    const int moveBits = std::max(signedBits(x), signedBits(y));
    w.writeBits(quint32(moveBits), 5);
    w.writeSigned(x, moveBits);
    w.writeSigned(y, moveBits);
    w.writeBits(1, 1); // fill style 1 index
    // Clockwise on screen (y grows downwards), so the inside is on the path's right.
    const qint32 width = r.width() * TwipsPerPixel;
    const qint32 height = r.height() * TwipsPerPixel;
    writeAxisEdge(w, width, false);
    writeAxisEdge(w, height, true);
    writeAxisEdge(w, -width, false);
    writeAxisEdge(w, -height, true);
    w.writeBits(0, 6); // end of shape
    w.flush();
    body.append(w.bytes);
    return tag(DefineShapeTag, body);
}

QByteArray placeObject(quint16 characterId, quint16 depth)
{
    QByteArray body;
    appendU8(body, 0x06); // has matrix, has character
    appendU16(body, depth);
    appendU16(body, characterId);
    appendU8(body, 0x00); // identity matrix: no scale, no rotation, zero translation bits
    return tag(PlaceObject2Tag, body);
}

QByteArray movie(const QSize &stage, int frameRate, const QByteArray &tags)
{
    QByteArray header("FWS");
    appendU8(header, SwfVersion);
    appendU32(header, 0); // length, set below
    header.append(rect(0, stage.width() * TwipsPerPixel, 0, stage.height() * TwipsPerPixel));
    appendU16(header, quint16(std::clamp(frameRate, 1, 255) << 8)); // 8.8 fixed point
    appendU16(header, 1);                                           // frames

    QByteArray out = header + fileAttributes() + tags + tag(ShowFrameTag, {}) + tag(EndTag, {});
    qToLittleEndian<quint32>(quint32(out.size()), out.data() + 4);
    return out;
}

// AVM1 action records.
class Actions
{
public:
    enum Code : quint8 {
        Pop = 0x17,
        GetVariable = 0x1c,
        StringAdd = 0x21,
        GetProperty = 0x22,
        CallFunction = 0x3d,
        Add2 = 0x47,
        GetMember = 0x4e,
        CallMethod = 0x52,
        StoreRegister = 0x87,
        Push = 0x96,
        GetUrl2 = 0x9a,
    };
    // One pushed value: a string, an integer or a register.
    struct Value
    {
        Value(const QString &s)
            : type(0)
            , text(s.toUtf8())
        {
        }
        Value(const char *s)
            : type(0)
            , text(s)
        {
        }
        Value(int i)
            : type(7)
            , number(quint32(i))
        {
        }
        static Value reg(quint8 r)
        {
            Value v(0);
            v.type = 4;
            v.number = r;
            return v;
        }
        quint8 type;
        QByteArray text;
        quint32 number = 0;
    };

    Actions &op(Code code)
    {
        appendU8(bytes, code);
        return *this;
    }
    Actions &op(Code code, const QByteArray &payload)
    {
        appendU8(bytes, code);
        appendU16(bytes, quint16(payload.size()));
        bytes.append(payload);
        return *this;
    }
    Actions &push(std::initializer_list<Value> values)
    {
        QByteArray payload;
        for (const Value &v : values) {
            appendU8(payload, v.type);
            if (v.type == 0) {
                payload.append(v.text);
                appendU8(payload, 0);
            } else if (v.type == 4) {
                appendU8(payload, quint8(v.number));
            } else {
                appendU32(payload, v.number);
            }
        }
        return op(Push, payload);
    }
    Actions &storeRegister(quint8 r) { return op(StoreRegister, QByteArray(1, char(r))).op(Pop); }
    QByteArray doActionTag() const { return tag(DoActionTag, bytes + QByteArray(1, '\0')); }

    QByteArray bytes;
};

} // namespace

QByteArray colouredStage(const QSize &stage, const QColor &background, const QRect &shape,
                         const QColor &shapeColour, int frameRate)
{
    QByteArray tags = backgroundColour(background);
    if (!shape.isEmpty())
        tags += defineRectangleShape(1, shape, shapeColour) + placeObject(1, 1);
    return movie(stage, frameRate, tags);
}

QByteArray flashVarRequestMovie(const QSize &stage, const QColor &background, const QString &variable,
                                const QString &relativeUrl)
{
    const QString separator =
        relativeUrl.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    using V = Actions::Value;
    Actions a;
    // r0 = _url (property 15 of this timeline), without its query.
    a.push({"", 15}).op(Actions::GetProperty).storeRegister(0);
    a.push({"?", 1, V::reg(0), "split"})
        .op(Actions::CallMethod)
        .push({0})
        .op(Actions::GetMember)
        .storeRegister(0);
    // r0 = r0.substr(0, r0.lastIndexOf("/") + 1): the movie's folder.
    a.push({"/", 1, V::reg(0), "lastIndexOf"})
        .op(Actions::CallMethod)
        .push({1})
        .op(Actions::Add2)
        .storeRegister(1);
    a.push({V::reg(1), 0, 2, V::reg(0), "substr"}).op(Actions::CallMethod).storeRegister(0);
    // folder + relativeUrl + "?variable=" + escape(variable's value)
    a.push({V::reg(0), QString(relativeUrl + separator + variable + QLatin1Char('='))})
        .op(Actions::StringAdd);
    a.push({variable}).op(Actions::GetVariable).push({1, "escape"}).op(Actions::CallFunction);
    a.op(Actions::StringAdd);
    // loadVariablesNum(url, 0): load variables into level 0, no variables sent. Players read this
    // byte the other way round from the format document's table: LoadVariablesFlag is the top
    // bit, SendVarsMethod the low two (0x82 makes the emulator POST).
    a.push({"_level0"}).op(Actions::GetUrl2, QByteArray(1, char(0x80)));
    return movie(stage, 24, backgroundColour(background) + a.doActionTag());
}

} // namespace SwfWriter
