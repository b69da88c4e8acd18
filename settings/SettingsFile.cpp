#include "settings/SettingsFile.h"

#include <QDir>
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
ReadHook readHook = nullptr;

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

bool unnamedTemporaries = true;

// Temporary files are the target's name, this, and six random characters:
// a pattern no one else makes, so that leftovers can be recognised.
constexpr char kTemporaryMark[] = ".save-";
constexpr int kRandomChars = 6;

QByteArray temporaryName(const QByteArray &target)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = target + kTemporaryMark;
    for (int k = 0; k < kRandomChars; ++k)
        name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return name;
}

QByteArray folderOf(const QByteArray &target)
{
    return QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
}

// The new file: unnamed until it is complete (O_TMPFILE) where the file
// system allows, so that a save cut short leaves nothing behind; else under
// a temporary name, never an existing file or a link.
struct Temporary {
    Fd file;
    QByteArray name; // empty while unnamed

    bool open(const QByteArray &target, mode_t mode)
    {
        if (unnamedTemporaries) {
            file.fd = ::open(folderOf(target).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
            if (file.fd >= 0)
                return true;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = temporaryName(target);
            file.fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (file.fd >= 0 || errno != EEXIST)
                break;
        }
        if (file.fd < 0)
            name.clear();
        return file.fd >= 0;
    }

    // Gives a complete unnamed file its temporary name, right before the
    // rename: through /proc, or, for those allowed, the descriptor itself.
    bool nameFor(const QByteArray &target)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
        for (int attempt = 0; name.isEmpty() && attempt < 100; ++attempt) {
            const QByteArray candidate = temporaryName(target);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0
                || (errno != EEXIST
                    && ::linkat(file.fd, "", AT_FDCWD, candidate.constData(), AT_EMPTY_PATH) == 0))
                name = candidate;
            else if (errno != EEXIST)
                return false;
        }
        return !name.isEmpty();
    }

    ~Temporary()
    {
        if (!name.isEmpty())
            ::unlink(name.constData());
    }
};

void syncFolder(const QByteArray &target)
{
    Fd dir{::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd); // the rename is done; a failure here loses nothing already written
}

} // namespace

Contents read(const QString &path)
{
    if (readHook)
        readHook(path);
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
    Temporary temporary;
    if (!temporary.open(name, exists ? 0600 : 0666))
        return false;
    const int fd = temporary.file.fd;
    if (exists) {
        // A file that cannot take the old mode keeps 0600: never wider.
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            qWarning() << "Could not keep the permissions of" << target;
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; the user keeps a file of their own.
        }
    }
    const bool complete = writeAll(fd, bytes) && ::fsync(fd) == 0 && holds(fd, bytes) && temporary.nameFor(name)
                          && ::close(temporary.file.release()) == 0;
    if (!complete || ::rename(temporary.name.constData(), name.constData()) != 0)
        return false;
    temporary.name.clear(); // it is the target now
    syncFolder(name);
    return true;
}

void removeTemporaries(const QString &target)
{
    const QFileInfo info(target);
    const QString prefix = info.fileName() + QLatin1String(kTemporaryMark);
    const QDir folder = info.absoluteDir();
    for (const QString &entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.startsWith(prefix) || entry.size() != prefix.size() + kRandomChars)
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(entry));
        struct stat st {};
        // Only files: a link of that name is someone else's business.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

bool setUnnamedTemporaries(bool allowed)
{
    const bool previous = unnamedTemporaries;
    unnamedTemporaries = allowed;
    return previous;
}

WriteCall setWriteCall(WriteCall call)
{
    const WriteCall previous = writeCall;
    writeCall = call ? call : ::write;
    return previous;
}

ReadHook setReadHook(ReadHook hook)
{
    const ReadHook previous = readHook;
    readHook = hook;
    return previous;
}

} // namespace settings::file
