#include "settings/HotkeyEdit.h"

#include "settings/HotkeyRule.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineEdit>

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

// The modifiers a key event leaves held: its state, updated by the
// modifier key it presses or releases.
Qt::KeyboardModifiers heldAfter(const QKeyEvent &event)
{
    Qt::KeyboardModifiers held = event.modifiers() & (kChordModifiers | Qt::ShiftModifier);
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (event.key()) {
    case Qt::Key_Shift: own = Qt::ShiftModifier; break;
    case Qt::Key_Control: own = Qt::ControlModifier; break;
    case Qt::Key_Alt: own = Qt::AltModifier; break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: own = Qt::MetaModifier; break;
    default: break;
    }
    if (event.type() == QEvent::KeyPress)
        held |= own;
    else
        held &= ~Qt::KeyboardModifiers(own);
    return held;
}

// To assistive technology the editor is one editable text: named by its
// label, its text the chord it shows (while recording, the modifiers held).
// Qt would give a nameless filler with the line edit inside it.
class HotkeyEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit HotkeyEditAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text which) const override
    {
        return which == QAccessible::Value ? shown() : QAccessibleWidget::text(which);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        return state;
    }

    // The text, read only: no selection, the caret at its end.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return shown().size(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return shown().size(); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QString shown() const
    {
        const auto *line = widget()->findChild<QLineEdit *>();
        return line ? line->text() : QString();
    }
};

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String("HotkeyEdit") && object && object->isWidgetType())
        return new HotkeyEditAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

HotkeyEdit::HotkeyEdit(QWidget *parent) : QKeySequenceEdit(parent), display(findChild<QLineEdit *>())
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(factoryInstalled)
    if (display) {
        announced = display->text();
        connect(display, &QLineEdit::textChanged, this, &HotkeyEdit::announce);
    }
}

// Tells assistive technology what the editor shows now.
void HotkeyEdit::announce(const QString &shown)
{
    if (shown == announced)
        return;
    const QString before = announced;
    announced = shown;
    if (!QAccessible::isActive())
        return;
    QAccessibleTextUpdateEvent event(this, 0, before, shown);
    QAccessible::updateAccessibility(&event);
}

void HotkeyEdit::keyPressEvent(QKeyEvent *event)
{
    if (isPlain(*event, {Qt::Key_Escape})) {
        if (!recording) {
            event->ignore();
            return;
        }
        cancelRecording();
        return;
    }
    if (isPlain(*event, {Qt::Key_Return, Qt::Key_Enter})) {
        event->ignore();
        return;
    }
    if (!recording && isPlain(*event, {Qt::Key_Backspace, Qt::Key_Delete}) && !(event->modifiers() & Qt::ShiftModifier)) {
        clear();
        emit refused(QString());
        return;
    }
    // The base clears the editor at a modifier's press, so Shift+Tab, or a
    // Ctrl pressed and let go, would lose the hotkey.
    if (isModifier(event->key())) {
        if (!recording)
            startRecording();
        showHeld(heldAfter(*event));
        return;
    }
    if (!recording)
        previous = keySequence();
    QKeySequenceEdit::keyPressEvent(event);
    take(keySequence());
}

void HotkeyEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (recording && isModifier(event->key()))
        showHeld(heldAfter(*event));
    QKeySequenceEdit::keyReleaseEvent(event);
}

void HotkeyEdit::focusOutEvent(QFocusEvent *event)
{
    if (recording)
        cancelRecording();
    QKeySequenceEdit::focusOutEvent(event);
}

void HotkeyEdit::startRecording()
{
    previous = keySequence();
    recording = true;
    emit refused(QString());
}

// While recording, the editor shows the modifiers held so far.
void HotkeyEdit::showHeld(Qt::KeyboardModifiers held)
{
    if (display)
        display->setText(held ? QKeySequence(int(held)).toString(QKeySequence::NativeText) : QString());
}

void HotkeyEdit::cancelRecording()
{
    recording = false;
    setKeySequence(previous);
    if (display)
        display->setText(previous.toString(QKeySequence::NativeText));
}

// One chord ends the recording (the base would wait for up to three more);
// one that would take a typing key gives the previous chord back.
void HotkeyEdit::take(const QKeySequence &recorded)
{
    if (recorded.isEmpty())
        return;
    recording = false;
    const int chord = recorded[0];
    if (hotkeyrule::leavesTypingAlone(chord)) {
        setKeySequence(QKeySequence(chord));
        emit refused(QString());
        return;
    }
    setKeySequence(previous);
    if (display)
        display->setText(previous.toString(QKeySequence::NativeText));
    emit refused(tr("%1 would take that key from your typing. Hold Ctrl, Alt or Super with it, "
                    "or choose a key that types nothing (F1 to F35, Pause, Print, Scroll Lock, media keys).")
                     .arg(QKeySequence(chord).toString(QKeySequence::NativeText)));
}
