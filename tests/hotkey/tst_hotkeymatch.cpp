/*
 * Checks the decisions between a keymap or key event and a request, without an X connection.
 * Tables cover which events count as the hotkey and which keycodes to grab. GrabPlan is then
 * driven through successive key sets, since each update() answers with the difference from the set
 * before it, and RequestGate is driven with a hand-moved clock to show that presses are thinned
 * out to one per tick.
 */
#include "hotkey/HotkeyMatch.h"

#include <QtTest>

using namespace hotkey;
using namespace std::chrono_literals;

// QFETCH and addColumn carry values in QVariant, which needs these types declared as metatypes.
Q_DECLARE_METATYPE(KeyCodes)
Q_DECLARE_METATYPE(QVector<KeyCodes>)

// The hotkey's rules from tables: no X, the clock in the test's hands.
class HotkeyMatchTest : public QObject {
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void keysToGrab_data();
    void keysToGrab();
    void followsTheKeymapAndWarnsOnce();
    void lastChange_data();
    void lastChange();
    void refusalOncePerCombinationAndKeySet();
    void stormBecomesOneRequestPerTick();
    void quietKeyboardWaitsForever();
};

namespace {
constexpr uint8_t kM = 58, kOtherM = 47, kZ = 52, kF9 = 75;
// In ascending order (47, 58, 75), the order keysToGrab() is expected to return.
const KeyCodes kGrabbed{kOtherM, kM, kF9};
} // namespace

void HotkeyMatchTest::counts_data()
{
    QTest::addColumn<bool>("press");
    QTest::addColumn<int>("keycode");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("modifiers"); // the hotkey's
    QTest::addColumn<bool>("counts");

    const int ctrlAlt = kControl | kAlt;
    QTest::newRow("Ctrl+Alt+M") << true << int(kM) << ctrlAlt << ctrlAlt << true;
    QTest::newRow("the other group's M key") << true << int(kOtherM) << ctrlAlt << ctrlAlt << true;
    // Num Lock adds a bit that the hotkey does not name; extra bits must not stop a match.
    QTest::newRow("with Num Lock") << true << int(kM) << (ctrlAlt | kNumLock) << ctrlAlt << true;
    // Caps Lock and Shift are the grabs' to refuse; while a grab is active
    // a repeat with them still comes from the held combination.
    QTest::newRow("with Caps Lock") << true << int(kM) << (ctrlAlt | kLock) << ctrlAlt << true;
    QTest::newRow("with Shift") << true << int(kM) << (ctrlAlt | kShift) << ctrlAlt << true;
    // X reports the keyboard group in bits 13 and 14 of the state, so 0x2000 is the second group
    // and no modifier.
    QTest::newRow("group bits in the state") << true << int(kM) << (ctrlAlt | 0x2000) << ctrlAlt << true;
    QTest::newRow("Ctrl alone") << true << int(kM) << int(kControl) << ctrlAlt << false;
    QTest::newRow("Alt alone") << true << int(kM) << int(kAlt) << ctrlAlt << false;
    // The state still holds Ctrl and Num Lock but lacks Alt. All of the hotkey's modifiers must be
    // present, so a repeat stops counting as soon as one is let go.
    QTest::newRow("repeat after Alt went up") << true << int(kM) << (kControl | kNumLock) << ctrlAlt << false;
    QTest::newRow("no modifier") << true << int(kM) << 0 << ctrlAlt << false;
    QTest::newRow("release") << false << int(kM) << ctrlAlt << ctrlAlt << false;
    // The modifiers fit, but keycode 52 is not in kGrabbed. An active grab delivers other keys
    // too, so the keycode has to be checked as well.
    QTest::newRow("another key under the active grab") << true << int(kZ) << ctrlAlt << ctrlAlt << false;
    const int ctrlShift = kControl | kShift;
    QTest::newRow("Ctrl+Shift+F9") << true << int(kF9) << ctrlShift << ctrlShift << true;
    QTest::newRow("Ctrl+F9 for Ctrl+Shift+F9") << true << int(kF9) << int(kControl) << ctrlShift << false;
    // Two modifiers are held, but Shift is missing: which bits are set matters, not how many.
    QTest::newRow("Ctrl+Alt+F9 for Ctrl+Shift+F9") << true << int(kF9) << ctrlAlt << ctrlShift << false;
    QTest::newRow("a hotkey without modifiers") << true << int(kF9) << 0 << 0 << true;
}

