#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct wl_callback;

namespace effectpaint {
struct Frame;
}

namespace wayland {

class Connection;
class LayerSurface;
class ShmBuffer;
struct Output;

// One animation's surface on a layer-shell compositor: a square layer
// surface on the Overlay layer of one output, placed by its top left corner
// (logical pixels of the output), taking no input and no keyboard, its
// buffers at the output's scale. A frame is drawn (by the translucent
// path's painting, into shared memory) and committed when the compositor is
// ready for one: at once, or at its frame callback, which then draws the
// latest frame. A frame that shows nothing on a surface that shows nothing
// is neither drawn nor committed.
class FrameSurface {
public:
    using Latest = std::function<std::optional<effectpaint::Frame>()>;

    FrameSurface(Connection &connection, const Output &output, QPoint topLeft, int side, Latest latest);
    ~FrameSurface();
    FrameSurface(const FrameSurface &) = delete;
    FrameSurface &operator=(const FrameSurface &) = delete;

    // Moves the surface without drawing it again.
    void move(QPoint topLeft);
    // `frame` is the one to show now.
    void present(const effectpaint::Frame &frame);

    bool showsNothing() const { return nothingShown; }
    // Whether a frame callback or the first configure is to come.
    bool awaitingCompositor() const { return callback != nullptr || !configured; }
    int scale() const { return bufferScale; }
    // The output's place in the layout when the surface was made: the
    // output itself may go meanwhile (the compositor then closes the surface).
    QPoint layoutOrigin() const { return origin; }

    // The compositor's frame callback has come (after any frame it drew).
    std::function<void()> frameDone;
    // The compositor has taken the surface away; called from the event loop.
    std::function<void()> closed;

private:
    void draw();
    ShmBuffer *freeBuffer();
    static void done(void *data, wl_callback *callback, uint32_t time);

    Connection &connection;
    QPoint origin;
    int side;
    int bufferScale;
    Latest latest;
    std::unique_ptr<LayerSurface> layer;
    std::vector<std::unique_ptr<ShmBuffer>> buffers;
    wl_callback *callback = nullptr;
    bool configured = false;
    bool pending = false;      // a frame waits for the compositor
    bool nothingShown = true;  // nothing committed yet, or an empty frame
    bool drawn = false;        // the first frame is committed
    QObject queue;             // what the compositor's close is queued on
};

} // namespace wayland
