#pragma once

#include "trigger/Entry.h"

#include <QPoint>
#include <QString>
#include <QVector>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>

// The hotkey's rules without X: which key events count, which keys to grab
// for a keymap, when to warn, and how a storm of presses becomes at most one
// start request per animation tick. The listener feeds it what it reads.
namespace hotkey {

// X modifier bits (the core protocol's, stable since X11R1).
constexpr uint16_t kShift = 0x01;
constexpr uint16_t kLock = 0x02;
constexpr uint16_t kControl = 0x04;
constexpr uint16_t kAlt = 0x08;    // Mod1
constexpr uint16_t kNumLock = 0x10; // Mod2
constexpr uint16_t kMeta = 0x40;    // Mod4: Super in the usual modifier mapping

using KeyCodes = QVector<uint8_t>; // sorted, no repeats

struct KeyEvent {
    bool press = false;
    uint8_t keycode = 0;
    uint16_t state = 0; // modifier bits at the event
};

// A press of a grabbed key with the hotkey's `modifiers` down. Other
// modifier bits are the grabs' business: while a grab is active every key
// comes here, and a repeat of the key after a modifier went up must not
// count.
bool counts(const KeyEvent &event, const KeyCodes &grabbed, uint16_t modifiers);

// Where the keys giving some symbols (the hotkey's key, say M) sit in the
// keymap: in the active group and in any group.
struct KeyPlaces {
    KeyCodes activeGroup;
    KeyCodes anyGroup;
};

// The keys to grab: the active group's keys, so that each layout's own M
// works and the key under another layout's M reaches clients; the keys of
// the other groups when the active one has none (a layout without Latin
// letters keeps the hotkey on the other layout's M).
KeyCodes keysToGrab(const KeyPlaces &keys);

// What the listener does after a keymap change.
struct GrabChange {
    KeyCodes ungrab;  // held keys no longer wanted
    KeyCodes grab;    // the whole new set, grabbed again (harmless for our own)
    bool warnNoKey = false;
};

// Follows the keymap for one hotkey and keeps each warning to once: the
// missing key once per stretch without one, a refusal once per grab (its
// index in grabsOf()) and key set.
class GrabPlan {
public:
    GrabChange update(const KeyCodes &wanted);
    // Whether a refusal of grab `grab` for the current set is news.
    bool firstRefusal(int grab);
    const KeyCodes &grabbed() const { return current; }

private:
    KeyCodes current;
    bool known = false;
    std::set<std::pair<int, KeyCodes>> refused;
};

// A press to start at: X pixels on one X screen, converted on the GUI thread
// with the monitors as they are then.
struct Press {
    QPoint native;
    int screen = 0;
};

// Presses come as fast as the server sends them, faster than the GUI thread
// can start animations under load: each would queue one more request, and
// the queue would grow for as long as the keys are held. So at most one
// request goes out per tick; a press within the tick only replaces the one
// the next request carries, as a restart before the first frame would have.
// Each press carries the pointer position its event reports: a round trip
// per press would be slower than a storm arrives and let the events behind
// each reply pile up in xcb.
class RequestGate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kInterval = std::chrono::milliseconds(trigger::kTickMs);

    explicit RequestGate(std::function<Clock::time_point()> now = Clock::now);
    void press(const Press &press);
    // The request to post now, if one is due.
    std::optional<Press> take();
    // How long to wait for the next due request: -1 when none is pending.
    int waitMs() const;

private:
    std::function<Clock::time_point()> now;
    std::optional<Press> next;
    std::optional<Clock::time_point> lastRequest;
};

} // namespace hotkey
