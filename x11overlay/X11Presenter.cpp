#include "x11overlay/X11Presenter.h"

#include "overlay/EffectPaint.h"
#include "overlay/ShapedCanvas.h"
#include "x11/PointerConnection.h"
#include "x11/QtConnection.h"
#include "x11/ScreenScale.h"
#include "x11overlay/Compositor.h"
#include "x11overlay/FrameUpload.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QExposeEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtDebug>
#include <QtPlatformHeaders/QXcbWindowFunctions>

#include <xcb/xcb.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Answers the window's exposures itself while our own frames are on screen:
// Qt's handling would paint the widget into a backing store, which it then
// keeps, only for the present frame to be put over it. Qt's idea of the
// window's state (mapped), which its repaint needs, is kept as Qt keeps it.
// Where `answer` cannot answer, Qt handles the exposure.
class ExposeFilter : public QObject {
public:
    ExposeFilter(QWidget &widget, std::function<bool(const QRegion &)> answer)
        : widget(widget), answer(std::move(answer))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose || !static_cast<QWindow *>(watched)->isExposed())
            return false;
        widget.setAttribute(Qt::WA_Mapped);
        return answer(static_cast<QExposeEvent *>(event)->region());
    }

private:
    QWidget &widget;
    std::function<bool(const QRegion &)> answer;
};

// Qt answers a top-level window's ConfigureNotify with a TranslateCoordinates
// round trip on the GUI thread, before anything else runs. The moves that
// follow the pointer are ours: their notifications are kept from Qt, which
// is told the place once, at the end.
class MoveFilter : public QAbstractNativeEventFilter {
public:
    explicit MoveFilter(std::function<bool(const xcb_configure_notify_event_t &)> ours) : ours(std::move(ours))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~MoveFilter() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    MoveFilter(const MoveFilter &) = delete;
    MoveFilter &operator=(const MoveFilter &) = delete;

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        return event->response_type == XCB_CONFIGURE_NOTIFY
               && ours(*reinterpret_cast<const xcb_configure_notify_event_t *>(event));
    }

private:
    std::function<bool(const xcb_configure_notify_event_t &)> ours;
};
} // namespace

PresenterFactory X11Presenter::factory(std::function<bool()> compositorCheck)
{
    return [check = std::move(compositorCheck)](QWidget &window, FrameSource frames) {
        return std::make_unique<X11Presenter>(window, std::move(frames), check);
    };
}

X11Presenter::X11Presenter(QWidget &window, FrameSource frames, std::function<bool()> compositorCheck)
    : window(window),
      frames(std::move(frames)),
      compositorCheck(std::move(compositorCheck)),
      connection(x11::qtConnection()),
      managerWatch(std::make_unique<compositor::ManagerWatch>()),
      shape(std::make_unique<compositor::WindowShape>()),
      canvas(std::make_unique<effectpaint::ShapedCanvas>()),
      exposures(std::make_unique<compositor::ExposureReports>())
{
    markWindow();
}

X11Presenter::~X11Presenter() = default;

// Compositing managers draw shadows by their own rules, read as the window
// maps: picom by _COMPTON_SHADOW whatever its rules, and by window type (its
// sample rules give drag-and-drop icons, which follow the pointer as the
// overlay does, none). The native window exists from here on, unmapped.
void X11Presenter::markWindow()
{
    window.winId();
    QXcbWindowFunctions::setWmWindowType(window.windowHandle(), QXcbWindowFunctions::Dnd);
    compositor::refuseShadow(window.winId());
    compositor::canShape(); // warns at start-up, once, if it cannot
    sharedMemory = FrameUpload::available();
    qDebug() << (sharedMemory ? "Frame path: shared memory (MIT-SHM)" : "Frame path: Qt's repaint (no usable MIT-SHM)");
    // From the first map on: Qt's first paint would make its backing store.
    if (sharedMemory) {
        exposeFilter = std::make_unique<ExposeFilter>(window, [this](const QRegion &exposed) { return answerExposure(exposed); });
        window.windowHandle()->installEventFilter(exposeFilter.get());
    }
}

bool X11Presenter::compositorRunning() const
{
    return compositorCheck ? compositorCheck() : managerWatch->running();
}

void X11Presenter::flush()
{
    if (connection)
        xcb_flush(connection);
}

qreal X11Presenter::scale() const
{
    return window.devicePixelRatioF();
}

