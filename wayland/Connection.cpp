/*
 * Connects to the Wayland display, binds the globals the overlay needs and keeps a list of outputs
 * up to date from the compositor's events. open() does the blocking part: two round trips in which
 * the listener callbacks fill the members through their data pointer, then a check of what is
 * still null. After startReading() the same callbacks run from readEvents() when the socket has
 * data, so outputs and the pointer can come and go later. A failed flush or dispatch ends in
 * checkError(), which marks the connection broken for good.
 */
#include "wayland/Connection.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QRect>
#include <QSocketNotifier>
#include <QtDebug>

#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace wayland {
namespace {

// The empty handlers are needed: libwayland aborts the process when an event arrives whose
// listener entry is null.
void outputGeometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *, const char *,
                    int32_t)
{
}

void layoutPosition(void *data, zxdg_output_v1 *, int32_t x, int32_t y)
{
    // Keeps the size, as layoutSize keeps the corner, so the two events may come in either order.
    // A position of 1920,0 alone leaves the rectangle empty; a size of 1920x1080 then makes it
    // span x 1920 to 3839.
    static_cast<Output *>(data)->layout.moveTopLeft(QPoint(x, y));
}

void layoutSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
{
    static_cast<Output *>(data)->layout.setSize(QSize(width, height));
}

void layoutDone(void *, zxdg_output_v1 *) {}
void layoutName(void *, zxdg_output_v1 *, const char *) {}
void layoutDescription(void *, zxdg_output_v1 *, const char *) {}

const zxdg_output_v1_listener kLayoutListener = {layoutPosition, layoutSize, layoutDone, layoutName,
                                                 layoutDescription};

void outputMode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    // A compositor may list further modes; one without the current flag must not overwrite the
    // size.
    if (flags & WL_OUTPUT_MODE_CURRENT)
        static_cast<Output *>(data)->pixels = QSize(width, height);
}

void outputDone(void *, wl_output *) {}

void outputScale(void *data, wl_output *, int32_t factor)
{
    // outputAt() divides by the scale, so it is kept at 1 or more.
    static_cast<Output *>(data)->scale = factor > 0 ? factor : 1;
}

void outputName(void *data, wl_output *, const char *name)
{
    static_cast<Output *>(data)->name = QString::fromUtf8(name);
}

void outputDescription(void *, wl_output *, const char *) {}

// The entries must stand in the protocol's event order; libwayland picks them by the event's
// number.
const wl_output_listener kOutputListener = {outputGeometry, outputMode,  outputDone,
                                            outputScale,    outputName, outputDescription};

void seatName(void *, wl_seat *, const char *) {}

void pointerLeave(void *, wl_pointer *, uint32_t, wl_surface *) {}
void pointerMotion(void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {}
void pointerButton(void *, wl_pointer *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void pointerAxis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}
void pointerFrame(void *, wl_pointer *) {}
void pointerAxisSource(void *, wl_pointer *, uint32_t) {}
void pointerAxisStop(void *, wl_pointer *, uint32_t, uint32_t) {}
void pointerAxisDiscrete(void *, wl_pointer *, uint32_t, int32_t) {}

// wl_seat and wl_pointer are bound at version 5 at most: the events above.
constexpr uint32_t kSeatVersion = 5;
// Version 4 brings the name and description events. An output offered at 3 is still taken, and its
// name stays empty.
constexpr uint32_t kOutputVersion = 4;
constexpr uint32_t kCompositorVersion = 4; // damage_buffer

template <typename T>
T *bind(wl_registry *registry, uint32_t name, const wl_interface *interface, uint32_t offered, uint32_t wanted)
{
    // The lower version wins: asking for more than is offered is a protocol error, and more than
    // wanted could bring events the listeners have no entry for. A seat offered at 9 is bound at
    // 5, an output offered at 3 at 3.
    return static_cast<T *>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

} // namespace

// Takes over the display; the destructor disconnects it.
Connection::Connection(wl_display *display) : wlDisplay(display) {}

std::unique_ptr<Connection> Connection::open(QString *why)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        *why = QStringLiteral("cannot connect to the Wayland display");
        return nullptr;
    }
    std::unique_ptr<Connection> connection(new Connection(display));
    // On failure the unique_ptr destroys the half-filled connection, and the destructor releases
    // whatever was bound by then. `why` is written without a check, so callers must pass a string.
    if (!connection->collectGlobals(why))
        return nullptr;
    return connection;
}

