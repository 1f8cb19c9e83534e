// The writer's movies read back with a reader written from the file format, and the request
// movie's actions run on a small AVM1 stack machine.
#include "SwfReader.h"
#include "SwfWriter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>

using namespace SwfReader;

namespace {

// What runActions() saw: the operands of the GetURL2 action, or in error the reason the run does
// not count. The test looks at error first, because the other fields may then be unset.
struct Request
{
    QString url;
    QString target;
    // The real value is read from one byte, 0 to 255, so -1 can only mean that no request was
    // made.
    int flags = -1;
    QString error;
};

// Flash's escape(): letters and digits stay, every other UTF-8 byte becomes %XX.
QString flashEscape(const QString &text)
{
    QString out;
    // Goes over UTF-8 bytes, not characters: the single letter ệ is the bytes E1 BB 87 and comes
    // out as %E1%BB%87.
    for (const char c : text.toUtf8()) {
        // Made unsigned first. Where char is signed, the byte E1 would be negative and would not
        // format as two hex digits.
        const uchar b = uchar(c);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
            out += QChar(b);
        else
            out += QStringLiteral("%%1").arg(b, 2, 16, QChar('0')).toUpper();
    }
    return out;
}

// Runs the actions the writer uses, with the movie's _url and its variables; returns the one
// GetURL2 it makes, or the first thing it does not know.
Request runActions(const QVector<Action> &actions, const QString &movieUrl, const QVariantMap &variables)
{
    Request request;
    QVector<QVariant> stack;
    // Register numbers are masked with 3 where they are used, so an index from the movie stays
    // inside this array; number 5 would land in slot 1.
    QVariant registers[4];
    // An empty stack gives an invalid QVariant, which reads as an empty string or 0, so popping
    // too much does not stop the run by itself.
    const auto pop = [&]() { return stack.isEmpty() ? QVariant() : stack.takeLast(); };
    int getUrlCount = 0;
    // The actions run once from first to last. Jumps and branches are not among the cases, so a
    // movie that used them would end in the default case with an error.
    for (const Action &a : actions) {
        switch (a.code) {
        case 0x96: { // Push
            int at = 0;
            const QByteArray &p = a.payload;
            // One Push can carry several values. Each is a type byte followed by its data, and the
            // last value ends up on top of the stack.
            while (at < p.size()) {
                const int type = quint8(p[at++]);
                if (type == 0) {
                    // A string runs up to a zero byte. With the payload 00 'a' 'b' 00, at is 1 and
                    // end is 3, so two bytes are taken and at moves to 4, past the zero.
                    const int end = p.indexOf('\0', at);
                    stack.append(QString::fromUtf8(p.mid(at, end - at)));
                    at = end + 1;
                } else if (type == 7) {
                    // The cast to qint32 keeps the sign, so FF FF FF FF becomes -1 and not
                    // 4294967295. Numbers are held as double, like the results of the arithmetic
                    // below.
                    stack.append(double(qint32(u32(p, at))));
                    at += 4;
                } else if (type == 4) {
                    stack.append(registers[quint8(p[at++]) & 3]);
                } else {
                    request.error = QStringLiteral("push type %1").arg(type);
                    return request;
                }
            }
            break;
        }
        case 0x17: // Pop
            pop();
            break;
        case 0x87: // StoreRegister
            // Copies the top value and leaves it on the stack; a program that no longer needs it
            // there has to pop it.
            registers[quint8(a.payload[0]) & 3] = stack.value(stack.size() - 1);
            break;
        case 0x22: { // GetProperty
            // The index lies on top with the target under it. The one property known here is
            // number 15 of the empty target, the movie's own _url.
            const int index = int(pop().toDouble());
            const QString target = pop().toString();
            if (index != 15 || !target.isEmpty()) {
                request.error = QStringLiteral("property %1 of '%2'").arg(index).arg(target);
                return request;
            }
            stack.append(movieUrl);
            break;
        }
        case 0x52: { // CallMethod
            // From the top down the stack holds the method name, the object, the argument count
            // and then the arguments. The object is taken as text, so just string methods can be
            // served.
            const QString name = pop().toString();
            const QString object = pop().toString();
            const int count = int(pop().toDouble());
            QVariantList args;
            // The first argument lies nearest the top, so popping fills args in the order of the
            // call: for substr, args[0] is the start and args[1] the length.
            for (int i = 0; i < count; ++i)
                args.append(pop());
            if (name == QLatin1String("split") && count == 1) {
                // The parts stay together as one QStringList on the stack, and GetMember picks one
                // of them. Splitting "m.swf?a=1" at "?" leaves "m.swf" as element 0.
                stack.append(object.split(args[0].toString()));
            } else if (name == QLatin1String("lastIndexOf") && count == 1) {
                // Without a match this is -1, as in ActionScript, so adding 1 gives a length of 0.
                stack.append(double(object.lastIndexOf(args[0].toString())));
            } else if (name == QLatin1String("substr") && count == 2) {
                stack.append(object.mid(int(args[0].toDouble()), int(args[1].toDouble())));
            } else {
                request.error = QStringLiteral("method %1/%2").arg(name).arg(count);
                return request;
            }
            break;
        }
        case 0x4e: { // GetMember
            // The index is on top and the list under it; an index outside the list gives an empty
            // string.
            const int index = int(pop().toDouble());
            stack.append(pop().toStringList().value(index));
            break;
        }
        case 0x47: { // Add2 (numbers only here)
            const double b = pop().toDouble();
            stack.append(pop().toDouble() + b);
            break;
        }
        case 0x21: { // StringAdd: B + A, A on top
            const QString a1 = pop().toString();
            stack.append(QString(pop().toString() + a1));
            break;
        }
        case 0x1c: { // GetVariable
            const QString name = pop().toString();
            // A variable that was not supplied reads as the text "undefined". A movie that asks
            // for the wrong name therefore shows it in the compared URL.
            stack.append(variables.value(name, QStringLiteral("undefined")));
            break;
        }
        case 0x3d: { // CallFunction
            // The same order as for CallMethod, but with no object between the name and the count.
            const QString name = pop().toString();
            const int count = int(pop().toDouble());
            QVariantList args;
            for (int i = 0; i < count; ++i)
                args.append(pop());
            if (name != QLatin1String("escape") || count != 1) {
                request.error = QStringLiteral("function %1/%2").arg(name).arg(count);
                return request;
            }
            stack.append(flashEscape(args[0].toString()));
            break;
        }
        case 0x9a: // GetURL2
            // The target is on top and the URL under it, while the flags come from the action's
            // payload and not from the stack.
            request.target = pop().toString();
            request.url = pop().toString();
            request.flags = quint8(a.payload[0]);
            ++getUrlCount;
            break;
        default:
            // The run ends at once, since without knowing what the action does to the stack the
            // later steps would work on wrong values.
            request.error = QStringLiteral("action 0x%1").arg(a.code, 2, 16, QChar('0'));
            return request;
        }
    }
    // Errors met on the way have already returned, so this one overwrites nothing. With no request
    // the fields are still at their defaults, and with two they show just the last, so both cases
    // are refused.
    if (getUrlCount != 1)
        request.error = QStringLiteral("%1 requests").arg(getUrlCount);
    return request;
}

// The tags expected in a stage movie, in file order. Without a shape both the definition and its
// placement are absent, not just one of them.
QVector<int> stageTagCodes(bool withShape)
{
    using namespace SwfWriter;
    if (withShape)
        return {FileAttributesTag, SetBackgroundColorTag, DefineShapeTag,
                PlaceObject2Tag,   ShowFrameTag,          EndTag};
    return {FileAttributesTag, SetBackgroundColorTag, ShowFrameTag, EndTag};
}

// Gives the first tag with this code, or null. The pointer leads into the caller's vector, so the
// vector must outlive it and stay unchanged.
const Tag *findTag(const QVector<Tag> &tags, int code)
{
    for (const Tag &t : tags) {
        if (t.code == code)
            return &t;
    }
    return nullptr;
}

} // namespace

