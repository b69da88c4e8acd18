#include "settings/SettingsFileWatcher.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

SettingsFileWatcher::SettingsFileWatcher(const QString &filePath, QObject *parent)
    : QObject(parent),
      filePath(QFileInfo(filePath).absoluteFilePath()),
      folderPath(QFileInfo(filePath).absolutePath()),
      watcher(this),
      settleTimer(this)
{
    settleTimer.setSingleShot(true);
    settleTimer.setInterval(kSettleMs);
    connect(&settleTimer, &QTimer::timeout, this, &SettingsFileWatcher::settle);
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
    for (const QString &path : wanted)
        if (!watched.contains(path))
            watcher.addPath(path);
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
