#pragma once

#include <QString>

// A global hotkey must leave typing alone: its key is taken from every
// program, so a chord needs Ctrl, Alt or Super (Meta), unless its key types
// nothing anywhere. Shift alone does not count: Shift+A types "A". The
// editor and the hotkey's reader hold chords to the same rule.
namespace hotkeyrule {

// F1-F35, Pause, Print (and SysReq, the same key with Alt), Scroll Lock,
// and the multimedia and launch keys.
bool typesNothing(int qtKey);
// `chord` is a Qt key with its modifiers, as a QKeySequence holds it.
bool leavesTypingAlone(int chord);
// The rule, for the log.
QString ruleText();
// A stored text as Qt reads key sequences: Super, as X and desktops name
// the key, written as Qt's Meta.
QString withSuperAsMeta(const QString &text);

} // namespace hotkeyrule
