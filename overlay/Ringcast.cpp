#include "overlay/Ringcast.h"

#include "overlay/Compositor.h"
#include "overlay/EffectPaint.h"
#include "overlay/FrameUpload.h"
#include "overlay/ShapedCanvas.h"
#include "settings/SettingsStore.h"
#include "x11/QtConnection.h"

#include <QDateTime>
#include <QExposeEvent>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QWindow>
#include <QtDebug>
#include <QtPlatformHeaders/QXcbWindowFunctions>

#include <algorithm>
#include <climits>

namespace {
// While our own frames are on screen, Qt's backing store holds an old frame,
// which Qt puts back where the window is exposed: the present frame follows
// it there once Qt is done. Qt's own handling keeps its idea of the window's
// state, which its repaint needs. A shaped window is exposed wherever its
// shape grows, every frame.
class ExposeFilter : public QObject {
public:
    ExposeFilter(QWidget *widget, std::function<bool(const QRegion &)> answer)
        : QObject(widget), widget(widget), answer(std::move(answer))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            QMetaObject::invokeMethod(
                widget, [this, region = static_cast<QExposeEvent *>(event)->region()] { answer(region); },
                Qt::QueuedConnection);
        return false;
    }

private:
    QWidget *widget;
    std::function<bool(const QRegion &)> answer;
};
} // namespace

Ringcast::Ringcast(QWidget *parent)
    : QWidget(parent),
      animationTimer(new QTimer(this)),
      model([] { return QDateTime::currentMSecsSinceEpoch(); }, QRandomGenerator::global()),
      managerWatch(std::make_unique<compositor::ManagerWatch>()),
      compositorCheck(compositor::running),
      shape(std::make_unique<compositor::WindowShape>()),
      canvas(std::make_unique<effectpaint::ShapedCanvas>()),
      exposures(std::make_unique<compositor::ExposureReports>())
{
    // WindowTransparentForInput makes the X window itself click-through; the
    // widget attribute alone still swallows clicks at the pointer.
    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint
                   | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(200, 200);
    // Precise: an interval that stands for many ticks must not drift by 5 %.
    animationTimer->setTimerType(Qt::PreciseTimer);
    connect(animationTimer, &QTimer::timeout, this, &Ringcast::onTimeout);
    hide();
    markWindow();
    loadSettings();
}

// Compositing managers draw shadows by their own rules, read as the window
// maps: picom by _COMPTON_SHADOW whatever its rules, and by window type (its
// sample rules give drag-and-drop icons, which follow the pointer as the
// overlay does, none). The native window exists from here on, unmapped.
void Ringcast::markWindow()
{
    winId();
    QXcbWindowFunctions::setWmWindowType(windowHandle(), QXcbWindowFunctions::Dnd);
    compositor::refuseShadow(winId());
    compositor::canShape(); // warns at start-up, once, if it cannot
    qDebug() << (FrameUpload::available() ? "Frame path: shared memory (MIT-SHM)"
                                          : "Frame path: Qt's repaint (no usable MIT-SHM)");
}

Ringcast::~Ringcast() = default;

void Ringcast::loadSettings()
{
    catchUp();
    // Bounded: a hand-edited file may hold anything.
    const settings::Store store;
    maxRadius = store.readBounded(settings::maxRadius, maxRadius);
    animationSpeed = store.readBounded(settings::animationSpeed, animationSpeed);
    colorMode = store.read(settings::colorMode, colorMode);
    sizeMultiplierPercent = store.readBounded(settings::sizeMultiplierPercent, sizeMultiplierPercent);
    enableAnimation = store.read(settings::enableAnimation);
}

void Ringcast::setClock(std::function<qint64()> newClock)
{
    model.setClock(std::move(newClock));
}

void Ringcast::setRandomGenerator(QRandomGenerator *generator)
{
    model.setRandomGenerator(generator);
}

