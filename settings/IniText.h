#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>
#include <utility>

// The text of a settings file in Qt's INI format, read and edited the way
// QSettings reads it, for the keys of the [General] section only. Nothing
// here hands a value to a decoder: encoded values are recognised and left
// alone, and every byte outside the edited lines stays as it was.
//
// One departure from QSettings: a UTF-8 byte order mark at the start is
// skipped, where QSettings makes it part of the name of a key that follows
// it on the first line. An edit keeps the mark, which makes QSettings read
// the values of every file of the store as UTF-8, but moves whatever it
// writes off that first line, so that afterwards both read the same names.
namespace settings::ini {

// One assignment to a top-level key: its logical line, which may span
// several physical lines through quotes or a trailing backslash.
struct Assignment {
    QString key;
    int start = 0;      // first byte of the key
    int end = 0;        // one past the value's last byte
    int valueStart = 0; // first byte after '='
};

struct Layout {
    QVector<Assignment> assignments; // in file order; the last one wins
    bool byteOrderMark = false;      // a UTF-8 byte order mark at the start
    bool firstKeyGlued = false;      // the first assignment follows the mark on its line
    int bodyStart = 0;               // after the byte order mark
    bool assignmentsFirst = false;   // top-level keys before any header
    int generalHeaderEnd = -1;       // one past the first [General] header on a line of its own

};

Layout parse(const QByteArray &text);

// The value of `key`'s last assignment, converted as QSettings converts it,
// or nothing when the key has no assignment. An encoded value (@Variant,
// @DateTime) gives an invalid variant marked `encoded`. A list ("a, b") is a
// QStringList, or a QVariantList when an item is a value of another type
// ("@Invalid()", "@ByteArray(...)"), an encoded item an invalid one. Values
// are UTF-8 when `utf8`, else Latin-1: QSettings decodes every file of a
// store as UTF-8 once any of them starts with a byte order mark.
struct Value {
    QVariant variant;
    bool encoded = false;
};
std::optional<Value> value(const QByteArray &text, const Layout &layout, const QString &key, bool utf8);

// A string value as QSettings writes it without a codec: C escapes, other
// characters outside ASCII as \x escapes, quotes around a value holding
// ',', ';' or '=' or starting or ending with a blank, "@@" for a leading '@',
// @String(...) for one with a NUL.
QByteArray escaped(const QString &value);

// `text` with each given key set to its plain text: every assignment to it
// rewritten as key=text, and a key without one added to [General]. All other
// bytes are kept.
using Setting = std::pair<QString, QByteArray>;
QByteArray withSettings(const QByteArray &text, const QVector<Setting> &settings);

// The text QSettings writes for a string list: the items escaped and joined
// by ", "; an empty list as "@Invalid()". One item reads back as a string,
// whose toStringList() is the list again.
QByteArray listText(const QStringList &items);

} // namespace settings::ini
