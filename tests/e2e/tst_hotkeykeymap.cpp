#include "tests/e2e/Keyboard.h"
#include "tests/e2e/KeyProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QtTest>

#include <X11/Xlib.h>

#include <memory>

using testsupport::RingcastProcess;

// The real binary under Xvfb while the keymap changes under it: setxkbmap
// layouts and groups, xmodmap taking M away, another client holding the
// combination. Keys go in by keycode, so the key where M was can be pressed.
class HotkeyKeymapTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void followsLayoutSwitches_data();
    void followsLayoutSwitches();
    void keymapWithoutM();
    void layoutWithoutM_data();
    void layoutWithoutM();
    void refusalToldOncePerKeySet();
    void chosenChordFollowsLayouts();

private:
    testsupport::TempConfig config;
    xsupport::XConnection x;
};

namespace {

const QString kNoKey = "Global hotkey Ctrl+Alt+M is unavailable with this keyboard layout: no key gives M";
const QString kRefused = "is in use by another program: cannot register it";

bool setLayout(const QString &layouts, int group = 0)
{
    if (!keyboard::run("setxkbmap", {"-layout", layouts}))
        return false;
    keyboard::lockGroup(group);
    return true;
}

const QStringList kCtrlAlt{"Control_L", "Alt_L"};

void tapWith(const QStringList &modifiers, int key)
{
    QList<int> keys;
    for (const QString &modifier : modifiers)
        keys.append(keyboard::keycodeFor(qPrintable(modifier)));
    keyboard::tap(keys << key);
}

// Presses `modifiers`+`key` until an effect starts at `pointer`: the
// listener moves its grab when the server tells it of the new map, a
// moment later.
bool plays(xsupport::XConnection &x, RingcastProcess &ringcast, int key, QPoint pointer,
           const QStringList &modifiers = kCtrlAlt)
{
    x.movePointer(pointer.x(), pointer.y());
    const QString line = QString("Animation started at position: QPoint(%1,%2)").arg(pointer.x()).arg(pointer.y());
    const int from = ringcast.lines().size();
    QDeadlineTimer deadline(testsupport::scaledTimeout(10000));
    do {
        tapWith(modifiers, key);
        if (ringcast.waitForLine(line, 300, from))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

// `modifiers`+`key` reaches the focused client and starts nothing.
bool reachesClient(RingcastProcess &ringcast, int key, const QStringList &modifiers = kCtrlAlt)
{
    KeyProbe probe;
    if (!probe.ok())
        return false;
    const int from = ringcast.lines().size();
    tapWith(modifiers, key);
    // A key every layout has marks the end.
    const int space = keyboard::keycodeFor("space");
    keyboard::tap({space});
    return probe.waitForPress(space) && probe.presses().contains(key)
           && !ringcast.waitForLine("Animation started", 300, from);
}

std::unique_ptr<RingcastProcess> started()
{
    auto ringcast = std::make_unique<RingcastProcess>();
    return ringcast->waitForLine("Ringcast started") ? std::move(ringcast) : nullptr;
}

} // namespace

void HotkeyKeymapTest::initTestCase()
{
    QVERIFY(x.ok());
}

void HotkeyKeymapTest::cleanup()
{
    setLayout("us");
    config.remove();
}

void HotkeyKeymapTest::followsLayoutSwitches_data()
{
    // Layouts in turn, "layouts/group"; the first is the one at start.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("us, then fr, fr+us in both groups, de, us")
        << QStringList{"us/0", "fr/0", "fr,us/0", "fr,us/1", "de/0", "us,fr/1", "us/0"};
    QTest::newRow("fr, then us") << QStringList{"fr/0", "us/0"};
}

void HotkeyKeymapTest::followsLayoutSwitches()
{
    QFETCH(QStringList, steps);
    int previousM = 0;
    std::unique_ptr<RingcastProcess> ringcast;
    for (int i = 0; i < steps.size(); ++i) {
        const QStringList step = steps[i].split('/');
        const int group = step[1].toInt();
        QVERIFY(setLayout(step[0], group));
        if (!ringcast)
            QVERIFY(ringcast = started());
        const int m = keyboard::keycodeFor("m", group);
        QVERIFY(m != 0);
        QVERIFY2(plays(x, *ringcast, m, QPoint(100 + 50 * i, 200 + 10 * i)), qPrintable(steps[i]));
        // The key that gave M before now gives another letter: it is the
        // focused client's, and plays nothing.
        if (previousM != 0 && previousM != m)
            QVERIFY2(reachesClient(*ringcast, previousM), qPrintable(steps[i]));
        previousM = m;
    }
    QCOMPARE(ringcast->countLines(kRefused), 0);
    QCOMPARE(ringcast->countLines(kNoKey), 0);
}

void HotkeyKeymapTest::keymapWithoutM()
{
    QVERIFY(setLayout("us"));
    auto ringcast = started();
    QVERIFY(ringcast);
    const int m = keyboard::keycodeFor("m");
    QVERIFY(plays(x, *ringcast, m, QPoint(300, 300)));

    QVERIFY(keyboard::run("xmodmap", {"-e", "keysym m = "}));
    QVERIFY(ringcast->waitForLine(kNoKey));
    // A second map without M says nothing more.
    QVERIFY(keyboard::run("xmodmap", {"-e", "keysym n = n N"}));
    QVERIFY(keyboard::keycodeFor("m") == 0);
    QVERIFY(reachesClient(*ringcast, m));
    QVERIFY(reachesClient(*ringcast, keyboard::keycodeFor("z")));
    QCOMPARE(ringcast->countLines(kNoKey), 1);

    QVERIFY(setLayout("us"));
    QVERIFY(plays(x, *ringcast, m, QPoint(320, 330)));
    QCOMPARE(ringcast->countLines(kNoKey), 1);
    QCOMPARE(ringcast->countLines(kRefused), 0);
}

void HotkeyKeymapTest::layoutWithoutM_data()
{
    // Layouts in turn before the switch to one with no M; the first is the
    // one at start.
    QTest::addColumn<QStringList>("history");
    QTest::newRow("us") << QStringList{"us"};
    QTest::newRow("fr") << QStringList{"fr"};
    QTest::newRow("us, then fr") << QStringList{"us", "fr"};
}

// The last grab is released when no key is left to grab: the key that gave
// M is the focused client's again.
void HotkeyKeymapTest::layoutWithoutM()
{
    QFETCH(QStringList, history);
    std::unique_ptr<RingcastProcess> ringcast;
    for (const QString &layout : history) {
        QVERIFY(setLayout(layout));
        if (!ringcast)
            QVERIFY(ringcast = started());
        QVERIFY2(plays(x, *ringcast, keyboard::keycodeFor("m"), QPoint(200, 250)), qPrintable(layout));
    }
    const int m = keyboard::keycodeFor("m");
    QVERIFY(setLayout("ru"));
    QCOMPARE(keyboard::keycodeFor("m"), 0);
    QVERIFY(ringcast->waitForLine(kNoKey));
    QVERIFY(reachesClient(*ringcast, m));
    QCOMPARE(ringcast->countLines(kNoKey), 1);

    QVERIFY(setLayout(history.last()));
    QVERIFY(plays(x, *ringcast, m, QPoint(260, 270)));
}

void HotkeyKeymapTest::refusalToldOncePerKeySet()
{
    QVERIFY(setLayout("us"));
    const int usM = keyboard::keycodeFor("m");
    QVERIFY(setLayout("fr"));
    const int frM = keyboard::keycodeFor("m");
    QVERIFY(setLayout("us"));
    // Another client holds Ctrl+Alt on both keys, with and without Num Lock.
    Display *other = XOpenDisplay(nullptr);
    QVERIFY(other);
    for (const int key : {usM, frM})
        for (const unsigned modifiers : {ControlMask | Mod1Mask, ControlMask | Mod1Mask | Mod2Mask})
            XGrabKey(other, key, modifiers, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    auto ringcast = started();
    QVERIFY(ringcast);
    QVERIFY(ringcast->waitForLine("Global hotkey Ctrl+Alt+M " + kRefused));
    const int from = ringcast->lines().size();
    QVERIFY(setLayout("fr"));
    QVERIFY(ringcast->waitForLine("Global hotkey Ctrl+Alt+M " + kRefused, 5000, from));
    const int told = ringcast->lines().size();
    // Back to a key set already told, then a map change that keeps it.
    QVERIFY(setLayout("us"));
    QVERIFY(keyboard::run("xmodmap", {"-e", "keysym n = n N"}));
    QVERIFY(!ringcast->waitForLine(kRefused, 1000, told));
    QCOMPARE(ringcast->countLines(kRefused), 2);
    QCOMPARE(ringcast->raw().state(), QProcess::Running);
    XCloseDisplay(other);
}

void HotkeyKeymapTest::chosenChordFollowsLayouts()
{
    // Q sits where A does on a French keyboard, and A where Q does.
    config.write("[General]\nhotkey=Ctrl+Shift+Q\n");
    const QStringList ctrlShift{"Control_L", "Shift_L"};
    QVERIFY(setLayout("us"));
    auto ringcast = started();
    QVERIFY(ringcast);
    const int usQ = keyboard::keycodeFor("q");
    QVERIFY(plays(x, *ringcast, usQ, QPoint(150, 250), ctrlShift));
    QVERIFY(setLayout("fr"));
    const int frQ = keyboard::keycodeFor("q");
    QVERIFY(frQ != usQ);
    QVERIFY(plays(x, *ringcast, frQ, QPoint(160, 260), ctrlShift));
    QVERIFY(reachesClient(*ringcast, usQ, ctrlShift));
    QVERIFY(setLayout("us,fr", 1));
    QVERIFY(plays(x, *ringcast, frQ, QPoint(170, 270), ctrlShift));
    keyboard::lockGroup(0);
    QVERIFY(plays(x, *ringcast, usQ, QPoint(180, 280), ctrlShift));
    QCOMPARE(ringcast->countLines(kRefused), 0);
    QCOMPARE(ringcast->countLines("Global hotkey"), 0);
}

QTEST_GUILESS_MAIN(HotkeyKeymapTest)
#include "tst_hotkeykeymap.moc"
