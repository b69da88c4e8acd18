#pragma once

#include "input/ShakePoll.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>

class MotionWatch;
class QKeyEvent;
class QTimer;
class Ringcast;

// Application-wide key filter (Ctrl starts the effect, Ctrl+Shift+S asks for
// the settings) and the mouse-shake detector.
class GlobalKeyHandler : public QObject {
    Q_OBJECT

public:
    explicit GlobalKeyHandler(Ringcast *overlay);
    ~GlobalKeyHandler() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Test seams: the pointer's global position, the wall clock (ms since
    // the epoch) and the clock of the poll's tick grid (ms since start-up).
    // The constructor's own pointer read uses the real pointer.
    void setPointerSource(std::function<QPoint()> source);
    void setClock(std::function<qint64()> source);
    void setTickClock(std::function<qint64()> source);

    // Lets the shake poll rest while the pointer does; without a watch it
    // ticks all the time. Takes ownership; `watch` and the pointer source
    // should see the same display, so a motion is never seen by only one.
    void setMotionWatch(MotionWatch *watch);

    // Hands the shake poll to `runner` for good: the handler's own timer
    // stops, and each settings change goes to the runner instead.
    void setShakeRunner(std::unique_ptr<ShakeRunner> runner);

    // The grid's start: the constructor's moment.
    const QElapsedTimer &startUp() const { return sinceStart; }

signals:
    void openSettings();

public slots:
    void reloadSettings();

private slots:
    void checkMouseShake();

private:
    bool keyPressed(const QKeyEvent *event);
    void scheduleShakeTick();
    void pointerMoved();

    Ringcast *overlay;
    // The Ctrl trigger: false = armed (the next Ctrl press starts the effect),
    // true = held (Ctrl presses pass until a Ctrl release re-arms it).
    bool ctrlPressed = false;
    QTimer *shakeTimer = nullptr;
    ShakePoll shakePoll;
    MotionWatch *motionWatch = nullptr;
    std::unique_ptr<ShakeRunner> shakeRunner;
    QElapsedTimer sinceStart;

    std::function<QPoint()> pointer;
    std::function<qint64()> tickClock;
};
