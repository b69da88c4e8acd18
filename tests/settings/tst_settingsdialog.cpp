/*
 * Runs the settings dialog inside the test process against a settings file that the test controls,
 * and compares what is shown and what is saved. The usual path is config.write() with raw text,
 * then the dialog's constructor, which reads it, then keys, clicks or setters on editors found by
 * caption, then OK and generalKeys(config.read()). The file has to be in place before the dialog
 * is constructed. init() removes it before each test and data row, so a test that writes none
 * starts from the defaults. Tests that send keys to the focused widget show the dialog first, as
 * focus needs an active window.
 */
#include "settings/HotkeyEdit.h"
#include "settings/SettingsDialog.h"
#include "tests/support/DialogRows.h"
#include "tests/support/StoredKeys.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSettings>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

// The dialog alone: what it shows for a store, what OK writes, what the
// closing paths leave behind.
class SettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void showsDefaultsInRowOrder();
    void editorsHaveTheirRanges();
    void okWritesEveryKey();
    void storedValueShownAndWritten_data();
    void storedValueShownAndWritten();
    void programsShownAndWritten_data();
    void programsShownAndWritten();
    void tabGoesDownTheRows();
    void closingWithoutOkWritesNothing_data();
    void closingWithoutOkWritesNothing();
    void hotkeyRowTakesOneChord();
    void hotkeyWrittenWithSuper();
    void hotkeyRowLeavesDialogKeysAlone();
    void hotkeyRowRefusesTypingKeys_data();
    void hotkeyRowRefusesTypingKeys();
    void backspaceAndDeleteClearTheHotkey_data();
    void backspaceAndDeleteClearTheHotkey();
    void escapeWhileRecordingCancelsTheRecordingOnly();
    void screenReaderHearsEachLabel();
    void mnemonicsReachEveryRow();
    void hotkeyEditorIsOneEditableText();
    void windowNamesItsMenuEntry();
    void everyTextIsTranslatable();

private:
    testsupport::TempConfig config;
};

void SettingsDialogTest::init()
{
    config.remove();
}

// captions and shown run in parallel, one entry per row from the top. A new row needs an entry at
// the same place in both, and the fixed indexes 2 and 13 below move if it is put above them.
void SettingsDialogTest::showsDefaultsInRowOrder()
{
    SettingsDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Ringcast Settings"));
    QVERIFY(dialog.isModal());

    const QList<DialogRow> rows = dialogRows(&dialog);
    const QStringList captions{"Max Radius:",           "Animation Speed:",     "Ring Color:",
                               "Size (%):",             "Enable Animation",
                               "Effect:",               "Contrast Outline",     "Follow Pointer",
                               "Reduced Motion:",       "Enable Shake Trigger",
                               "Shake Distance (px):",  "Shake Window (ms):",   "Required Alternations:",
                               "Hotkey:",               "Double-Tap Ctrl",
                               "Ignore Shake While Dragging", "Ignore Shake In Full Screen",
                               "Programs Without Shake:"};
    // Check boxes count as 0 or 1 and combo boxes as their current index. INT_MIN marks the two
    // editors without a number: the hotkey, index 13, and the list of programs, index 17.
    const QList<int> shown{100, 2, 1, 150, 1, 0, 1, 1, 0, 1, 80, 700, 3, INT_MIN, 0, 1, 1, INT_MIN};
    // Has to come before the loop, which uses the index of rows for the other two lists.
    QCOMPARE(rows.size(), captions.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i).caption, captions.at(i));
        QCOMPARE(shownValue(rows.at(i).editor), shown.at(i));
    }
    QCOMPARE(qobject_cast<QComboBox *>(rows.at(2).editor)->currentText(), QStringLiteral("Red"));
    auto *hotkey = qobject_cast<QKeySequenceEdit *>(rows.at(13).editor);
    QVERIFY(hotkey);
    QCOMPARE(hotkey->keySequence().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Alt+M"));
    // The hotkey's row: its label, the editor, and a button that clears it.
    QLayout *hotkeyRow = dialog.layout()->itemAt(13)->layout();
    // Index 13 fits both the layout and rows as long as each row above is a single layout item; a
    // separator or note added above would shift this one.
    QCOMPARE(hotkeyRow->count(), 3);
    auto *clear = qobject_cast<QPushButton *>(hotkeyRow->itemAt(2)->widget());
    QVERIFY(clear);
    QCOMPARE(clear->text(), QStringLiteral("Cle&ar"));
    auto *programs = qobject_cast<QLineEdit *>(rows.last().editor);
    QVERIFY(programs);
    QCOMPARE(programs->text(), defaultKeys().value("shakeExcludedPrograms"));
    QCOMPARE(programs->placeholderText(), QStringLiteral("Comma-separated window classes"));

    // The last row: Try, OK, then Cancel, and nothing else.
    QLayout *layout = dialog.layout();
    QLayout *buttons = layout->itemAt(layout->count() - 1)->layout();
    QVERIFY(buttons);
    QCOMPARE(buttons->count(), 3);
    auto *tryButton = qobject_cast<QPushButton *>(buttons->itemAt(0)->widget());
    auto *ok = qobject_cast<QPushButton *>(buttons->itemAt(1)->widget());
    auto *cancel = qobject_cast<QPushButton *>(buttons->itemAt(2)->widget());
    QVERIFY(tryButton && ok && cancel);
    QCOMPARE(tryButton->text(), QStringLiteral("Tr&y"));
    QCOMPARE(ok->text(), QStringLiteral("&OK"));
    QCOMPARE(cancel->text(), QStringLiteral("&Cancel"));
    // Positions are settled once the layout has run for a shown window, so the geometry is
    // compared after this.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(ok->geometry().right() < cancel->geometry().left());
    QCOMPARE(ok->geometry().top(), cancel->geometry().top());
    // Push buttons in a QDialog are auto-default, and without an explicit default Return would go
    // to the first in line, which is Clear.
    QVERIFY2(ok->isDefault(), "Return in the dialog is OK, not Clear");
}

