#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QSize>

#include <cstdint>

class QImage;
struct xcb_connection_t;

// The overlay's dealings with the X server, on Qt's own connection so that
// they stay in order with Qt's requests for the same window: whether a
// compositing manager blends translucent windows, and the window's shape for
// when none does. Without X (the offscreen platform) there is nothing to
// shape, and translucency is taken as given. Requests go out through xcb:
// Xlib on Qt's connection never reads a reply, so it keeps a record of every
// request it sends until its own sync every 65 536 requests.
namespace compositor {

// Whether some client owns the _NET_WM_CM_S<screen> selection; true without X.
bool running();

// Whether the X server can shape windows, asked of it once; the first call
// without the SHAPE extension logs a warning. False without X.
bool canShape();

// Asks compositing managers for no shadow around `window`, in the one
// property that they read whatever their window type rules say.
void refuseShadow(unsigned long window);

// Maps and at once unmaps the hidden `window`, which must show nothing (an
// empty shape): compositing managers then know it as a mapped window before
// anything moves it.
void announce(unsigned long window);

// Follows the compositing manager (the owner of Qt's screen's
// _NET_WM_CM_S<screen> selection) through the XFixes events that Qt selects
// for that selection and reads anyway: no request of our own, and nothing
// asked of Qt per frame. The events reach this filter as Qt reads them, so
// the answer is Qt's own. Without X the count never moves and a manager is
// taken as running; without XFixes the count never moves and running()
// asks Qt each time.
class ManagerWatch : public QAbstractNativeEventFilter {
public:
    ManagerWatch();
    ~ManagerWatch() override;
    ManagerWatch(const ManagerWatch &) = delete;
    ManagerWatch &operator=(const ManagerWatch &) = delete;

    int changes() const { return count; }
    // As compositor::running() answers.
    bool running() const { return selectionNotify ? owned : compositor::running(); }
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

private:
    uint8_t selectionNotify = 0; // the event's type; 0 without XFixes
    uint32_t selection = 0;
    int count = 0;
    bool owned = true;
};

// Whether the X server reports a window's exposures to Qt. A shaped window
// is exposed wherever its shape grows, every frame; while every frame is
// put whole anyway, each report only wakes two threads for nothing.
class ExposureReports {
public:
    ExposureReports();

    // Queues the change for `window`, if it is one; the first call for a
    // window reads the event mask that Qt gave it (one round trip). Does
    // nothing without X or without that mask.
    void set(unsigned long window, bool on);

private:
    xcb_connection_t *connection; // Qt's, null without X
    unsigned long target = 0;
    unsigned int qtMask = 0;
    bool known = false;
    bool reported = true;
};

// The shape of one window, kept in one server bitmap that every frame
// reuses; a mask equal to the last one sent costs no request. Calls queue
// requests without flushing, and do nothing where the server cannot shape.
class WindowShape {
public:
    WindowShape();
    ~WindowShape();
    Q_DISABLE_COPY(WindowShape)

    // Limits what `window` shows to the set bits of `mask`, a 1-bit image
    // (QImage::Format_MonoLSB) in device pixels.
    void set(unsigned long window, const QImage &mask);
    // Leaves nothing of `window` visible.
    void setEmpty(unsigned long window);
    // Shows the whole window again.
    void clear(unsigned long window);

private:
    void ensureBitmap(unsigned long window, const QSize &size);
    void release();

    xcb_connection_t *connection; // Qt's where it can shape, else null
    unsigned long target = 0; // the window the bitmap was made for
    unsigned int bitmap = 0;
    unsigned int gc = 0;
    QSize bitmapSize;
    QByteArray current; // the mask in force, as sent; empty when none is
};

} // namespace compositor
