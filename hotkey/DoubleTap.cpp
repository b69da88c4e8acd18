/*
 * Recognises two quick taps of Ctrl with a small state machine: feed() handles presses and passes
 * releases to release(), which alone reports success. Both work on the held key and the press
 * times, so events must be fed in the order they happened.
 */
#include "hotkey/DoubleTap.h"

#include <algorithm>

namespace hotkey {

uint32_t DoubleTap::windowFor(int doubleClickIntervalMs, std::optional<int> storedMs)
{
    // A stored 50 becomes 100 and a stored 5000 becomes 1000; the desktop's interval is used
    // unclamped.
    if (storedMs)
        return uint32_t(std::clamp(*storedMs, kMinWindowMs, kMaxWindowMs));
    return doubleClickIntervalMs > 0 ? uint32_t(doubleClickIntervalMs) : kDefaultWindowMs;
}

bool DoubleTap::feed(Input input, uint8_t key, uint32_t timeMs)
{
    if (last && last->input == input && last->key == key && last->time == timeMs)
        return false;
    last = Last{input, key, timeMs};
    switch (input) {
    case Input::OtherKey:
    case Input::ButtonPress:
        state = State::Idle;
        return false;
    case Input::CtrlRelease:
        return release(key, timeMs);
    case Input::CtrlPress:
        break;
    }
    if (state == State::FirstDown || state == State::SecondDown) {
        // The held key repeating goes on; the other Ctrl joining is no tap.
        if (key != downKey)
            state = State::Idle;
        return false;
    }
    downKey = key;
    if (state == State::FirstUp && within(firstPress, timeMs)) {
        state = State::SecondDown;
        secondPress = timeMs;
    } else {
        state = State::FirstDown;
        firstPress = timeMs;
    }
    return false;
}

bool DoubleTap::release(uint8_t key, uint32_t timeMs)
{
    if ((state != State::FirstDown && state != State::SecondDown) || key != downKey)
        return false;
    if (state == State::SecondDown && within(firstPress, timeMs)) {
        state = State::Idle;
        return true;
    }
    // A slow second tap may still be the first of a quick pair.
    const uint32_t pressed = state == State::SecondDown ? secondPress : firstPress;
    // With a 400 ms window, presses at 0 and 350 and a release at 450 are too slow, but 450 - 350
    // fits: the second tap becomes the first, and a further tap released by 750 completes a pair.
    state = within(pressed, timeMs) ? State::FirstUp : State::Idle;
    firstPress = pressed;
    return false;
}

} // namespace hotkey