void SettingsDialogTest::editorsHaveTheirRanges()
{
    SettingsDialog dialog;
    // Minimum and maximum by caption. The same limits show in storedValueShownAndWritten(), where
    // a stored radius of 1000 appears as 500.
    const QMap<QString, QPair<int, int>> ranges{
        {"Max Radius:", {10, 500}},          {"Animation Speed:", {1, 20}},
        {"Size (%):", {50, 300}},            {"Shake Distance (px):", {10, 1000}},
        {"Shake Window (ms):", {100, 5000}}, {"Required Alternations:", {1, 10}}};
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        QSpinBox *spinBox = spinBoxFor(&dialog, it.key());
        QVERIFY2(spinBox, qPrintable(it.key()));
        QCOMPARE(qMakePair(spinBox->minimum(), spinBox->maximum()), it.value());
        QCOMPARE(spinBox->singleStep(), 1);
    }
    auto *colors = qobject_cast<QComboBox *>(editorFor(&dialog, "Ring Color:"));
    QVERIFY(colors);
    QStringList items;
    for (int i = 0; i < colors->count(); ++i)
        items << colors->itemText(i);
    // The order counts as well as the texts: showsDefaultsInRowOrder() expects index 1 to be Red.
    QCOMPARE(items, (QStringList{"White", "Red", "Rainbow"}));
    const auto itemsOf = [&dialog](const char *caption) {
        QStringList texts;
        // A missing editor leaves the list empty, so the comparison fails instead of the test
        // crashing.
        if (auto *list = qobject_cast<QComboBox *>(editorFor(&dialog, caption)))
            for (int i = 0; i < list->count(); ++i)
                texts << list->itemText(i);
        return texts;
    };
    QCOMPARE(itemsOf("Effect:"), (QStringList{"Random", "Rings", "Burst", "Fountain"}));
    QCOMPARE(itemsOf("Reduced Motion:"), (QStringList{"As the Desktop Says", "Always", "Never"}));
}

void SettingsDialogTest::okWritesEveryKey()
{
    SettingsDialog dialog;
    // Queued before exec(), which blocks in an event loop of its own; the click is delivered
    // inside that loop.
    QTimer::singleShot(0, buttonFor(&dialog, "OK"), &QPushButton::click);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    // There was no file before, so the full set of keys comes from OK alone.
    QCOMPARE(generalKeys(config.read()), defaultKeys());
}

