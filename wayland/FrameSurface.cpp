#include "wayland/FrameSurface.h"

#include "overlay/EffectPaint.h"
#include "wayland/Connection.h"
#include "wayland/LayerSurface.h"
#include "wayland/ShmBuffer.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QMetaObject>
#include <QtDebug>

#include <wayland-client.h>

#include <algorithm>

namespace wayland {

FrameSurface::FrameSurface(Connection &connection, const Output &output, QPoint topLeft, int side, Latest latest)
    : connection(connection), origin(output.layout.topLeft()), side(side), bufferScale(output.scale), latest(std::move(latest))
{
    // Anchored to the output's top left corner; the margins may be negative
    // near its edges, where the surface then reaches past them, as the X11
    // overlay's window does.
    layer = std::make_unique<LayerSurface>(
        connection, output.output, "ringcast",
        LayerSurface::Placement{ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT,
                                QSize(side, side), topLeft.y(), topLeft.x()});
    layer->passClicksThrough(connection);
    wl_surface_set_buffer_scale(layer->surface(), bufferScale);
    layer->configured = [this](const QSize &) {
        if (configured)
            return;
        configured = true;
        if (pending)
            draw();
    };
    // Queued on an object of this surface's: the call is dropped if the
    // surface goes first, and never reaches a later surface's owner.
    layer->closed = [this] {
        if (closed)
            QMetaObject::invokeMethod(&queue, closed, Qt::QueuedConnection);
    };
    wl_surface_commit(layer->surface());
    connection.flush();
}

FrameSurface::~FrameSurface()
{
    if (callback)
        wl_callback_destroy(callback);
    layer.reset();
    // The compositor may hold them still; destroyed after their surface.
    buffers.clear();
    connection.flush();
}

void FrameSurface::move(QPoint topLeft)
{
    layer->setMargins(topLeft.y(), topLeft.x());
    wl_surface_commit(layer->surface());
    connection.flush();
}

void FrameSurface::present(const effectpaint::Frame &frame)
{
    const bool empty = effectpaint::showsNothing(frame, QSize(side, side));
    if (empty && nothingShown && !pending)
        return;
    pending = true;
    if (!awaitingCompositor())
        draw();
}

// The latest frame, drawn and committed with a frame callback asked for.
void FrameSurface::draw()
{
    const std::optional<effectpaint::Frame> frame = latest();
    pending = false;
    if (!frame)
        return;
    ShmBuffer *buffer = freeBuffer();
    if (!buffer)
        return; // the compositor holds them all: the next callback draws
    QImage &image = buffer->image();
    image.setDevicePixelRatio(bufferScale);
    effectpaint::paintBlended(image, *frame);
    wl_surface *surface = layer->surface();
    wl_surface_attach(surface, buffer->buffer(), 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, buffer->size().width(), buffer->size().height());
    static const wl_callback_listener listener = {done};
    callback = wl_surface_frame(surface);
    wl_callback_add_listener(callback, &listener, this);
    wl_surface_commit(surface);
    buffer->markBusy();
    connection.flush();
    nothingShown = effectpaint::showsNothing(*frame, QSize(side, side));
    if (!drawn) {
        drawn = true;
        qDebug() << "Wayland overlay: first frame committed";
    }
}

void FrameSurface::done(void *data, wl_callback *callback, uint32_t)
{
    auto *self = static_cast<FrameSurface *>(data);
    wl_callback_destroy(callback);
    self->callback = nullptr;
    if (self->pending)
        self->draw();
    // A copy: what it calls may destroy this surface.
    if (const std::function<void()> next = self->frameDone)
        next();
}

ShmBuffer *FrameSurface::freeBuffer()
{
    const QSize pixels(side * bufferScale, side * bufferScale);
    for (const auto &buffer : buffers)
        if (!buffer->busy())
            return buffer.get();
    constexpr size_t kMostBuffers = 3;
    if (buffers.size() >= kMostBuffers)
        return nullptr;
    auto buffer = ShmBuffer::create(connection.shm(), pixels);
    if (!buffer)
        return nullptr;
    buffers.push_back(std::move(buffer));
    return buffers.back().get();
}

} // namespace wayland
