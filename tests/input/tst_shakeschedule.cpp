#include "input/ShakeSchedule.h"
#include "tests/input/PollDriver.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>
#include <QtMath>
#include <QtTest>

#include <cmath>
#include <limits>

// When the shake poll ticks. The schedule itself, then the proof that the
// event-woken poll detects exactly what the fixed one does: recorded pointer
// traces run through the poll both ways under one injected clock.

namespace {

struct Move {
    qint64 time; // ms since start-up
    QPoint position;
    bool held = false; // a button down from then on
};
// Sorted by time; the pointer is at kHome before the first move.
using Trace = QVector<Move>;
const QPoint kHome(500, 400);

// A watch that the test tells of motion, as raw motion selected on the root
// would report it while armed.
class FakeWatch {
public:
    bool arm()
    {
        ++arms;
        armed = canArm;
        return canArm;
    }
    void disarm() { armed = false; }
    void attach(PollDriver &driver)
    {
        driver.setWatch([this] { return arm(); }, [this] { disarm(); });
    }

    bool canArm = true;
    bool armed = false;
    int arms = 0;
};

// Left-right strokes `amplitude` px apart, one every `stepMs`, from `start`.
Trace strokes(qint64 start, int stepMs, int count, QPoint amplitude, QPoint from = kHome)
{
    Trace trace;
    for (int i = 1; i <= count; ++i)
        trace << Move{start + qint64(i) * stepMs, from + (i % 2 ? amplitude : QPoint())};
    return trace;
}

// A hand moving the pointer to and fro: a sine sampled by a 1000 Hz mouse.
Trace swaying(qint64 start, int periodMs, int amplitude, int cycles, QPoint axis = {1, 0})
{
    Trace trace;
    for (int t = 1; t <= periodMs * cycles; ++t) {
        const int offset = qRound(amplitude * std::sin(2 * M_PI * t / periodMs));
        trace << Move{start + t, kHome + axis * offset};
    }
    return trace;
}

// A slow drag: one pixel every `stepMs`.
Trace dragging(qint64 start, int stepMs, int pixels)
{
    Trace trace;
    for (int i = 1; i <= pixels; ++i)
        trace << Move{start + qint64(i) * stepMs, kHome + QPoint(i, i / 3)};
    return trace;
}

// Jerky movement with pauses, from a fixed seed.
Trace wandering(quint32 seed, qint64 durationMs)
{
    QRandomGenerator random(seed);
    Trace trace;
    QPoint at = kHome;
    for (qint64 t = 0; t < durationMs;) {
        t += random.bounded(8) ? random.bounded(1, 30) : random.bounded(1, 1500);
        at += QPoint(random.bounded(-200, 201), random.bounded(-40, 41));
        trace << Move{t, at};
    }
    return trace;
}

struct Run {
    QStringList detections; // "time: log line"
    QStringList changes;    // "time: position" of each read that found a new one
    int ticks = 0;
    int tailTicks = 0; // of them, after the last move
    int arms = 0;
    int wakes = 0; // rests ended by the watch
};

// Keeps an eye on the schedule while the runs go: filled by the watch checks.
QStringList violations;

Run run(const Trace &trace, FakeWatch *watch, const testsupport::TempConfig &config)
{
    const testsupport::LogCapture log;
    Ringcast overlay;
    qint64 now = 0;
    int next = 0; // first move after `now`
    Run result;
    QPoint lastRead = kHome;
    const auto move = [&] {
        while (next < trace.size() && trace.at(next).time <= now)
            ++next;
        return next == 0 ? Move{0, kHome} : trace.at(next - 1);
    };
    const auto at = [&] { return move().position; };
    // Off, then on: switching on stores the trace's first position.
    const QByteArray settings = config.read();
    config.write("[General]\nenableShake=false\n");
    PollDriver driver(
        &overlay,
        [&] {
            const QPoint p = at();
            if (p != lastRead)
                result.changes << QStringLiteral("%1: %2,%3").arg(now).arg(p.x()).arg(p.y());
            lastRead = p;
            return p;
        },
        [&] { return 1700000000000 + now; });
    driver.buttonHeld = [&] { return move().held; };
    if (watch)
        watch->attach(driver);
    config.write(settings);
    driver.reload();

    const qint64 end = trace.isEmpty() ? 1000 : trace.last().time + 1000;
    int logged = 0;
    while (now <= end) {
        if (driver.poll.watchArmed() != (watch && watch->armed))
            violations << QStringLiteral("at %1: the poll counts on the watch %2, the watch is armed %3")
                              .arg(now).arg(driver.poll.watchArmed()).arg(watch && watch->armed);
        if (!driver.ticking()) {
            at();
            if (next == trace.size())
                break;
            now = driver.now = trace.at(next).time;
            driver.moved();
            result.wakes += driver.ticking();
        } else {
            now = driver.now = driver.due;
            driver.tick();
            ++result.ticks;
            result.tailTicks += !trace.isEmpty() && now > trace.last().time;
        }
        const QStringList lines = log.lines();
        for (; logged < lines.size(); ++logged)
            if (lines.at(logged).startsWith("Mouse shake"))
                result.detections << QStringLiteral("%1: %2").arg(now).arg(lines.at(logged));
    }
    result.arms = watch ? watch->arms : 0;
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Trace)

class ShakeScheduleTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void nextTick_data();
    void nextTick();
    void scheduleKeepsToTheGrid();
    void restsOnlyAfterAStillTick();
    void motionBeforeTheArmingIsNotLost();
    void failedArmingKeepsTheFixedPoll();
    void offStopsEverything();
    void sameDetectionsAsTheFixedPoll_data();
    void sameDetectionsAsTheFixedPoll();
    void restsOnlyWhereTheyPay_data();
    void restsOnlyWhereTheyPay();
    void busyWakesReturnToTheFixedPoll();

private:
    testsupport::TempConfig config;
};

