#pragma once

#include "overlay/OverlayPresenter.h"

#include <memory>

namespace wayland {

class Connection;
class FrameSurface;

// The overlay's presenter on a layer-shell compositor, on ringcast's own
// connection: each show() maps a FrameSurface on the output that holds the
// area's centre (the compositor's layout, logical pixels); the overlay's
// widget only stands in for the window's size and is never shown. Frames are
// committed as the compositor's frame callbacks allow, the latest one each
// time.
class WaylandPresenter : public OverlayPresenter {
public:
    static PresenterFactory factory(Connection &connection);

    WaylandPresenter(Connection &connection, QWidget &window, FrameSource frames);
    ~WaylandPresenter() override;

    void show(const QRect &area, QScreen *screen) override;
    void move(const QRect &area) override;
    void present(const effectpaint::Frame &frame) override;
    void paint(QPainter &painter, const effectpaint::Frame &frame) override;
    void hide() override;

    bool showsNothing() const override;
    bool translucent() const override { return true; }
    qreal scale() const override;
    bool placedOnQtScreens() const override { return false; }

private:
    Connection &connection;
    QWidget &window;
    FrameSource frames;
    std::unique_ptr<FrameSurface> surface;
};

} // namespace wayland