void HotkeyMatchTest::counts()
{
    QFETCH(bool, press);
    QFETCH(int, keycode);
    QFETCH(int, state);
    QFETCH(int, modifiers);
    QFETCH(bool, counts);
    // The qualified name is needed: inside this slot a plain counts means the fetched column, and
    // the class has a member of that name too.
    QCOMPARE(hotkey::counts({press, uint8_t(keycode), uint16_t(state)}, kGrabbed, uint16_t(modifiers)), counts);
}

void HotkeyMatchTest::keysToGrab_data()
{
    QTest::addColumn<KeyCodes>("active");
    QTest::addColumn<KeyCodes>("any");
    QTest::addColumn<KeyCodes>("grab");

    QTest::newRow("one layout") << KeyCodes{kM} << KeyCodes{kM} << KeyCodes{kM};
    // A non-empty active set wins outright; kM from the other layout is left free for programs to
    // use.
    QTest::newRow("two layouts: the active one's M only")
        << KeyCodes{kOtherM} << KeyCodes{kOtherM, kM} << KeyCodes{kOtherM};
    QTest::newRow("active layout without M: the others'") << KeyCodes{} << KeyCodes{kM, kOtherM}
                                                          << KeyCodes{kOtherM, kM};
    // The repeated kM collapses and the result is sorted: 58, 47, 58 becomes 47, 58.
    QTest::newRow("M on two keys, unsorted") << KeyCodes{kM, kOtherM, kM} << KeyCodes{kM, kOtherM}
                                             << KeyCodes{kOtherM, kM};
    QTest::newRow("no M anywhere") << KeyCodes{} << KeyCodes{} << KeyCodes{};
}

void HotkeyMatchTest::keysToGrab()
{
    QFETCH(KeyCodes, active);
    QFETCH(KeyCodes, any);
    QFETCH(KeyCodes, grab);
    QCOMPARE(hotkey::keysToGrab({active, any}), grab);
}

// One plan lives through the whole sequence, because each answer depends on the set held before
// and on whether the missing key has been reported.
void HotkeyMatchTest::followsTheKeymapAndWarnsOnce()
{
    GrabPlan plan;
    GrabChange change = plan.update({kM});
    QCOMPARE(change.grab, KeyCodes{kM});
    QVERIFY(change.ungrab.isEmpty() && !change.warnNoKey);

    change = plan.update({kM});
    QVERIFY2(change.grab.isEmpty() && change.ungrab.isEmpty(), "an unchanged map grabs nothing anew");

    // The old key is given up in the same change that asks for the new one.
    change = plan.update({kOtherM});
    QCOMPARE(change.ungrab, KeyCodes{kM});
    QCOMPARE(change.grab, KeyCodes{kOtherM});
    QCOMPARE(plan.grabbed(), KeyCodes{kOtherM});

    change = plan.update({});
    QCOMPARE(change.ungrab, KeyCodes{kOtherM});
    QVERIFY(change.warnNoKey);
    QVERIFY2(!plan.update({}).warnNoKey, "still without M: no second warning");

    // Getting a key back ends the keyless stretch and re-arms the warning checked below.
    change = plan.update({kM});
    QCOMPARE(change.grab, KeyCodes{kM});
    QVERIFY(!change.warnNoKey);
    QVERIFY2(plan.update({}).warnNoKey, "a new stretch without M is told again");

    GrabPlan fresh;
    QVERIFY2(fresh.update({}).warnNoKey, "a start without M is told");
}

void HotkeyMatchTest::lastChange_data()
{
    // The key sets of one run, the first at start, and what the last
    // update asks of the listener.
    QTest::addColumn<QVector<KeyCodes>>("history");
    QTest::addColumn<KeyCodes>("ungrab");
    QTest::addColumn<KeyCodes>("grab");
    QTest::addColumn<bool>("warnNoKey");

    const KeyCodes none;
    QTest::newRow("us, then none: M released") << QVector<KeyCodes>{{kM}, none} << KeyCodes{kM} << none << true;
    QTest::newRow("fr, then none: the other M released")
        << QVector<KeyCodes>{{kOtherM}, none} << KeyCodes{kOtherM} << none << true;
    QTest::newRow("us, fr, then none") << QVector<KeyCodes>{{kM}, {kOtherM}, none} << KeyCodes{kOtherM} << none
                                       << true;
    QTest::newRow("fr, us, fr, then none")
        << QVector<KeyCodes>{{kOtherM}, {kM}, {kOtherM}, none} << KeyCodes{kOtherM} << none << true;
    QTest::newRow("both keys, then none") << QVector<KeyCodes>{{kOtherM, kM}, none} << KeyCodes{kOtherM, kM}
                                          << none << true;
    // The second empty set already gave up kOtherM and warned, so the third has neither a key to
    // release nor news to tell.
    QTest::newRow("fr, none, none again: nothing left to release")
        << QVector<KeyCodes>{{kOtherM}, none, none} << none << none << false;
    QTest::newRow("fr, none, then us") << QVector<KeyCodes>{{kOtherM}, none, {kM}} << none << KeyCodes{kM}
                                       << false;
    QTest::newRow("start without M, then fr") << QVector<KeyCodes>{none, {kOtherM}} << none << KeyCodes{kOtherM}
                                              << false;
}

