#pragma once

#include <QPoint>

// The one way into the overlay for every trigger: the hotkey listener, the
// shake thread, "ringcast --locate" and the key filter all say where the
// pointer is in the same terms and call Entry::start. Whatever stands
// between a trigger and the animation (the overlay's starter today; a check
// or another platform's presenter later) is an Entry too.
namespace trigger {

// The overlay's frame tick. Start requests that come faster than this are
// paced to it: a restart before the first frame shows nothing new.
inline constexpr int kTickMs = 16;

// Where a trigger found the pointer: X pixels on X screen `group`, in Qt's
// numbering of X screens (0 is the connection's default; qtScreenGroup()).
struct Pointer {
    QPoint native;
    int group = 0;
};

class Entry {
public:
    virtual ~Entry() = default;
    // Any thread. The animation starts on the GUI thread: at once when called
    // there, else as soon as its event loop takes the request, which holds a
    // copy of `pointer`.
    virtual void start(const Pointer &pointer) = 0;
};

} // namespace trigger
