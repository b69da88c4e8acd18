#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The keyboard as the server maps it now: layouts switched with setxkbmap,
// keys found and pressed by keycode, so that a key can be pressed where M
// was before the layout moved it.
namespace keyboard {

// Runs setxkbmap or xmodmap (or any tool) on the current display.
bool run(const QString &tool, const QStringList &args);
// Locks keyboard group `group` (0 = the first layout).
void lockGroup(int group);
// The keycode that gives `keysymName` in `group` now (at its first two
// levels); 0 when none does.
int keycodeFor(const char *keysymName, int group = 0);
// Presses the keycodes in order and releases them in reverse, through XTest.
void tap(const QList<int> &keycodes);
// Ctrl+Alt and then `keycode`.
void tapWithCtrlAlt(int keycode);

} // namespace keyboard
