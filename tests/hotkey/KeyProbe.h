#pragma once

#include <QList>

struct _XDisplay;

// Another X client: a small window holding the keyboard focus that records
// the keycodes of the key presses it receives.
class KeyProbe {
public:
    KeyProbe();
    ~KeyProbe();
    KeyProbe(const KeyProbe &) = delete;
    KeyProbe &operator=(const KeyProbe &) = delete;

    bool ok() const { return focused; }
    // Holds Ctrl+Alt+M, also with Num Lock, as a program that owns it would.
    void grabHotkey();
    static int keycode(const char *keysymName);
    // Collects presses until one with `keycode` arrives; false on time-out.
    bool waitForPress(int keycode, int timeoutMs = 3000);
    QList<int> presses() const { return received; }
    void clear() { received.clear(); }

private:
    void collect();

    _XDisplay *display = nullptr;
    unsigned long window = 0;
    bool focused = false;
    QList<int> received;
};