// Each row stores one key and names the editor, the number it should show and the text OK should
// write for that key.
void SettingsDialogTest::storedValueShownAndWritten_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written");
    // Above the range of 10 to 500: shown as 500, and OK writes the 500, not the 1000 it read.
    QTest::newRow("maxRadius above range") << QByteArray("maxRadius=1000") << "Max Radius:" << 500
                                           << "maxRadius" << "500";
    QTest::newRow("shakeWindowMs below range") << QByteArray("shakeWindowMs=50") << "Shake Window (ms):"
                                               << 100 << "shakeWindowMs" << "100";
    // No item stands for 7, so the combo box has no selection, index -1, and OK writes that -1.
    QTest::newRow("colorMode unknown") << QByteArray("colorMode=7") << "Ring Color:" << -1 << "colorMode"
                                       << "-1";
    // Text that is no number ends at the range's minimum, 10, and not at the default of 80.
    QTest::newRow("not a number") << QByteArray("shakeDistance=abc") << "Shake Distance (px):" << 10
                                  << "shakeDistance" << "10";
    QTest::newRow("switch off") << QByteArray("enableAnimation=false") << "Enable Animation" << 0
                                << "enableAnimation" << "false";
    QTest::newRow("in range") << QByteArray("sizeMultiplierPercent=275") << "Size (%):" << 275
                              << "sizeMultiplierPercent" << "275";
    QTest::newRow("double tap on") << QByteArray("enableDoubleCtrl=true") << "Double-Tap Ctrl" << 1
                                   << "enableDoubleCtrl" << "true";
    QTest::newRow("dragging rule off") << QByteArray("ignoreShakeWhileDragging=false")
                                       << "Ignore Shake While Dragging" << 0 << "ignoreShakeWhileDragging"
                                       << "false";
    // 0 reads as off just as false does; OK writes the word.
    QTest::newRow("full-screen rule off") << QByteArray("ignoreShakeInFullScreen=0")
                                          << "Ignore Shake In Full Screen" << 0 << "ignoreShakeInFullScreen"
                                          << "false";
}

void SettingsDialogTest::storedValueShownAndWritten()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, caption);
    QFETCH(int, shown);
    QFETCH(QString, key);
    QFETCH(QString, written);
    config.write("[General]\n" + stored + "\n");

    SettingsDialog dialog;
    QCOMPARE(shownValue(editorFor(&dialog, caption)), shown);
    // No exec() is needed: click() returns after the button's slots have run, so the result and
    // the file can be compared at once.
    dialog.show();
    buttonFor(&dialog, "OK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The file lacked the other keys; OK leaves them all, at their defaults.
    QMap<QString, QString> expected = defaultKeys();
    expected[key] = written;
    QCOMPARE(generalKeys(config.read()), expected);
}

// Covers the difference between a missing key, which shows the default list, and a key with an
// empty list, which shows nothing, and how typed text is tidied into names.
void SettingsDialogTest::programsShownAndWritten_data()
{
    QTest::addColumn<QByteArray>("stored"); // the value in the file, or "absent"
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed"); // what replaces it, or "unchanged"
    QTest::addColumn<QString>("written");
    // Without the key the default shows: the remote-desktop and VM viewers.
    const QString viewers = defaultKeys().value("shakeExcludedPrograms");
    QTest::newRow("no key, nothing typed") << QByteArray("absent") << viewers << "unchanged" << viewers;
    // The key is there with nothing after it, so the default must not show. QSettings writes an
    // empty list as @Invalid().
    QTest::newRow("an empty list in the file") << QByteArray("") << "" << "unchanged" << "@Invalid()";
    QTest::newRow("two names") << QByteArray("mpv, XTerm") << "mpv, XTerm" << "unchanged" << "mpv, XTerm";
    QTest::newRow("one name") << QByteArray("mpv") << "mpv" << "unchanged" << "mpv";
    // Split at the commas and trimmed, this is mpv, nothing, XTerm, nothing; the empty names are
    // dropped and two remain.
    QTest::newRow("typed with blanks and empty names")
        << QByteArray("absent") << viewers << " mpv ,, XTerm ,  " << "mpv, XTerm";
    // Blank names alone leave an empty list, which is saved as one and not replaced by the
    // default.
    QTest::newRow("emptied") << QByteArray("mpv, XTerm") << "mpv, XTerm" << " , " << "@Invalid()";
    // The quotes belong to the file format and not to the name, so the editor shows the name
    // without them.
    QTest::newRow("quoted in the file") << QByteArray("\"my game\", vlc") << "my game, vlc" << "unchanged"
                                        << "my game, vlc";
}

void SettingsDialogTest::programsShownAndWritten()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    // "absent" leaves no file at all, while an empty value still writes the key.
    if (stored != "absent")
        config.write("[General]\nshakeExcludedPrograms=" + stored + "\n");

    SettingsDialog dialog;
    auto *programs = qobject_cast<QLineEdit *>(editorFor(&dialog, "Programs Without Shake:"));
    QVERIFY(programs);
    QCOMPARE(programs->text(), shown);
    if (typed != "unchanged")
        programs->setText(typed);
    buttonFor(&dialog, "OK")->click();
    QCOMPARE(generalKeys(config.read()).value("shakeExcludedPrograms"), written);
}

