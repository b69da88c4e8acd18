#pragma once

#include "overlay/Animation.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FrameUpload;
class QRandomGenerator;
class QTimer;
namespace compositor {
class ExposureReports;
class ManagerWatch;
class WindowShape;
}
namespace effectpaint {
struct Frame;
class ShapedCanvas;
}
namespace settings {
struct Look;
}

// The click-through overlay that plays one pointer-finding animation at a
// time: hidden while idle, shown centred on the pointer while running.
class Ringcast : public QWidget {
    Q_OBJECT

public:
    using EffectKind = animation::EffectKind;
    static constexpr EffectKind Rings = animation::Rings;
    static constexpr EffectKind Burst = animation::Burst;
    static constexpr EffectKind Fountain = animation::Fountain;
    using Particle = animation::Particle;

    explicit Ringcast(QWidget *parent = nullptr);
    ~Ringcast() override;

    // The overlay's settings; a running animation goes on with them. Until
    // the first call, the defaults.
    void setLook(const settings::Look &look);

    // Test seams: wall clock (ms since the epoch) and random source.
    void setClock(std::function<qint64()> clock);
    void setRandomGenerator(QRandomGenerator *generator);
    // Test seam: whether a compositing manager blends the window, asked at
    // each start and each frame.
    void setCompositorCheck(std::function<bool()> check);
    // Test seam: the effect kind of every start from now on, in place of the
    // random draw and its hold; nullopt gives the choice back to the draw.
    void forceEffect(std::optional<EffectKind> kind);

    // Test seam: the 16 ms timer that drives updateAnimation, for tests that
    // stop it and tick by hand.
    QTimer *tickTimer() const { return animationTimer; }

    bool animating() const { return isAnimating; }
    int radius() const { return model.radius(); }
    int effect() const { return model.effect(); }
    int ringColorMode() const { return colorMode; }
    const std::vector<Particle> &particleList() const { return model.particles(); }
    int effectiveRadius() const;
    // False while the running animation shows through a window shape instead.
    bool translucent() const { return composited; }
    // What the next paint draws (overlay/EffectPaint.h).
    effectpaint::Frame paintState() const;
    // The ticks that the timer's next timeout stands for: more than one while
    // the frames to come show nothing.
    int ticksPerTimeout() const { return std::max(batchedTicks, 1); }

public slots:
    void startAnimation(const QPoint &mousePos);
    void updateAnimation();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void markWindow();
    void placeAt(const QPoint &topLeft);
    void followCompositor();
    void finishAnimation();
    void onTimeout();
    void batchQuietTicks();
    void catchUp();
    effectpaint::Frame frameOf(const animation::Animation &state) const;
    bool presentFrame();
    bool answerExposure(const QRegion &exposed);
    FrameUpload *frameUpload();
    void drawFrame(QImage &frame);

    QTimer *animationTimer;
    int maxRadius = 100;
    int animationSpeed = 2;
    bool isAnimating = false;
    int colorMode = 1;
    int sizeMultiplierPercent = 150;
    bool enableAnimation = true;
    animation::Animation model; // the running animation's effect, countdown and particles

    // With a compositing manager the window is translucent; without one it is
    // shaped to each frame's opaque pixels (see drawFrame). Each frame
    // follows the manager present when it paints.
    bool composited = true;
    bool shaped = false; // the window's shape is set: empty before a start's first frame
    bool showsNothing = false; // no pixel of a frame on screen: an empty frame needs no put
    int batchedTicks = 0;      // what the timer's running interval stands for; 0: one tick
    // The empty map ahead of a start is needed once per compositing manager.
    std::unique_ptr<compositor::ManagerWatch> managerWatch;
    int announcedFor = -1; // the manager's change count at the last one

    std::function<bool()> compositorCheck;

    // The shaped path's window shape, and its frames with their opaque pixels.
    std::unique_ptr<compositor::WindowShape> shape;
    std::unique_ptr<effectpaint::ShapedCanvas> canvas;
    // Off while our own frames go to a shaped window.
    std::unique_ptr<compositor::ExposureReports> exposures;
    // Our own path for the frames of a shown window; null where Qt's repaint
    // serves, `uploadFailedFor` then saying for which window and size.
    std::unique_ptr<FrameUpload> upload;
    std::pair<unsigned long, QSize> uploadFailedFor;
    bool frameCurrent = false;       // the upload's buffer holds what the window shows
    QObject *exposeFilter = nullptr; // answers the window's exposures while we own its frames
};
