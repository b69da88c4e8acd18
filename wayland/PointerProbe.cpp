/*
 * Puts a transparent surface on each output and waits for the pointer to enter one. find() queues
 * its callback, and when no search runs it also maps the surfaces, sets the enter watch and starts
 * the timer, whose running state is what marks a search. An enter or the timeout leads to end(),
 * which drops the surfaces and answers with null whoever still waits.
 */
#include "wayland/PointerProbe.h"

#include "wayland/Connection.h"
#include "wayland/LayerSurface.h"
#include "wayland/ShmBuffer.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QtDebug>

#include <wayland-client.h>

#include <algorithm>

namespace wayland {

struct PointerProbe::Probe {
    const Output *output;
    std::unique_ptr<LayerSurface> surface;
    std::unique_ptr<ShmBuffer> buffer; // clear: a fresh memfd is all zeros
};

PointerProbe::PointerProbe(Connection &connection, int boundMs, QObject *parent)
    : QObject(parent), connection(connection)
{
    bound.setSingleShot(true);
    bound.setInterval(boundMs);
    // A probe on an output that goes can find nothing there.
    connect(&connection, &Connection::outputGone, this, [this](const Output *output) {
        // The search goes on even with no probe left: the timer then answers the callers.
        probes.erase(std::remove_if(probes.begin(), probes.end(),
                                    [output](const auto &probe) { return probe->output == output; }),
                     probes.end());
    });
    connect(&bound, &QTimer::timeout, this, [this] {
        qDebug().nospace() << "Pointer not found within " << bound.interval()
                           << " ms (no pointer enter: a button held?); nothing drawn";
        end();
    });
}

PointerProbe::~PointerProbe()
{
    // The watch captures `this`, so it must not outlive the object. Callers still waiting get no
    // answer.
    connection.watchEnter({});
}

void PointerProbe::find(Found found)
{
    waiting.push_back(std::move(found));
    if (searching())
        return;
    constexpr uint32_t kEveryEdge = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                    | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
    for (const auto &output : connection.outputs()) {
        auto probe = std::make_unique<Probe>();
        probe->output = output.get();
        probe->surface = std::make_unique<LayerSurface>(connection, output->output, "ringcast-pointer-probe",
                                                        LayerSurface::Placement{kEveryEdge, QSize(0, 0), 0, 0});
        Probe *raw = probe.get();
        // `raw` stays good when the probe moves into `probes`: only the owning pointer moves, and
        // the probe owns the surface that holds this callback.
        raw->surface->configured = [this, raw](const QSize &size) {
            // Once a buffer is attached, later configures change nothing; after a failed creation
            // the next configure tries again.
            if (raw->buffer || size.isEmpty())
                return;
            raw->buffer = ShmBuffer::create(connection.shm(), size);
            if (!raw->buffer)
                return;
            wl_surface_attach(raw->surface->surface(), raw->buffer->buffer(), 0, 0);
            wl_surface_commit(raw->surface->surface());
            connection.flush();
        };
        // This commit without a buffer asks for the first configure; attaching a buffer before
        // that is a protocol error.
        wl_surface_commit(probe->surface->surface());
        probes.push_back(std::move(probe));
    }
    connection.watchEnter([this](wl_surface *surface, double x, double y) {
        for (const auto &probe : probes)
            if (probe->surface->surface() == surface) {
                entered(probe->output, QPointF(x, y));
                // entered() has emptied `probes`, so the loop must not go on.
                return;
            }
    });
    connection.flush();
    bound.start();
}

void PointerProbe::entered(const Output *output, QPointF position)
{
    const Output *at = output;
    connection.setPointerOutput(output);
    // Taken out before end(), which would otherwise answer these callers with null.
    std::vector<Found> callers;
    callers.swap(waiting);
    end();
    for (const Found &found : callers)
        found(at, position);
}

// The probes go first, in one flush with whatever the callers map next.
void PointerProbe::end()
{
    bound.stop();
    connection.watchEnter({});
    probes.clear();
    // The list is swapped out so that a callback can call find() again: the timer is stopped, and
    // its entry starts a new search instead of growing the list being walked.
    std::vector<Found> callers;
    callers.swap(waiting);
    for (const Found &found : callers)
        found(nullptr, QPointF());
    connection.flush();
}

} // namespace wayland
