/*
 * Passes the overlay's calls on to a single FrameSurface, made by a show() that finds an output
 * and dropped by hide(), the next show() or its own `closed`. While there is none, move() and
 * present() do nothing and the scale reads as 1. Areas come in layout coordinates and are passed
 * on relative to an origin in that layout.
 */
#include "wayland/WaylandPresenter.h"

#include "overlay/EffectPaint.h"
#include "wayland/Connection.h"
#include "wayland/FrameSurface.h"

#include <QWidget>
#include <QtDebug>

namespace wayland {

PresenterFactory WaylandPresenter::factory(Connection &connection)
{
    // Captured by reference: the connection must outlive the factory and its presenters.
    return [&connection](QWidget &window, OverlayPresenter::FrameSource frames) -> std::unique_ptr<OverlayPresenter> {
        return std::make_unique<WaylandPresenter>(connection, window, std::move(frames));
    };
}

WaylandPresenter::WaylandPresenter(Connection &connection, QWidget &window, FrameSource frames)
    : connection(connection), window(window), frames(std::move(frames))
{
}

WaylandPresenter::~WaylandPresenter() = default;

void WaylandPresenter::show(const QRect &area, QScreen *)
{
    // Dropped before the lookup, so an area on no output leaves nothing of the previous show().
    surface.reset();
    const Output *output = connection.outputAt(area.center());
    if (!output) {
        qDebug() << "No Wayland output holds" << area.center();
        return;
    }
    // An area at 2000,100 on an output laid out at 1920,0 is placed at 80,100.
    surface = std::make_unique<FrameSurface>(connection, *output, area.topLeft() - output->layout.topLeft(), area.width(),
                                             frames);
    surface->closed = [this] { surface.reset(); };
    qDebug().nospace().noquote() << "Wayland overlay on output " << output->name << " at scale " << output->scale;
}

void WaylandPresenter::move(const QRect &area)
{
    // The output is not looked up again, even when the area's centre leaves it.
    if (surface)
        surface->move(area.topLeft() - surface->layoutOrigin());
}

void WaylandPresenter::present(const effectpaint::Frame &frame)
{
    if (surface)
        surface->present(frame);
}

// Never shown: Qt does not paint the stand-in.
void WaylandPresenter::paint(QPainter &, const effectpaint::Frame &) {}

void WaylandPresenter::hide()
{
    surface.reset();
}

bool WaylandPresenter::showsNothing() const
{
    return !surface || surface->showsNothing();
}

qreal WaylandPresenter::scale() const
{
    return surface ? surface->scale() : 1;
}

} // namespace wayland
