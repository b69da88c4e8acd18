#pragma once

#include <QPoint>

#include <cstdint>

struct xcb_connection_t;

// The pointer's global position in the logical coordinates QCursor::pos()
// gives, read on a connection of its own. A query through Qt's connection
// wakes Qt's xcb event thread for every reply; this one wakes only the
// caller, which matters for a poll that runs all day.
class XPointer {
public:
    XPointer();
    ~XPointer();
    XPointer(const XPointer &) = delete;
    XPointer &operator=(const XPointer &) = delete;

    // QCursor::pos() when the connection cannot answer.
    QPoint pos() const;

private:
    xcb_connection_t *connection = nullptr;
    uint32_t root = 0;
};
