#pragma once

#include "settings/SettingsSnapshot.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GlobalKeyHandler;
class QDialog;
class SettingsDialog;
class SettingsFileWatcher;

// The program's parts that take settings, each its own struct of one
// snapshot: a change is read once, by reread(), or comes as the snapshot the
// dialog saved, and every part gets it. A part is added with one line where
// the parts are wired.
class SettingsParts {
public:
    using Take = std::function<void(const settings::Snapshot &)>;

    void add(Take take) { parts.push_back(std::move(take)); }
    // `part->take(snapshot.*which)` at every change.
    template <typename Part, typename Settings>
    void add(Part *part, void (Part::*take)(const Settings &), Settings settings::Snapshot::*which)
    {
        add([part, take, which](const settings::Snapshot &snapshot) { (part->*take)(snapshot.*which); });
    }

    // Hands `snapshot` to every part, in the order they were added.
    void apply(const settings::Snapshot &snapshot);
    // One look at the store, handed to every part.
    void reread();
    // What the parts were given last (the defaults before that).
    const settings::Snapshot &current() const { return last; }

private:
    std::vector<Take> parts;
    settings::Snapshot last;
};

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
    // What its last OK saved; empty if that save failed or there was none.
    std::optional<settings::Snapshot> saved() const;
    // Where the dialog's "Try" goes, from its first build on.
    void setTry(std::function<void(const settings::Look &, const QPoint &)> tryIt) { tryLook = std::move(tryIt); }

private:
    std::unique_ptr<SettingsDialog> dialog;
    std::function<void(const settings::Look &, const QPoint &)> tryLook;
};

// One settings request of a running instance: runs the dialog modally and,
// once it is accepted, hands `parts` what it saved (or, if the save failed,
// what the store holds). Refers to both without owning them.
class SettingsRequestHandler {
public:
    SettingsRequestHandler(InstanceDialog *dialog, SettingsParts *parts, std::function<void()> beforeHandOver = {});
    void operator()() const;

private:
    InstanceDialog *dialog;
    SettingsParts *parts;
    std::function<void()> beforeHandOver;
};

// Runs a handler for `dialog` inside every openSettings emission of
// `keyHandler`, for as long as the key handler lives. With a `watcher`, the
// save that an accepted dialog made is marked as seen, so it is not read
// a second time.
void connectSettingsRequests(GlobalKeyHandler *keyHandler, InstanceDialog *dialog, SettingsParts *parts,
                             SettingsFileWatcher *watcher = nullptr);

// Rereads after every save that `watcher` reports, as after an accepted
// dialog of this instance.
void connectSettingsFile(SettingsFileWatcher *watcher, SettingsParts *parts);

// "--settings": one dialog, run modally; the status is 0 whatever its result.
// `tryIt` plays the dialog's "Try" (the look shown, and where).
using TryLook = std::function<void(const settings::Look &, const QPoint &)>;
int runStandaloneSettings(const TryLook &tryIt = {});
