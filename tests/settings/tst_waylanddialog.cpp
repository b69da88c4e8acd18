#include "settings/SettingsDialog.h"
#include "tests/support/DialogRows.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QString kNote = QStringLiteral("In a Wayland session this works only over X11 (XWayland) windows.");

// The label right under `box` in the dialog's layout, if there is one.
QLabel *noteUnder(QDialog &dialog, QWidget *box)
{
    QLayout *layout = dialog.layout();
    const int at = layout->indexOf(box);
    if (at < 0 || at + 1 >= layout->count())
        return nullptr;
    return qobject_cast<QLabel *>(layout->itemAt(at + 1)->widget());
}

} // namespace

// The dialog in a Wayland session: a note under each trigger that a Wayland
// client cannot see, and the same rows as elsewhere.
class WaylandDialogTest : public QObject {
    Q_OBJECT

private slots:
    void notesUnderTheUnseenTriggers();
    void noNotesElsewhere();

private:
    testsupport::TempConfig config;
};

void WaylandDialogTest::notesUnderTheUnseenTriggers()
{
    QStringList captions;
    {
        SettingsDialog plain;
        for (const DialogRow &row : dialogRows(&plain))
            captions << row.caption;
    }
    qputenv("WAYLAND_DISPLAY", "wl-test");
    SettingsDialog dialog;
    qunsetenv("WAYLAND_DISPLAY");
    QStringList shown;
    for (const DialogRow &row : dialogRows(&dialog))
        shown << row.caption;
    QCOMPARE(shown, captions);

    int notes = 0;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        notes += label->text() == kNote;
    QCOMPARE(notes, 2);
    for (const QString &caption : {QStringLiteral("Enable Shake Trigger"), QStringLiteral("Double-Tap Ctrl")}) {
        QWidget *box = editorFor(&dialog, caption);
        QVERIFY2(box, qPrintable(caption));
        QLabel *note = noteUnder(dialog, box);
        QVERIFY2(note && note->text() == kNote, qPrintable(caption));
        // A screen reader says it with the check box.
        QCOMPARE(box->accessibleDescription(), kNote);
    }
}

void WaylandDialogTest::noNotesElsewhere()
{
    SettingsDialog dialog;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        QVERIFY(label->text() != kNote);
    QVERIFY(editorFor(&dialog, QStringLiteral("Double-Tap Ctrl"))->accessibleDescription().isEmpty());
}

QTEST_MAIN(WaylandDialogTest)
#include "tst_waylanddialog.moc"
