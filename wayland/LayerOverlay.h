#pragma once

#include "overlay/Animation.h"
#include "settings/SettingsSnapshot.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace effectpaint {
struct Frame;
}

namespace wayland {

class Connection;
class FrameSurface;
struct Output;

// One animation with no Qt display: `ringcast --locate` with no copy to
// ask. Its ticks are taken at the compositor's frame callbacks, as many as
// the time since the start calls for; a stretch of frames that show nothing
// waits on a timer with nothing committed.
class LayerOverlay : public QObject {
    Q_OBJECT

public:
    // The surface's side, logical pixels: the X11 overlay's window's.
    static constexpr int kSize = 200;

    explicit LayerOverlay(Connection &connection, QObject *parent = nullptr);
    ~LayerOverlay() override;

    // Plays at `position` (logical pixels) of `output`; a start while one
    // plays starts again there.
    void startAt(const Output &output, QPoint position);
    bool animating() const { return surface != nullptr; }

signals:
    void finished();

private:
    void loadSettings();
    void step();
    void waitQuietTicks();
    void finish();
    effectpaint::Frame frameOf(const animation::Animation &state) const;
    int effectiveRadius() const;

    Connection &connection;
    animation::Animation model;
    settings::Look look;

    std::unique_ptr<FrameSurface> surface;
    QElapsedTimer clock; // since the start: the ticks due
    qint64 ticksDone = 0;
    qint64 presentedTick = -1; // the tick whose frame was presented last
    // Waits for the next tick when a frame callback comes early, through a
    // stretch of empty frames, or for a frame callback that does not come
    // (an output turned off): the animation ends all the same.
    QTimer pace;
};

} // namespace wayland
