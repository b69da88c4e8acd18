/*
 * Lists settings files that are hard on a reader, with the values that must come out, and puts
 * them on disk. install() empties both roots, takes the path from pathFor() and makes a text file,
 * FIFO, link, folder or oversized file there. snapshot() describes what stands at a path as bytes
 * that can be compared before and after a run. It opens ordinary files of up to 1 MiB only, so the
 * special kinds can't block it.
 */
#include "HostileSettingsTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

namespace {

// A QStringList of 2^31 - 1 items, as QDataStream reads it: Qt's decoder
// allocates for the count before it finds the data missing.
const QByteArray kHugeCount = "(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";
// An ordinary line that shows whether the rest of the file was still read. Text cases expect its
// 55, while the other kinds expect 80.
const QByteArray kPlain = "shakeDistance=55\n";

// The default of 100 for maxRadius is also what the FIFO and folder cases expect, so a damaged
// value must read as if the key were not there.
Case text(const char *name, const QByteArray &bytes, int maxRadius = 100, Scope scope = Scope::User)
{
    return {name, scope, Kind::Text, bytes, {}, maxRadius, 55};
}

} // namespace

QVector<Case> table()
{
    const QByteArray general = "[General]\n" + kPlain;
    // Rows that expect 250 hold a plain maxRadius=250 as well, which must survive the bad text
    // before, after or beside it. The list row expects 0 instead of 100, its value being two items
    // split at the comma. The NUL row passes its length, 10 + 14 + 10 = 34, because a plain
    // literal would end at the first NUL.
    return {
        text("raw @Variant", general + "maxRadius=@Variant" + kHugeCount + "\n"),
        text("quoted @Variant", general + "maxRadius=\"@Variant" + kHugeCount + "\"\n"),
        text("hex-escaped @", general + "maxRadius=\\x40Variant" + kHugeCount + "\n"),
        text("octal-escaped @", general + "maxRadius=\\100Variant" + kHugeCount + "\n"),
        text("backslash-newline in the word", general + "maxRadius=@Vari\\\nant" + kHugeCount + "\n"),
        text("quotes splitting the word", general + "maxRadius=\"@Var\"iant" + kHugeCount + "\n"),
        text("dropped escape in the word", general + "maxRadius=@Va\\qriant" + kHugeCount + "\n"),
        text("@DateTime", general + "maxRadius=@DateTime" + kHugeCount + "\n"),
        text("escaped key name", general + "%6DaxRadius=@Variant" + kHugeCount + "\n"),
        text("in a list", general + "maxRadius=1,@Variant" + kHugeCount + "\n", 0),
        text("before a plain value", "maxRadius=@Variant" + kHugeCount + "\n" + general + "maxRadius=250\n", 250),
        text("in another section",
             general + "maxRadius=250\n[Other]\nmaxRadius=@Variant" + kHugeCount + "\nx=\\x40DateTime"
                 + kHugeCount + "\n",
             250),
        text("in a key name", general + "@Variant" + kHugeCount + "=1\nmaxRadius=250\n", 250),
        text("in a comment", "; @Variant" + kHugeCount + "\n" + general + "maxRadius=250 ; @Variant(\n", 250),
        text("in a section name", "[@Variant" + kHugeCount + "]\nmaxRadius=@Variant" + kHugeCount + "\n"
                 + general + "maxRadius=250\n", 250),
        text("organization file", general + "maxRadius=@Variant" + kHugeCount + "\n", 100,
             Scope::UserOrganization),
        text("system file", general + "maxRadius=\\x40Variant" + kHugeCount + "\n", 100, Scope::System),
        text("system organization file", general + "maxRadius=@DateTime" + kHugeCount + "\n", 100,
             Scope::SystemOrganization),
        text("NUL bytes", QByteArray("[General]\nmaxRadius=250\n\0\0junk\0=\0\n", 34) + kPlain, 250),
        text("invalid UTF-8", "\xef\xbb\xbf[General]\nname=\xff\xfe\xc3(\x80\nmaxRadius=250\n\xc3=\xa9\n" + kPlain,
             250),
        {"FIFO", Scope::User, Kind::Fifo, {}, {}, 100, 80},
        {"FIFO as system file", Scope::System, Kind::Fifo, {}, {}, 100, 80},
        {"symlink to /dev/zero", Scope::User, Kind::Symlink, {}, QStringLiteral("/dev/zero"), 100, 80},
        {"symlink to /dev/urandom", Scope::User, Kind::Symlink, {}, QStringLiteral("/dev/urandom"), 100, 80},
        {"50 MB file", Scope::User, Kind::Large, general + "maxRadius=250\n", {}, 100, 80},
        {"folder", Scope::User, Kind::Folder, {}, {}, 100, 80},
    };
}

// Neither root may end in a slash, as one is added here. With /tmp/u as user root, User gives
// /tmp/u/Ringcast/Settings.conf and UserOrganization gives /tmp/u/Ringcast.conf, beside that
// folder.
QString pathFor(const Roots &roots, Scope scope)
{
    switch (scope) {
    case Scope::User: return roots.user + QStringLiteral("/Ringcast/Settings.conf");
    case Scope::UserOrganization: return roots.user + QStringLiteral("/Ringcast.conf");
    case Scope::System: return roots.system + QStringLiteral("/Ringcast/Settings.conf");
    case Scope::SystemOrganization: return roots.system + QStringLiteral("/Ringcast.conf");
    }
    return {};
}

bool install(const Case &c, const Roots &roots)
{
    // Both roots are wiped whatever the scope, so a file left by an earlier case can't supply this
    // one's values. Everything below them is deleted: pass only folders made for the test.
    for (const QString &root : {roots.user, roots.system}) {
        QDir(root).removeRecursively();
        QDir().mkpath(root + QStringLiteral("/Ringcast"));
    }
    const QString path = pathFor(roots, c.scope);
    const QByteArray name = QFile::encodeName(path);
    switch (c.kind) {
    case Kind::Fifo: return ::mkfifo(name.constData(), 0644) == 0;
    // Makes the link without opening its target.
    case Kind::Symlink: return QFile::link(c.linkTarget, path);
    case Kind::Folder: return QDir().mkpath(path);
    case Kind::Text:
    case Kind::Large: break;
    }
    // Text and Large start alike. Large is then stretched to 50,000,000 bytes, with its text in
    // front and zeros after it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(c.text) != c.text.size())
        return false;
    // Sparse: 50 MB that cost no disk.
    return c.kind == Kind::Text || file.resize(50 * 1000 * 1000);
}

QByteArray snapshot(const QString &path)
{
    const QFileInfo info(path);
    // Links come first, since reading through one to /dev/zero would never reach an end.
    if (info.isSymLink())
        return "link to " + QFile::encodeName(info.symLinkTarget());
    // lstat() neither follows a link nor opens the file; opening a FIFO for reading would wait for
    // a writer.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "absent";
    if (S_ISFIFO(st.st_mode))
        return "FIFO";
    if (S_ISDIR(st.st_mode))
        return "folder";
    // Only the size is kept, so the 50 MB case gives "large file of 50000000".
    if (st.st_size > 1024 * 1024)
        return "large file of " + QByteArray::number(qint64(st.st_size));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

} // namespace hostile