// Tab visits the editors from the top row down (the hotkey's Clear after
// its editor), then OK and Cancel.
void SettingsDialogTest::tabGoesDownTheRows()
{
    SettingsDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QList<QWidget *> expected;
    for (const DialogRow &row : dialogRows(&dialog))
        expected << row.editor;
    // Clear is not the editor of a row, so dialogRows() does not list it and it is put in by hand.
    expected.insert(expected.indexOf(editorFor(&dialog, "Hotkey:")) + 1, buttonFor(&dialog, "Clear"));
    // Try stands between the last row and OK.
    expected << buttonFor(&dialog, "Try") << buttonFor(&dialog, "OK") << buttonFor(&dialog, "Cancel");
    expected.first()->setFocus();
    QList<QWidget *> visited;
    // Records the focus before each Tab, so one pass over the expected length covers the whole
    // order; where the Tab from Cancel leads is not compared.
    for (int i = 0; i < expected.size(); ++i) {
        // A spin box's focus sits on the line edit inside it.
        QWidget *focus = QApplication::focusWidget();
        const auto it = std::find_if(expected.cbegin(), expected.cend(), [focus](QWidget *editor) {
            return editor == focus || editor->isAncestorOf(focus);
        });
        // A widget that is not in the list is recorded as itself, so the comparison fails at the
        // place where the order went wrong.
        visited << (it == expected.cend() ? focus : *it);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
}

void SettingsDialogTest::closingWithoutOkWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("withFile");
    // Three ways of closing, each without and with a file: six rows.
    for (const char *how : {"Cancel", "Escape", "close"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, no file").arg(how))) << how << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, partial file").arg(how))) << how << true;
    }
}

void SettingsDialogTest::closingWithoutOkWritesNothing()
{
    QFETCH(QString, how);
    QFETCH(bool, withFile);
    // Written by hand: any rewrite by the store would change these bytes.
    const QByteArray original = "; kept as typed\n[General]\nmaxRadius = 1000\ncolorMode=7\n";
    if (withFile)
        config.write(original);

    SettingsDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // An edit that has not been saved, so that closing has something to discard.
    spinBoxFor(&dialog, "Max Radius:")->setValue(300);
    if (how == "Cancel")
        buttonFor(&dialog, "Cancel")->click();
    else if (how == "Escape")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Without a file before, none may appear. With one, its bytes must stay: the radius of 1000 is
    // not rewritten as 500, nor are the comment and the blanks around "=" lost.
    QCOMPARE(QFile::exists(config.settingsPath()), withFile);
    QCOMPARE(config.read(), withFile ? original : QByteArray());
}

namespace {

// Types into whichever widget has the focus, as the keyboard would.
void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Looked up for each key, since the key before may have moved the focus. A failing QVERIFY
    // marks the test as failed but returns from this helper only, so the caller goes on.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

// Portable text is the same whatever the locale. A missing editor gives words of its own, because
// an empty string is what a cleared hotkey shows.
QString hotkeyShown(QDialog &dialog)
{
    auto *edit = qobject_cast<QKeySequenceEdit *>(editorFor(&dialog, "Hotkey:"));
    return edit ? edit->keySequence().toString(QKeySequence::PortableText) : "no editor";
}

} // namespace

