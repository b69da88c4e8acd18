#pragma once

#include "trigger/Entry.h"

#include <QObject>

#include <functional>

class QKeyEvent;

// Application-wide key filter for the program's own windows: Ctrl starts the
// effect at the pointer, through the overlay's entry, and Ctrl+Shift+S asks
// for the settings.
class GlobalKeyHandler : public QObject {
    Q_OBJECT

public:
    explicit GlobalKeyHandler(trigger::Entry *entry);
    ~GlobalKeyHandler() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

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
