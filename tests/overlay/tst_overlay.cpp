/*
 * Holds the overlay to exact expectations: which effect kind a start plays, which particles it
 * makes, how the radius counts down, when the animation ends, and how stored settings are limited
 * and applied. makeOverlay writes the store, reads it and gives a new overlay the test's clock and
 * random source; the tests then start it and advance it by direct updateAnimation calls instead of
 * waiting for its timer. A second generator with the same seed is the yardstick for draws: a test
 * repeats on it what a start should have drawn, and the next values of both must agree. This needs
 * the reference advanced in the overlay's own order, the kind first and the particles after it.
 */
#include "overlay/EffectPaint.h"
#include "settings/SettingsSnapshot.h"
#include "overlay/Ringcast.h"
#include "tests/support/TestSupport.h"
#include "x11overlay/X11Presenter.h"

#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using Particles = std::vector<animation::Particle>;

// QTest::addColumn and QFETCH pass values by meta type, so the list types used as columns are
// declared here.
Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(QList<bool>)

namespace {

// Draws from 0 to n - 1 and uses up one 32-bit value. The cast picks the unsigned overload; the
// reference stays in step as long as the overlay's draw of its kind takes one value in the same
// way.
int u(QRandomGenerator &g, int n)
{
    return int(g.bounded(quint32(n)));
}

// Both ends get a slack of 1e-9, because speeds come back through hypot and may miss a bound by
// rounding.
bool inRange(double value, double low, double high)
{
    return value >= low - 1e-9 && value < high + 1e-9;
}

// The particles a start of `kind` makes: how many, where, and each drawn
// within its kind's ranges.
void checkParticles(const Particles &particles, int kind, const QPointF &pointer)
{
    // A failed check returns from this helper alone, not from the test that called it, so a caller
    // that loops has to ask QTest::currentTestFailed itself.
    const bool burst = kind == animation::Burst;
    QCOMPARE(int(particles.size()), kind == animation::Rings ? 0 : burst ? 80 : 60);
    for (const animation::Particle &p : particles) {
        const double speed = std::hypot(p.velocity.x(), p.velocity.y());
        // Burst particles begin exactly at the pointer, the others 10 px below it. This holds only
        // before the first tick, so the list has to be checked straight after a start.
        QCOMPARE(p.position, burst ? pointer : pointer + QPointF(0, 10));
        QVERIFY(inRange(speed, burst ? 100 : 150, burst ? 400 : 300));
        QVERIFY(inRange(p.life, 0.8, burst ? 1.5 : 1.8));
        // Within 45 degrees of vertical the sideways part of the velocity is no larger than the
        // upward part, and up is negative y.
        if (!burst) // upward, at most 45 degrees off vertical
            QVERIFY(p.velocity.y() < 0 && std::abs(p.velocity.x()) <= -p.velocity.y() + 1e-9);
        QCOMPARE(p.color.saturation(), burst ? 220 : 200);
        QCOMPARE(p.color.value(), 255);
        QCOMPARE(p.color.alpha(), 255);
        QVERIFY(p.color.hue() >= 0 && p.color.hue() < 360);
    }
}

// Each particle takes four draws (angle, speed, life, hue): a reference
// source kept in step proves a start drew exactly what it had to.
void skipParticleDraws(QRandomGenerator &g, int kind)
{
    // 320 values for Burst, 240 for Fountain, none for Rings. A change to the particle count or to
    // the draws per particle has to be repeated here, or each comparison after it is out of step.
    const int count = kind == animation::Burst ? 80 : kind == animation::Fountain ? 60 : 0;
    for (int i = 0; i < 4 * count; ++i)
        g.generate();
}

// Seeds whose first draw u(3) is Rings, Burst and Fountain: the overlay
// draws its effect kind before anything else from its random source.
constexpr quint32 kSeedDrawing[] = {1, 2, 5};

} // namespace

