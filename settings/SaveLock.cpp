#include "settings/SaveLock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The lock file this process takes or holds, for a removal on the way out
// that may run in a signal handler, on any thread, at any step of a take or
// a release: a fixed buffer, a count of the locks under way, and the pid
// that Qt's lock file starts with, so that only a lock of ours is removed.
char lockPath[4096];
std::atomic<int> underWay{0};
// Qt writes its lock's line after it has made the file, with more calls in
// between: a signal that comes meanwhile waits for the take to end.
std::atomic<int> taking{0};
std::atomic<int> deferred{0};
// Set as the process exits: a save's thread that runs on meanwhile takes no
// new lock, which nothing would remove.
std::atomic<bool> ending{false};

bool ownedByThisProcess()
{
    const int fd = ::open(lockPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    char line[32] = {};
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    long pid = 0;
    for (ssize_t i = 0; i < n && line[i] >= '0' && line[i] <= '9'; ++i)
        pid = pid * 10 + (line[i] - '0');
    return pid == long(::getpid());
}

void removeOurs()
{
    if (underWay.load() > 0 && ownedByThisProcess())
        ::unlink(lockPath);
}

void endAsSignalled(int signal)
{
    removeOurs();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void endedBySignal(int signal)
{
    // The interrupted code may be about to read errno.
    const int savedErrno = errno;
    if (taking.load() > 0)
        deferred = signal;
    else
        endAsSignalled(signal);
    errno = savedErrno;
}

// Takes `lock` with signals' ends held back until the lock file is whole.
bool tryTake(QLockFile &lock)
{
    ++taking;
    const bool taken = !ending.load() && lock.tryLock(0);
    --taking;
    if (const int signal = deferred.exchange(0))
        endAsSignalled(signal);
    return taken;
}

// exit() from another thread may come while a save's thread is taking the
// lock: its line is written within microseconds.
void removeOursAtExit()
{
    ending = true;
    for (int wait = 0; taking.load() > 0 && wait < 100; ++wait)
        ::usleep(1000);
    removeOurs();
}

// Once: the exits that skip the destructor remove the lock too.
void removeOnTheWayOut()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        std::atexit(removeOursAtExit);
        std::at_quick_exit(removeOursAtExit);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
                continue; // a handler of the program's own, or ignored
            struct sigaction action {};
            action.sa_handler = endedBySignal;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

// From the start, so that an exit that begins before the first save still
// holds back the saves that follow it.
const bool installedAtStart = (removeOnTheWayOut(), true);

// Every lock of the store has the one path.
bool watch(const QString &lockFile)
{
    const QByteArray name = QFile::encodeName(QFileInfo(lockFile).absoluteFilePath());
    if (name.size() >= int(sizeof lockPath))
        return false;
    removeOnTheWayOut();
    if (underWay.fetch_add(1) == 0)
        std::memcpy(lockPath, name.constData(), size_t(name.size()) + 1);
    return true;
}

} // namespace

SaveLock::SaveLock(const QString &settingsFile)
    : path(settingsFile + QLatin1String(".lock")), lock(path), watched(watch(path))
{
}

SaveLock::~SaveLock()
{
    lock.unlock();
    if (watched)
        underWay.fetch_sub(1);
}

bool SaveLock::take()
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (!usable(path))
            return false;
        if (tryTake(lock))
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
