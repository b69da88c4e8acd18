#pragma once

#include "overlay/Animation.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

struct wl_callback;

namespace effectpaint {
struct Frame;
}

namespace wayland {

class Connection;
class LayerSurface;
class ShmBuffer;
struct Output;

// The overlay on a Wayland compositor with a layer shell: one layer surface
// per animation, centred on the pointer on its output, drawn at the output's
// scale by the translucent path's painting, taking no input and no keyboard.
// Each frame waits for the compositor's frame callback; a frame that shows
// nothing on a surface that shows nothing is neither drawn nor committed.
class LayerOverlay : public QObject {
    Q_OBJECT

public:
    // The surface's size, logical pixels: the X11 overlay's window's.
    static constexpr int kSize = 200;

    explicit LayerOverlay(Connection &connection, QObject *parent = nullptr);
    ~LayerOverlay() override;

    // Rereads the overlay's settings; a running animation goes on with them.
    void loadSettings();
    // Test seams, as the X11 overlay's.
    void setClock(std::function<qint64()> clock);
    void forceEffect(std::optional<animation::EffectKind> kind);

    // Plays at `position` (logical pixels) of `output`; a start while one
    // plays starts again there.
    void startAt(const Output &output, QPoint position);
    bool animating() const { return surface != nullptr; }

signals:
    void finished();

private:
    void configured(const QSize &size);
    void step();
    void present();
    void commitFrame(bool empty);
    void waitQuietTicks();
    void finish();
    ShmBuffer *freeBuffer();
    effectpaint::Frame frameOf(const animation::Animation &state) const;
    int effectiveRadius() const;
    static void frameDone(void *data, wl_callback *callback, uint32_t time);

    Connection &connection;
    animation::Animation model;
    int maxRadius = 100;
    int animationSpeed = 2;
    int colorMode = 1;
    int sizeMultiplierPercent = 150;
    bool enableAnimation = true;

    std::unique_ptr<LayerSurface> surface;
    int scale = 1;
    bool mapped = false;       // configured, its first frame committed
    bool showsNothing = false; // the committed frame has no pixel set
    wl_callback *frameCallback = nullptr;
    std::vector<std::unique_ptr<ShmBuffer>> buffers;
    QElapsedTimer clock; // since the start: the ticks due
    qint64 ticksDone = 0;
    qint64 presentedTick = -1; // the tick whose frame was presented last
    // Waits for the next tick when a frame comes early, through a stretch
    // of empty frames, or for a frame callback that does not come (an
    // output turned off): the animation ends all the same.
    QTimer pace;
};

} // namespace wayland
