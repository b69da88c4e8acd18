#pragma once

#include <QLockFile>
#include <QString>

namespace settings {

// The lock that Qt's store holds while it saves a file, `<file>.lock`, taken
// the way QLockFile takes it. A save waits while the owner is alive, for at
// most kWaitMs; a lock of an ended process is taken over at once. One whose
// owner cannot be read (left empty or damaged by a save killed as it made
// the lock) is taken over once it is older than kUnreadableStaleMs, where Qt
// waits 30 s: a live owner writes its line within microseconds. While held,
// the lock is removed if the process ends by exit() (Qt's, when the X server
// goes) or by SIGTERM, SIGINT or SIGHUP left at their default action.
class SaveLock {
public:
    explicit SaveLock(const QString &settingsFile);
    ~SaveLock();
    Q_DISABLE_COPY(SaveLock)

    // Takes the lock, waiting for it as above. A lock path that is not a
    // small regular file is never opened and counts as held.
    bool take();

    static constexpr int kWaitMs = 3000;
    static constexpr int kUnreadableStaleMs = 1000;
    static constexpr int kRetryMs = 20;

private:
    bool takeOverUnreadable();

    QString path;
    QLockFile lock; // unlocked, and so removed, when the save is done
    bool watched;   // removed on the way out of the process, too
};

} // namespace settings
