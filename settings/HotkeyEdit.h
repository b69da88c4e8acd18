#pragma once

#include <QKeySequenceEdit>

class QLineEdit;

// A key sequence editor that takes one chord, and only one that leaves
// typing alone (HotkeyRule): a key that types, pressed without Ctrl, Alt or
// Super, is refused, `refused` says why, and the previous chord stays.
//
// A recording starts when a modifier goes down in the editor and ends with
// the chord it completes. Escape while recording cancels the recording, and
// so does leaving the editor; otherwise plain Escape, Return and Enter reach
// the dialog, as from every other editor (Tab already moves the focus), and
// plain BackSpace or Delete clear the hotkey as the Clear button does.
class HotkeyEdit : public QKeySequenceEdit {
    Q_OBJECT

public:
    explicit HotkeyEdit(QWidget *parent = nullptr);

    bool isRecording() const { return recording; }

signals:
    // A chord was not taken; `reason` is for the user. An empty reason: the
    // last refusal no longer applies.
    void refused(const QString &reason);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void startRecording();
    void showHeld(Qt::KeyboardModifiers held);
    void cancelRecording();
    void take(const QKeySequence &recorded);
    void announce(const QString &shown);

    QLineEdit *display; // the base's own line edit
    QString announced; // the text assistive technology was last told of
    QKeySequence previous;
    bool recording = false;
};