// Each _data slot fills the table for the slot of the same name, which runs once per row. Three of
// the tests take movies built in memory apart with SwfReader; program() runs the command-line tool
// instead and compares its file with the bytes that SwfWriter gives for the same values.
class TestSwfWriter : public QObject
{
    Q_OBJECT

private slots:
    void stageHeaderAndTags_data();
    void stageHeaderAndTags();
    void rectangleShape_data();
    void rectangleShape();
    void requestMovie_data();
    void requestMovie();
    void program_data();
    void program();
};

void TestSwfWriter::stageHeaderAndTags_data()
{
    QTest::addColumn<QSize>("stage");
    QTest::addColumn<QRect>("shape");
    QTest::addColumn<int>("frameRate");
    QTest::addColumn<int>("rectBits"); // the smallest field that holds the stage's twips

    // 550 px are 11000 twips. That needs 14 bits (8192 <= 11000 < 16384), and the sign bit makes
    // 15.
    QTest::newRow("550x400") << QSize(550, 400) << QRect(150, 100, 250, 200) << 24 << 15;
    // 20 twips need 5 bits and a sign bit. The null QRect is empty, so this row also covers the
    // movie without shape tags.
    QTest::newRow("1x1, no shape") << QSize(1, 1) << QRect() << 12 << 6;
    QTest::newRow("1638x1638: 32760 twips, 16 bits") << QSize(1638, 1638) << QRect(0, 0, 10, 10) << 30 << 16;
    QTest::newRow("1639 wide: 32780 twips, 17 bits") << QSize(1639, 10) << QRect(0, 0, 1639, 10) << 60 << 17;
    // 8000 px are 160000 twips, which lie between 131072 and 262144: 18 bits and the sign.
    QTest::newRow("8000x6000") << QSize(8000, 6000) << QRect(10, 10, 7000, 5000) << 1 << 19;
    QTest::newRow("frame rate over 255 is 255") << QSize(100, 100) << QRect(0, 0, 50, 50) << 1000 << 12;
}

