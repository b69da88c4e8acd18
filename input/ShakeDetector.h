#pragma once

#include <QPair>
#include <QVector>

// Decision logic of the mouse-shake detector: plain inputs in, a decision out;
// no timer, pointer or clock query in here.
namespace shake {

// Recent strokes, oldest first: (time in ms on any one clock, direction), the
// direction +1 for rightwards and -1 for leftwards.
using History = QVector<QPair<qint64, int>>;

struct Thresholds {
    int distance;     // px of horizontal movement between two polls that make a stroke
    int windowMs;     // strokes older than this, from the current poll, are dropped
    int alternations; // direction changes among the kept strokes that make a shake
};

struct Outcome {
    bool fired = false;
    int alternations = 0; // counted over the kept strokes; 0 when the poll was no stroke
};

// One poll of an enabled detector: `dx` is the horizontal movement since the
// previous poll, `now` the time of this one. The values are used as given, so
// a distance of 0 or less makes every horizontal movement a stroke, and a
// negative window keeps nothing. A detection empties the history.
//
// `buttonHeld`: a pointer button was down at this poll (and dragging does not
// count). The poll is then no stroke and empties the history, so no sequence
// of strokes that spans a held button fires: a drag back and forth is no shake.
Outcome poll(History &history, int dx, qint64 now, const Thresholds &thresholds,
             bool buttonHeld);

} // namespace shake
