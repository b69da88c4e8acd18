#pragma once

#include <QVector>

#include <cstdint>

struct xcb_connection_t;

// An X connection of the caller's own to the display DISPLAY names, closed
// with the object, for questions asked on one thread away from Qt's
// connection. Its roots are listed by X screen number.
class OwnConnection {
public:
    OwnConnection();
    ~OwnConnection();
    OwnConnection(const OwnConnection &) = delete;
    OwnConnection &operator=(const OwnConnection &) = delete;

    bool ok() const { return !roots.isEmpty(); }
    xcb_connection_t *xcb() const { return connection; }
    // The root of X screen `screen`; 0 when there is none such.
    uint32_t root(int screen) const { return roots.value(screen); }
    int defaultScreen() const { return firstScreen; }

private:
    xcb_connection_t *connection = nullptr;
    QVector<uint32_t> roots;
    int firstScreen = 0;
};

// The X screen number of Qt's X screen `group` (the inverse of
// qtScreenGroup()).
int xScreenOfGroup(int group, int defaultScreen);
