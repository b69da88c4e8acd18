#include "settings/SettingsFileWatcher.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tried on an inotify descriptor of our own, which nobody logs about.
bool watchAvailable(const QString &path)
{
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        return false;
    const bool added = ::inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_ATTRIB) >= 0;
    ::close(fd);
    return added;
}

} // namespace

SettingsFileWatcher::SettingsFileWatcher(const QString &filePath, QObject *parent)
    : QObject(parent),
      filePath(QFileInfo(filePath).absoluteFilePath()),
      folderPath(QFileInfo(filePath).absolutePath()),
      watcher(this),
      settleTimer(this),
      checkTimer(this)
{
    settleTimer.setSingleShot(true);
    settleTimer.setInterval(kSettleMs);
    connect(&settleTimer, &QTimer::timeout, this, &SettingsFileWatcher::settle);
    checkTimer.setInterval(kCheckMs);
    connect(&checkTimer, &QTimer::timeout, this, &SettingsFileWatcher::check);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &SettingsFileWatcher::somethingMoved);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &SettingsFileWatcher::somethingMoved);
    seen = stamp();
    arm();
}

bool SettingsFileWatcher::Stamp::operator==(const Stamp &other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
           && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

SettingsFileWatcher::Stamp SettingsFileWatcher::stamp() const
{
    Stamp result;
    struct stat info {};
    if (::stat(QFile::encodeName(filePath).constData(), &info) != 0)
        return result;
    result.exists = true;
    result.device = info.st_dev;
    result.inode = info.st_ino;
    result.size = info.st_size;
    result.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    result.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return result;
}

void SettingsFileWatcher::markSeen()
{
    seen = stamp();
}

// Watches exactly the paths that matter now: a rename drops the watch on
// the file it replaced, and a folder made later needs a watch of its own.
void SettingsFileWatcher::arm()
{
    QStringList wanted;
    if (QFileInfo::exists(filePath))
        wanted << filePath;
    QString folder = folderPath;
    while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    wanted << folder;

    const QStringList watched = watcher.files() + watcher.directories();
    for (const QString &path : watched)
        if (!wanted.contains(path))
            watcher.removePath(path);
    bool complete = true;
    for (const QString &path : wanted) {
        if (watched.contains(path))
            continue;
        // Qt logs every refusal: while watches run short, it is asked again
        // only once one could be had.
        if (checkTimer.isActive() && !watchAvailable(path))
            complete = false;
        else if (!watcher.addPath(path))
            complete = false;
    }
    checkWhileUnwatched(!complete);
}

// Without a watch (inotify's are limited per user: ENOSPC), the file's
// status is looked at every few seconds until one can be had again.
void SettingsFileWatcher::checkWhileUnwatched(bool unwatched)
{
    if (!unwatched) {
        checkTimer.stop();
        return;
    }
    if (checkTimer.isActive())
        return;
    qWarning() << "Cannot watch" << filePath << "for changes: checking it every" << kCheckMs / 1000
               << "seconds instead";
    checkTimer.start();
}

void SettingsFileWatcher::check()
{
    arm();
    if (!(stamp() == seen) && !settleTimer.isActive())
        settleTimer.start();
}

void SettingsFileWatcher::somethingMoved()
{
    arm();
    // Not restarted by later events: a writer that never pauses still gets
    // its saves followed within the settle time.
    if (!settleTimer.isActive())
        settleTimer.start();
}

void SettingsFileWatcher::settle()
{
    arm();
    const Stamp now = stamp();
    if (now == seen)
        return;
    seen = now;
    emit changed();
}
