#include "GlobalKeyHandler.h"

#include "Ringcast.h"
#include "SettingsStore.h"
#include "ShakeDetector.h"

#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace {
constexpr int kShakePollMs = 20;
} // namespace

GlobalKeyHandler::GlobalKeyHandler(Ringcast *overlay)
    : QObject(nullptr),
      overlay(overlay),
      pointer([] { return QCursor::pos(); }),
      clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    lastMousePos = pointer();
    shakeTimer = new QTimer(this);
    connect(shakeTimer, &QTimer::timeout, this, &GlobalKeyHandler::checkMouseShake);
    shakeTimer->start(kShakePollMs);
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
    enableShake = store.read(settings::enableShake);
    shakeDistance = store.read(settings::shakeDistance);
    // Strokes are kept for the window: a hand-edited window of days would let
    // the history, and the work of each poll, grow with every stroke.
    shakeWindowMs = std::min(store.read(settings::shakeWindowMs), settings::shakeWindowMs.max);
    shakeAlternations = store.read(settings::shakeAlternations);
}

void GlobalKeyHandler::checkMouseShake()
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
