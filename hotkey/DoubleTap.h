#pragma once

#include <cstdint>
#include <optional>

// Two taps of Ctrl, told from key events alone: each Ctrl pressed and
// released with no other key or button in between, the second release
// within the window (windowMs) of the first press. Times are the events' own (X server
// milliseconds, which wrap), so the caller's clock plays no part.
namespace hotkey {

class DoubleTap {
public:
    static constexpr uint32_t kDefaultWindowMs = 400;
    static constexpr int kMinWindowMs = 100;
    static constexpr int kMaxWindowMs = 1000;

    // The window: the stored one limited to its bounds, or else the
    // desktop's double-click interval (400 ms when it has none).
    static uint32_t windowFor(int doubleClickIntervalMs, std::optional<int> storedMs);

    explicit DoubleTap(uint32_t windowMs = kDefaultWindowMs) : windowMs(windowMs) {}
    uint32_t window() const { return windowMs; }

    enum class Input {
        CtrlPress,   // either Ctrl key; `key` tells them apart
        CtrlRelease,
        OtherKey,    // any other key, pressed or released
        ButtonPress, // any pointer button, the wheel included
    };

    // True when this event completes a double tap. The same event fed twice
    // (as its raw event and as the modifier change it made) counts once.
    bool feed(Input input, uint8_t key, uint32_t timeMs);

private:
    // Idle: nothing under way. FirstDown: a Ctrl is down (since `firstPress`).
    // FirstUp: one tap done. SecondDown: the same or the other Ctrl is down
    // again (since `secondPress`).
    enum class State { Idle, FirstDown, FirstUp, SecondDown };

    bool within(uint32_t from, uint32_t to) const { return uint32_t(to - from) <= windowMs; }
    bool release(uint8_t key, uint32_t timeMs);

    uint32_t windowMs;
    State state = State::Idle;
    // The last event fed, so that the same one fed again changes nothing.
    struct Last {
        Input input;
        uint8_t key;
        uint32_t time;
    };
    std::optional<Last> last;
    uint8_t downKey = 0;
    uint32_t firstPress = 0;
    uint32_t secondPress = 0;
};

} // namespace hotkey