void TestSwfWriter::stageHeaderAndTags()
{
    QFETCH(QSize, stage);
    QFETCH(QRect, shape);
    QFETCH(int, frameRate);
    QFETCH(int, rectBits);

    const QByteArray swf =
        SwfWriter::colouredStage(stage, QColor(1, 2, 3), shape, QColor(4, 5, 6), frameRate);
    const Header h = header(swf);
    QCOMPARE(h.signature, QByteArray("FWS"));
    QCOMPARE(h.version, 10);
    // FWS is the signature of an uncompressed movie, so the length in the header must equal the
    // number of bytes in hand.
    QCOMPARE(h.fileLength, quint32(swf.size()));
    QCOMPARE(h.frame.bits, rectBits);
    QCOMPARE(h.frame.xMin, 0);
    QCOMPARE(h.frame.yMin, 0);
    // A twip is a twentieth of a pixel.
    QCOMPARE(h.frame.xMax, stage.width() * 20);
    QCOMPARE(h.frame.yMax, stage.height() * 20);
    // The rate is stored in 1/256 steps in 16 bits: 24 is 6144, or 0x1800, and 6144 / 256 is 24
    // again. A whole rate above 255 does not fit, so the writer is expected to cap it.
    QCOMPARE(h.frameRate, double(qMin(frameRate, 255)));
    QCOMPARE(h.frameCount, 1);

    bool complete = false;
    const QVector<Tag> tags = SwfReader::tags(swf, &complete);
    QVERIFY(complete);
    // A failed comparison leaves the test function, so the indexes below rely on this list of
    // codes.
    QCOMPARE(codes(tags), stageTagCodes(!shape.isEmpty()));
    // AVM1, no metadata, network use allowed.
    QCOMPARE(tags[0].body, QByteArray::fromHex("01000000"));
    QCOMPARE(tags[1].body, QByteArray::fromHex("010203"));
    QVERIFY(tags.last().body.isEmpty());
}

void TestSwfWriter::rectangleShape_data()
{
    QTest::addColumn<QRect>("shape");
    // Counts edge records, not sides. 3277 px are 65540 twips, so top and bottom take two records
    // each and the other sides one each: 2 * 2 + 2 * 1 = 6.
    QTest::addColumn<int>("edges");

    QTest::newRow("inside the stage") << QRect(150, 100, 250, 200) << 4;
    QTest::newRow("at the origin") << QRect(0, 0, 550, 400) << 4;
    QTest::newRow("one pixel") << QRect(549, 399, 1, 1) << 4;
    // Over 65535 twips along one axis: the edge is written in pieces.
    QTest::newRow("3277 px wide: two pieces each way") << QRect(5, 5, 3277, 100) << 6;
    // 140000 twips take three pieces of at most 65535 and 100000 take two, so the four sides need
    // 2 * (3 + 2) = 10 edges.
    QTest::newRow("7000x5000: pieces both ways") << QRect(10, 10, 7000, 5000) << 10;
}