void SettingsDialogTest::hotkeyRowTakesOneChord()
{
    // A sequence of two chords can come from the file and is shown whole, though the editor
    // records a single chord.
    config.write("[General]\nhotkey=Ctrl+A, Ctrl+B\n");
    SettingsDialog dialog;
    QCOMPARE(hotkeyShown(dialog), QStringLiteral("Ctrl+A, Ctrl+B"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    editorFor(&dialog, "Hotkey:")->setFocus();
    // Each chord ends the recording; the next one replaces it.
    type(Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(hotkeyShown(dialog), QStringLiteral("Ctrl+Shift+F9"));
    type(Qt::Key_K, Qt::MetaModifier);
    // Meta+K alone: a plain QKeySequenceEdit could append it to the chord before as a sequence.
    QCOMPARE(hotkeyShown(dialog), QStringLiteral("Meta+K"));
    buttonFor(&dialog, "OK")->click();
    QCOMPARE(generalKeys(config.read()).value("hotkey"), QStringLiteral("Meta+K"));
}

// Super, as desktops name it, is read as Qt's Meta: OK keeps the chord.
void SettingsDialogTest::hotkeyWrittenWithSuper()
{
    // Written in lower case under the desktop's name; the dialog and the saved file both use Qt's
    // portable name.
    config.write("[General]\nhotkey=super+F\n");
    SettingsDialog dialog;
    QCOMPARE(hotkeyShown(dialog), QStringLiteral("Meta+F"));
    buttonFor(&dialog, "OK")->click();
    QCOMPARE(generalKeys(config.read()).value("hotkey"), QStringLiteral("Meta+F"));
}

// Keys that the dialog needs for itself must pass through the hotkey editor: a lone modifier,
// Shift+Tab, Escape and Return. The same dialog object is shown twice, as Escape closes it
// halfway.
void SettingsDialogTest::hotkeyRowLeavesDialogKeysAlone()
{
    SettingsDialog dialog;
    const auto showAgain = [&dialog] {
        dialog.show();
        // focusWidget(), which type() relies on, is null until the application has an active
        // window.
        QApplication::setActiveWindow(&dialog);
        return QTest::qWaitForWindowActive(&dialog);
    };
    QVERIFY(showAgain());
    QWidget *hotkey = editorFor(&dialog, "Hotkey:");
    hotkey->setFocus();
    // A modifier pressed and let go there records nothing and clears
    // nothing, and Shift+Tab leaves it.
    type(Qt::Key_Control);
    type(Qt::Key_Shift);
    // Shift goes down first and Backtab follows with Shift held, the events a keyboard gives for
    // Shift+Tab.
    QTest::keyPress(hotkey, Qt::Key_Shift);
    type(Qt::Key_Backtab, Qt::ShiftModifier);
    // The focus has moved by now, so the release goes to the new widget, as it would from a
    // keyboard.
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Shift);
    // The spin box's inner line edit has the focus, hence the test for an ancestor.
    QVERIFY(editorFor(&dialog, "Required Alternations:")->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(hotkeyShown(dialog), QStringLiteral("Ctrl+Alt+M"));
    hotkey->setFocus();
    // Escape from the editor cancels the dialog, as from any editor.
    type(Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    // Cancelling through the editor saves nothing, so the file that was never written is still
    // missing.
    QVERIFY(!QFile::exists(config.settingsPath()));

    // Return from the editor is OK.
    QVERIFY(showAgain());
    hotkey->setFocus();
    type(Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(generalKeys(config.read()), defaultKeys());
}

namespace {

// The line under the hotkey's row that tells why a chord was refused.
QLabel *refusalLine(QDialog &dialog)
{
    // The line is recognised by its word wrap, and the first such label wins. Another wrapping
    // label in the dialog could be taken for it.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        if (label->wordWrap())
            return label;
    return nullptr;
}

// Tests that type need the window active and not just shown, since type() sends its key to the
// focused widget.
bool showActive(QDialog &dialog)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    return QTest::qWaitForWindowActive(&dialog);
}

} // namespace

void SettingsDialogTest::hotkeyRowRefusesTypingKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("recorded"); // empty: refused, the old chord kept
    QTest::newRow("a letter") << int(Qt::Key_M) << 0 << QString();
    QTest::newRow("a digit") << int(Qt::Key_5) << 0 << QString();
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << QString();
    QTest::newRow("an arrow") << int(Qt::Key_Left) << 0 << QString();
    // Shift alone is not enough, because Shift+A still types a letter.
    QTest::newRow("Shift and a letter") << int(Qt::Key_A) << int(Qt::ShiftModifier) << QString();
    // Keys that type no text may stand alone as a hotkey.
    QTest::newRow("F9") << int(Qt::Key_F9) << 0 << "F9";
    QTest::newRow("Pause") << int(Qt::Key_Pause) << 0 << "Pause";
    QTest::newRow("a media key") << int(Qt::Key_MediaPlay) << 0 << "Media Play";
    QTest::newRow("Ctrl and a letter") << int(Qt::Key_M) << int(Qt::ControlModifier) << "Ctrl+M";
    QTest::newRow("Super and a letter") << int(Qt::Key_F) << int(Qt::MetaModifier) << "Meta+F";
}

// Follows a chord through both outcomes: an accepted one is shown and saved; a refused one leaves
// the default Ctrl+Alt+M and shows the reason, until Ctrl+Alt+K replaces both.
void SettingsDialogTest::hotkeyRowRefusesTypingKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, recorded);
    SettingsDialog dialog;
    QVERIFY(showActive(dialog));
    QLabel *refusal = refusalLine(dialog);
    QVERIFY(refusal);
    QVERIFY(!refusal->isVisible());
    editorFor(&dialog, "Hotkey:")->setFocus();
    // On a keyboard Shift's own key event comes before the letter's, so the editor gets it first
    // here too.
    if (modifiers & Qt::ShiftModifier)
        type(Qt::Key_Shift);
    type(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(hotkeyShown(dialog), recorded.isEmpty() ? QStringLiteral("Ctrl+Alt+M") : recorded);
    // isVisible() is false for a child of a hidden window, so this check means something only
    // because the dialog is shown.
    QCOMPARE(refusal->isVisible(), recorded.isEmpty());
    if (recorded.isEmpty()) {
        QVERIFY2(refusal->text().contains("Hold Ctrl, Alt or Super"), qPrintable(refusal->text()));
        // The next chord that leaves typing alone takes its place, and the
        // reason goes.
        type(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(hotkeyShown(dialog), QStringLiteral("Ctrl+Alt+K"));
        QVERIFY(!refusal->isVisible());
    }
    buttonFor(&dialog, "OK")->click();
    QCOMPARE(generalKeys(config.read()).value("hotkey"), recorded.isEmpty() ? QStringLiteral("Ctrl+Alt+K") : recorded);
}

void SettingsDialogTest::backspaceAndDeleteClearTheHotkey_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("BackSpace") << int(Qt::Key_Backspace);
    QTest::newRow("Delete") << int(Qt::Key_Delete);
}

// Pressed without modifiers, these two keys act on the editor: they are neither recorded as a
// chord nor refused like a letter, and the dialog stays open.
void SettingsDialogTest::backspaceAndDeleteClearTheHotkey()
{
    QFETCH(int, key);
    SettingsDialog dialog;
    QVERIFY(showActive(dialog));
    editorFor(&dialog, "Hotkey:")->setFocus();
    type(key);
    QCOMPARE(hotkeyShown(dialog), QString());
    // Clearing is a valid choice, so no reason for a refusal may appear.
    QVERIFY(!refusalLine(dialog)->isVisible());
    QVERIFY(dialog.isVisible());
    buttonFor(&dialog, "OK")->click();
    QCOMPARE(generalKeys(config.read()).value("hotkey"), QString());
}

// Escape has two meanings here: during a recording it drops the unfinished chord and brings back
// the old one; without a recording it closes the dialog. The test presses it once for each.
void SettingsDialogTest::escapeWhileRecordingCancelsTheRecordingOnly()
{
    SettingsDialog dialog;
    QVERIFY(showActive(dialog));
    auto *hotkey = qobject_cast<HotkeyEdit *>(editorFor(&dialog, "Hotkey:"));
    QVERIFY(hotkey);
    hotkey->setFocus();
    // Ctrl and Alt held: a recording under way, shown as it goes.
    QTest::keyPress(hotkey, Qt::Key_Control);
    // The modifier argument names what is already held, so Ctrl is passed while Alt goes down.
    QTest::keyPress(hotkey, Qt::Key_Alt, Qt::ControlModifier);
    QVERIFY(hotkey->isRecording());
    // Compared by its start, since the text of an unfinished chord may go on after the modifiers.
    QVERIFY2(hotkey->findChild<QLineEdit *>()->text().startsWith("Ctrl+Alt"),
             qPrintable(hotkey->findChild<QLineEdit *>()->text()));
    // Both modifiers are let go so that Escape arrives without them. The recording outlasts the
    // release; otherwise the first Escape would close the dialog.
    QTest::keyRelease(hotkey, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyRelease(hotkey, Qt::Key_Control, Qt::ControlModifier);
    type(Qt::Key_Escape);
    QVERIFY(!hotkey->isRecording());
    QVERIFY(dialog.isVisible());
    QCOMPARE(hotkeyShown(dialog), QStringLiteral("Ctrl+Alt+M"));
    // The inner line edit shows the chord in the platform's native form, so the expected text is
    // converted the same way.
    QCOMPARE(hotkey->findChild<QLineEdit *>()->text(), QKeySequence("Ctrl+Alt+M").toString(QKeySequence::NativeText));
    // The second Escape cancels the dialog.
    type(Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!QFile::exists(config.settingsPath()));
}

namespace {

// The name that assistive technology is given, or an empty string if the editor has no accessible
// interface.
QString spokenName(QWidget *editor)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(editor);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Marks every text it is asked for and remembers the question.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        // Qt's own widgets ask too, in their own contexts.
        if (qstrcmp(context, "SettingsDialog") == 0)
            asked.insert(QString::fromUtf8(context) + '|' + QString::fromUtf8(source));
        // The mark goes on Qt's own texts as well; just those of the dialog's context are
        // remembered above.
        return QLatin1Char('~') + QString::fromUtf8(source);
    }
    // A translator without a loaded file reports itself empty, but this one has answers without a
    // file.
    bool isEmpty() const override { return false; }
    // Mutable because translate() is const. As a set it counts a text once however often it is
    // asked for, and its "context|source" form matches templateMessages().
    mutable QSet<QString> asked;
};

// The messages of the build's translation template, as "context|source".
QSet<QString> templateMessages()
{
    QFile file(QStringLiteral(RINGCAST_TS_TEMPLATE));
    QSet<QString> messages;
    // An unreadable template gives an empty set, which the caller treats as a failure.
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    // readNextStartElement() also returns false at an end tag, so atEnd() keeps the loop going
    // through nested elements; the check below skips the tokens that start nothing.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        // A translation file gives a context's name before its messages, so context is set by the
        // time their sources are read.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            messages.insert(context + '|' + xml.readElementText());
    }
    return messages;
}

} // namespace

