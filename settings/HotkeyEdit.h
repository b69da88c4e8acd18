#pragma once

#include <QKeySequenceEdit>

// A key sequence editor that takes one chord: a press that completes a
// chord ends the recording, and the next chord replaces it. Plain Escape,
// Return and Enter reach the dialog, as from every other editor, rather
// than becoming the hotkey (Tab already moves the focus).
class HotkeyEdit : public QKeySequenceEdit {
    Q_OBJECT

public:
    explicit HotkeyEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