void Connection::startReading()
{
    // A second call changes nothing; two notifiers on one socket would both call readEvents().
    if (notifier)
        return;
    notifier = new QSocketNotifier(wl_display_get_fd(wlDisplay), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Connection::readEvents);
}

// Two round trips: the globals, then what the outputs and the seat say of
// themselves once bound.
bool Connection::collectGlobals(QString *why)
{
    // Static because libwayland keeps the pointer to the listener, not a copy of it.
    static const wl_registry_listener listener = {global, globalRemove};
    registry = wl_display_get_registry(wlDisplay);
    wl_registry_add_listener(registry, &listener, this);
    if (wl_display_roundtrip(wlDisplay) < 0) {
        *why = QStringLiteral("the Wayland display does not answer");
        return false;
    }
    // Catches outputs announced before the xdg-output manager; describe() skips those that already
    // have their xdg_output. The requests must go out before the second round trip for its answers
    // to include the layout.
    for (const auto &output : outputList)
        describe(*output);
    if (wl_display_roundtrip(wlDisplay) < 0) {
        *why = QStringLiteral("the Wayland display does not answer");
        return false;
    }
    // Checked after both round trips because the pointer exists only once seatCapabilities() has
    // run, and that needs the seat bound in the first.
    if (!layers)
        *why = QStringLiteral("the compositor offers no layer shell (zwlr_layer_shell_v1)");
    else if (!wlCompositor || !wlShm || !seat)
        *why = QStringLiteral("the compositor lacks wl_compositor 4, wl_shm or wl_seat");
    else if (outputList.empty())
        *why = QStringLiteral("the compositor has no output");
    else if (!pointer)
        *why = QStringLiteral("the seat has no pointer");
    else
        return true;
    return false;
}

Connection::~Connection()
{
    // Members may be null here when open() failed midway. The proxies go before the display, since
    // destroying one still uses the connection.
    if (pointer)
        wl_pointer_release(pointer);
    if (seat)
        wl_seat_release(seat);
    for (const auto &output : outputList) {
        if (output->xdgOutput)
            zxdg_output_v1_destroy(output->xdgOutput);
        wl_output_release(output->output);
    }
    if (layers)
        zwlr_layer_shell_v1_destroy(layers);
    if (xdgOutputs)
        zxdg_output_manager_v1_destroy(xdgOutputs);
    if (wlShm)
        wl_shm_destroy(wlShm);
    if (wlCompositor)
        wl_compositor_destroy(wlCompositor);
    if (registry)
        wl_registry_destroy(registry);
    wl_display_disconnect(wlDisplay);
}

void Connection::global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *self = static_cast<Connection *>(data);
    // A compositor global below version 4 is passed over, which leaves wlCompositor null for
    // collectGlobals() to report.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= kCompositorVersion) {
        self->wlCompositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, kCompositorVersion);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        self->wlShm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        // The first seat is kept and further ones are ignored. Version 5 is the least that has
        // wl_seat_release, which the destructor calls.
        self->layers = bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 1);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat && version >= 5) {
        static const wl_seat_listener listener = {seatCapabilities, seatName};
        self->seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, kSeatVersion);
        wl_seat_add_listener(self->seat, &listener, self);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        self->xdgOutputs = bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 2);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 3) {
        auto output = std::make_unique<Output>();
        output->global = name;
        output->output = bind<wl_output>(registry, name, &wl_output_interface, version, kOutputVersion);
        // The listener holds the Output's address. Each Output is allocated on its own, so that
        // address stays good when outputList grows and moves its unique_ptrs.
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        // Does nothing while the manager is not bound yet; for an output plugged in later it asks
        // for the layout at once.
        self->describe(*output);
        self->outputList.push_back(std::move(output));
    }
}

