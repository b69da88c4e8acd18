#include "tests/e2e/KeyProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <X11/Xlib.h>

#include <functional>
#include <memory>

using testsupport::RingcastProcess;
using xsupport::XConnection;

// The triggers users choose, in the real binary under Xvfb: their own
// hotkey from the settings, followed on each save, and double-tap Ctrl.
class TriggersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void storedChordPlaysAndCtrlAltMReachesClients();
    void savedChangeMovesTheGrab();
    void emptyHotkeyGrabsNothing();
    void unusableHotkeyWarnsOnce_data();
    void unusableHotkeyWarnsOnce();
    void doubleTapPlaysAndTypingDoesNot();
    void keyEventsSelectedOnlyWhileDoubleTapIsOn();
    void typingWithoutCtrlWakesNothing();

private:
    testsupport::TempConfig config;
    XConnection x;
};

namespace {

const QList<const char *> kCtrlAltM{"Control_L", "Alt_L", "m"};
const QList<const char *> kCtrlShiftF9{"Control_L", "Shift_L", "F9"};
const QString kStarted = "Animation started at position:";

QString startLine(const QPoint &p)
{
    return QString("Animation started at position: QPoint(%1,%2)").arg(p.x()).arg(p.y());
}

std::unique_ptr<RingcastProcess> started()
{
    auto ringcast = std::make_unique<RingcastProcess>();
    return ringcast->waitForLine("Ringcast started") ? std::move(ringcast) : nullptr;
}

// Does `press` until an effect starts at `pointer`: the grab or selection of
// a start, or of a save, is made a moment after it.
bool playsOn(XConnection &x, RingcastProcess &ringcast, const std::function<void()> &press, QPoint pointer)
{
    x.movePointer(pointer.x(), pointer.y());
    const int from = ringcast.lines().size();
    QDeadlineTimer deadline(testsupport::scaledTimeout(10000));
    do {
        press();
        if (ringcast.waitForLine(startLine(pointer), 300, from))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

bool playsOn(XConnection &x, RingcastProcess &ringcast, const QList<const char *> &keys, QPoint pointer)
{
    return playsOn(x, ringcast, [&x, keys] { x.tap(keys); }, pointer);
}

std::function<void()> doubleTap(XConnection &x, const char *ctrl)
{
    return [&x, ctrl] {
        x.tap({ctrl});
        x.tap({ctrl});
    };
}

// `keys` reach the focused client and start nothing.
bool reachesClient(XConnection &x, RingcastProcess &ringcast, const QList<const char *> &keys)
{
    KeyProbe probe;
    if (!probe.ok())
        return false;
    const int from = ringcast.lines().size();
    x.tap(keys);
    x.tap({"z"});
    return probe.waitForPress(KeyProbe::keycode("z")) && probe.presses().contains(KeyProbe::keycode(keys.last()))
           && !ringcast.waitForLine(kStarted, 300, from);
}

// The voluntary context switches of the listener thread so far: each time
// it woke from its wait.
qint64 hotkeyThreadWakeUps(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "ringcast-hotkey")
            continue;
        QFile status(tasks.filePath(task + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

// Keys typed into another client: Ctrl taps, Ctrl+C, letters.
void type(XConnection &x)
{
    KeyProbe probe;
    for (int i = 0; i < 5; ++i) {
        x.tap({"Control_L"});
        x.tap({"Control_L", "c"});
        x.tap({"a"});
    }
    x.tap({"z"});
    probe.waitForPress(KeyProbe::keycode("z"));
}

} // namespace

void TriggersTest::initTestCase()
{
    QVERIFY(x.ok());
}

void TriggersTest::cleanup()
{
    config.remove();
    for (const char *key : {"Control_L", "Alt_L", "Shift_L", "m", "F9", "c"})
        x.key(key, false);
}

void TriggersTest::storedChordPlaysAndCtrlAltMReachesClients()
{
    config.write("[General]\nhotkey=Ctrl+Shift+F9\n");
    auto ringcast = started();
    QVERIFY(ringcast);
    QVERIFY(playsOn(x, *ringcast, kCtrlShiftF9, QPoint(300, 200)));
    QVERIFY(reachesClient(x, *ringcast, kCtrlAltM));
    // Num Lock is no part of the chord; Caps Lock, as for Ctrl+Alt+M, is.
    x.tap({"Num_Lock"});
    QVERIFY(playsOn(x, *ringcast, kCtrlShiftF9, QPoint(310, 210)));
    x.tap({"Num_Lock"});
    QVERIFY(ringcast->countLines("cannot") == 0);
}

void TriggersTest::savedChangeMovesTheGrab()
{
    auto ringcast = started();
    QVERIFY(ringcast);
    QVERIFY(playsOn(x, *ringcast, kCtrlAltM, QPoint(200, 100)));
    QVERIFY(!xsupport::canGrabKey("m", ControlMask | Mod1Mask));

    config.write("[General]\nhotkey=Ctrl+Shift+F9\n");
    QVERIFY(playsOn(x, *ringcast, kCtrlShiftF9, QPoint(210, 110)));
    QVERIFY(reachesClient(x, *ringcast, kCtrlAltM));
    QVERIFY2(xsupport::canGrabKey("m", ControlMask | Mod1Mask)
                 && xsupport::canGrabKey("m", ControlMask | Mod1Mask | Mod2Mask),
             "the old grabs are let go");

    config.write("[General]\nhotkey=Ctrl+Alt+M\n");
    QVERIFY(playsOn(x, *ringcast, kCtrlAltM, QPoint(220, 120)));
    QVERIFY(reachesClient(x, *ringcast, kCtrlShiftF9));
    QCOMPARE(ringcast->raw().state(), QProcess::Running);
}

void TriggersTest::emptyHotkeyGrabsNothing()
{
    config.write("[General]\nhotkey=\n");
    auto ringcast = started();
    QVERIFY(ringcast);
    // Another program takes the combination: had ringcast grabbed it
    // first, this fails; were it to grab it later, it would say so.
    KeyProbe holder;
    QVERIFY(holder.ok());
    QVERIFY(xsupport::canGrabKey("m", ControlMask | Mod1Mask));
    holder.grabHotkey();
    QTest::qWait(1000);
    x.tap(kCtrlAltM);
    QVERIFY(holder.waitForPress(KeyProbe::keycode("m")));
    QVERIFY(!ringcast->waitForLine(kStarted, 300));
    QCOMPARE(ringcast->countLines("Global hotkey"), 0);
}

void TriggersTest::unusableHotkeyWarnsOnce_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("holdChord"); // another client holds Ctrl+Shift+F9: 0 no, 1 both forms, 2 with Num Lock only

    QTest::newRow("two chords, written by hand")
        << QByteArray("Ctrl+A, Ctrl+B")
        << QStringList{"Global hotkey Ctrl+A, Ctrl+B cannot be grabbed: it has more than one key combination"}
        << 0;
    QTest::newRow("a modifier alone")
        << QByteArray("Ctrl") << QStringList{"Global hotkey Ctrl cannot be grabbed: a modifier alone is not a key combination"}
        << 0;
    QTest::newRow("no such key") << QByteArray("Ctrl+Foo")
                                 << QStringList{"Global hotkey Ctrl+Foo cannot be grabbed: X has no key of that name"}
                                 << 0;
    QTest::newRow("a key no keymap has")
        << QByteArray("Ctrl+Alt+F35")
        << QStringList{"Global hotkey Ctrl+Alt+F35 is unavailable with this keyboard layout: no key gives F35"}
        << 0;
    QTest::newRow("held by another program")
        << QByteArray("Ctrl+Shift+F9")
        << QStringList{"Global hotkey Ctrl+Shift+F9 is in use by another program: cannot register it"}
        << 1;
    QTest::newRow("held by another program with Num Lock only")
        << QByteArray("Ctrl+Shift+F9")
        << QStringList{"Global hotkey Ctrl+Shift+F9 with Num Lock is in use by another program: cannot register it"}
        << 2;
}

void TriggersTest::unusableHotkeyWarnsOnce()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, warnings);
    QFETCH(int, holdChord);
    Display *holder = XOpenDisplay(nullptr);
    QVERIFY(holder);
    if (holdChord != 0) {
        const int f9 = XKeysymToKeycode(holder, XStringToKeysym("F9"));
        for (const unsigned modifiers : {ControlMask | ShiftMask, ControlMask | ShiftMask | Mod2Mask})
            if (holdChord == 1 || (modifiers & Mod2Mask))
                XGrabKey(holder, f9, modifiers, DefaultRootWindow(holder), True, GrabModeAsync, GrabModeAsync);
        XSync(holder, False);
    }
    const QByteArray file = "[General]\nhotkey=" + stored + "\n";
    config.write(file);
    const QPoint left(400, 500), right(600, 500);
    x.movePointer(left.x(), left.y());
    auto ringcast = started();
    QVERIFY(ringcast);
    for (const QString &warning : warnings)
        QVERIFY2(ringcast->waitForLine(warning), qPrintable(warning));

    // A later save that keeps the hotkey says nothing again; the shake plays.
    config.write(file + "maxRadius=120\n");
    QTest::qWait(testsupport::scaledTimeout(1000));
    x.shake(left, right, 7);
    QVERIFY(ringcast->waitForLine("Mouse shake detected"));
    QVERIFY(ringcast->waitForLine(kStarted));
    for (const QString &warning : warnings)
        QCOMPARE(ringcast->countLines(warning), 1);
    QCOMPARE(ringcast->countLines("Global hotkey"), warnings.size());
    XCloseDisplay(holder);
}

void TriggersTest::doubleTapPlaysAndTypingDoesNot()
{
    config.write("[General]\nenableDoubleCtrl=true\n");
    auto ringcast = started();
    QVERIFY(ringcast);
    QVERIFY(playsOn(x, *ringcast, doubleTap(x, "Control_L"), QPoint(640, 300)));
    QVERIFY(ringcast->waitForLine("Animation finished"));
    // From a pause, a tap whose release beats the raw keys' selection to the
    // server counts for nothing: the taps are tried again, as the first.
    QVERIFY(playsOn(x, *ringcast, doubleTap(x, "Control_R"), QPoint(100, 700)));

    // Typing with Ctrl plays nothing: Ctrl+C, Ctrl+V, a held Ctrl.
    const int from = ringcast->lines().size();
    KeyProbe probe;
    x.tap({"Control_L", "c"});
    x.tap({"Control_L", "v"});
    x.key("Control_L", true);
    QTest::qWait(500);
    x.key("Control_L", false);
    x.tap({"Control_L"});
    x.tap({"z"});
    QVERIFY(probe.waitForPress(KeyProbe::keycode("z")));
    QVERIFY(!ringcast->waitForLine(kStarted, 500, from));
    // The hotkey still plays beside it.
    QVERIFY(playsOn(x, *ringcast, kCtrlAltM, QPoint(50, 60)));
}

void TriggersTest::keyEventsSelectedOnlyWhileDoubleTapIsOn()
{
    auto ringcast = started();
    QVERIFY(ringcast);
    QVERIFY(playsOn(x, *ringcast, kCtrlAltM, QPoint(70, 80)));
    const auto wokenByTyping = [&] {
        const qint64 before = hotkeyThreadWakeUps(ringcast->pid());
        type(x);
        // The thread takes its raw events in its own time (slowly under the
        // sanitizers): counted once it has had a moment.
        QTest::qWait(testsupport::scaledTimeout(300));
        const qint64 after = hotkeyThreadWakeUps(ringcast->pid());
        return before < 0 || after < 0 ? qint64(-1) : after - before;
    };
    QCOMPARE(wokenByTyping(), qint64(0));

    config.write("[General]\nenableDoubleCtrl=true\n");
    QVERIFY(playsOn(x, *ringcast, doubleTap(x, "Control_L"), QPoint(90, 100)));
    QVERIFY(wokenByTyping() > 0);

    config.write("[General]\nenableDoubleCtrl=false\n");
    QTest::qWait(testsupport::scaledTimeout(1000));
    QCOMPARE(wokenByTyping(), qint64(0));
}

// With double tap on, the listener wakes for Ctrl and for the keys of a
// tap's window only: a thousand keys typed without Ctrl wake it not once.
void TriggersTest::typingWithoutCtrlWakesNothing()
{
    config.write("[General]\nenableDoubleCtrl=true\n");
    auto ringcast = started();
    QVERIFY(ringcast);
    QVERIFY(playsOn(x, *ringcast, doubleTap(x, "Control_L"), QPoint(110, 120)));
    KeyProbe probe;
    QVERIFY(probe.ok());
    // The tap's window has closed before the typing starts.
    QTest::qWait(testsupport::scaledTimeout(1000));
    const qint64 before = hotkeyThreadWakeUps(ringcast->pid());
    const char *const letters[] = {"a", "s", "d", "f", "j", "k", "l", "e", "r", "u"};
    for (int i = 0; i < 1000; ++i)
        x.tap({letters[i % 10]});
    x.tap({"z"});
    QVERIFY(probe.waitForPress(KeyProbe::keycode("z")));
    QTest::qWait(testsupport::scaledTimeout(300));
    const qint64 after = hotkeyThreadWakeUps(ringcast->pid());
    QVERIFY(before >= 0 && after >= 0);
    QCOMPARE(after - before, qint64(0));
    // The double tap still plays, and typing between two taps still stops it.
    const int played = ringcast->lines().size();
    QVERIFY(playsOn(x, *ringcast, doubleTap(x, "Control_R"), QPoint(130, 140)));
    QVERIFY(ringcast->waitForLine("Animation finished", testsupport::scaledTimeout(5000), played));
    // Held as a person holds a tap: the raw keys are selected a moment
    // after the first Ctrl press, one wake-up of the listener.
    const int from = ringcast->lines().size();
    x.key("Control_L", true);
    QTest::qWait(testsupport::scaledTimeout(50));
    x.key("Control_L", false);
    x.tap({"a"});
    x.tap({"Control_L"});
    x.tap({"z"});
    QVERIFY(probe.waitForPress(KeyProbe::keycode("z")));
    QVERIFY(!ringcast->waitForLine(kStarted, 500, from));
}

QTEST_GUILESS_MAIN(TriggersTest)
#include "tst_triggers.moc"