void HotkeyMatchTest::lastChange()
{
    QFETCH(QVector<KeyCodes>, history);
    QFETCH(KeyCodes, ungrab);
    QFETCH(KeyCodes, grab);
    QFETCH(bool, warnNoKey);
    GrabPlan plan;
    GrabChange change;
    // Each pass overwrites the change, so only the answer to the last set is compared; the earlier
    // sets just build up the plan's state.
    for (const KeyCodes &wanted : history)
        change = plan.update(wanted);
    QCOMPARE(change.ungrab, ungrab);
    QCOMPARE(change.grab, grab);
    QCOMPARE(change.warnNoKey, warnNoKey);
    // Whatever the route, the plan must end up holding exactly the last set.
    QCOMPARE(plan.grabbed(), history.last());
}

void HotkeyMatchTest::refusalOncePerCombinationAndKeySet()
{
    GrabPlan plan;
    plan.update({kM});
    // The argument tells the modifier combinations apart: refusing 0 leaves 1 still to be
    // reported, while a second refusal of 0 is old news.
    QVERIFY(plan.firstRefusal(0));
    QVERIFY(plan.firstRefusal(1));
    QVERIFY(!plan.firstRefusal(0));
    plan.update({kOtherM});
    QVERIFY2(plan.firstRefusal(0), "a new key set is news");
    plan.update({kM});
    // Refusals are remembered per key set, not just for the current one. Both were told under kM
    // before the switch to kOtherM, so returning to kM stays silent.
    QVERIFY2(!plan.firstRefusal(0) && !plan.firstRefusal(1), "back to a set already told");
}

void HotkeyMatchTest::stormBecomesOneRequestPerTick()
{
    RequestGate::Clock::time_point now{10s};
    // The clock captures now by reference, so each change to now below moves the gate's time.
    RequestGate gate([&now] { return now; });
    gate.press({QPoint(1, 1), 0});
    // 0 means a press is waiting and may be taken at once.
    QCOMPARE(gate.waitMs(), 0);
    std::optional<Press> sent = gate.take();
    QVERIFY2(sent && sent->native == QPoint(1, 1), "the first press goes out at once");

    // A storm within one tick: nothing goes out, the last position waits.
    for (int i = 2; i <= 50; ++i) {
        now += 100us;
        gate.press({QPoint(i, i), i % 2});
        QVERIFY(!gate.take());
    }
    // The loop ran 49 times at 100 us, so 4.9 ms have passed since the first request and 11.1 ms
    // remain. Rounding down to 11 would wake the caller before the tick is over.
    QCOMPARE(gate.waitMs(), 12); // 16 ms minus 4.9 ms, rounded up
    // 4.9 + 11 = 15.9 ms, just short of the 16 ms tick; the next millisecond makes it 16.9.
    now += 11ms;
    QVERIFY2(!gate.take(), "not before the tick is over");
    now += 1ms;
    sent = gate.take();
    QVERIFY(sent);
    // The last of the stored presses wins: i = 50 gives the point (50, 50) and screen 50 % 2 = 0.
    QCOMPARE(sent->native, QPoint(50, 50));
    QCOMPARE(sent->screen, 0);
    QVERIFY2(!gate.take(), "one request per tick");
    // -1 means that no press is waiting, unlike 0, which means one is due now.
    QCOMPARE(gate.waitMs(), -1);

    // A press after a quiet spell goes out at once.
    now += 1s;
    gate.press({QPoint(7, 8), 1});
    sent = gate.take();
    QVERIFY(sent && sent->native == QPoint(7, 8) && sent->screen == 1);
}

void HotkeyMatchTest::quietKeyboardWaitsForever()
{
    RequestGate gate([] { return RequestGate::Clock::time_point{}; });
    // With no press stored there is no deadline to compute, even with a clock that stands still at
    // its epoch.
    QCOMPARE(gate.waitMs(), -1);
    QVERIFY(!gate.take());
}

// No application object is created, so the test runs without a display.
QTEST_APPLESS_MAIN(HotkeyMatchTest)
#include "tst_hotkeymatch.moc"