// The overlay's animation state on the offscreen platform, driven tick by tick
// with an injected clock and a seeded random source.
class OverlayTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void effectKindRule_data();
    void effectKindRule();
    void reducedMotionHoldsTheRingStill_data();
    void reducedMotionHoldsTheRingStill();
    void chosenEffectPlaysAlways_data();
    void chosenEffectPlaysAlways();
    void particlesOfEachKind_data();
    void particlesOfEachKind();
    void particleRangesPerKind();
    void tickPhysics_data();
    void tickPhysics();
    void particleAnimationEndsWithLastParticle_data();
    void particleAnimationEndsWithLastParticle();
    void ringsRunSeventyFiveTicksAndLog();
    void smallestRadiusEndsOnFirstTick();
    void restartDiscardsOldParticles();
    void settingsChangedMidAnimationActNextTick();
    void hostileStoredValuesAreLimited_data();
    void hostileStoredValuesAreLimited();
    void absentKeyKeepsCurrentValue();
    void disabledAnimationStaysHidden();
    void startsThroughQueuedCallByName();
    void forcedKindReplacesTheDraw();
    void quietTicksTakeOneTimeout_data();
    void quietTicksTakeOneTimeout();

private:
    std::unique_ptr<Ringcast> makeOverlay(const QByteArray &ini = {}, int kind = animation::Rings,
                                          std::function<bool()> compositorCheck = {});
    void reread(Ringcast &overlay);
    static void tick(Ringcast &overlay, int count = 1);

    testsupport::TempConfig config;
    // The overlay is given a pointer to this, not a copy, so a test can reseed it after
    // makeOverlay and the overlay draws from the new seed.
    QRandomGenerator random;
    // Seeded like `random` but never handed to an overlay; the tests advance it by hand.
    QRandomGenerator reference;
    // Milliseconds. The overlay's clock reads this member at each call, so assigning it moves the
    // overlay's time at once.
    qint64 now = 0;
    settings::Snapshot last; // what the overlay was given last
};

// The store read again, as the running copy does after a change.
void OverlayTest::reread(Ringcast &overlay)
{
    // The previous snapshot goes in as the fallback: a key missing from the store keeps its last
    // value instead of returning to the default.
    last = settings::read(settings::Store(), last);
    overlay.setLook(last.look);
}

void OverlayTest::init()
{
    // Runs before each data row too, so time moved forward by one row does not reach the next.
    now = 1000000;
}

// A fresh overlay reading `ini` (no file when empty) whose first draw is `kind`.
std::unique_ptr<Ringcast> OverlayTest::makeOverlay(const QByteArray &ini, int kind, std::function<bool()> compositorCheck)
{
    // A file left by an earlier row would otherwise supply its settings to this one. Either way
    // the store must be in place before it is read below.
    if (ini.isEmpty())
        config.remove();
    else
        config.write("[General]\n" + ini);
    auto overlay = std::make_unique<Ringcast>(X11Presenter::factory(std::move(compositorCheck)));
    // Read without a previous snapshot, so absent keys take their defaults, whatever an earlier
    // overlay was given.
    last = settings::read(settings::Store());
    overlay->setLook(last.look);
    // `kind` is an index here and must be 0, 1 or 2. The seed decides the kind only while the
    // overlay draws for itself; a chosen or forced effect leaves that first value to the
    // particles.
    random.seed(kSeedDrawing[kind]);
    reference.seed(kSeedDrawing[kind]);
    overlay->setClock([this] { return now; });
    overlay->setRandomGenerator(&random);
    return overlay;
}

void OverlayTest::tick(Ringcast &overlay, int count)
{
    for (int i = 0; i < count; ++i)
        overlay.updateAnimation();
}

void OverlayTest::effectKindRule_data()
{
    QTest::addColumn<QList<qint64>>("times");
    // Whether the start at the same index has to draw a new kind; when false, the kind of the last
    // draw plays again.
    QTest::addColumn<QList<bool>>("draws");
    QTest::newRow("first start draws") << QList<qint64>{5000} << QList<bool>{true};
    QTest::newRow("0 ms later keeps") << QList<qint64>{5000, 5000} << QList<bool>{true, false};
    QTest::newRow("10000 ms later keeps") << QList<qint64>{5000, 15000} << QList<bool>{true, false};
    QTest::newRow("10001 ms later draws") << QList<qint64>{5000, 15001} << QList<bool>{true, true};
    // The hold counts from the last draw, not from the last start: 15000 is 10000 ms after the
    // draw at 5000 and keeps, 15001 draws, and from there 25001 keeps and 25002 draws.
    QTest::newRow("starts in between do not move the window")
        << QList<qint64>{5000, 9000, 14000, 15000, 15001, 25001, 25002}
        << QList<bool>{true, false, false, false, true, false, true};
    // The start at 20000 lies before the draw at 50000; it neither draws nor moves the hold, which
    // still ends after 60000.
    QTest::newRow("clock set back keeps until 10000 ms past the draw")
        << QList<qint64>{50000, 20000, 60000, 60001} << QList<bool>{true, false, false, true};
}

