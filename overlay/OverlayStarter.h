#pragma once

#include <QObject>
#include <QPoint>

class Ringcast;

// The GUI-thread end of every trigger that reads the pointer in X pixels
// (the hotkey, the shake): puts the overlay on the X screen of the position
// and starts it there, converted with the monitors of the moment. The
// triggers' threads reach it only through queued calls by name, whose
// arguments Qt copies into the event.
class OverlayStarter : public QObject {
    Q_OBJECT

public:
    // A child of `overlay`, so it lives exactly as long.
    explicit OverlayStarter(Ringcast *overlay);

    // `native`: X pixels on X screen `group`, in Qt's numbering
    // (qtScreenGroup()).
    Q_INVOKABLE void startAt(QPoint native, int group);

private:
    Ringcast *overlay;
};
