#pragma once

#include "MotionWatch.h"

#include <QPoint>

#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

// The pointer's global position in the logical coordinates QCursor::pos()
// gives, read on a connection of its own, and its motion as XInput2 raw
// motion on that connection's root. A query through Qt's connection wakes
// Qt's xcb event thread for every reply; this one wakes only the caller,
// which matters for a poll that runs all day. The mapping to logical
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
    void select(bool on);
    void readEvents();
    void takeQueuedEvents();
    bool takeEvents(bool fromSocket);

    xcb_connection_t *connection = nullptr;
    uint32_t root = 0;
    uint8_t inputOpcode = 0; // 0: no usable XInput2
    bool refused = false;
    QSocketNotifier *notifier = nullptr;
};