void OverlayTest::effectKindRule()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QList<bool>, draws);
    auto overlay = makeOverlay();
    // Replaces the seed from makeOverlay on both generators, which have to be reseeded together.
    random.seed(7);
    reference.seed(7);
    int kind = -1;
    for (int i = 0; i < times.size(); ++i) {
        now = times[i];
        overlay->startAnimation(QPoint(300, 300));
        if (draws[i])
            kind = u(reference, 3);
        QCOMPARE(overlay->effect(), kind);
        // The comparison below takes one more value from each source, so they are still in step
        // for the next start. It also catches a needless draw that happened to give the same kind
        // again.
        skipParticleDraws(reference, kind);
        // Both sources in step: the start drew exactly when it had to.
        QCOMPARE(random.generate(), reference.generate());
    }
}

void OverlayTest::reducedMotionHoldsTheRingStill_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("desktopAsks");
    QTest::addColumn<bool>("still");
    QTest::newRow("as the desktop says: less") << 0 << true << true;
    QTest::newRow("as the desktop says: nothing") << 0 << false << false;
    QTest::newRow("always, over a silent desktop") << 1 << false << true;
    QTest::newRow("never, over a desktop asking") << 2 << true << false;
}

// Less motion: one ring that neither moves nor grows, fully shown from 0.2 s
// to 0.8 s, faded in before and out after (one rise, one fall), gone within
// 1.5 s; the effect setting and the particles play no part.
void OverlayTest::reducedMotionHoldsTheRingStill()
{
    QFETCH(int, setting);
    QFETCH(bool, desktopAsks);
    QFETCH(bool, still);
    auto overlay = makeOverlay("reducedMotion=" + QByteArray::number(setting) + "\neffect=2\n");
    // Stands in for the desktop's own wish. The stored setting decides whether it counts: 0
    // follows it, 1 and 2 override it.
    overlay->setDesktopMotionQuery([desktopAsks] { return desktopAsks; });
    overlay->startAnimation(QPoint(400, 300));
    // The store asks for effect 2, Burst, so a Still here shows that reduced motion goes before
    // the chosen effect.
    QCOMPARE(overlay->effect(), still ? int(animation::Still) : int(animation::Burst));
    QList<double> fades;
    QMap<int, int> radiusAt; // by tick
    int ticks = 0;
    // Each sample is taken before its tick, so index t is the state t * 0.016 s after the start.
    // The cap of 200 ticks turns an animation that never ends into a failure instead of a hang.
    for (; overlay->animating() && ticks < 200; ++ticks) {
        fades << overlay->paintState().fade;
        radiusAt[ticks] = overlay->radius();
        tick(*overlay);
    }
    // 0.25 s and 0.6 s after the start
    QCOMPARE(radiusAt[16] == radiusAt[38], still);
    // With full motion the two radii above differ, 150 - 32 = 118 against 150 - 76 = 74, and
    // nothing further applies to that case.
    if (!still)
        return;
    QVERIFY(overlay->particleList().empty());
    QVERIFY(ticks * 0.016 <= 1.5);
    QVERIFY(fades.first() < 1.0);
    for (int t = 13; t <= 50; ++t) // 0.208 s to 0.8 s
        QCOMPARE(fades[t], 1.0);
    int turns = 0; // one rise, one fall
    for (int t = 2; t < fades.size(); ++t)
        turns += (fades[t] - fades[t - 1]) * (fades[t - 1] - fades[t - 2]) < 0;
    // Zero turns, although the fade rises and falls: the flat stretch at 1.0 lies between them,
    // its differences are 0, and a product with 0 is not negative. A flicker that goes up and
    // straight down again would count.
    QVERIFY(turns == 0 && fades.last() < 0.2);
}

void OverlayTest::chosenEffectPlaysAlways_data()
{
    // The stored number is one more than the EffectKind value: 1 is Rings, whose kind is 0.
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("kind");
    QTest::newRow("1: Rings") << 1 << int(animation::Rings);
    QTest::newRow("2: Burst") << 2 << int(animation::Burst);
    QTest::newRow("3: Fountain") << 3 << int(animation::Fountain);
}

