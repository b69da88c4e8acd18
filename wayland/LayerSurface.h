#pragma once

#include <QSize>

#include <functional>

struct wl_output;
struct wl_surface;
struct zwlr_layer_surface_v1;

namespace wayland {

class Connection;

// A wl_surface on the output's Overlay layer, above every window: no
// keyboard, an exclusive zone of -1 (moved for no panel), no buffer until
// the compositor's first configure, which `configured` gets with the size
// to use. Destroyed with the object.
class LayerSurface {
public:
    struct Placement {
        uint32_t anchors = 0;  // zwlr_layer_surface_v1 anchor bits
        QSize size{0, 0};      // logical pixels; 0: between opposite anchors
        int top = 0;           // margins from the anchored edges
        int left = 0;
    };

    LayerSurface(Connection &connection, wl_output *output, const char *purpose, const Placement &placement);
    ~LayerSurface();
    LayerSurface(const LayerSurface &) = delete;
    LayerSurface &operator=(const LayerSurface &) = delete;

    wl_surface *surface() const { return wlSurface; }
    // Called at each configure, already acknowledged, with the size the
    // compositor asks for.
    std::function<void(const QSize &)> configured;
    // The compositor has taken the surface away.
    std::function<void()> closed;
    // The top and left margins, at the next commit.
    void setMargins(int top, int left);
    // Takes no clicks: an empty input region, set before the first buffer.
    void passClicksThrough(Connection &connection);

private:
    static void configure(void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t width, uint32_t height);
    static void close(void *data, zwlr_layer_surface_v1 *layer);

    wl_surface *wlSurface;
    zwlr_layer_surface_v1 *layer;
};

} // namespace wayland
