#include "settings/HotkeyEdit.h"

#include <QKeyEvent>

#include <algorithm>
#include <initializer_list>

namespace {

// Keys held with a key that make it a chord rather than a dialog key.
constexpr Qt::KeyboardModifiers kChordModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isPlain(const QKeyEvent &event, std::initializer_list<int> keys)
{
    return (event.modifiers() & kChordModifiers) == 0 && std::find(keys.begin(), keys.end(), event.key()) != keys.end();
}

bool isModifier(int key)
{
    static const int kModifiers[] = {Qt::Key_Shift,   Qt::Key_Control, Qt::Key_Meta,    Qt::Key_Alt,
                                     Qt::Key_AltGr,   Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_Hyper_L,
                                     Qt::Key_Hyper_R, Qt::Key_Mode_switch};
    return std::find(std::begin(kModifiers), std::end(kModifiers), key) != std::end(kModifiers);
}

} // namespace

HotkeyEdit::HotkeyEdit(QWidget *parent) : QKeySequenceEdit(parent) {}

void HotkeyEdit::keyPressEvent(QKeyEvent *event)
{
    if (isPlain(*event, {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})) {
        event->ignore();
        return;
    }
    // The base clears the editor at a modifier's press, so Shift+Tab, or a
    // Ctrl pressed and let go, would lose the hotkey.
    if (isModifier(event->key()))
        return;
    QKeySequenceEdit::keyPressEvent(event);
    const QKeySequence recorded = keySequence();
    // Setting it ends the recording, which would take up to three more
    // chords otherwise.
    if (recorded.count() >= 1)
        setKeySequence(QKeySequence(recorded[0]));
}
