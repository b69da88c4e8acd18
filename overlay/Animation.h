#pragma once

#include "trigger/Entry.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QRandomGenerator;

// One pointer-finding animation as numbers, with no window: the effect kind
// and its hold, the countdown radius, the particles and their physics.
namespace animation {

// One animation tick: the triggers' own, to which their requests are paced.
constexpr int kTickMs = trigger::kTickMs;
constexpr double kTickSeconds = 0.016;
// A drawn effect kind is kept for every start within this time.
constexpr qint64 kEffectHoldMs = 10000;

// Stored as a plain int and logged as that number.
// Still: one ring that fades in and out and does not move, in place of any
// other when the user or the desktop asks for less motion.
enum EffectKind { Rings = 0, Burst = 1, Fountain = 2, Still = 3 };
constexpr int kEffectCount = 3; // the random draw's range: Still is never drawn
// The still ring: fully shown from kStillFull to kStillFade seconds after its
// start, fading in before and out after, gone at kStillEnd.
constexpr double kStillFull = 0.2;
constexpr double kStillFade = 0.8;
constexpr double kStillEnd = 1.1;

// The particles' physics, per tick, at the default size: Burst discs slow
// down; Fountain stars are pulled down (px/s added) and slow down less.
constexpr double kBurstDamping = 0.99;
constexpr double kFountainPull = 4.8;
constexpr double kFountainDamping = 0.995;

// The box, about the pointer, that every particle of `kind` stays in for its
// whole life at the default size (scale 1); empty for the rings. The
// particles' own size is not in it.
QRectF particleBounds(int kind);

struct Particle {
    QPointF position; // widget coordinates, px
    QPointF velocity; // px/s, y grows downward
    QColor color;     // opaque; faded by life when drawn
    double life;      // seconds left; dead at 0 or below
};

class Animation {
public:
    // `clock`: ms since the epoch, for the effect's hold; `random`: the
    // effect draw and the particles.
    Animation(std::function<qint64()> clock, QRandomGenerator *random);

    void setClock(std::function<qint64()> source);
    void setRandomGenerator(QRandomGenerator *generator);
    // The effect kind of every start from now on, in place of the random
    // draw and its hold; nullopt gives the choice back to the draw.
    void forceEffect(std::optional<EffectKind> kind);

    // The effect kind of the next start: `choice` as the `effect` setting
    // holds it (1 to kEffectCount for a kind, anything else for one drawn at
    // random and kept by the hold), or the forced one; start() plays it.
    int chooseEffect(int choice = 0);
    // A fresh animation of the chosen kind: its particles at `pointer`
    // (window coordinates), flying `particleScale` times as far as at the
    // default size, the countdown at `effectiveRadius`.
    void start(const QPointF &pointer, int effectiveRadius, double particleScale = 1.0);
    // The still ring of `radius` about the pointer, in place of a start.
    void startStill(int radius);
    // How visible the still ring is now, 0 to 1.
    double stillFade() const;
    // Moves every particle by `offset`: the window moved under them.
    void shift(const QPointF &offset);
    // One tick: the countdown lowered by `speed`, the particles moved and
    // aged. False once nothing is left to show; the countdown is then 0.
    bool advance(int speed);

    int radius() const { return currentRadius; }
    int effect() const { return currentEffect; }
    const std::vector<Particle> &particles() const { return particleList; }

private:
    int randomBelow(int bound);
    void makeParticles(const QPointF &pointer);
    void advanceParticles();

    int currentRadius = 0; // may go below 0 while particles live on
    std::vector<Particle> particleList;
    int currentEffect = Rings;
    int lastEffect = Rings;           // drawn at random most recently
    qint64 lastEffectChangeTime = 0; // when, ms since the epoch; 0: never
    std::function<qint64()> clock;
    QRandomGenerator *random;
    std::optional<int> forcedEffect;
    double scale = 1.0; // the particles' speeds and pull, against the default size
    int stillAge = 0;   // ticks since the still ring's start
};

} // namespace animation
