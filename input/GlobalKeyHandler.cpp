#include "input/GlobalKeyHandler.h"

#include "x11/PointerNow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>
#include <QKeyEvent>
#include <QtDebug>

namespace {

// The pointer as the server has it; without X, where Qt has it.
trigger::Pointer pointerNow()
{
    if (const std::optional<x11::NativePointer> now = x11::pointerOnQtConnection())
        return {now->position, now->group};
    return {QCursor::pos(), 0};
}

} // namespace

GlobalKeyHandler::GlobalKeyHandler(trigger::Entry *entry) : QObject(nullptr), entry(entry), pointer(pointerNow) {}

GlobalKeyHandler::~GlobalKeyHandler() = default;

void GlobalKeyHandler::setPointerSource(std::function<trigger::Pointer()> source)
{
    pointer = std::move(source);
}

void GlobalKeyHandler::followFocus()
{
    // Installing again on a window that has the filter keeps one.
    const auto watch = [this](QWindow *window) {
        if (window)
            window->installEventFilter(this);
    };
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, watch);
    watch(QGuiApplication::focusWindow());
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
        const trigger::Pointer position = pointer();
        qDebug() << "Ctrl key pressed at position:" << position.native;
        entry->start(position);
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
