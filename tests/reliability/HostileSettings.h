#pragma once

#include <QByteArray>

// Hand-edited settings files of every kind of damage, made from a seed so a
// failing one can be made again: out-of-range, huge and negative numbers,
// non-numbers, empty values, binary bytes, very long lines, duplicated keys,
// Qt's @Variant/@ByteArray forms, odd or missing section headers, and a
// folder standing where the file should be.
namespace hostile {

struct Variant {
    QByteArray text;        // the file's bytes; unused when `directory`
    bool directory = false; // a folder at the settings file's path
};

Variant make(quint32 seed);

// Puts `variant` at `settingsPath`, replacing a file or folder left there.
void install(const Variant &variant, const QString &settingsPath);

// The longest animation the overlay allows: the largest effective radius
// counted down by one a tick.
inline constexpr int kMaxTicks = 500 * 300 / 100;

} // namespace hostile