void SettingsDialogTest::screenReaderHearsEachLabel()
{
    SettingsDialog dialog;
    // The row captions without the colon that the labels end in, in the same order as the rows.
    const QStringList spoken{"Max Radius",          "Animation Speed",   "Ring Color",
                             "Size (%)",            "Enable Animation",
                             "Effect",              "Contrast Outline",  "Follow Pointer",
                             "Reduced Motion",      "Enable Shake Trigger",
                             "Shake Distance (px)", "Shake Window (ms)", "Required Alternations",
                             "Hotkey",              "Double-Tap Ctrl",
                             "Ignore Shake While Dragging", "Ignore Shake In Full Screen",
                             "Programs Without Shake"};
    const QList<DialogRow> rows = dialogRows(&dialog);
    QCOMPARE(rows.size(), spoken.size());
    for (int i = 0; i < rows.size(); ++i) {
        QWidget *editor = rows.at(i).editor;
        QCOMPARE(editor->accessibleName(), spoken.at(i));
        // A check box carries its own text and has no separate label, so the relation checked
        // below does not apply to it.
        if (qobject_cast<QCheckBox *>(editor)) {
            QCOMPARE(spokenName(editor), spoken.at(i));
            continue;
        }
        // Labelled by the row's label: on Linux the combo box's name is its
        // current item ("Red"), so screen readers take the label from here.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(editor);
        QVERIFY(accessible);
        const auto labels = accessible->relations(QAccessible::Label);
        // Exactly one label, whose name keeps its colon: "Max Radius:" labels the editor that is
        // called "Max Radius".
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), rows.at(i).caption);
        if (!qobject_cast<QComboBox *>(editor))
            QCOMPARE(spokenName(editor), spoken.at(i));
    }
}

