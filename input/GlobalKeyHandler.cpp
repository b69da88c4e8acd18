#include "GlobalKeyHandler.h"

#include "MotionWatch.h"
#include "Ringcast.h"
#include "SettingsStore.h"
#include "ShakeDetector.h"

#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

GlobalKeyHandler::GlobalKeyHandler(Ringcast *overlay)
    : QObject(nullptr),
      overlay(overlay),
      pointer([] { return QCursor::pos(); }),
      clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      tickClock([this] { return sinceStart.elapsed(); })
{
    sinceStart.start();
    lastMousePos = pointer();
    shakeTimer = new QTimer(this);
    // One shot per grid point, timed from the grid, so the ticks keep to it
    // whether they ran on or woke from a rest; precise, so none comes early.
    shakeTimer->setSingleShot(true);
    shakeTimer->setTimerType(Qt::PreciseTimer);
    connect(shakeTimer, &QTimer::timeout, this, &GlobalKeyHandler::checkMouseShake);
    reloadSettings();
}

GlobalKeyHandler::~GlobalKeyHandler() = default;

void GlobalKeyHandler::setPointerSource(std::function<QPoint()> source)
{
    pointer = std::move(source);
}

void GlobalKeyHandler::setClock(std::function<qint64()> source)
{
    clock = std::move(source);
}

void GlobalKeyHandler::setTickClock(std::function<qint64()> source)
{
    tickClock = std::move(source);
    if (shakeTimer->isActive())
        scheduleShakeTick();
}

void GlobalKeyHandler::setMotionWatch(MotionWatch *watch)
{
    if (motionWatch && shakeSchedule.state() == ShakeSchedule::State::Resting)
        pointerMoved(); // wakes on the old watch before it goes
    delete motionWatch;
    motionWatch = watch;
    shakeSchedule.setCanWatch(watch != nullptr);
    if (!watch)
        return;
    watch->setParent(this);
    connect(watch, &MotionWatch::moved, this, [this] { pointerMoved(); });
}

bool GlobalKeyHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && keyPressed(static_cast<QKeyEvent *>(event)))
        return true;
    if (event->type() == QEvent::KeyRelease
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Control) {
        // Released whatever the state: a release lost to another program is
        // made good by the next one seen here.
        ctrlPressed = false;
        qDebug() << "Ctrl key released";
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Tells whether the press is consumed.
bool GlobalKeyHandler::keyPressed(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control && !ctrlPressed) {
        ctrlPressed = true;
        const QPoint position = pointer();
        qDebug() << "Ctrl key pressed at position:" << position;
        overlay->startAnimation(position);
        return true;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::ShiftModifier)
        && event->key() == Qt::Key_S) {
        qDebug() << "Opening settings dialog";
        emit openSettings();
        return true;
    }
    return false;
}

void GlobalKeyHandler::reloadSettings()
{
    const settings::Store store;
    const bool wasOn = shakeSchedule.state() != ShakeSchedule::State::Off;
    enableShake = store.read(settings::enableShake);
    shakeDistance = store.read(settings::shakeDistance);
    // Strokes are kept for the window: a hand-edited window of days would let
    // the history, and the work of each poll, grow with every stroke.
    shakeWindowMs = std::min(store.read(settings::shakeWindowMs), settings::shakeWindowMs.max);
    shakeAlternations = store.read(settings::shakeAlternations);
    if (enableShake != wasOn)
        switchShake(enableShake);
}

// Off, nothing runs. On again, the position is stored first, as each tick
// stores it, so the movement made meanwhile never becomes a stroke.
void GlobalKeyHandler::switchShake(bool on)
{
    if (!on && motionWatch && shakeSchedule.state() == ShakeSchedule::State::Resting)
        motionWatch->disarm();
    if (on)
        lastMousePos = pointer();
    shakeSchedule.setEnabled(on);
    if (on)
        scheduleShakeTick();
    else
        shakeTimer->stop();
}

void GlobalKeyHandler::scheduleShakeTick()
{
    const qint64 now = tickClock();
    shakeTimer->start(int(shakeSchedule.scheduleFrom(now) - now));
}

void GlobalKeyHandler::checkMouseShake()
{
    const QPoint before = lastMousePos;
    pollShake();
    if (shakeSchedule.state() != ShakeSchedule::State::Ticking)
        return;
    if (shakeSchedule.restAfterTick(lastMousePos != before) && restShake())
        shakeTimer->stop(); // for a tick run by hand, not by the timer
    else
        scheduleShakeTick();
}

// Arms the watch, then reads the pointer once more: a motion before the watch
// was armed shows there, one after it reaches the watch.
bool GlobalKeyHandler::restShake()
{
    const bool ok = motionWatch->arm();
    const bool unchanged = ok && pointer() == lastMousePos;
    shakeSchedule.armed(ok, unchanged);
    if (ok && !unchanged)
        motionWatch->disarm();
    return shakeSchedule.state() == ShakeSchedule::State::Resting;
}

void GlobalKeyHandler::pointerMoved()
{
    if (!shakeSchedule.moved())
        return;
    motionWatch->disarm();
    scheduleShakeTick();
}

// One tick of the poll.
void GlobalKeyHandler::pollShake()
{
    // Off: only follow the pointer, so switching on again never turns the
    // movement made meanwhile into a stroke.
    if (!enableShake) {
        lastMousePos = pointer();
        return;
    }
    const QPoint p = pointer();
    const qint64 now = clock();
    const shake::Outcome outcome = shake::poll(shakeHistory, p.x() - lastMousePos.x(), now,
                                               {shakeDistance, shakeWindowMs, shakeAlternations});
    if (outcome.fired) {
        const QPoint q = pointer();
        qDebug() << "Mouse shake detected (alternations=" << outcome.alternations
                 << ") at position:" << q;
        overlay->startAnimation(q);
    }
    lastMousePos = p;
}