// A chosen kind plays at every start, within the hold or past it, and takes
// no draw: the random source gives only the particles.
void OverlayTest::chosenEffectPlaysAlways()
{
    QFETCH(int, setting);
    QFETCH(int, kind);
    auto overlay = makeOverlay("effect=" + QByteArray::number(setting) + "\n");
    random.seed(7);
    reference.seed(7);
    // 6000 is within 10000 ms of the first start, 20000 and 40000 are further from the start
    // before them than that, so both sides of the hold are covered.
    for (const qint64 at : {5000, 6000, 20000, 40000}) {
        now = at;
        overlay->startAnimation(QPoint(300, 300));
        QCOMPARE(overlay->effect(), kind);
        skipParticleDraws(reference, kind);
        QCOMPARE(random.generate(), reference.generate());
    }
}

void OverlayTest::particlesOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::newRow("Rings") << int(animation::Rings) << 0;
    QTest::newRow("Burst") << int(animation::Burst) << 80;
    QTest::newRow("Fountain") << int(animation::Fountain) << 60;
}

void OverlayTest::particlesOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    auto overlay = makeOverlay({}, kind);
    overlay->startAnimation(QPoint(400, 300));
    QCOMPARE(overlay->effect(), kind);
    QCOMPARE(int(overlay->particleList().size()), count);
    // Takes the kind's draw from the reference, which has to happen before the particle draws are
    // skipped.
    QCOMPARE(u(reference, 3), kind);
    checkParticles(overlay->particleList(), kind, overlay->windowPointer());
    skipParticleDraws(reference, kind);
    QCOMPARE(random.generate(), reference.generate());
}

void OverlayTest::particleRangesPerKind()
{
    auto overlay = makeOverlay();
    random.seed(11);
    int seen[3] = {0, 0, 0};
    for (int start = 0; start < 30; ++start) {
        // One millisecond past the hold, so each of the 30 starts draws its kind anew.
        now += 10001;
        overlay->startAnimation(QPoint(500, 500));
        const int kind = overlay->effect();
        QVERIFY(kind >= 0 && kind <= 2);
        ++seen[kind];
        checkParticles(overlay->particleList(), kind, overlay->windowPointer());
        // The checks in checkParticles end only that helper; without this the loop would go on
        // after a failure.
        if (QTest::currentTestFailed())
            return;
    }
    // Guards against an empty proof: if the seed never gave one of the kinds, its ranges would
    // have gone unchecked.
    QVERIFY(seen[0] > 0 && seen[1] > 0 && seen[2] > 0);
}

void OverlayTest::tickPhysics_data()
{
    // After two ticks: position = start + posFactor * v0 + posShift (y),
    // velocity = velFactor * v0 + velShift (y).
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("posFactor");
    QTest::addColumn<double>("posShift");
    QTest::addColumn<double>("velFactor");
    // The Fountain shifts fix the order within a tick: the position moves by the old velocity,
    // then 4.8 is added, then the sum is damped. So v1 = 0.995 * (v0 + 4.8), which shifts the
    // second move by 0.016 * 4.776 = 0.076416, and v2 is shifted by 0.995 * (4.776 + 4.8) =
    // 9.52812. Damping before adding would give 9.576.
    QTest::addColumn<double>("velShift");
    // 0.016 * (1 + 0.99); 0.99^2
    QTest::newRow("Burst") << int(animation::Burst) << 0.03184 << 0.0 << 0.9801 << 0.0;
    // 0.016 * (1 + 0.995); 0.016 * 0.995 * 4.8; 0.995^2; 4.8 * (0.995 + 0.995^2)
    QTest::newRow("Fountain") << int(animation::Fountain) << 0.03192 << 0.076416 << 0.990025
                              << 9.52812;
}

