#include "input/GlobalKeyHandler.h"

#include "input/MotionWatch.h"
#include "overlay/Ringcast.h"
#include "settings/SettingsStore.h"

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
      tickClock([this] { return sinceStart.elapsed(); })
{
    sinceStart.start();
    shakePoll.hooks.pointer = [this] { return pointer(); };
    shakePoll.hooks.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    shakePoll.hooks.start = [overlay](const QPoint &position) { overlay->startAnimation(position); };
    shakePoll.storePosition();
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
    shakePoll.hooks.clock = std::move(source);
}

void GlobalKeyHandler::setTickClock(std::function<qint64()> source)
{
    tickClock = std::move(source);
    if (shakeTimer->isActive())
        scheduleShakeTick();
}

void GlobalKeyHandler::setMotionWatch(MotionWatch *watch)
{
    if (motionWatch && shakePoll.state() == ShakeSchedule::State::Resting)
        pointerMoved(); // wakes on the old watch before it goes
    delete motionWatch;
    motionWatch = watch;
    if (!watch) {
        shakePoll.setWatch({}, {});
        return;
    }
    shakePoll.setWatch([watch] { return watch->arm(); }, [watch] { watch->disarm(); });
    watch->setParent(this);
    connect(watch, &MotionWatch::moved, this, [this] { pointerMoved(); });
}

void GlobalKeyHandler::setShakeRunner(std::unique_ptr<ShakeRunner> runner)
{
    setMotionWatch(nullptr);
    shakeTimer->stop();
    shakeRunner = std::move(runner);
    // What the constructor just read: no second read of the store.
    shakeRunner->setSettings(shakePoll.settings());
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
    ShakeSettings shake;
    shake.enableShake = store.read(settings::enableShake);
    shake.shakeDistance = store.read(settings::shakeDistance);
    // Strokes are kept for the window: a hand-edited window of days would let
    // the history, and the work of each poll, grow with every stroke.
    shake.shakeWindowMs = std::min(store.read(settings::shakeWindowMs), settings::shakeWindowMs.max);
    shake.shakeAlternations = store.read(settings::shakeAlternations);
    if (shakeRunner) {
        shakeRunner->setSettings(shake);
        return;
    }
    if (!shakePoll.setSettings(shake))
        return;
    if (shake.enableShake)
        scheduleShakeTick();
    else
        shakeTimer->stop();
}

void GlobalKeyHandler::scheduleShakeTick()
{
    const qint64 now = tickClock();
    shakeTimer->start(int(shakePoll.nextTick(now) - now));
}

void GlobalKeyHandler::checkMouseShake()
{
    switch (shakePoll.tick()) {
    case ShakeSchedule::State::Ticking:
        scheduleShakeTick();
        break;
    case ShakeSchedule::State::Resting:
        shakeTimer->stop(); // for a tick run by hand, not by the timer
        break;
    case ShakeSchedule::State::Off:
        break;
    }
}

void GlobalKeyHandler::pointerMoved()
{
    if (shakePoll.moved())
        scheduleShakeTick();
}
