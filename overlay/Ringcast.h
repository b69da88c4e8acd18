#pragma once

#include "overlay/Animation.h"
#include "overlay/OverlayPresenter.h"
#include "settings/SettingsSnapshot.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QRandomGenerator;
class QTimer;
namespace effectpaint {
struct Frame;
}
namespace settings {
struct Look;
}

// The click-through overlay that plays one pointer-finding animation at a
// time: hidden while idle, shown centred on the pointer while running. It
// holds the window's model (its size and place), the 16 ms timer and the
// effect; how its frames reach the screen is its presenter's.
class Ringcast : public QWidget {
    Q_OBJECT

public:
    // The window's side until the first start, logical pixels.
    static constexpr int kIdleSize = 200;

    // `makePresenter`: the display system's presenter; null for Qt's own
    // repaint (QtPresenter).
    explicit Ringcast(const PresenterFactory &makePresenter = {}, QWidget *parent = nullptr);
    ~Ringcast() override;

    // The overlay's settings; a running animation goes on with them. Until
    // the first call, the defaults.
    void setLook(const settings::Look &look);
    // Plays one animation at `at` with `look`, unsaved: the look set last
    // comes back when it ends.
    void tryLook(const settings::Look &look, const QPoint &at);

    // Whether the desktop asks for less motion, asked at each start while
    // `reducedMotion` leaves it to the desktop; none: it does not.
    void setDesktopMotionQuery(std::function<bool()> query);
    // Whether the next start plays the still ring.
    bool motionReduced() const;

    // Test seams: wall clock (ms since the epoch) and random source.
    void setClock(std::function<qint64()> clock);
    void setRandomGenerator(QRandomGenerator *generator);
    // Test seam: the effect kind of every start from now on, in place of the
    // random draw and its hold; nullopt gives the choice back to the draw.
    void forceEffect(std::optional<animation::EffectKind> kind);

    // Test seam: the animation timer, for tests that stop it and tick by
    // hand. It fires every 16 ms, or once for a stretch of frames that show
    // nothing (ticksPerTimeout()).
    QTimer *tickTimer() const { return animationTimer; }

    bool animating() const { return isAnimating; }
    int radius() const { return model.radius(); }
    int effect() const { return model.effect(); }
    int ringColorMode() const { return colorMode; }
    const std::vector<animation::Particle> &particleList() const { return model.particles(); }
    int effectiveRadius() const;
    // Where the effect is centred, in the window's own pixels.
    QPoint windowPointer() const { return pointerInWindow; }
    // How much farther than at the default size the particles fly.
    double particleScale() const;
    // Where the window goes for an effect of `kind` about `pointer` (logical
    // pixels, global): all of the effect, centred on the pointer, but for
    // what lies beyond the screens.
    QRect effectArea(const QPoint &pointer, int kind) const;
    // The size of that area where no screen edge cuts it.
    QSize effectSize(int kind) const;
    // Test seam: the presenter the frames go to.
    const OverlayPresenter &shownBy() const { return *presenter; }
    // False while the running animation shows through a window shape instead.
    bool translucent() const;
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
    void finishAnimation();
    void onTimeout();
    void batchQuietTicks();
    void catchUp();
    void follow(const QPoint &pointer);
    int stillRadius() const;
    effectpaint::Frame frameOf(const animation::Animation &state) const;

    QTimer *animationTimer;
    int maxRadius = 100;
    int animationSpeed = 2;
    bool isAnimating = false;
    int colorMode = 1;
    int sizeMultiplierPercent = 150;
    bool enableAnimation = true;
    int effectChoice = 0;          // the `effect` setting
    bool contrastOutline = true;   // a second tone along rings and particles
    bool followPointer = true;     // the effect moves with the pointer
    int reducedMotion = 0;         // settings::ReducedMotion
    std::function<bool()> desktopWantsLessMotion;
    settings::Look look;                      // as set last
    std::optional<settings::Look> beforeTry; // to come back after a try
    animation::Animation model; // the running animation's effect, countdown and particles
    int batchedTicks = 0;       // what the timer's running interval stands for; 0: one tick
    QPoint pointerGlobal;       // where the effect is centred, logical px
    QPoint pointerInWindow{kIdleSize / 2, kIdleSize / 2}; // the same in the window's own pixels
    std::unique_ptr<OverlayPresenter> presenter;
};
