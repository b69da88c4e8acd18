#pragma once

#include "trigger/Entry.h"

#include <QObject>

#include <functional>

class QKeyEvent;

// Key filter for the program's own windows: Ctrl starts the effect at the
// pointer, through the overlay's entry, and Ctrl+Shift+S asks for the
// settings. Installed on the windows that take the keyboard focus
// (followFocus), it sees their key events and nothing else: an
// application-wide filter would be called for every timer event too.
class GlobalKeyHandler : public QObject {
    Q_OBJECT

public:
    explicit GlobalKeyHandler(trigger::Entry *entry);
    ~GlobalKeyHandler() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Filters the key events of every window of the application that gets
    // the keyboard focus from now on, and of the one that has it: key events
    // go to the focus window first.
    void followFocus();

    // Test seam: where the pointer is at a Ctrl press.
    void setPointerSource(std::function<trigger::Pointer()> source);

signals:
    void openSettings();

private:
    bool keyPressed(const QKeyEvent *event);

    trigger::Entry *entry;
    // The Ctrl trigger: false = armed (the next Ctrl press starts the effect),
    // true = held (Ctrl presses pass until a Ctrl release re-arms it).
    bool ctrlPressed = false;
    std::function<trigger::Pointer()> pointer;
};
