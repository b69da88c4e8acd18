#include "input/GlobalKeyHandler.h"

#include "overlay/Ringcast.h"

#include <QCursor>
#include <QKeyEvent>
#include <QtDebug>

GlobalKeyHandler::GlobalKeyHandler(Ringcast *overlay)
    : QObject(nullptr), overlay(overlay), pointer([] { return QCursor::pos(); })
{
    reloadSettings();
}

GlobalKeyHandler::~GlobalKeyHandler() = default;

void GlobalKeyHandler::setPointerSource(std::function<QPoint()> source)
{
    pointer = std::move(source);
}

void GlobalKeyHandler::setShakeRunner(std::unique_ptr<ShakeRunner> runner)
{
    shakeRunner = std::move(runner);
    // What the constructor just read: no second read of the store.
    if (shakeRunner)
        shakeRunner->setSettings(shake);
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
    shake = readShakeSettings();
    if (shakeRunner)
        shakeRunner->setSettings(shake);
}
