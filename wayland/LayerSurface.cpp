/*
 * Wraps a wl_surface and its layer-shell role as one object, placed on the overlay layer of one
 * output. The constructor queues the placement but commits nothing: the owner sets its callbacks
 * and makes the first commit, to which the compositor answers with a configure. Buffers may be
 * attached from then on.
 */
#include "wayland/LayerSurface.h"

#include "wayland/Connection.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <wayland-client.h>

// get_popup names xdg-shell's popup, which ringcast never makes: the
// protocol's code needs its interface to exist, not to be usable.
extern "C" const wl_interface xdg_popup_interface = {"xdg_popup", 1, 0, nullptr, 0, nullptr};

namespace wayland {

LayerSurface::LayerSurface(Connection &connection, wl_output *output, const char *purpose, const Placement &placement)
    : wlSurface(wl_compositor_create_surface(connection.compositor())),
      layer(zwlr_layer_shell_v1_get_layer_surface(connection.layerShell(), wlSurface, output,
                                                  ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, purpose))
{
    static const zwlr_layer_surface_v1_listener listener = {configure, close};
    zwlr_layer_surface_v1_add_listener(layer, &listener, this);
    zwlr_layer_surface_v1_set_anchor(layer, placement.anchors);
    zwlr_layer_surface_v1_set_size(layer, uint32_t(placement.size.width()), uint32_t(placement.size.height()));
    zwlr_layer_surface_v1_set_margin(layer, placement.top, 0, 0, placement.left);
    // With -1 the compositor ignores the space panels reserve, so margins count from the output's
    // real edge.
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
}

LayerSurface::~LayerSurface()
{
    // The role object must go before its surface.
    zwlr_layer_surface_v1_destroy(layer);
    wl_surface_destroy(wlSurface);
}

void LayerSurface::setMargins(int top, int left)
{
    // Takes effect at the owner's next commit, as FrameSurface::move() makes.
    zwlr_layer_surface_v1_set_margin(layer, top, 0, 0, left);
}

void LayerSurface::passClicksThrough(Connection &connection)
{
    wl_region *none = wl_compositor_create_region(connection.compositor());
    // An empty region takes no input, whereas a null one would mean the whole surface. The region
    // is copied, so it can be destroyed at once.
    wl_surface_set_input_region(wlSurface, none);
    wl_region_destroy(none);
}

void LayerSurface::configure(void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t width, uint32_t height)
{
    auto *self = static_cast<LayerSurface *>(data);
    // Acknowledged before the callback, which may draw and commit a buffer straight away.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    if (self->configured)
        self->configured(QSize(int(width), int(height)));
}

void LayerSurface::close(void *data, zwlr_layer_surface_v1 *)
{
    auto *self = static_cast<LayerSurface *>(data);
    if (self->closed)
        self->closed();
}

} // namespace wayland
