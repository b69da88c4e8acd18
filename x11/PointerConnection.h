#pragma once

#include <QPoint>
#include <QVector>

#include <cstdint>
#include <optional>

struct xcb_connection_t;
struct xcb_query_pointer_reply_t;

// The pointer on an X connection of its own: its position in X pixels on
// the X screen it is on, and its motion and buttons as XInput2 raw events
// (the server reports those on every X screen to the one root they are
// selected on).
// Bound to no thread; one thread at a time uses an object.
class PointerConnection {
public:
    PointerConnection();
    ~PointerConnection();
    Q_DISABLE_COPY(PointerConnection)

    // Connected, with a root to read on.
    bool ok() const { return root != 0; }
    // The connection failed; a read says so itself by giving nothing.
    bool broken() const;
    // Whether the server can report raw motion (XInput 2.1 on), and has
    // not refused a selection.
    bool canWatch() const { return inputOpcode != 0 && !refused; }
    int descriptor() const;

    // A QueryPointer round trip; nothing when the connection fails. The
    // reads follow the pointer to another X screen: the position is on
    // screen(). Events that come along stay in xcb's queue for
    // takeEvents(false).
    std::optional<QPoint> nativePos();
    // Sends a read now, whose reply the next nativePos() takes for its own
    // when the watch reported nothing after it (by the events' sequence
    // numbers): woken by motion, the poll reads at once and only collects at
    // the tick. Disarming drops it.
    void readAhead();
    // A frame's read, which never waits: the reply to the read asked ahead
    // if it is in (nothing while it is not: the frame keeps the last
    // position, and the next one takes it), and a new read asked for the
    // next frame when motion came after the last reply. At most one read
    // is out; none while the pointer rests.
    std::optional<QPoint> posWithoutWait();
    // Test seam: the replies a read waited for (nativePos), and the reads
    // sent ahead, so far.
    int waits() const { return waited; }
    int readsAhead() const { return sentAhead; }
    // The last read's X screen, counted as Qt counts them (the default
    // screen first).
    int qtGroup() const { return group; }
    // The X screen of the last read (the server's number), and the
    // connection's default one.
    int screen() const { return current; }
    int defaultScreen() const { return firstScreen; }
    // Whether a pointer button was down at the last reply, which carries it.
    bool buttonHeld() const { return buttons; }

    // The connection and the root of the last read's X screen, for
    // requests of the same thread's (WindowFacts).
    xcb_connection_t *xcb() const { return connection; }
    uint32_t rootWindow() const { return roots.value(current); }

    // Raw motion and buttons. False without XInput 2.1, or once the server
    // refused a selection. The selection goes out unchecked at once; a
    // refusal shows among the events, as a wake-up, before the reply to the
    // next read.
    bool arm();
    void disarm();
    bool armed() const { return watching; }

    // Takes the events read from the socket (or those already queued) and
    // tells whether they call for a tick: raw motion or a button that the
    // server reported after it answered the last read (what came before is
    // in that read), or a refused selection.
    bool takeEvents(bool fromSocket);
    // Takes the events read from the socket as no news.
    void skipEvents();

private:
    void select(bool on);
    std::optional<QPoint> take(const xcb_query_pointer_reply_t &reply, unsigned int sequence);
    bool movedSince(unsigned int sequence);
    bool motionAfter(unsigned int sequence) const;

    xcb_connection_t *connection = nullptr;
    uint32_t root = 0;       // the default screen's, where raw motion is selected
    QVector<uint32_t> roots; // every X screen's, in the server's order
    int firstScreen = 0;
    int current = 0;
    int group = 0;
    uint8_t inputOpcode = 0; // 0: no usable XInput2
    bool refused = false;
    bool watching = false;
    bool buttons = false;
    unsigned int readSequence = 0; // the last read's request
    std::optional<unsigned int> ahead; // a read sent by readAhead()
    bool pendingWake = false;          // found while checking it, for takeEvents
    // The sequence that the last raw motion or button event carried: the
    // last request the server had answered when it sent it.
    std::optional<unsigned int> lastMotion;
    int waited = 0;
    int sentAhead = 0;
};