void ShakeScheduleTest::init()
{
    config.write("[General]\n");
    violations.clear();
}

void ShakeScheduleTest::nextTick_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("tick");
    QTest::newRow("on a grid point") << qint64(40) << qint64(40);
    QTest::newRow("just after") << qint64(41) << qint64(60);
    QTest::newRow("just before") << qint64(59) << qint64(60);
    QTest::newRow("start-up") << qint64(0) << qint64(0);
    QTest::newRow("before start-up") << qint64(-25) << qint64(-20);
    QTest::newRow("days in") << qint64(86400007) << qint64(86400020);
}

void ShakeScheduleTest::nextTick()
{
    QFETCH(qint64, now);
    QFETCH(qint64, tick);
    QCOMPARE(ShakeSchedule::nextTick(now), tick);
}

void ShakeScheduleTest::scheduleKeepsToTheGrid()
{
    ShakeSchedule schedule;
    schedule.setEnabled(true);
    QCOMPARE(schedule.scheduleFrom(0), qint64(20)); // start-up is no tick
    schedule.afterTick(true);
    QCOMPARE(schedule.scheduleFrom(20), qint64(40)); // the tick ran on time
    schedule.afterTick(true);
    QCOMPARE(schedule.scheduleFrom(39), qint64(60)); // or 1 ms early
    schedule.afterTick(true);
    QCOMPARE(schedule.scheduleFrom(95), qint64(100)); // or late: the next point
    schedule.afterTick(true);
    // A wake in the tick's own ms waits for the next point, not now + 20.
    QCOMPARE(schedule.scheduleFrom(100), qint64(120));
    QCOMPARE(schedule.scheduleFrom(3333), qint64(3340));
}

void ShakeScheduleTest::restsOnlyAfterAStillTick()
{
    using Next = ShakeSchedule::Next;
    ShakeSchedule schedule;
    schedule.setEnabled(true);
    QCOMPARE(schedule.afterTick(false), Next::Nothing); // no watch: the fixed poll
    schedule.setCanWatch(true);
    QCOMPARE(schedule.afterTick(true), Next::Nothing);
    QCOMPARE(schedule.afterTick(false), Next::Arm);
    schedule.armed(true, true);
    QCOMPARE(schedule.state(), ShakeSchedule::State::Resting);
    QVERIFY(schedule.moved());
    QCOMPARE(schedule.state(), ShakeSchedule::State::Sampling);
    QVERIFY(!schedule.moved()); // a tick is due already
    schedule.scheduleFrom(1000);
    // The sampled tick rests again at once: the watch stays armed, and any
    // motion after its read reports.
    QCOMPARE(schedule.afterTick(true), Next::Nothing);
    QCOMPARE(schedule.state(), ShakeSchedule::State::Resting);
    // Motion since the tick before keeps a still tick of the fixed poll from arming.
    ShakeSchedule fixed;
    fixed.setEnabled(true);
    fixed.setCanWatch(true);
    fixed.afterTick(true);
    QVERIFY(!fixed.moved());
    QCOMPARE(fixed.afterTick(false), Next::Nothing);
    QCOMPARE(fixed.afterTick(false), Next::Arm);
}

