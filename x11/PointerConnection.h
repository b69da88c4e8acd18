#pragma once

#include <QPoint>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The pointer on an X connection of its own: its position in X pixels and
// its motion as XInput2 raw motion on the root. Bound to no thread; one
// thread at a time uses an object.
class PointerConnection {
public:
    PointerConnection();
    ~PointerConnection();
    Q_DISABLE_COPY(PointerConnection)

    // Connected, with a root to read on.
    bool ok() const { return root != 0; }
    bool broken() const;
    // Whether the server can report raw motion (XInput 2.1 on).
    bool canWatch() const { return inputOpcode != 0; }
    int descriptor() const;

    // A QueryPointer round trip; nothing when the connection fails. Events
    // that come along stay in xcb's queue for takeEvents(false).
    std::optional<QPoint> nativePos();
    // Whether a pointer button was down at the last reply, which carries it.
    bool buttonHeld() const { return buttons; }

    // The connection and the root it reads on, for requests of the same
    // thread's (WindowFacts).
    xcb_connection_t *xcb() const { return connection; }
    uint32_t rootWindow() const { return root; }

    // False without XInput 2.1, or once the server refused a selection. The
    // selection goes out unchecked at once; a refusal shows among the
    // events, as a wake-up, before the reply to the next read.
    bool arm();
    void disarm();

    // Takes the events read from the socket (or those already queued) and
    // tells whether they call for a tick: raw motion, or a refused selection.
    bool takeEvents(bool fromSocket);

private:
    void select(bool on);

    xcb_connection_t *connection = nullptr;
    uint32_t root = 0;
    uint8_t inputOpcode = 0; // 0: no usable XInput2
    bool refused = false;
    bool buttons = false;
};
