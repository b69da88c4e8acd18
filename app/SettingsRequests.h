#pragma once

#include <functional>

class GlobalKeyHandler;
class QDialog;
class Ringcast;

// One settings request of a running instance: runs the dialog modally and,
// once it is accepted, has the overlay and then the key handler reread the
// store. Refers to the dialog without owning it.
class SettingsRequestHandler {
public:
    SettingsRequestHandler(QDialog *dialog, std::function<void()> rereadOverlay,
                           std::function<void()> rereadKeyHandler);
    void operator()() const;

private:
    QDialog *dialog;
    std::function<void()> rereadOverlay;
    std::function<void()> rereadKeyHandler;
};

// Runs a handler for `dialog` inside every openSettings emission of
// `keyHandler`, for as long as the key handler lives.
void connectSettingsRequests(GlobalKeyHandler *keyHandler, QDialog *dialog, Ringcast *overlay);

// "--settings": one dialog, run modally; the status is 0 whatever its result.
int runStandaloneSettings();