// Each label and button has a mnemonic of its own, and Alt with its letter
// takes the focus to its row's editor (a check box toggles as well, as
// every check box does).
void SettingsDialogTest::mnemonicsReachEveryRow()
{
    SettingsDialog dialog;
    QVERIFY(showActive(dialog));
    QSet<QChar> letters;
    for (const auto &[text, letter] : mnemonics(&dialog)) {
        QVERIFY2(!letter.isNull(), qPrintable(text));
        // Qt moves between widgets that share a mnemonic instead of activating one, so a repeated
        // letter would fail its rows.
        QVERIFY2(!letters.contains(letter), qPrintable(text));
        letters.insert(letter);
    }
    // 18 rows and four buttons give 22 different letters.
    QCOMPARE(letters.size(), dialogRows(&dialog).size() + 4); // and Clear, Try, OK, Cancel

    for (const DialogRow &row : dialogRows(&dialog)) {
        // Starts from OK each time, so a mnemonic that does nothing leaves the focus on the button
        // and fails the check.
        buttonFor(&dialog, "OK")->setFocus();
        auto *checkBox = qobject_cast<QCheckBox *>(row.editor);
        const bool wasChecked = checkBox && checkBox->isChecked();
        const QChar letter = mnemonicOf(row.text);
        QTest::keyClick(QApplication::focusWidget(), letter.toLatin1(), Qt::AltModifier);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus == row.editor || row.editor->isAncestorOf(focus), qPrintable(row.caption));
        if (checkBox) {
            // Waits for the change, because a check box answers its shortcut with an animated
            // click that toggles a moment later.
            QTRY_COMPARE(checkBox->isChecked(), !wasChecked);
            // Put back so that the next row is tried with the dialog in its default state.
            checkBox->setChecked(wasChecked);
        }
    }
    // Still open, so none of the rows' letters set off OK or Cancel.
    QVERIFY(dialog.isVisible());
}

