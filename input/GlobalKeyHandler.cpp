#include "GlobalKeyHandler.h"

#include "Ringcast.h"
#include "SettingsStore.h"

#include <QCursor>
#include <QTimer>

// Placeholder: the key filter and the shake detector land with their own change.
GlobalKeyHandler::GlobalKeyHandler(Ringcast *overlay) : QObject(nullptr), overlay(overlay)
{
    lastMousePos = QCursor::pos();
    shakeTimer = new QTimer(this);
    reloadSettings();
}

GlobalKeyHandler::~GlobalKeyHandler() = default;

bool GlobalKeyHandler::eventFilter(QObject *watched, QEvent *event)
{
    return QObject::eventFilter(watched, event);
}

void GlobalKeyHandler::reloadSettings()
{
    const settings::Store store;
    enableShake = store.read(settings::enableShake);
    shakeDistance = store.read(settings::shakeDistance);
    shakeWindowMs = store.read(settings::shakeWindowMs);
    shakeAlternations = store.read(settings::shakeAlternations);
}

void GlobalKeyHandler::checkMouseShake() {}
