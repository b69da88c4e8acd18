#pragma once

#include "trigger/Entry.h"

#include <QObject>
#include <QPoint>

class Ringcast;

// The overlay's entry for every trigger: puts the overlay on the X screen of
// the position and starts it there, converted with the monitors of the
// moment. A call on another thread reaches the GUI thread as a queued signal
// whose arguments (a QPoint, an int) Qt itself copies into the event, so the
// GUI thread reads nothing that the calling thread wrote.
class OverlayStarter : public QObject, public trigger::Entry {
    Q_OBJECT

public:
    // A child of `overlay`, so it lives exactly as long.
    explicit OverlayStarter(Ringcast *overlay);

    void start(const trigger::Pointer &pointer) override;

signals:
    // The hand-over to the GUI thread; direct when emitted there.
    void requested(QPoint native, int group);

private:
    void startAt(QPoint native, int group);

    Ringcast *overlay;
};