// Between the still tick's read and the arming the pointer moved: no raw
// motion reports that, so the poll must tick on.
void ShakeScheduleTest::motionBeforeTheArmingIsNotLost()
{
    Ringcast overlay;
    QList<QPoint> reads{QPoint()};
    PollDriver driver(&overlay, [&] { return reads.size() > 1 ? reads.takeFirst() : reads.first(); });
    FakeWatch watch;
    watch.attach(driver);
    reads = {kHome};
    driver.tick();                         // the start-up read changed
    reads = {kHome, kHome + QPoint(1, 0)}; // the tick, then the arming's read
    driver.tick();
    QCOMPARE(watch.arms, 1);
    QVERIFY(!watch.armed);
    QVERIFY(driver.ticking());
    // The next still tick is still a motion's tick; the one after rests.
    driver.tick();
    QCOMPARE(watch.arms, 1);
    driver.tick();
    QCOMPARE(watch.arms, 2);
    QVERIFY(watch.armed);
    QVERIFY(!driver.ticking());
}

void ShakeScheduleTest::failedArmingKeepsTheFixedPoll()
{
    FakeWatch watch;
    watch.canArm = false;
    const Run fixed = run(strokes(3000, 40, 7, {150, 0}), nullptr, config);
    const Run woken = run(strokes(3000, 40, 7, {150, 0}), &watch, config);
    QCOMPARE(woken.arms, 1); // tried once
    QCOMPARE(woken.ticks, fixed.ticks);
    QCOMPARE(woken.detections, fixed.detections);
    QCOMPARE(woken.detections.size(), 1);
}

void ShakeScheduleTest::offStopsEverything()
{
    Ringcast overlay;
    QPoint at = kHome + QPoint(0, 1);
    PollDriver driver(&overlay, [&] { return at; });
    FakeWatch watch;
    watch.attach(driver);
    at = kHome;
    driver.tick();
    driver.tick();
    QVERIFY(watch.armed);

    config.write("[General]\nenableShake=false\n");
    driver.reload();
    QVERIFY(!watch.armed);
    QVERIFY(!driver.ticking());
    driver.moved(); // an event still in flight
    QVERIFY(!driver.ticking());

    // On again: the position is stored first, so the move made while off
    // is no stroke, and the poll ticks.
    at = kHome + QPoint(300, 0);
    config.write("[General]\nenableShake=true\nshakeAlternations=0\n");
    const testsupport::LogCapture log;
    driver.reload();
    QVERIFY(driver.ticking());
    driver.tick();
    QVERIFY(watch.armed);
    QCOMPARE(log.lines().filter("Mouse shake"), QStringList());
}

