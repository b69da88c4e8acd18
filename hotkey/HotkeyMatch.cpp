/*
 * Decides which keys to grab and when a press becomes a request, with no X calls of its own.
 * GrabPlan compares each wanted key set with the last one, while RequestGate holds the newest
 * press until take() finds it due.
 */
#include "hotkey/HotkeyMatch.h"

#include <algorithm>

namespace hotkey {

bool counts(const KeyEvent &event, const KeyCodes &grabbed, uint16_t modifiers)
{
    return event.press && (event.state & modifiers) == modifiers
           && std::binary_search(grabbed.cbegin(), grabbed.cend(), event.keycode);
}

KeyCodes keysToGrab(const KeyPlaces &keys)
{
    KeyCodes result = keys.activeGroup.isEmpty() ? keys.anyGroup : keys.activeGroup;
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

GrabChange GrabPlan::update(const KeyCodes &wanted)
{
    GrabChange change;
    if (known && wanted == current)
        return change;
    // Without `known`, an empty first set would equal the initial `current` and pass without its
    // warning.
    change.warnNoKey = wanted.isEmpty() && (!known || !current.isEmpty());
    for (const uint8_t key : current)
        if (!std::binary_search(wanted.cbegin(), wanted.cend(), key))
            change.ungrab.append(key);
    change.grab = wanted;
    current = wanted;
    known = true;
    return change;
}

bool GrabPlan::firstRefusal(int grab)
{
    return refused.insert({grab, current}).second;
}

RequestGate::RequestGate(std::function<Clock::time_point()> now) : now(std::move(now)) {}

void RequestGate::press(const Press &press)
{
    next = press;
}

std::optional<Press> RequestGate::take()
{
    if (!next || waitMs() > 0)
        return std::nullopt;
    lastRequest = now();
    return std::exchange(next, std::nullopt);
}

int RequestGate::waitMs() const
{
    if (!next)
        return -1;
    if (!lastRequest)
        return 0;
    // Rounded up, so that 0.3 ms left gives 1: a 0 would let take() send early. Once the interval
    // has passed, the negative remainder becomes 0.
    const Clock::duration left = kInterval - (now() - *lastRequest);
    return std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

} // namespace hotkey
