#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The file side of the settings store: bounded reads of regular files only,
// and replacing a file whole or not at all.
namespace settings::file {

inline constexpr qint64 kMaxBytes = 1024 * 1024;

enum class Problem { None, Absent, NotRegular, TooLarge, Unreadable };

struct Contents {
    Problem problem = Problem::None;
    QByteArray bytes;
};

// Reads `path`, following symlinks, only if it is a regular file of at most
// kMaxBytes. Opening never waits: a FIFO or device is recognised before it
// is read, and a file swapped for one meanwhile is refused after opening.
Contents read(const QString &path);

// The file a save replaces: `path` with its chain of symlinks followed, so
// that a link keeps pointing at the file it named; empty for a loop.
QString saveTarget(const QString &path);

// Writes `bytes` to a new file beside `target`, flushes it to disk, reads it
// back, and only then renames it over `target`. The old file, if any, keeps
// its contents unless the new ones are complete; the new one takes its
// permission bits and, where allowed, its owner. The new file has no name
// until it is complete where the file system allows (O_TMPFILE); otherwise,
// and from then until the rename, it is `target` + ".save-" + six random
// characters.
bool replace(const QString &target, const QByteArray &bytes);

// Removes the files of replace()'s temporary pattern beside `target` that
// belong to this user: those of saves cut short. Only under the save lock.
void removeTemporaries(const QString &target);

// Test seam: whether replace() may use unnamed files (true by default).
bool setUnnamedTemporaries(bool allowed);

// Test seam: the call that writes the new file's bytes (::write by default).
using WriteCall = ssize_t (*)(int fd, const void *data, size_t size);
WriteCall setWriteCall(WriteCall call);

// Test seam: called with the path at every read(), so that a test can count
// the reads of a file (none by default).
using ReadHook = void (*)(const QString &path);
ReadHook setReadHook(ReadHook hook);

} // namespace settings::file