// Nothing shows between the map and the first painted frame. xcompmgr gives
// a window that it is told moved or restacked before it ever saw it mapped a
// shadow, kept until the window unmaps, and Qt restacks the window as it
// maps it: so the empty window is mapped once before it moves, once for
// each compositing manager that comes along. Without one nothing draws
// shadows, and the extra map would only delay the one that shows the effect.
// The screen is the window's already: Qt moves a window between X screens
// only by making it anew, which the starter does before it gets here.
void X11Presenter::show(const QRect &area, QScreen *)
{
    settlePlace();
    composited = compositorRunning();
    shape->setEmpty(window.winId());
    shaped = true;
    // The buffer holds the last animation's end: an exposure before the
    // first frame paints this one's.
    wholeNext = true;
    frameCurrent = false;
    // A shaped window shows nothing until its first frame; a translucent
    // one shows whatever it held until its first frame is put.
    nothingShown = !composited;
    // Without shapes the window would show at its old place for a moment.
    if (composited && !window.isVisible() && compositor::canShape() && managerWatch->changes() != announcedFor) {
        compositor::announce(window.winId());
        announcedFor = managerWatch->changes();
    }
    if (window.size() != area.size())
        window.setFixedSize(area.size());
    window.move(area.topLeft());
    window.show();
    // Qt asks itself to paint the window it shows; our own frames paint it,
    // and Qt's paint would make the backing store it then keeps. Qt still
    // counts the window as to be painted whole should its repaint serve.
    if (sharedMemory)
        QCoreApplication::removePostedEvents(&window, QEvent::UpdateRequest);
    // The map goes out before anything is drawn.
    flush();
    if (!pointer)
        pointer = std::make_unique<PointerConnection>();
    watching = pointer->ok() && pointer->arm();
    if (watching)
        pointer->skipEvents(); // motion from before the start is no news
}

// Raw motion is selected only while an effect plays, so a resting pointer
// and an idle overlay cost nothing. A frame that finds motion asks where the
// pointer is and goes on; the reply is taken at a later frame, once it is
// in: no frame waits for the server, and one read is out at most.
std::optional<QPoint> X11Presenter::pointerMoved()
{
    if (!watching)
        return std::nullopt;
    const int sent = pointer->readsAhead();
    const std::optional<QPoint> native = pointer->posWithoutWait();
    reads += pointer->readsAhead() - sent;
    if (!native)
        return std::nullopt;
    return nativeToLogical(*native, currentScreens());
}

int X11Presenter::pointerWaits() const
{
    return pointer ? pointer->waits() : 0;
}

