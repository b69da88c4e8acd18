#pragma once

#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QScreen;
class QWidget;
namespace effectpaint {
struct Frame;
}

// How the overlay's frames reach the screen on one display system: where
// the window shows, how each frame gets there (blended or shaped, shared
// memory or Qt's repaint), its exposures. The overlay (`Ringcast`) keeps the
// window's model, the timer and the effect, and tells its presenter only
// what follows; the presenter speaks the display system's protocol and
// nothing above it does. Every call comes on the GUI thread.
class OverlayPresenter {
public:
    // What the window shows now: the running animation's frame, nothing
    // while idle. The presenter asks it whenever the window must be drawn
    // again without a new frame (an exposure, a repaint it did not ask for).
    using FrameSource = std::function<std::optional<effectpaint::Frame>()>;

    virtual ~OverlayPresenter() = default;

    // Shows the window at `area` (logical pixels, global) on `screen`,
    // holding nothing until the next present(): a start, or a restart
    // somewhere else. `area` may differ in size from the last one.
    virtual void show(const QRect &area, QScreen *screen) = 0;
    // Moves the shown window to `area` (same terms) without clearing it:
    // the effect goes on where the pointer went.
    virtual void move(const QRect &area) = 0;
    // Puts `frame` (in the window's own logical pixels) on screen, or asks
    // for a repaint that will draw it through paint().
    virtual void present(const effectpaint::Frame &frame) = 0;
    // The window's own repaint (QWidget::paintEvent) draws `frame` with
    // `painter`; a presenter that draws no other way never gets it.
    virtual void paint(QPainter &painter, const effectpaint::Frame &frame) = 0;
    // The animation is over: nothing shows until the next show().
    virtual void hide() = 0;

    // What it reports back.
    // Whether the window shows no pixel at all now: a frame that would show
    // nothing either need not be presented (the overlay then takes the ticks
    // of such a stretch at once).
    virtual bool showsNothing() const = 0;
    // Whether the frames are blended over the desktop; false while they
    // show through a window shape instead (no compositing manager).
    virtual bool translucent() const = 0;
    // Device pixels per logical pixel of the window where it is now.
    virtual qreal scale() const = 0;
    // Where the pointer went since the last call (logical pixels, global),
    // asked once a frame while an effect plays and follows the pointer;
    // nothing while it has not moved, or where the presenter cannot tell.
    // Cheap while the pointer rests: no request to the display server then.
    virtual std::optional<QPoint> pointerMoved() { return std::nullopt; }
    // Whether Qt's screens are where this presenter shows windows, so that a
    // window is cut to them; not where the display system places its own
    // surfaces on outputs Qt does not see as it does.
    virtual bool placedOnQtScreens() const { return true; }
};

// Makes the presenter of `window`, the overlay's widget (the presenter's
// window or a stand-in for its size and place), with the overlay's frames.
using PresenterFactory =
    std::function<std::unique_ptr<OverlayPresenter>(QWidget &window, OverlayPresenter::FrameSource frames)>;