// Assistive technology finds one editable text named by the label, the
// chord as its text, and no child.
void SettingsDialogTest::hotkeyEditorIsOneEditableText()
{
    SettingsDialog dialog;
    QVERIFY(showActive(dialog));
    QWidget *hotkey = editorFor(&dialog, "Hotkey:");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(hotkey);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    // The line edit inside the editor must not show up as a second text field.
    QCOMPARE(accessible->childCount(), 0);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Hotkey"));
    QVERIFY(accessible->state().editable);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    const QString shown = QKeySequence("Ctrl+Alt+M").toString(QKeySequence::NativeText);
    // The text interface and the Value text are separate ways to read the chord and have to agree.
    QCOMPARE(text->text(0, text->characterCount()), shown);
    QCOMPARE(accessible->text(QAccessible::Value), shown);
    hotkey->setFocus();
    type(Qt::Key_F9, Qt::ControlModifier);
    // The interface obtained before the key is asked again: it has to follow the editor and not
    // keep the first text.
    QCOMPARE(text->text(0, text->characterCount()), QKeySequence("Ctrl+F9").toString(QKeySequence::NativeText));
}

void SettingsDialogTest::windowNamesItsMenuEntry()
{
    // Cleared first, so the name read further down is one that creating the dialog has set.
    QGuiApplication::setDesktopFileName(QString());
    SettingsDialog dialog;
    const QIcon icon = dialog.windowIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    QVERIFY(icon.availableSizes().contains(QSize(128, 128)));
    // The inner ring's solid red above the centre; clear corners.
    const QImage drawn = icon.pixmap(128, 128).toImage();
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
    // The centre of the 128 px picture is at 64, 64, so this point lies 24 px above it. The limits
    // leave room for smoothed edges and partial opacity.
    const QColor ring = drawn.pixelColor(64, 40);
    QVERIFY2(ring.red() > 150 && ring.green() < 100 && ring.alpha() > 100, qPrintable(ring.name(QColor::HexArgb)));

    // The name is that of the menu entry that opens this dialog.
    const QString name = QGuiApplication::desktopFileName();
    QCOMPARE(name, QStringLiteral("ringcast-settings"));
    // A desktop file's name without its suffix is the identifier that the window carries, so the
    // entry has to exist under exactly this name.
    const QString entry = QStringLiteral(RINGCAST_DATA_DIR "/%1.desktop").arg(name);
    QVERIFY2(QFile::exists(entry), qPrintable(entry));
    // A desktop entry is close enough to the ini format for QSettings to read these plain keys.
    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup("Desktop Entry");
    QCOMPARE(desktop.value("Exec").toString(), QStringLiteral("ringcast --settings"));
    QCOMPARE(desktop.value("Icon").toString(), QStringLiteral("ringcast"));
}

void SettingsDialogTest::everyTextIsTranslatable()
{
    MarkingTranslator translator;
    // Installed just around the constructor: the dialog's texts are looked up there, and the
    // marked results stay in the widgets after the translator is removed.
    QCoreApplication::installTranslator(&translator);
    SettingsDialog dialog;
    QCoreApplication::removeTranslator(&translator);

    const auto marked = [](const QString &text) { return text.startsWith('~'); };
    QStringList shown{dialog.windowTitle()};
    // The hotkey's refusal line is empty until a chord is refused.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        if (!label->text().isEmpty())
            shown << label->text();
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        shown << button->text();
    for (QComboBox *list : dialog.findChildren<QComboBox *>())
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
        // Not the spin boxes' own, nor the key sequence editor's, which is Qt's.
        if (!edit->placeholderText().isEmpty() && !qobject_cast<QKeySequenceEdit *>(edit->parentWidget()))
            shown << edit->placeholderText();
    // The title; a label for each of the 11 rows that are not check boxes; seven check boxes and
    // four buttons; the items of the three combo boxes; one placeholder. That makes 34, and a new
    // text has to be added to its term.
    QCOMPARE(shown.size(), 1 + 11 + 11 + (3 + 4 + 3) + 1);
    for (const QString &text : shown)
        QVERIFY2(marked(text), qPrintable(text));
    // The accessible name carries the mark too, so a screen reader speaks the translated caption,
    // without its colon.
    QCOMPARE(spokenName(dialog.findChild<QSpinBox *>()), QStringLiteral("~Max Radius"));

    // Every text asked for is in the build's template, and no log line is.
    const QSet<QString> messages = templateMessages();
    QVERIFY2(!messages.isEmpty(), RINGCAST_TS_TEMPLATE);
    // asked holds distinct texts and shown holds what the widgets display, so equal sizes mean
    // that no two displayed texts share a source and that the constructor looked up nothing beyond
    // them.
    QCOMPARE(translator.asked.size(), shown.size());
    for (const QString &text : qAsConst(translator.asked))
        QVERIFY2(messages.contains(text), qPrintable(text));
    for (const QString &message : messages)
        QVERIFY2(!message.contains("Could not save"), qPrintable(message));
}

QTEST_MAIN(SettingsDialogTest)
#include "tst_settingsdialog.moc"