void ShakeScheduleTest::sameDetectionsAsTheFixedPoll_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<Trace>("trace");
    QTest::addColumn<int>("detections");

    const QByteArray defaults;
    QTest::newRow("strokes at the distance") << defaults << strokes(1000, 40, 5, {80, 0}) << 1;
    QTest::newRow("strokes a pixel short") << defaults << strokes(1000, 40, 5, {79, 0}) << 0;
    QTest::newRow("strokes off the grid") << defaults << strokes(1007, 33, 9, {120, 0}) << 2;
    // Four strokes on grid points 240 ms apart: the first is 720 ms old at
    // the fourth.
    QTest::newRow("window edge kept") << QByteArray("shakeWindowMs=720\n")
                                      << strokes(1000, 240, 4, {200, 0}) << 1;
    QTest::newRow("window edge dropped") << QByteArray("shakeWindowMs=719\n")
                                         << strokes(1000, 240, 4, {200, 0}) << 0;
    QTest::newRow("count at the threshold") << QByteArray("shakeAlternations=6\n")
                                            << strokes(1000, 60, 7, {100, 0}) << 1;
    QTest::newRow("count a stroke short") << QByteArray("shakeAlternations=7\n")
                                          << strokes(1000, 60, 7, {100, 0}) << 0;
    // Near the distance, whether a tick catches the fast part of a swing
    // depends on its phase to the grid.
    int sways = 0;
    for (const int period : {300, 310, 320, 330}) {
        QTest::addRow("swaying near the distance, %d ms", period)
            << defaults << swaying(1013 + period, period, 200, 4) << -1;
        ++sways;
    }
    QTest::newRow("swings shorter than a tick")
        << QByteArray("shakeDistance=10\nshakeAlternations=1\n")
        << Trace{{1003, kHome + QPoint(300, 0)}, {1015, kHome}, {1043, kHome + QPoint(300, 0)},
                 {1059, kHome}, {1085, kHome + QPoint(-300, 0)}, {1099, kHome}}
        << 0;
    QTest::newRow("swings across a grid point")
        << QByteArray("shakeDistance=10\nshakeAlternations=1\n")
        << Trace{{1017, kHome + QPoint(300, 0)}, {1023, kHome}, {1039, kHome + QPoint(300, 0)},
                 {1041, kHome}}
        << 1;
    QTest::newRow("motion exactly on grid points")
        << defaults << strokes(1000, 20, 5, {90, 0}) << 1;
    QTest::newRow("slow drag") << defaults << dragging(500, 7, 800) << 0;
    QTest::newRow("slow drag, small distance") << QByteArray("shakeDistance=3\nshakeAlternations=0\n")
                                               << dragging(500, 5, 400) << -1;
    QTest::newRow("pause shorter than the window")
        << defaults << strokes(1000, 40, 2, {100, 0}) + strokes(1400, 40, 3, {100, 0}) << 1;
    QTest::newRow("pause longer than the window")
        << defaults << strokes(1000, 40, 2, {100, 0}) + strokes(2000, 40, 3, {100, 0}) << 0;
    QTest::newRow("vertical shake") << defaults << strokes(1000, 40, 9, {0, 300}) << 0;
    QTest::newRow("vertical sway") << defaults << swaying(1000, 200, 300, 5, {0, 1}) << 0;
    QTest::newRow("diagonal shake") << defaults << strokes(1000, 40, 5, {80, 200}) << 1;
    QTest::newRow("diagonal sway") << defaults << swaying(1000, 250, 200, 5, {1, 1}) << -1;
    QTest::newRow("still for minutes, then a shake")
        << defaults << strokes(5 * 60 * 1000, 40, 5, {100, 0}) << 1;
    QTest::newRow("still from the start") << defaults << Trace() << 0;
    // A click without motion between strokes clears them in the fixed poll:
    // the watch reports buttons too.
    const Trace before = strokes(1000, 40, 3, {100, 0});
    const Trace after = strokes(1400, 40, 2, {-100, 0}, kHome + QPoint(100, 0));
    QTest::newRow("strokes across a pause") << defaults << before + after << 1;
    QTest::newRow("strokes across a click")
        << defaults
        << before + Trace{{1200, kHome + QPoint(100, 0), true}, {1300, kHome + QPoint(100, 0), false}} + after
        << 0;
    QTest::newRow("a click in one interval")
        << defaults
        << before + Trace{{1203, kHome + QPoint(100, 0), true}, {1217, kHome + QPoint(100, 0), false}} + after
        << 1;
    for (const quint32 seed : {1u, 2u, 3u})
        QTest::addRow("wandering, seed %u", seed) << defaults << wandering(seed, 60000) << -1;
}

void ShakeScheduleTest::sameDetectionsAsTheFixedPoll()
{
    QFETCH(QByteArray, settings);
    QFETCH(Trace, trace);
    QFETCH(int, detections); // -1: whatever the fixed poll finds
    config.write("[General]\n" + settings);
    const Run fixed = run(trace, nullptr, config);
    FakeWatch watch;
    const Run woken = run(trace, &watch, config);
    qInfo("%d ticks fixed, %d event-woken, %d detections", fixed.ticks, woken.ticks,
          int(fixed.detections.size()));
    QVERIFY2(violations.isEmpty(), qPrintable(violations.mid(0, 3).join("; ")));
    QCOMPARE(woken.detections, fixed.detections);
    QCOMPARE(woken.changes, fixed.changes);
    if (detections >= 0)
        QCOMPARE(fixed.detections.size(), detections);
    // Each trace ends with a second of stillness, which the woken poll rests through.
    QVERIFY(woken.ticks <= fixed.ticks - 45);
}

