#pragma once

#include <QObject>
#include <QPoint>

class Ringcast;

// The GUI-thread end of a hotkey press: puts the overlay on the X screen of
// the press and starts it there, converted with the monitors of the moment.
// The listener thread reaches it only through queued calls by name, whose
// arguments Qt copies into the event.
class HotkeyStarter : public QObject {
    Q_OBJECT

public:
    // A child of `overlay`, so it lives exactly as long.
    explicit HotkeyStarter(Ringcast *overlay);

    Q_INVOKABLE void startAt(QPoint native, int group);

private:
    Ringcast *overlay;
};
