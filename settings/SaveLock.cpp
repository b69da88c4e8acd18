#include "settings/SaveLock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>

namespace settings {

namespace {

// Anything but a small regular file is not one Qt made; reading it could
// block (a FIFO) or never end (a device).
bool usable(const QString &lockFile)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(lockFile).constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_size <= 4096;
}

// A lock whose owner Qt cannot read, and that no save is still making.
bool unreadableAndOld(const QString &lockFile)
{
    qint64 pid = 0;
    QString host, application;
    if (!usable(lockFile) || !QFileInfo::exists(lockFile)
        || QLockFile(lockFile).getLockInfo(&pid, &host, &application))
        return false;
    const QDateTime modified = QFileInfo(lockFile).lastModified();
    return modified.isValid()
           && qAbs(modified.msecsTo(QDateTime::currentDateTime())) > SaveLock::kUnreadableStaleMs;
}

} // namespace

SaveLock::SaveLock(const QString &settingsFile)
    : path(settingsFile + QLatin1String(".lock")), lock(path)
{
}

bool SaveLock::take()
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (!usable(path))
            return false;
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        if (takeOverUnreadable())
            continue;
        if (waited.elapsed() >= kWaitMs)
            return false;
        QThread::msleep(kRetryMs);
    }
}

// As Qt takes over the lock of an ended process: under the ".rmlock" that
// keeps two takers apart, looked at once more, and removed only if no live
// process holds the file's own lock (flock and fcntl, which QLockFile takes
// before it writes its line) as well.
bool SaveLock::takeOverUnreadable()
{
    if (!unreadableAndOld(path))
        return false;
    const QString guardPath = path + QLatin1String(".rmlock");
    if (!usable(guardPath))
        return false;
    QLockFile guard(guardPath);
    // Held for microseconds: one older than this was left by a killed taker.
    guard.setStaleLockTime(kUnreadableStaleMs);
    if (!guard.tryLock(0) || !unreadableAndOld(path))
        return false;
    return QLockFile(path).removeStaleLockFile();
}

} // namespace settings
