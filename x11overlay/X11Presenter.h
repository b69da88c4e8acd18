#pragma once

#include "overlay/OverlayPresenter.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <memory>
#include <utility>

class FrameUpload;
class QAbstractNativeEventFilter;
class PointerConnection;
class QImage;
class QObject;
class QRegion;
struct xcb_connection_t;
namespace compositor {
class ExposureReports;
class ManagerWatch;
class WindowShape;
}
namespace effectpaint {
class ShapedCanvas;
}

// The overlay's window on an X server, through Qt's own connection. With a
// compositing manager the window is translucent; without one it is shaped
// to each frame's opaque pixels, and each frame follows the manager present
// when it is drawn. Frames go through shared memory where the window and the
// server allow (FrameUpload), else through Qt's repaint; exposures are
// answered by putting the frame back. Without X (the offscreen platform)
// only Qt's repaint is left, and the window counts as blended.
class X11Presenter : public OverlayPresenter {
public:
    // `compositorCheck`, asked at each start and each frame: whether a
    // compositing manager blends the window; null for the real one's
    // answer, followed from the events Qt reads. Tests play the shaped path
    // without X with it.
    static PresenterFactory factory(std::function<bool()> compositorCheck = {});

    X11Presenter(QWidget &window, FrameSource frames, std::function<bool()> compositorCheck);
    ~X11Presenter() override;
    X11Presenter(const X11Presenter &) = delete;
    X11Presenter &operator=(const X11Presenter &) = delete;

    void show(const QRect &area, QScreen *screen) override;
    void move(const QRect &area) override;
    void present(const effectpaint::Frame &frame) override;
    void paint(QPainter &painter, const effectpaint::Frame &frame) override;
    void hide() override;

    bool showsNothing() const override { return nothingShown; }
    bool translucent() const override { return composited; }
    qreal scale() const override;
    std::optional<QPoint> pointerMoved() override;
    // Test seam: the pointer reads sent for pointerMoved() so far, and the
    // replies that one waited for (none: a frame never waits).
    int pointerReads() const { return reads; }
    int pointerWaits() const;

private:
    void markWindow();
    void settlePlace();
    bool compositorRunning() const;
    void flush();
    void releaseMemory();
    void followCompositor();
    bool presentOwn(const effectpaint::Frame &frame);
    bool answerExposure(const QRegion &exposed);
    FrameUpload *frameUpload();
    void drawFrame(QImage &image, const effectpaint::Frame &frame);
    QRect changedArea(const effectpaint::Frame &frame, const QImage &image);

    QWidget &window;
    FrameSource frames;
    std::function<bool()> compositorCheck;
    xcb_connection_t *connection; // Qt's, null without X

    bool composited = true;
    bool shaped = false;       // the window's shape is set: empty before a start's first frame
    bool nothingShown = false; // no pixel of a frame on screen: an empty frame needs no put
    // The empty map ahead of a start is needed once per compositing manager.
    std::unique_ptr<compositor::ManagerWatch> managerWatch;
    int announcedFor = -1; // the manager's change count at the last one

    // The shaped path's window shape, and its frames with their opaque pixels.
    std::unique_ptr<compositor::WindowShape> shape;
    std::unique_ptr<effectpaint::ShapedCanvas> canvas;
    // Off while our own frames go to a shaped window.
    std::unique_ptr<compositor::ExposureReports> exposures;
    // Our own path for the frames of a shown window; null where Qt's repaint
    // serves, `uploadFailedFor` then saying for which window and size.
    std::unique_ptr<FrameUpload> upload;
    std::pair<unsigned long, QSize> uploadFailedFor;
    bool frameCurrent = false; // the upload's buffer holds what the window shows
    // What the last frame put may have drawn, device pixels; the next frame
    // clears and puts that and its own. Null: the whole window next time.
    QRect lastDrawn;
    bool wholeNext = true;
    bool sharedMemory = false; // the server takes frames through MIT-SHM
    // Answers the window's exposures while we own its frames.
    std::unique_ptr<QObject> exposeFilter;
    // The pointer while an effect plays: raw motion on a connection of its
    // own says when it moved; a read asked ahead then says where. Made at the
    // first use.
    std::unique_ptr<PointerConnection> pointer;
    bool watching = false;
    int reads = 0;
    // Where the last frame's own move put the window (logical pixels), until
    // Qt is told; its ConfigureNotify events are kept from Qt meanwhile.
    std::optional<QPoint> ownPlace;
    std::unique_ptr<QAbstractNativeEventFilter> moveFilter;
};
