// Hand-written SWF files for tests, the demo and the benchmark: uncompressed, SWF version 10,
// ActionScript 1/2 (AVM1), one frame. Nothing here reads SWF files.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

namespace SwfWriter {

// Stage of `stage` pixels filled with `background`, and `shape` (stage pixels) filled with
// `shapeColour`; an empty `shape` leaves only the background. Colours are written opaque
// (their alpha is ignored), so exactly these two colours are on screen when the movie plays.
QByteArray colouredStage(const QSize &stage, const QColor &background, const QRect &shape,
                         const QColor &shapeColour, int frameRate = 24);

// A movie that reads its flash variable `variable` (FlashVars or the movie URL's query) and
// loads variables from `relativeUrl` + "?" + variable + "=" + escape(value) ("&" instead of "?"
// when `relativeUrl` has a query already). The URL is resolved in the movie against its own
// `_url` (query cut, last path segment dropped), so it does not depend on the player's base.
// loadVariablesNum into level 0: a GET with no window target, nothing opens. The stage shows
// `background` only.
QByteArray flashVarRequestMovie(const QSize &stage, const QColor &background, const QString &variable,
                                const QString &relativeUrl);

// The tag codes written above, for readers of the output.
enum TagCode : quint16 {
    EndTag = 0,
    ShowFrameTag = 1,
    DefineShapeTag = 2,
    SetBackgroundColorTag = 9,
    DoActionTag = 12,
    PlaceObject2Tag = 26,
    FileAttributesTag = 69,
};

} // namespace SwfWriter
