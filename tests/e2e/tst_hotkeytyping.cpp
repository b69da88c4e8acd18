/*
 * Runs the real program under X with a hotkey already stored, sends key taps through one shared
 * connection, and judges the outcome by the program's log lines and by the presses a probe window
 * receives. The settings are written before the program starts, and its start-up line is awaited
 * before keys are sent. One test is data-driven over refused keys; the other shows that a key
 * outside typing is accepted and plays at the pointer.
 */
#include "tests/e2e/KeyProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <memory>

using testsupport::RingcastProcess;
using xsupport::XConnection;

// A stored hotkey that would take a key from typing is refused: the key
// goes on reaching the focused program, and one warning says why.
class HotkeyTypingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void typingKeyIsNotTaken_data();
    void typingKeyIsNotTaken();
    void keyThatTypesNothingPlays();

private:
    testsupport::TempConfig config;
    XConnection x;
};

namespace {

const QString kStarted = "Animation started at position:";
// Compared with the program's log text, so a rewording of the warning there must be repeated here.
const QString kRule = "a hotkey needs Ctrl, Alt or Super unless its key types nothing "
                      "(F1-F35, Pause, Print, Scroll Lock, media keys)";

void tap(XConnection &x, const QStringList &keys)
{
    QList<QByteArray> names;
    for (const QString &key : keys)
        names.append(key.toLatin1());
    // These pointers borrow the bytes held in `names`, which therefore has to live until the tap
    // is done; pointers into toLatin1() temporaries would dangle.
    QList<const char *> raw;
    for (const QByteArray &name : names)
        raw.append(name.constData());
    x.tap(raw);
}

// Returns null if the start-up line never comes, and the process object is then destroyed; callers
// check the pointer before use.
std::unique_ptr<RingcastProcess> started()
{
    auto ringcast = std::make_unique<RingcastProcess>();
    return ringcast->waitForLine("Ringcast started") ? std::move(ringcast) : nullptr;
}

} // namespace

void HotkeyTypingTest::initTestCase()
{
    // A failure here makes Qt Test skip every test function in the class.
    QVERIFY(x.ok());
}

void HotkeyTypingTest::cleanup()
{
    // Runs after each data row, also when a failed check left the test early, so neither the
    // stored hotkey nor a key still held down reaches the next row.
    config.remove();
    for (const char *key : {"Shift_L", "m", "a", "BackSpace", "F9"})
        x.key(key, false);
}

void HotkeyTypingTest::typingKeyIsNotTaken_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("name");
    // Keysym names for the X connection, which can differ from the stored spelling: "Backspace" in
    // the settings is "BackSpace" here.
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("a letter") << QByteArray("M") << "M" << QStringList{"m"};
    QTest::newRow("BackSpace") << QByteArray("Backspace") << "Backspace" << QStringList{"BackSpace"};
    QTest::newRow("Shift and a letter") << QByteArray("Shift+A") << "Shift+A" << QStringList{"Shift_L", "a"};
}

void HotkeyTypingTest::typingKeyIsNotTaken()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, name);
    QFETCH(QStringList, keys);
    config.write("[General]\nhotkey=" + stored + "\n");
    const QString warning = "Global hotkey " + name + " is not grabbed: " + kRule;
    auto ringcast = started();
    QVERIFY(ringcast);
    QVERIFY2(ringcast->waitForLine(warning), qPrintable(warning));

    KeyProbe probe;
    QVERIFY(probe.ok());
    x.movePointer(500, 400);
    for (int i = 0; i < 3; ++i)
        tap(x, keys);
    // A marker: key events arrive in order, so once "z" is seen the three earlier taps have been
    // delivered and can be counted.
    x.tap({"z"});
    QVERIFY(probe.waitForPress(KeyProbe::keycode("z")));
    // Counts the last key of the chord only: Shift+A tapped three times gives three presses of
    // "a".
    QCOMPARE(probe.presses().count(KeyProbe::keycode(keys.last().toLatin1().constData())), 3);
    QVERIFY(!ringcast->waitForLine(kStarted, testsupport::scaledTimeout(500)));
    // Matches the common prefix, so a second hotkey warning with other wording would fail too.
    QCOMPARE(ringcast->countLines("Global hotkey"), 1);

    // The other triggers go on: the default hotkey is not grabbed in its
    // place, and the shake plays.
    x.tap({"Control_L", "Alt_L", "m"});
    // No start has been logged up to here, so the one awaited after the shake can only come from
    // the shake.
    QVERIFY(!ringcast->waitForLine(kStarted, testsupport::scaledTimeout(300)));
    x.shake({400, 500}, {600, 500}, 7);
    QVERIFY(ringcast->waitForLine(kStarted));
    QCOMPARE(ringcast->countLines(warning), 1);
}

void HotkeyTypingTest::keyThatTypesNothingPlays()
{
    config.write("[General]\nhotkey=F9\n");
    auto ringcast = started();
    QVERIFY(ringcast);
    const QPoint pointer(320, 240);
    x.movePointer(pointer.x(), pointer.y());
    // For this pointer the text ends in "QPoint(320,240)", which ties the play to the pointer's
    // position.
    const QString line = QString("%1 QPoint(%2,%3)").arg(kStarted).arg(pointer.x()).arg(pointer.y());
    // The grab is made a moment after the start.
    QDeadlineTimer deadline(testsupport::scaledTimeout(10000));
    // A tap before the grab is lost, so F9 is tapped again after each 300 ms without the line,
    // until the deadline.
    bool played = false;
    while (!played && !deadline.hasExpired()) {
        x.tap({"F9"});
        played = ringcast->waitForLine(line, 300);
    }
    QVERIFY(played);
    QCOMPARE(ringcast->countLines("Global hotkey"), 0);
}

QTEST_MAIN(HotkeyTypingTest)
#include "tst_hotkeytyping.moc"
