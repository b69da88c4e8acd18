#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Settings files built to break a reader: Qt's encoded values in every
// spelling its INI reader accepts, in our section and elsewhere, and files
// that are no files at all. Each case says what our keys must read as.
namespace hostile {

enum class Scope { User, UserOrganization, System, SystemOrganization };
enum class Kind { Text, Fifo, Symlink, Large, Folder };

struct Case {
    const char *name;
    Scope scope;
    Kind kind;
    QByteArray text;    // the file's bytes (Text, Large: its start)
    QString linkTarget; // Symlink
    int maxRadius;      // what the readers must see
    int shakeDistance;
};

QVector<Case> table();

// A configuration root holding a user folder and a system folder.
struct Roots {
    QString user;   // XDG_CONFIG_HOME
    QString system; // XDG_CONFIG_DIRS
};

// The path of the file `scope` names below `roots`.
QString pathFor(const Roots &roots, Scope scope);

// Empties both folders and puts the case's file in place.
bool install(const Case &c, const Roots &roots);

// What is at `path` now, to compare before and after: the bytes of a file,
// the target of a link, or the kind of a special file.
QByteArray snapshot(const QString &path);

} // namespace hostile
