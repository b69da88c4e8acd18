/*
 * Decides from one poll at a time whether the pointer is being shaken: big enough movements enter
 * the caller's history as signed strokes, and the sign changes among the recent ones decide.
 */
#include "input/ShakeDetector.h"

#include <cstdlib>

namespace shake {

namespace {

// Strict: an entry exactly `windowMs` old stays. A clock set back gives
// negative ages, which keep their entries.
void prune(History &history, qint64 now, int windowMs)
{
    int stale = 0;
    while (stale < history.size() && now - history.at(stale).first > qint64(windowMs))
        ++stale;
    history.remove(0, stale);
}

int countAlternations(const History &history)
{
    int count = 0;
    // Strokes +1, -1, -1, +1 give 2: the repeated direction adds nothing.
    for (int i = 1; i < history.size(); ++i)
        count += history.at(i).second != history.at(i - 1).second ? 1 : 0;
    return count;
}

} // namespace

Outcome poll(History &history, int dx, qint64 now, const Thresholds &thresholds, bool buttonHeld)
{
    Outcome outcome;
    if (buttonHeld) {
        history.clear();
        return outcome;
    }
    if (dx == 0 || std::abs(dx) < thresholds.distance)
        return outcome;
    history.append(qMakePair(now, dx > 0 ? 1 : -1));
    prune(history, now, thresholds.windowMs);
    outcome.alternations = countAlternations(history);
    outcome.fired = outcome.alternations >= thresholds.alternations;
    // Without this the next stroke inside the window could fire again for the same shake.
    if (outcome.fired)
        history.clear();
    return outcome;
}

} // namespace shake
