// Another saver of the settings file, for the tests of saves that meet.
//   settingssaver hold LOCK MS        holds LOCK the way QLockFile does for MS ms
//   settingssaver hold-empty LOCK MS  holds LOCK as a save does before it has
//                                     written its line: made, locked, empty
//   settingssaver loop [named]        saves one of two values after the other
//                                     until killed ("named": no unnamed files)
// Each prints "ready" once the lock is held or the first save has begun.
#include "settings/SettingsFile.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void ready()
{
    std::puts("ready");
    std::fflush(stdout);
}

int hold(const QString &lockFile, int ms)
{
    QLockFile lock(lockFile);
    if (!lock.tryLock(0))
        return 1;
    ready();
    QThread::msleep(ulong(ms));
    return 0;
}

int holdEmpty(const QString &lockFile, int ms)
{
    const QByteArray name = QFile::encodeName(lockFile);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 1;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &range) != 0)
        return 1;
    ready();
    QThread::msleep(ulong(ms));
    ::unlink(name.constData());
    return 0;
}

// Two values in turn, until killed.
int loop()
{
    ready();
    for (int round = 0;; ++round) {
        settings::Store store;
        store.write(settings::maxRadius, 100 + round % 2);
        store.commit();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("hold"))
        return hold(args[1], args[2].toInt());
    if (args.size() == 3 && args[0] == QLatin1String("hold-empty"))
        return holdEmpty(args[1], args[2].toInt());
    if (!args.isEmpty() && args[0] == QLatin1String("loop")) {
        settings::file::setUnnamedTemporaries(!args.contains(QLatin1String("named")));
        return loop();
    }
    std::fputs("usage: settingssaver hold|hold-empty LOCK MS | loop [named]\n", stderr);
    return 2;
}