void OverlayTest::tickPhysics()
{
    QFETCH(int, kind);
    QFETCH(double, posFactor);
    QFETCH(double, posShift);
    QFETCH(double, velFactor);
    QFETCH(double, velShift);
    auto overlay = makeOverlay({}, kind);
    overlay->startAnimation(QPoint(400, 300));
    // A copy, because the ticks below change the overlay's own list.
    const Particles start = overlay->particleList();
    tick(*overlay);
    QCOMPARE(overlay->radius(), 148);
    // The first step moves by the velocity from before the tick.
    const animation::Particle &first = overlay->particleList().front();
    QCOMPARE(first.position, start.front().position + start.front().velocity * 0.016);
    tick(*overlay);
    QCOMPARE(overlay->radius(), 146);
    const Particles &after = overlay->particleList();
    // The shortest life is 0.8 s, so no particle can be gone after two ticks and the indices still
    // match.
    QCOMPARE(after.size(), start.size());
    for (size_t i = 0; i < after.size(); ++i) {
        const QPointF v0 = start[i].velocity;
        QCOMPARE(after[i].position, start[i].position + posFactor * v0 + QPointF(0, posShift));
        QCOMPARE(after[i].velocity, velFactor * v0 + QPointF(0, velShift));
        QCOMPARE(after[i].life, start[i].life - 0.032);
        QCOMPARE(after[i].color, start[i].color);
    }
}

void OverlayTest::quietTicksTakeOneTimeout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("firstTicks"); // ticked one by one first
    // The countdown's tail after the last particle shows nothing.
    QTest::newRow("burst's tail") << int(animation::Burst) << QByteArray("maxRadius=500\nsizeMultiplierPercent=300\n") << 120;
    // White rings at 1500 px stay outside the window for some 520 ticks.
    QTest::newRow("rings outside") << int(animation::Rings)
                                   << QByteArray("maxRadius=500\nsizeMultiplierPercent=300\ncolorMode=0\n") << 0;
    // The glows show from the start: nothing to take at once.
    QTest::newRow("red glows") << int(animation::Rings)
                               << QByteArray("maxRadius=500\nsizeMultiplierPercent=300\ncolorMode=1\n") << 1;
}

// Without a compositing manager the window shows nothing between a start and
// its first visible frame: a stretch of frames that show nothing is one
// timeout, whose ticks are taken at once, landing where tick by tick would.
void OverlayTest::quietTicksTakeOneTimeout()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, settings);
    QFETCH(int, firstTicks);
    const auto shaped = [] { return false; };
    // Both overlays draw from the same `random`, one after the other, so their particles differ.
    // The Burst row allows for this: its 120 ticks are 1.92 s, longer than the longest life of 1.5
    // s, and neither has a particle left when they are compared.
    auto overlay = makeOverlay(settings, kind, shaped);
    auto ticked = makeOverlay(settings, kind, shaped);
    for (Ringcast *o : {overlay.get(), ticked.get()}) {
        o->forceEffect(animation::EffectKind(kind));
        o->startAnimation(QPoint(400, 300));
    }
    QTimer *timer = overlay->tickTimer();
    tick(*overlay, firstTicks);
    tick(*ticked, firstTicks);
    // Emits the timer's signal by name, so that the overlay's own timeout handling runs without an
    // event loop.
    QMetaObject::invokeMethod(timer, "timeout"); // one tick, then the stretch is timed
    tick(*ticked);
    const int stretch = overlay->ticksPerTimeout();
    QCOMPARE(timer->interval(), stretch * 16);
    // The red glows are the counter-case: something shows in each frame, so the stretch has to be
    // a single tick of 16 ms.
    QCOMPARE(stretch > 1, kind == animation::Burst || settings.contains("colorMode=0"));
    QMetaObject::invokeMethod(timer, "timeout");
    tick(*ticked, stretch);
    QCOMPARE(overlay->animating(), ticked->animating());
    QCOMPARE(overlay->radius(), ticked->radius());
    QCOMPARE(overlay->particleList().size(), ticked->particleList().size());
    // A stretch may also run to the end of the animation, and then no next frame is left to check.
    // Otherwise it must stop exactly at a frame that shows something, back at the normal interval.
    if (overlay->animating()) {
        QCOMPARE(timer->interval(), 16);
        QVERIFY(!effectpaint::showsNothing(overlay->paintState(), overlay->size()));
    }
}

void OverlayTest::particleAnimationEndsWithLastParticle_data()
{
    QTest::addColumn<int>("kind");
    // The longest life divided by the tick, rounded up: 1.5 / 0.016 = 93.75 gives 94, and 1.8 /
    // 0.016 = 112.5 gives 113.
    QTest::addColumn<int>("maxTicks");
    QTest::newRow("Burst") << int(animation::Burst) << 94;
    QTest::newRow("Fountain") << int(animation::Fountain) << 113;
}