void TestSwfWriter::rectangleShape()
{
    QFETCH(QRect, shape);
    QFETCH(int, edges);

    const QColor fill(0xf0, 0xc0, 0x20);
    // The stage stays at 550x400 although some rows are far larger; the shape must be written as
    // given and not cut to the stage.
    const QByteArray swf = SwfWriter::colouredStage(QSize(550, 400), QColor(0x20, 0x60, 0xc0), shape, fill);
    bool complete = false;
    const QVector<Tag> tags = SwfReader::tags(swf, &complete);
    QVERIFY(complete);
    const Tag *define = findTag(tags, SwfWriter::DefineShapeTag);
    const Tag *place = findTag(tags, SwfWriter::PlaceObject2Tag);
    QVERIFY(define && place);
    // Bodies of 63 bytes and more need the long tag header.
    QCOMPARE(define->longHeader, define->body.size() >= 63);

    const Shape s = SwfReader::shape(define->body);
    // Edges are computed from position plus size, because QRect::right() is one less. For x 150
    // and width 250 the edge lies at 400 px, or 8000 twips, while right() says 399.
    const int x0 = shape.x() * 20, y0 = shape.y() * 20;
    const int x1 = (shape.x() + shape.width()) * 20, y1 = (shape.y() + shape.height()) * 20;
    QCOMPARE(s.bounds.xMin, x0);
    QCOMPARE(s.bounds.xMax, x1);
    QCOMPARE(s.bounds.yMin, y0);
    QCOMPARE(s.bounds.yMax, y1);
    QCOMPARE(s.fillStyles, 1);
    QCOMPARE(s.fillType, 0x00);
    QCOMPARE(s.fill, fill);
    QCOMPARE(s.lineStyles, 0);
    // Fill styles are counted from 1, and 0 means no fill. Style 1 of an edge lies to the right of
    // the pen's direction, which is the inside just when the path runs clockwise, as checked
    // below.
    QCOMPARE(s.fillStyle1, 1);
    QVERIFY(s.ended);
    QVERIFY(s.exact);
    QCOMPARE(s.edges, edges);

    // A closed path through the four corners, clockwise on screen, along the axes only.
    QVector<QPoint> corners;
    // Long sides also leave points between the corners. Those must lie within the bounds and on a
    // straight step from the point before, but are not collected, so the corner list is the same
    // however many pieces a side has.
    for (int i = 0; i < s.path.size(); ++i) {
        const QPoint p = s.path[i];
        QVERIFY(p.x() >= x0 && p.x() <= x1 && p.y() >= y0 && p.y() <= y1);
        if ((p.x() == x0 || p.x() == x1) && (p.y() == y0 || p.y() == y1))
            corners.append(p);
        if (i > 0)
            QVERIFY(p.x() == s.path[i - 1].x() || p.y() == s.path[i - 1].y());
    }
    // y grows downwards, which makes this order clockwise. The first corner comes twice: once from
    // the opening move and once from the edge that closes the path.
    const QVector<QPoint> clockwise{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    QCOMPARE(corners, clockwise);

    // PlaceObject2: character 1 (the shape's id) at depth 1, identity matrix.
    QCOMPARE(s.id, 1);
    QCOMPARE(place->body, QByteArray::fromHex("060100010000"));
}

void TestSwfWriter::requestMovie_data()
{
    QTest::addColumn<QString>("movieUrl");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("relativeUrl");
    QTest::addColumn<QString>("request");

    // The query has to be cut before the last slash is looked for. In the uncut URL the last slash
    // is the one in a=1/2, and the base would wrongly keep "Loading.swf?a=1/".
    QTest::newRow("query cut, slash in it") << "plimo-game://portal/flash/Loading.swf?a=1/2&token=abc"
                                            << "token"
                                            << "abc"
                                            << "hit.ashx"
                                            << "plimo-game://portal/flash/hit.ashx?token=abc";
    // The "../" stays in the URL, as the movie joins texts and does not resolve paths. The & and =
    // in the value must be escaped, or they would read as another parameter.
    QTest::newRow("value escaped, path up")
        << "http://127.0.0.1:8765/game/flash/Loading.swf"
        << "user"
        << "a b&c=d"
        << "../api/hit.ashx"
        << "http://127.0.0.1:8765/game/flash/../api/hit.ashx?user=a%20b%26c%3Dd";
    // The relative URL already has a "?", so the variable has to be joined with "&".
    QTest::newRow("relative URL with a query") << "http://127.0.0.1/Loading.swf?sid=7"
                                               << "sid"
                                               << "7"
                                               << "api/hit.ashx?x=1"
                                               << "http://127.0.0.1/api/hit.ashx?x=1&sid=7";
    QTest::newRow("Vietnamese value as UTF-8") << "http://127.0.0.1/f/m.swf"
                                               << "name" << QString::fromUtf8("Việt") << "r"
                                               << "http://127.0.0.1/f/r?name=Vi%E1%BB%87t";
}

void TestSwfWriter::requestMovie()
{
    QFETCH(QString, movieUrl);
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, relativeUrl);
    QFETCH(QString, request);

    // The movie is built with the variable's name alone. Its value is first supplied when the
    // actions run, as a player would do with FlashVars.
    const QByteArray swf =
        SwfWriter::flashVarRequestMovie(QSize(320, 240), QColor(0x30, 0xa0, 0x50), variable, relativeUrl);
    const Header h = header(swf);
    QCOMPARE(h.fileLength, quint32(swf.size()));
    QCOMPARE(h.frame.xMax, 320 * 20);
    QCOMPARE(h.frame.yMax, 240 * 20);
    QCOMPARE(h.frameCount, 1);

    bool complete = false;
    const QVector<Tag> tags = SwfReader::tags(swf, &complete);
    QVERIFY(complete);
    using namespace SwfWriter;
    QCOMPARE(codes(tags),
             (QVector<int>{FileAttributesTag, SetBackgroundColorTag, DoActionTag, ShowFrameTag, EndTag}));
    QCOMPARE(tags[1].body, QByteArray::fromHex("30a050"));

    bool actionsComplete = false;
    // The comparison of the codes above has settled that tag 2 is the DoAction tag.
    const QVector<Action> actions = SwfReader::actions(tags[2].body, &actionsComplete);
    QVERIFY(actionsComplete);
    const Request r = runActions(actions, movieUrl, {{variable, value}});
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.url, request);
    // loadVariablesNum(url, 0): variables loaded into level 0, none sent, no browser window.
    QCOMPARE(r.target, QStringLiteral("_level0"));
    QCOMPARE(r.flags, 0x80);
}