void Connection::globalRemove(void *data, wl_registry *, uint32_t name)
{
    auto *self = static_cast<Connection *>(data);
    auto &outputs = self->outputList;
    for (auto it = outputs.begin(); it != outputs.end(); ++it)
        if ((*it)->global == name) {
            // Emitted while the Output is still whole and listed, so slots can read it and drop
            // their pointers. After the erase below those pointers dangle.
            emit self->outputGone(it->get());
            if (it->get() == self->pointerOutput)
                self->pointerOutput = nullptr;
            // Both proxies are destroyed before the Output they pass to their listeners, so no
            // later event reaches freed memory.
            if ((*it)->xdgOutput)
                zxdg_output_v1_destroy((*it)->xdgOutput);
            wl_output_release((*it)->output);
            outputs.erase(it);
            return;
        }
}

void Connection::seatCapabilities(void *data, wl_seat *seat, uint32_t caps)
{
    // The last entry set is for an event newer than version 5, which a seat bound at 5 does not
    // send.
    static const wl_pointer_listener listener = {pointerEnter,      pointerLeave,    pointerMotion,
                                                 pointerButton,     pointerAxis,     pointerFrame,
                                                 pointerAxisSource, pointerAxisStop, pointerAxisDiscrete,
                                                 nullptr};
    auto *self = static_cast<Connection *>(data);
    const bool has = caps & WL_SEAT_CAPABILITY_POINTER;
    // Capabilities may be announced again unchanged; the test against the current pointer avoids a
    // second wl_pointer and its duplicate enters.
    if (has && !self->pointer) {
        self->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(self->pointer, &listener, self);
    } else if (!has && self->pointer) {
        wl_pointer_release(self->pointer);
        self->pointer = nullptr;
    }
}

void Connection::pointerEnter(void *data, wl_pointer *, uint32_t, wl_surface *surface, int32_t x, int32_t y)
{
    auto *self = static_cast<Connection *>(data);
    // A copy: the watcher may end its watch as it is called.
    const EnterWatch watch = self->enterWatch;
    // The surface is null if it was destroyed while the event was on its way. Coordinates come in
    // 1/256 pixel: 2560 is 10.0.
    if (watch && surface)
        watch(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}

// Null for an output that is not listed, such as one already removed.
const Output *Connection::outputOf(wl_output *output) const
{
    for (const auto &each : outputList)
        if (each->output == output)
            return each.get();
    return nullptr;
}

// Once the manager is bound; outputs announced before it are described after
// the first round trip.
void Connection::describe(Output &output)
{
    if (!xdgOutputs || output.xdgOutput)
        return;
    // The layout arrives later through kLayoutListener; until then it is empty and outputAt() uses
    // its fallback.
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &kLayoutListener, &output);
}

const Output *Connection::outputAt(QPoint point) const
{
    const Output *found = nullptr;
    for (const auto &output : outputList) {
        // Without a layout the output is taken to lie at 0,0 with its mode divided by its scale:
        // 2560x1440 at scale 2 covers 1280x720. Several such outputs overlap, which is why the
        // loop does not stop at the first hit but goes on looking for pointerOutput.
        const QRect area = output->layout.isEmpty() ? QRect(QPoint(), output->pixels / output->scale) : output->layout;
        if (!area.contains(point))
            continue;
        if (output.get() == pointerOutput)
            return output.get();
        if (!found)
            found = output.get();
    }
    return found;
}

void Connection::flush()
{
    if (isBroken)
        return;
    // On EAGAIN the unsent requests stay in libwayland's buffer, so that is not an error.
    if (wl_display_flush(wlDisplay) < 0 && errno != EAGAIN)
        checkError();
}

void Connection::readEvents()
{
    if (isBroken)
        return;
    // Runs the listener callbacks, and may read from the socket, which the notifier has just found
    // readable.
    if (wl_display_dispatch(wlDisplay) < 0) {
        checkError();
        return;
    }
    // Sends the requests that the callbacks queued, such as a configure's acknowledgement.
    flush();
}

void Connection::checkError()
{
    if (isBroken)
        return;
    // Set before the signal, so a slot that calls flush() returns at once and broken() is emitted
    // once.
    isBroken = true;
    // A closed socket stays readable, and the notifier would otherwise fire without end. It is
    // null before startReading().
    if (notifier)
        notifier->setEnabled(false);
    qWarning() << "The Wayland connection broke:" << std::strerror(wl_display_get_error(wlDisplay));
    emit broken();
}

} // namespace wayland