void OverlayTest::particleAnimationEndsWithLastParticle()
{
    QFETCH(int, kind);
    QFETCH(int, maxTicks);
    auto overlay = makeOverlay({}, kind);
    overlay->startAnimation(QPoint(400, 300));
    // A model of the lives kept beside the overlay and counted down by the same step in each tick.
    std::vector<double> lives;
    for (const animation::Particle &p : overlay->particleList())
        lives.push_back(p.life);
    int ticks = 0;
    while (overlay->animating() && ticks < 1000) {
        tick(*overlay);
        ++ticks;
        // Survivors, in their order of creation, are exactly those still alive.
        std::vector<double> alive;
        // By reference, so the subtraction carries over to the next tick. A life that reaches
        // exactly 0 counts as dead.
        for (double &life : lives)
            if ((life -= 0.016) > 0)
                alive.push_back(life);
        const Particles &particles = overlay->particleList();
        QCOMPARE(particles.size(), alive.size());
        for (size_t i = 0; i < alive.size(); ++i)
            QCOMPARE(particles[i].life, alive[i]);
        // The end waits for both the countdown (75 ticks) and the last particle.
        QCOMPARE(overlay->animating(), !alive.empty() || ticks < 75);
    }
    // The countdown from 150 by 2 sets the lower limit of 75 ticks, even if all particles die
    // sooner.
    QVERIFY(ticks >= 75 && ticks <= maxTicks);
    QVERIFY(!overlay->isVisible());
    QCOMPARE(overlay->radius(), 0);
}

void OverlayTest::ringsRunSeventyFiveTicksAndLog()
{
    // Has to exist before the start, whose log line is the first one compared.
    testsupport::LogCapture log;
    auto overlay = makeOverlay();
    overlay->startAnimation(QPoint(64, 48));
    // The offscreen platform adds lines of its own; only ours are compared.
    QCOMPARE(log.lines().filter("Animation"),
             QStringList{"Animation started at position: QPoint(64,48) effect: 0"});
    QVERIFY(testsupport::centredOn(overlay->geometry(), QPoint(64, 48), overlay->screen()->virtualGeometry()));
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->radius(), 150);
    auto *timer = overlay->tickTimer();
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 16);
    // Stops one tick short: after 74 ticks the radius is 2 and the window is still shown. The 75th
    // tick, below, brings it to 0 and ends the animation.
    for (int t = 1; t < 75; ++t) {
        tick(*overlay);
        QCOMPARE(overlay->radius(), 150 - 2 * t);
        QVERIFY(overlay->animating() && overlay->isVisible());
    }
    QCOMPARE(log.count("Animation finished"), 0);
    tick(*overlay);
    QVERIFY(!overlay->animating());
    QVERIFY(!overlay->isVisible());
    QVERIFY(!timer->isActive());
    QCOMPARE(overlay->radius(), 0);
    QCOMPARE(log.lines().filter("Animation").mid(1), QStringList{"Animation finished"});
}

void OverlayTest::smallestRadiusEndsOnFirstTick()
{
    auto overlay = makeOverlay("maxRadius=10\nsizeMultiplierPercent=50\nanimationSpeed=20\n");
    overlay->startAnimation(QPoint(200, 200));
    // 50 percent of 10. A step of 20 would lead to -15, yet the radius has to read 0 after the
    // tick.
    QCOMPARE(overlay->radius(), 5);
    tick(*overlay);
    QVERIFY(!overlay->animating());
    QVERIFY(!overlay->isVisible());
    QCOMPARE(overlay->radius(), 0);
}

void OverlayTest::restartDiscardsOldParticles()
{
    auto overlay = makeOverlay({}, animation::Burst);
    overlay->startAnimation(QPoint(300, 300));
    tick(*overlay, 10);
    // Within the hold of 10000 ms, so the second start keeps Burst without drawing a kind.
    now += 5000;
    overlay->startAnimation(QPoint(500, 400));
    QCOMPARE(overlay->geometry(), overlay->effectArea(QPoint(500, 400), animation::Burst));
    QCOMPARE(overlay->pos() + overlay->windowPointer(), QPoint(500, 400));
    QCOMPARE(overlay->effect(), int(animation::Burst));
    QCOMPARE(overlay->radius(), 150);
    QCOMPARE(u(reference, 3), int(animation::Burst));
    // Fresh particles, all at the centre, none of the first start's.
    checkParticles(overlay->particleList(), animation::Burst, overlay->windowPointer());
}