void ShakeScheduleTest::restsOnlyWhereTheyPay_data()
{
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<bool>("waiting");
    // One pixel every `stepMs` for ten seconds: each move leaves a run of
    // still grid points, which waiting for the move skips; with a move in
    // every interval the wakes are a loss, and the poll ticks.
    QTest::newRow("every 15 ms") << 15 << false;
    QTest::newRow("every 30 ms") << 30 << false;
    QTest::newRow("every 50 ms") << 50 << true;
    QTest::newRow("every 70 ms") << 70 << true;
    QTest::newRow("every 100 ms") << 100 << true;
    QTest::newRow("every 230 ms") << 230 << true;
    QTest::newRow("every second") << 1000 << true;
}

// Waiting is worth what its ticks cost: counting each arming from the fixed
// poll at restCostTicks ticks and each wake at half a tick (no round trip),
// the event-woken poll costs no more than the fixed poll at any speed, but
// for the one arming and the wakes it may lose finding out; where it waits it ticks at
// most at each move's grid point.
void ShakeScheduleTest::restsOnlyWhereTheyPay()
{
    QFETCH(int, stepMs);
    QFETCH(bool, waiting);
    const Trace trace = dragging(0, stepMs, 10000 / stepMs);
    const Run fixed = run(trace, nullptr, config);
    FakeWatch watch;
    const Run woken = run(trace, &watch, config);
    QCOMPARE(woken.detections, fixed.detections);
    // While the pointer moves; the still second after it is one rest.
    const int rests = woken.arms - 1;
    const double cost = woken.ticks - woken.tailTicks + ShakeSchedule::restCostTicks * rests + 0.5 * woken.wakes;
    const int fixedCost = fixed.ticks - fixed.tailTicks;
    qInfo("%d ticks, %d armings and %d wakes against %d ticks", woken.ticks - woken.tailTicks, rests, woken.wakes,
          fixedCost);
    QVERIFY2(cost <= fixedCost + ShakeSchedule::restCostTicks + 0.5 * ShakeSchedule::busyWakesToTick,
             qPrintable(QStringLiteral("%1 against %2").arg(cost).arg(fixedCost)));
    QCOMPARE(woken.wakes > 5, waiting);
    if (waiting)
        QVERIFY(woken.ticks - woken.tailTicks <= trace.size() + 1);
}

// Wakes that skip no grid point cost more than the ticks: after a few the
// poll disarms, and it arms again only after a longer still run, until a
// wait skips enough ticks to pay for the arming.
void ShakeScheduleTest::busyWakesReturnToTheFixedPoll()
{
    using Next = ShakeSchedule::Next;
    ShakeSchedule schedule;
    schedule.setEnabled(true);
    schedule.setCanWatch(true);
    qint64 now = schedule.scheduleFrom(0);
    QCOMPARE(schedule.afterTick(false), Next::Arm); // one still tick is enough at first
    schedule.armed(true, true);
    for (int wake = 1; wake <= ShakeSchedule::busyWakesToTick; ++wake) {
        QVERIFY(schedule.moved());
        now = schedule.scheduleFrom(now + 1); // the very next grid point
        const Next next = schedule.afterTick(true);
        QCOMPARE(next, wake < ShakeSchedule::busyWakesToTick ? Next::Nothing : Next::Disarm);
    }
    QCOMPARE(schedule.state(), ShakeSchedule::State::Ticking);
    QCOMPARE(schedule.stillTicksToRest(), 1 + ShakeSchedule::restCostTicks);
    for (int i = 1; i < schedule.stillTicksToRest(); ++i) {
        now = schedule.scheduleFrom(now);
        QCOMPARE(schedule.afterTick(false), Next::Nothing);
    }
    now = schedule.scheduleFrom(now);
    QCOMPARE(schedule.afterTick(false), Next::Arm);
    schedule.armed(true, true);
    // A wait that skipped a tick pays its wake but not the arming.
    QVERIFY(schedule.moved());
    now = schedule.scheduleFrom(now + 2 * ShakeSchedule::periodMs);
    QCOMPARE(schedule.afterTick(true), Next::Nothing);
    QCOMPARE(schedule.stillTicksToRest(), 1 + ShakeSchedule::restCostTicks);
    // One that skipped enough makes a single still tick enough again.
    QVERIFY(schedule.moved());
    now = schedule.scheduleFrom(now + ShakeSchedule::periodMs * (ShakeSchedule::restCostTicks + 1));
    QCOMPARE(schedule.stillTicksToRest(), 1);
    QCOMPARE(schedule.afterTick(true), Next::Nothing);
    QCOMPARE(schedule.state(), ShakeSchedule::State::Resting);
}

QTEST_MAIN(ShakeScheduleTest)
#include "tst_shakeschedule.moc"
