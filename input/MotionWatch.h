#pragma once

#include <QObject>

// Tells the shake poll when the pointer moves, so it can rest in between.
class MotionWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Reports the motions from now on through `moved`, until `disarm`. False
    // when the display cannot report them.
    virtual bool arm() = 0;
    virtual void disarm() = 0;

signals:
    // From the event loop only, never from inside a call of the poll's.
    void moved();
};
