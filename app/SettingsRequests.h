#pragma once

#include <functional>
#include <memory>

class GlobalKeyHandler;
class HotkeyListener;
class QDialog;
class Ringcast;
class SettingsDialog;
class SettingsFileWatcher;

// The running instance's settings dialog. Built at the first request, not at
// start-up: it loads fonts and text shaping (some 5 MB and 14 ms) that a
// program waiting in the background never needs otherwise. Every request
// shows it filled from the store as it is then, so its OK never writes back
// values that were saved elsewhere meanwhile.
class InstanceDialog {
public:
    InstanceDialog();
    ~InstanceDialog();

    // The dialog, built now or refilled from the store.
    QDialog *refreshed();
    // The dialog if it has been built, else null.
    QDialog *current() const;

private:
    std::unique_ptr<SettingsDialog> dialog;
};

// After a save: the overlay, then the key handler, then the hotkey listener
// (if there is one) reread the store.
void rereadSettings(Ringcast *overlay, GlobalKeyHandler *keyHandler, HotkeyListener *listener = nullptr);

// One settings request of a running instance: runs the dialog modally and,
// once it is accepted, calls `reread`. Refers to the dialog without owning
// it.
class SettingsRequestHandler {
public:
    SettingsRequestHandler(InstanceDialog *dialog, std::function<void()> reread);
    void operator()() const;

private:
    InstanceDialog *dialog;
    std::function<void()> reread;
};

// Runs a handler for `dialog` inside every openSettings emission of
// `keyHandler`, for as long as the key handler lives. With a `watcher`, the
// save that an accepted dialog made is marked as seen, so it is not reread
// a second time.
void connectSettingsRequests(GlobalKeyHandler *keyHandler, InstanceDialog *dialog, Ringcast *overlay,
                             SettingsFileWatcher *watcher = nullptr, HotkeyListener *listener = nullptr);

// Rereads after every save that `watcher` reports, as after an accepted
// dialog of this instance.
void connectSettingsFile(SettingsFileWatcher *watcher, Ringcast *overlay, GlobalKeyHandler *keyHandler,
                         HotkeyListener *listener = nullptr);

// "--settings": one dialog, run modally; the status is 0 whatever its result.
int runStandaloneSettings();