void OverlayTest::settingsChangedMidAnimationActNextTick()
{
    auto overlay = makeOverlay();
    overlay->startAnimation(QPoint(300, 300));
    tick(*overlay);
    QCOMPARE(overlay->radius(), 148);
    const QSize size = overlay->size();
    config.write("[General]\nmaxRadius=400\nanimationSpeed=10\nsizeMultiplierPercent=300\n"
                 "colorMode=2\n");
    reread(*overlay);
    // The countdown is not recomputed; the new speed takes over from the next tick.
    QCOMPARE(overlay->radius(), 148);
    QVERIFY(overlay->animating());
    // 400 at 300 percent. The new size is reported at once, while the running countdown and the
    // window's size stay as the start made them.
    QCOMPARE(overlay->effectiveRadius(), 1200);
    QCOMPARE(overlay->ringColorMode(), 2);
    QCOMPARE(overlay->size(), size);
    tick(*overlay);
    QCOMPARE(overlay->radius(), 138);
}

void OverlayTest::hostileStoredValuesAreLimited_data()
{
    QTest::addColumn<QByteArray>("ini");
    // Without stored values the radius is 100 at 150 percent, so 150. The radius is limited to 10
    // to 500 and the percentage to 50 to 300: a radius of 5 gives 10 * 1.5 = 15, 100000 gives 500
    // * 1.5 = 750, and a size of 10 gives 100 * 0.5 = 50.
    QTest::addColumn<int>("effectiveRadius");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("colorMode");
    QTest::newRow("in range, kept") << QByteArray("maxRadius=250\nanimationSpeed=20\n"
                                                  "sizeMultiplierPercent=60\ncolorMode=0")
                                    << 150 << 20 << 0;
    QTest::newRow("speed 0") << QByteArray("animationSpeed=0") << 150 << 1 << 1;
    QTest::newRow("speed -5") << QByteArray("animationSpeed=-5") << 150 << 1 << 1;
    // Text that is no number ends at the lower limit, not at the default of 2. A speed of at least
    // 1 is what makes the countdown end.
    QTest::newRow("speed abc") << QByteArray("animationSpeed=abc") << 150 << 1 << 1;
    QTest::newRow("radius too small") << QByteArray("maxRadius=5") << 15 << 2 << 1;
    QTest::newRow("radius negative") << QByteArray("maxRadius=-300") << 15 << 2 << 1;
    QTest::newRow("radius abc") << QByteArray("maxRadius=abc") << 15 << 2 << 1;
    QTest::newRow("radius too large") << QByteArray("maxRadius=100000") << 750 << 2 << 1;
    QTest::newRow("size too small") << QByteArray("sizeMultiplierPercent=10") << 50 << 2 << 1;
    QTest::newRow("size too large") << QByteArray("sizeMultiplierPercent=5000") << 300 << 2 << 1;
    QTest::newRow("size abc") << QByteArray("sizeMultiplierPercent=abc") << 50 << 2 << 1;
    // Limited before they are multiplied: 500 at 300 percent is 1500, where the raw product would
    // not fit an int.
    QTest::newRow("both at int max")
        << QByteArray("maxRadius=2147483647\nsizeMultiplierPercent=2147483647") << 1500 << 2 << 1;
    // The colour mode, unlike the other values, is passed on without a range; text that is no
    // number becomes 0.
    QTest::newRow("colorMode 7 kept") << QByteArray("colorMode=7") << 150 << 2 << 7;
    QTest::newRow("colorMode -1 kept") << QByteArray("colorMode=-1") << 150 << 2 << -1;
    QTest::newRow("colorMode abc") << QByteArray("colorMode=abc") << 150 << 2 << 0;
}