void Ringcast::setCompositorCheck(std::function<bool()> check)
{
    compositorCheck = std::move(check);
}

void Ringcast::forceEffect(std::optional<EffectKind> kind)
{
    model.forceEffect(kind);
}

int Ringcast::effectiveRadius() const
{
    return static_cast<int>(maxRadius * sizeMultiplierPercent / 100.0);
}

void Ringcast::startAnimation(const QPoint &mousePos)
{
    if (!enableAnimation) {
        qDebug() << "Animation disabled in settings";
        return;
    }
    composited = compositorCheck();
    // Centred on any position without overflow, however far off it is: X
    // places windows within 16 bits, and Qt's geometry adds the size.
    const auto corner = [](int at, int extent) {
        return int(std::clamp<qint64>(qint64(at) - extent / 2, SHRT_MIN, SHRT_MAX));
    };
    placeAt(QPoint(corner(mousePos.x(), width()), corner(mousePos.y(), height())));
    model.start(size(), effectiveRadius());
    isAnimating = true;
    batchedTicks = 0;
    animationTimer->start(animation::kTickMs);
    qDebug() << "Animation started at position:" << mousePos << "effect:" << model.effect();
    presentFrame();
}

// Nothing shows between the map and the first painted frame. xcompmgr gives
// a window that it is told moved or restacked before it ever saw it mapped a
// shadow, kept until the window unmaps, and Qt restacks the window as it
// maps it: so the empty window is mapped once before it moves, once for
// each compositing manager that comes along. Without one nothing draws
// shadows, and the extra map would only delay the one that shows the effect.
void Ringcast::placeAt(const QPoint &topLeft)
{
    shape->setEmpty(winId());
    shaped = true;
    // A shaped window shows nothing until its first frame; a translucent
    // one shows whatever it held until its first frame is put.
    showsNothing = !composited;
    // Without shapes the window would show at its old place for a moment.
    if (composited && !isVisible() && compositor::canShape() && managerWatch->changes() != announcedFor) {
        compositor::announce(winId());
        announcedFor = managerWatch->changes();
    }
    move(topLeft);
    show();
    // The map goes out before anything is drawn.
    x11::flush();
}

// A compositing manager may come or go at any moment, mid-animation too:
// each frame follows the one present now. The shaped path sets the frame's
// own shape as it paints.
void Ringcast::followCompositor()
{
    const bool wasShaped = shaped;
    composited = compositorCheck();
    shaped = !composited;
    if (composited && wasShaped) {
        shape->clear(winId());
        showsNothing = false;
    }
}

void Ringcast::updateAnimation()
{
    if (!model.advance(animationSpeed))
        finishAnimation();
    if (!isAnimating || !presentFrame())
        update();
}

// A stretch of frames that show nothing (the countdown's tail after the
// last particle, rings still outside the window) costs one timeout: the
// ticks in it are taken all at once when it is over, without a frame.
void Ringcast::onTimeout()
{
    const int quiet = batchedTicks - 1;
    if (batchedTicks > 0) {
        batchedTicks = 0;
        animationTimer->setInterval(animation::kTickMs);
    }
    for (int i = 0; i < quiet && isAnimating; ++i)
        if (!model.advance(animationSpeed))
            finishAnimation();
    if (!isAnimating)
        return;
    updateAnimation();
    if (isAnimating && showsNothing)
        batchQuietTicks();
}

// Plays the coming ticks on a copy until one shows something or ends the
// animation; the timer then waits for that one.
void Ringcast::batchQuietTicks()
{
    constexpr int kMostTicks = 1 << 16;
    animation::Animation ahead = model;
    int ticks = 1;
    for (; ticks < kMostTicks; ++ticks)
        if (!ahead.advance(animationSpeed) || !effectpaint::showsNothing(frameOf(ahead), size()))
            break;
    if (ticks < 2)
        return;
    batchedTicks = ticks;
    animationTimer->setInterval(ticks * animation::kTickMs);
}