void TestSwfWriter::program_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("expected");

    // These values pin the program's built-in defaults: a change to them there has to be made here
    // too.
    const QByteArray defaults = SwfWriter::colouredStage(QSize(550, 400), QColor(0x20, 0x60, 0xc0),
                                                         QRect(150, 100, 250, 200), QColor(0xf0, 0xc0, 0x20));
    QTest::newRow("stage, defaults") << QStringList{"stage"} << 0 << defaults;
    QTest::newRow("stage, all given")
        << QStringList{"stage", "640x480", "#102030", "1,2,3,4", "#ff0000"} << 0
        << SwfWriter::colouredStage(QSize(640, 480), QColor(0x10, 0x20, 0x30), QRect(1, 2, 3, 4), Qt::red);
    QTest::newRow("stage at 1 frame per second")
        << QStringList{"stage", "640x480", "#102030", "1,2,3,4", "#ff0000", "1"} << 0
        << SwfWriter::colouredStage(QSize(640, 480), QColor(0x10, 0x20, 0x30), QRect(1, 2, 3, 4), Qt::red, 1);
    // The program refuses 256, whereas colouredStage() takes a rate that is too high and lowers it
    // to 255.
    QTest::newRow("frame rate out of range")
        << QStringList{"stage", "640x480", "#102030", "1,2,3,4", "#ff0000", "256"} << 2 << QByteArray();
    QTest::newRow("request") << QStringList{"request", "token", "hit.ashx"} << 0
                             << SwfWriter::flashVarRequestMovie(QSize(550, 400), QColor(0x30, 0xa0, 0x50),
                                                                "token", "hit.ashx");
    QTest::newRow("bad size") << QStringList{"stage", "640by480"} << 2 << QByteArray();
    QTest::newRow("bad colour") << QStringList{"stage", "640x480", "#nothex"} << 2 << QByteArray();
    QTest::newRow("request without URL") << QStringList{"request", "token"} << 2 << QByteArray();
    QTest::newRow("unknown movie") << QStringList{"movie"} << 2 << QByteArray();
}

void TestSwfWriter::program()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("movie.swf");
    // The output path is the program's second argument, which the rows cannot know. {"stage",
    // "640x480"} becomes {"stage", out, "640x480"}.
    args.insert(1, out);
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + "/plimo-swfwriter", args);
    // Also fails when the program could not be started, for instance because it was not built
    // beside this test.
    QVERIFY(process.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QFile file(out);
    if (exitCode != 0) {
        // Wrong arguments must be noticed before the output is created, so that no empty or
        // partial movie is left behind.
        QVERIFY(!file.exists());
        QVERIFY(process.readAllStandardError().startsWith("usage: plimo-swfwriter"));
        return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
}

// No widgets are used, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestSwfWriter)
#include "TestSwfWriter.moc"
