#pragma once

#include "app/PointerConnection.h"
#include "input/MotionWatch.h"

#include <QPoint>

class QSocketNotifier;

// The pointer's global position in the logical coordinates QCursor::pos()
// gives, read on a connection of its own, and its motion as XInput2 raw
// motion on that connection's root, watched from the GUI thread's event
// loop. A query through Qt's connection wakes Qt's xcb event thread for
// every reply; this one wakes only the caller. The mapping to logical
// coordinates is nativeToLogical (ScreenScale.h).
class XPointer : public MotionWatch {
    Q_OBJECT

public:
    explicit XPointer(QObject *parent = nullptr);
    ~XPointer() override;

    // QCursor::pos() when the connection cannot answer.
    QPoint pos();

    // False without XInput 2.1 on the server, or once it refused a
    // selection. The selection goes out at once; a refusal shows with the
    // next read, as a wake-up.
    bool arm() override;
    void disarm() override;

private:
    void readEvents();

    PointerConnection link;
    QSocketNotifier *notifier = nullptr;
};
