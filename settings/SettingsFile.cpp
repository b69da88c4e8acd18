#include "settings/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtDebug>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings::file {

namespace {

WriteCall writeCall = ::write;

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

Problem problemFor(int error)
{
    return error == ENOENT || error == ENOTDIR ? Problem::Absent : Problem::Unreadable;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = writeCall(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads the written file back through the same descriptor.
bool holds(int fd, const QByteArray &bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size != bytes.size())
        return false;
    QByteArray back(bytes.size(), '\0');
    qint64 done = 0;
    while (done < back.size()) {
        const ssize_t n = ::pread(fd, back.data() + done, size_t(back.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return back == bytes;
}

// A new file beside `target`, never an existing one or a link.
int createTemporary(const QByteArray &target, mode_t mode, QByteArray &name)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + '.';
        for (int k = 0; k < 6; ++k)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void syncFolder(const QByteArray &target)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
    Fd dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd); // the rename is done; a failure here loses nothing already written
}

} // namespace

Contents read(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return {problemFor(errno), {}};
    if (!S_ISREG(st.st_mode))
        return {Problem::NotRegular, {}};
    if (st.st_size > kMaxBytes)
        return {Problem::TooLarge, {}};
    Fd file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return {problemFor(errno), {}};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {Problem::NotRegular, {}};
    // The size can grow after fstat, or lie (as in /proc): read one byte past the bound.
    QByteArray bytes(int(kMaxBytes + 1), '\0');
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {Problem::Unreadable, {}};
        if (n == 0)
            break;
        done += n;
    }
    if (done > kMaxBytes)
        return {Problem::TooLarge, {}};
    bytes.truncate(int(done));
    return {Problem::None, bytes};
}

QString saveTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == 40)
            return {};
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

bool replace(const QString &target, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::stat(name.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return false;
    // Only a regular file is ever replaced, and only one its user may write.
    if (exists && (!S_ISREG(old.st_mode) || ::access(name.constData(), W_OK) != 0))
        return false;
    QByteArray temporary;
    Fd file{createTemporary(name, exists ? 0600 : 0666, temporary)};
    if (file.fd < 0)
        return false;
    if (exists) {
        // A file that cannot take the old mode keeps 0600: never wider.
        if (::fchmod(file.fd, old.st_mode & 07777) != 0)
            qWarning() << "Could not keep the permissions of" << target;
        if (::fchown(file.fd, old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; the user keeps a file of their own.
        }
    }
    const bool complete = writeAll(file.fd, bytes) && ::fsync(file.fd) == 0 && holds(file.fd, bytes)
                          && ::close(file.release()) == 0;
    if (!complete || ::rename(temporary.constData(), name.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(name);
    return true;
}

WriteCall setWriteCall(WriteCall call)
{
    const WriteCall previous = writeCall;
    writeCall = call ? call : ::write;
    return previous;
}

} // namespace settings::file
