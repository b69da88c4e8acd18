#include "wayland/LayerOverlay.h"

#include "overlay/EffectPaint.h"
#include "settings/SettingsStore.h"
#include "wayland/Connection.h"
#include "wayland/LayerSurface.h"
#include "wayland/ShmBuffer.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QtDebug>

#include <wayland-client.h>

#include <algorithm>

namespace wayland {

namespace {
// A frame callback that has not come by then is taken as come.
constexpr int kStallMs = 250;
} // namespace

LayerOverlay::LayerOverlay(Connection &connection, QObject *parent)
    : QObject(parent),
      connection(connection),
      model([] { return QDateTime::currentMSecsSinceEpoch(); }, QRandomGenerator::global())
{
    pace.setSingleShot(true);
    pace.setTimerType(Qt::PreciseTimer);
    connect(&pace, &QTimer::timeout, this, &LayerOverlay::step);
    loadSettings();
}

LayerOverlay::~LayerOverlay()
{
    if (frameCallback)
        wl_callback_destroy(frameCallback);
    surface.reset();
    buffers.clear();
    connection.flush();
}

void LayerOverlay::loadSettings()
{
    // Bounded: a hand-edited file may hold anything.
    const settings::Store store;
    maxRadius = store.readBounded(settings::maxRadius, maxRadius);
    animationSpeed = store.readBounded(settings::animationSpeed, animationSpeed);
    colorMode = store.read(settings::colorMode, colorMode);
    sizeMultiplierPercent = store.readBounded(settings::sizeMultiplierPercent, sizeMultiplierPercent);
    enableAnimation = store.read(settings::enableAnimation);
}

void LayerOverlay::setClock(std::function<qint64()> source)
{
    model.setClock(std::move(source));
}

void LayerOverlay::forceEffect(std::optional<animation::EffectKind> kind)
{
    model.forceEffect(kind);
}

int LayerOverlay::effectiveRadius() const
{
    return static_cast<int>(maxRadius * sizeMultiplierPercent / 100.0);
}

void LayerOverlay::startAt(const Output &output, QPoint position)
{
    if (!enableAnimation) {
        qDebug() << "Animation disabled in settings";
        return;
    }
    finish();
    scale = output.scale;
    // Anchored to the output's top left corner; the margins may be negative
    // near its edges, where the surface then reaches past them, as the X11
    // overlay's window does.
    surface = std::make_unique<LayerSurface>(
        connection, output.output, "ringcast",
        LayerSurface::Placement{ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT,
                                QSize(kSize, kSize), position.y() - kSize / 2, position.x() - kSize / 2});
    surface->passClicksThrough(connection);
    wl_surface_set_buffer_scale(surface->surface(), scale);
    surface->configured = [this](const QSize &size) { configured(size); };
    // Not from inside the compositor's event.
    surface->closed = [this] { QMetaObject::invokeMethod(this, &LayerOverlay::finish, Qt::QueuedConnection); };
    wl_surface_commit(surface->surface());
    connection.flush();
    model.start(QSize(kSize, kSize), effectiveRadius());
    clock.start();
    ticksDone = 0;
    presentedTick = -1;
    mapped = false;
    showsNothing = false;
    qDebug() << "Animation started at position:" << position << "effect:" << model.effect();
    qDebug().nospace().noquote() << "Wayland overlay on output " << output.name << " at scale " << scale;
}

void LayerOverlay::configured(const QSize &)
{
    if (mapped)
        return;
    mapped = true;
    step();
}

// The ticks due since the start are played, then their frame presented.
void LayerOverlay::step()
{
    pace.stop();
    if (!surface || !mapped)
        return;
    const qint64 due = clock.elapsed() / animation::kTickMs;
    if (due <= presentedTick) {
        pace.start(int(std::max<qint64>((presentedTick + 1) * animation::kTickMs - clock.elapsed(), 0)));
        return;
    }
    for (; ticksDone < due; ++ticksDone)
        if (!model.advance(animationSpeed)) {
            finish();
            return;
        }
    presentedTick = ticksDone;
    present();
}

void LayerOverlay::present()
{
    const bool empty = effectpaint::showsNothing(frameOf(model), QSize(kSize, kSize));
    if (empty && showsNothing) {
        waitQuietTicks();
        return;
    }
    commitFrame(empty);
}

void LayerOverlay::commitFrame(bool empty)
{
    ShmBuffer *buffer = freeBuffer();
    if (!buffer) {
        finish();
        return;
    }
    QImage &image = buffer->image();
    image.setDevicePixelRatio(scale);
    effectpaint::paintBlended(image, frameOf(model));
    wl_surface *wl = surface->surface();
    wl_surface_attach(wl, buffer->buffer(), 0, 0);
    wl_surface_damage_buffer(wl, 0, 0, buffer->size().width(), buffer->size().height());
    static const wl_callback_listener listener = {frameDone};
    if (!frameCallback) {
        frameCallback = wl_surface_frame(wl);
        wl_callback_add_listener(frameCallback, &listener, this);
    }
    wl_surface_commit(wl);
    buffer->markBusy();
    connection.flush();
    showsNothing = empty;
    pace.start(kStallMs);
}

// Plays the coming ticks on a copy until one shows something or ends the
// animation; the timer waits until then, with nothing committed.
void LayerOverlay::waitQuietTicks()
{
    constexpr int kMostTicks = 1 << 16;
    animation::Animation ahead = model;
    int ticks = 1;
    for (; ticks < kMostTicks; ++ticks)
        if (!ahead.advance(animationSpeed) || !effectpaint::showsNothing(frameOf(ahead), QSize(kSize, kSize)))
            break;
    pace.start(int(std::max<qint64>((ticksDone + ticks) * animation::kTickMs - clock.elapsed(), 0)));
}

void LayerOverlay::frameDone(void *data, wl_callback *callback, uint32_t)
{
    auto *self = static_cast<LayerOverlay *>(data);
    wl_callback_destroy(callback);
    self->frameCallback = nullptr;
    self->step();
}

ShmBuffer *LayerOverlay::freeBuffer()
{
    const QSize pixels(kSize * scale, kSize * scale);
    for (const auto &buffer : buffers)
        if (!buffer->busy() && buffer->size() == pixels)
            return buffer.get();
    buffers.erase(std::remove_if(buffers.begin(), buffers.end(),
                                 [&](const auto &buffer) { return !buffer->busy() && buffer->size() != pixels; }),
                  buffers.end());
    constexpr size_t kMostBuffers = 3;
    if (buffers.size() >= kMostBuffers)
        return nullptr;
    auto buffer = ShmBuffer::create(connection.shm(), pixels);
    if (!buffer)
        return nullptr;
    buffers.push_back(std::move(buffer));
    return buffers.back().get();
}

void LayerOverlay::finish()
{
    pace.stop();
    if (!surface)
        return;
    if (frameCallback) {
        wl_callback_destroy(frameCallback);
        frameCallback = nullptr;
    }
    surface.reset();
    // The compositor may hold them still; new ones for the next start.
    buffers.clear();
    connection.flush();
    qDebug() << "Animation finished";
    emit finished();
}

effectpaint::Frame LayerOverlay::frameOf(const animation::Animation &state) const
{
    return {state.effect(), state.radius(), effectiveRadius(), colorMode, QPoint(kSize / 2, kSize / 2),
            &state.particles()};
}

} // namespace wayland