// Qt's own move writes the window's size hints (a property change, whose
// notification comes back) and then asks the server where the window went
// (a round trip): a frame that follows the pointer moves the window itself.
void X11Presenter::move(const QRect &area)
{
    QScreen *screen = window.screen();
    if (window.size() != area.size() || !connection || !screen || !window.isVisible()) {
        settlePlace();
        if (window.size() != area.size())
            window.setFixedSize(area.size());
        window.move(area.topLeft());
        return;
    }
    // Qt keeps each screen's top-left corner and scales from there.
    const QPoint origin = screen->geometry().topLeft();
    const QPointF native = origin + QPointF(area.topLeft() - origin) * screen->devicePixelRatio();
    const uint32_t place[] = {uint32_t(qRound(native.x())), uint32_t(qRound(native.y()))};
    if (!moveFilter)
        moveFilter = std::make_unique<MoveFilter>([this](const xcb_configure_notify_event_t &event) {
            return ownPlace && event.window == window.winId();
        });
    xcb_configure_window(connection, uint32_t(window.winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    ownPlace = area.topLeft(); // the frame that follows flushes it
}

// Qt learns where the window is before anything else moves, sizes or hides
// it: the one notification of its own that it gets is answered as Qt does.
void X11Presenter::settlePlace()
{
    if (!ownPlace)
        return;
    const QPoint place = *ownPlace;
    ownPlace.reset();
    window.move(place);
}

// A compositing manager may come or go at any moment, mid-animation too:
// each frame follows the one present now. The shaped path sets the frame's
// own shape as it paints.
void X11Presenter::followCompositor()
{
    const bool wasShaped = shaped;
    composited = compositorRunning();
    shaped = !composited;
    if (composited && wasShaped) {
        shape->clear(window.winId());
        nothingShown = false;
    }
}

// Qt's repaint at once where our own path cannot: after exposures that we
// answered, Qt still counts the window as waiting for its first paint and
// would take an update() as asked for already.
void X11Presenter::present(const effectpaint::Frame &frame)
{
    if (!presentOwn(frame))
        window.repaint();
}

void X11Presenter::hide()
{
    if (watching)
        pointer->disarm();
    watching = false;
    settlePlace();
    exposures->set(window.winId(), true);
    window.hide();
    releaseMemory();
}

// Nothing plays until the next start: the frame buffer's pages, what the
// canvas only needs to learn, and the heap that they leave free go back to
// the system. The next start paints its first frame whole anyway.
void X11Presenter::releaseMemory()
{
    if (upload)
        upload->discard();
    frameCurrent = false;
    canvas->forget();
    canvas->trim();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void X11Presenter::paint(QPainter &painter, const effectpaint::Frame &frame)
{
    followCompositor();
    nothingShown = effectpaint::showsNothing(frame, window.size());
    if (composited) {
        painter.setRenderHint(QPainter::Antialiasing);
        effectpaint::paint(painter, frame);
        return;
    }
    QImage image(window.size() * window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    canvas->forget();
    drawFrame(image, frame);
    canvas->forget();
    // Equal to the shape in force when our own frames are on screen.
    shape->set(window.winId(), canvas->mask());
    painter.drawImage(QPointF(0, 0), image);
}

// Draws this frame and puts it in the window, bypassing Qt's repaint; false
// where that cannot be done, so that Qt's repaint must.
bool X11Presenter::presentOwn(const effectpaint::Frame &frame)
{
    if (!window.isVisible())
        return false;
    FrameUpload *out = frameUpload();
    if (!out) {
        exposures->set(window.winId(), true); // Qt's repaint waits for them
        return false;
    }
    followCompositor();
    // Frames with nothing in sight (particles flown off, rings still outside
    // the window, the countdown's tail) cost no paint and no put once the
    // window shows nothing.
    const bool empty = effectpaint::showsNothing(frame, window.size());
    if (empty && nothingShown)
        return true;
    nothingShown = empty;
    // Before the shape grows: the whole frame follows it at once.
    exposures->set(window.winId(), composited);
    const QRect changed = changedArea(frame, out->frame());
    if (composited && !wholeNext) {
        out->frame().setDevicePixelRatio(window.devicePixelRatioF());
        effectpaint::paintBlended(out->frame(), frame, changed);
        canvas->forget();
    } else {
        drawFrame(out->frame(), frame);
    }
    // The shape first: pixels put outside the shape in force would be lost.
    if (!composited)
        shape->set(window.winId(), canvas->mask());
    if (wholeNext)
        out->put();
    else
        out->put(changed);
    wholeNext = false;
    flush();
    frameCurrent = true;
    return true;
}

// Puts the exposed part of the frame on screen again, painting it first
// only when the buffer does not hold it yet; false where Qt's repaint must
// answer.
bool X11Presenter::answerExposure(const QRegion &exposed)
{
    if (!window.isVisible())
        return false;
    const std::optional<effectpaint::Frame> frame = frames();
    if (!frame)
        return false;
    if (!frameCurrent || !upload)
        return presentOwn(*frame);
    const qreal ratio = window.devicePixelRatioF();
    const QRectF area(exposed.boundingRect());
    upload->put(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
    flush();
    return true;
}

FrameUpload *X11Presenter::frameUpload()
{
    const std::pair<unsigned long, QSize> key(window.winId(), window.size() * window.devicePixelRatioF());
    if (upload && upload->window() == key.first && upload->size() == key.second)
        return upload.get();
    upload.reset();
    canvas->forget();
    frameCurrent = false;
    if (key == uploadFailedFor)
        return nullptr;
    upload = FrameUpload::create(key.first, key.second);
    if (!upload) {
        uploadFailedFor = key;
        return nullptr;
    }
    nothingShown = false; // a new buffer, not yet put
    wholeNext = true;
    return upload.get();
}

// The pixels (device pixels of `image`) that this frame or the last one
// put may have drawn: all that must be cleared, painted and put.
QRect X11Presenter::changedArea(const effectpaint::Frame &frame, const QImage &image)
{
    const qreal ratio = window.devicePixelRatioF();
    const QRectF reach = effectpaint::extent(frame);
    const QRect drawn = reach.isEmpty()
        ? QRect()
        : QRectF(reach.topLeft() * ratio, reach.size() * ratio).toAlignedRect().adjusted(-1, -1, 1, 1) & image.rect();
    const QRect changed = drawn | lastDrawn;
    lastDrawn = drawn;
    return changed;
}

// Paints this frame over the whole of `image`, in device pixels; for a
// shaped window, the canvas's mask gets its opaque pixels.
void X11Presenter::drawFrame(QImage &image, const effectpaint::Frame &frame)
{
    image.setDevicePixelRatio(window.devicePixelRatioF());
    if (composited) {
        effectpaint::paintBlended(image, frame);
        canvas->forget();
    } else {
        canvas->paint(image, frame);
    }
}
