#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

// The user's hotkey, from the settings' key sequence text (Qt's portable
// form, "Ctrl+Alt+M") to what X grabs: the key symbols that make a key the
// hotkey's key and the exact modifier mask held with it. No X here.
namespace hotkey {

struct Chord {
    QString name;    // the sequence as the log names it, "Ctrl+Alt+M"
    QString keyName; // its key alone, "M"
    QVector<uint32_t> keysyms; // a key giving any of these is the hotkey's key
    uint16_t modifiers = 0;    // X modifier bits, held exactly
};

struct ParsedHotkey {
    enum class Kind {
        Chord, // grab `chord`
        None,  // empty text: no global hotkey, nothing grabbed, nothing said
        Unusable, // X cannot grab it, or it would take a key from typing: `warning` says why
    };
    Kind kind = Kind::None;
    Chord chord;
    QString warning;
};

ParsedHotkey parseHotkey(const QString &text);

// The grabs of a chord: its modifiers alone and with Num Lock (Mod2 in the
// usual modifier mapping). No other lock or modifier matches.
struct Grab {
    uint16_t modifiers;
    QString name; // the refusal warning's name for it when the other is granted
};
QVector<Grab> grabsOf(const Chord &chord);

// The warnings of a chord that can be grabbed, for the log. A refusal is
// one warning: the chord's name when every grab of it is refused, else the
// refused grab's own (`refused[i]` for grabsOf()'s i-th).
QString noKeyWarning(const Chord &chord);
QString refusalWarning(const Chord &chord, const QVector<bool> &refused);

} // namespace hotkey