void OverlayTest::hostileStoredValuesAreLimited()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, effectiveRadius);
    QFETCH(int, speed);
    QFETCH(int, colorMode);
    auto overlay = makeOverlay(ini + "\n");
    QCOMPARE(overlay->effectiveRadius(), effectiveRadius);
    QCOMPARE(overlay->ringColorMode(), colorMode);
    overlay->startAnimation(QPoint(300, 300));
    QCOMPARE(overlay->radius(), effectiveRadius);
    tick(*overlay);
    QCOMPARE(overlay->radius(), effectiveRadius - speed);
    // Whatever was stored, the animation ends by itself.
    for (int ticks = 0; overlay->animating() && ticks < 1500; ++ticks)
        tick(*overlay);
    // The slowest row, a radius of 1500 at speed 2, needs 750 ticks, so the cap of 1500 is reached
    // only by an animation that does not end.
    QVERIFY(!overlay->animating());
    QCOMPARE(overlay->geometry(), overlay->effectArea(QPoint(300, 300), animation::Rings));
}

void OverlayTest::absentKeyKeepsCurrentValue()
{
    auto overlay = makeOverlay("maxRadius=300\nanimationSpeed=5\ncolorMode=2\n"
                               "sizeMultiplierPercent=200\n");
    QCOMPARE(overlay->effectiveRadius(), 600);
    // The file now has none of the four keys. A new overlay would get the defaults from it; this
    // one keeps its values through the snapshot that reread passes on.
    config.write("[General]\nshakeDistance=40\n");
    reread(*overlay);
    QCOMPARE(overlay->effectiveRadius(), 600);
    QCOMPARE(overlay->ringColorMode(), 2);
    overlay->startAnimation(QPoint(300, 300));
    tick(*overlay);
    QCOMPARE(overlay->radius(), 595);
}

void OverlayTest::disabledAnimationStaysHidden()
{
    testsupport::LogCapture log;
    auto overlay = makeOverlay("enableAnimation=false\n");
    overlay->startAnimation(QPoint(300, 300));
    QVERIFY(!overlay->animating());
    QVERIFY(!overlay->isVisible());
    QVERIFY(!overlay->tickTimer()->isActive());
    QCOMPARE(log.lines().filter("Animation"), QStringList{"Animation disabled in settings"});

    config.write("[General]\nenableAnimation=true\n");
    // The same overlay plays again once the setting is back on; the refused start leaves nothing
    // behind that would block it.
    reread(*overlay);
    overlay->startAnimation(QPoint(300, 300));
    QVERIFY(overlay->animating() && overlay->isVisible());
}

void OverlayTest::startsThroughQueuedCallByName()
{
    auto overlay = makeOverlay();
    // The method is looked up by its name at run time: renaming it, or making it no longer
    // invokable, still compiles but returns false here.
    QVERIFY(QMetaObject::invokeMethod(overlay.get(), "startAnimation", Qt::QueuedConnection,
                                      Q_ARG(QPoint, QPoint(250, 150))));
    // A queued call waits for the event loop, so nothing may have started yet.
    QVERIFY(!overlay->animating());
    QCoreApplication::processEvents();
    QVERIFY(overlay->animating());
    QCOMPARE(overlay->pos() + overlay->windowPointer(), QPoint(250, 150));
}

// The seam for tests and tools: a forced kind plays at every start, hold or
// not, and takes no draw; given back, the draw and its hold rule return.
void OverlayTest::forcedKindReplacesTheDraw()
{
    auto overlay = makeOverlay();
    random.seed(7);
    reference.seed(7);
    // The clock stands still throughout, so under the hold rule the three starts would all play
    // one kind.
    for (int kind : {int(animation::Fountain), int(animation::Rings), int(animation::Burst)}) {
        overlay->forceEffect(animation::EffectKind(kind));
        overlay->startAnimation(QPoint(300, 300));
        QCOMPARE(overlay->effect(), kind);
        checkParticles(overlay->particleList(), kind, overlay->windowPointer());
        skipParticleDraws(reference, kind);
    }
    overlay->forceEffect(std::nullopt);
    // The forced starts left no hold behind: this start draws although no time has passed since
    // them.
    overlay->startAnimation(QPoint(300, 300));
    // The reference takes the kind here, after the start but before its particles are skipped,
    // which is the order the overlay drew in.
    const int drawn = u(reference, 3);
    QCOMPARE(overlay->effect(), drawn);
    checkParticles(overlay->particleList(), drawn, overlay->windowPointer());
    skipParticleDraws(reference, drawn);
    QCOMPARE(random.generate(), reference.generate());
}

QTEST_MAIN(OverlayTest)
#include "tst_overlay.moc"