// The ticks of a stretch that have passed, taken before anything changes
// how the rest would go.
void Ringcast::catchUp()
{
    if (batchedTicks == 0 || !animationTimer->isActive())
        return;
    const int passed = (animationTimer->interval() - std::max(animationTimer->remainingTime(), 0)) / animation::kTickMs;
    batchedTicks = 0;
    animationTimer->setInterval(animation::kTickMs);
    for (int i = 0; i < passed && isAnimating; ++i)
        if (!model.advance(animationSpeed))
            finishAnimation();
}

void Ringcast::finishAnimation()
{
    isAnimating = false;
    animationTimer->stop();
    exposures->set(winId(), true);
    hide();
    qDebug() << "Animation finished";
}

void Ringcast::paintEvent(QPaintEvent *)
{
    if (!isAnimating)
        return;
    followCompositor();
    showsNothing = effectpaint::showsNothing(paintState(), size());
    QPainter painter(this);
    if (composited) {
        painter.setRenderHint(QPainter::Antialiasing);
        effectpaint::paint(painter, paintState());
        return;
    }
    QImage frame(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    canvas->forget();
    drawFrame(frame);
    canvas->forget();
    // Equal to the shape in force when our own frames are on screen.
    shape->set(winId(), canvas->mask());
    painter.drawImage(QPointF(0, 0), frame);
}

// Draws this frame and puts it in the window, bypassing Qt's repaint; false
// where that cannot be done, so that Qt's repaint must.
bool Ringcast::presentFrame()
{
    if (!isAnimating || !isVisible())
        return false;
    FrameUpload *out = frameUpload();
    if (!out) {
        exposures->set(winId(), true); // Qt's repaint waits for them
        return false;
    }
    followCompositor();
    // Frames with nothing in sight (particles flown off, rings still outside
    // the window, the countdown's tail) cost no paint and no put once the
    // window shows nothing.
    const bool empty = effectpaint::showsNothing(paintState(), size());
    if (empty && showsNothing)
        return true;
    showsNothing = empty;
    // Before the shape grows: the whole frame follows it at once.
    exposures->set(winId(), composited);
    drawFrame(out->frame());
    // The shape first: pixels put outside the shape in force would be lost.
    if (!composited)
        shape->set(winId(), canvas->mask());
    out->put();
    x11::flush();
    frameCurrent = true;
    return true;
}

// Puts the exposed part of the frame on screen again, painting it first
// only when the buffer does not hold it yet.
bool Ringcast::answerExposure(const QRegion &exposed)
{
    if (!frameCurrent || !upload || !isAnimating)
        return presentFrame();
    const qreal ratio = devicePixelRatioF();
    const QRectF area(exposed.boundingRect());
    upload->put(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
    x11::flush();
    return true;
}

FrameUpload *Ringcast::frameUpload()
{
    const std::pair<unsigned long, QSize> key(winId(), size() * devicePixelRatioF());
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
    showsNothing = false; // a new buffer, not yet put
    if (!exposeFilter)
        exposeFilter = new ExposeFilter(this, [this](const QRegion &exposed) { return answerExposure(exposed); });
    windowHandle()->installEventFilter(exposeFilter);
    return upload.get();
}

// Paints this frame over the whole of `frame`, an image in device pixels;
// for a shaped window, the canvas's mask gets its opaque pixels.
void Ringcast::drawFrame(QImage &frame)
{
    frame.setDevicePixelRatio(devicePixelRatioF());
    if (composited) {
        effectpaint::paintBlended(frame, paintState());
        canvas->forget();
    } else {
        canvas->paint(frame, paintState());
    }
}

effectpaint::Frame Ringcast::paintState() const
{
    return frameOf(model);
}

effectpaint::Frame Ringcast::frameOf(const animation::Animation &state) const
{
    return {state.effect(), state.radius(), effectiveRadius(), colorMode, rect().center(), &state.particles()};
}
