#include "wayland/LayerOverlay.h"

#include "overlay/EffectPaint.h"
#include "settings/SettingsSnapshot.h"
#include "settings/SettingsStore.h"
#include "wayland/Connection.h"
#include "wayland/FrameSurface.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QtDebug>

#include <algorithm>

namespace wayland {

namespace {
// A frame callback that has not come by then is taken as come.
constexpr int kStallMs = 250;
} // namespace

LayerOverlay::LayerOverlay(Connection &connection, QObject *parent)
    : QObject(parent),
      connection(connection),
      model([] { return QDateTime::currentMSecsSinceEpoch(); }, QRandomGenerator::global())
{
    pace.setSingleShot(true);
    pace.setTimerType(Qt::PreciseTimer);
    connect(&pace, &QTimer::timeout, this, &LayerOverlay::step);
    loadSettings();
}

LayerOverlay::~LayerOverlay() = default;

void LayerOverlay::loadSettings()
{
    // Bounded: a hand-edited file may hold anything.
    look = settings::read(settings::Store()).look;
}

int LayerOverlay::effectiveRadius() const
{
    return static_cast<int>(look.maxRadius * look.sizeMultiplierPercent / 100.0);
}

void LayerOverlay::startAt(const Output &output, QPoint position)
{
    if (!look.enableAnimation) {
        qDebug() << "Animation disabled in settings";
        return;
    }
    finish();
    // The one play of a --locate keeps the overlay's first size: the window
    // that follows the effect's reach is the running copy's.
    model.chooseEffect(look.effect);
    model.start(QPointF(kSize / 2.0, kSize / 2.0), effectiveRadius());
    clock.start();
    ticksDone = 0;
    presentedTick = -1;
    surface = std::make_unique<FrameSurface>(connection, output, position - QPoint(kSize / 2, kSize / 2), kSize,
                                             [this] { return std::optional(frameOf(model)); });
    surface->frameDone = [this] { step(); };
    surface->closed = [this] { finish(); };
    // In the layout's terms, as the running copy's overlay logs it.
    qDebug() << "Animation started at position:" << output.layout.topLeft() + position << "effect:" << model.effect();
    qDebug().nospace().noquote() << "Wayland overlay on output " << output.name << " at scale " << output.scale;
    step();
}

// The ticks due since the start are played, then their frame presented.
void LayerOverlay::step()
{
    pace.stop();
    if (!surface)
        return;
    const qint64 due = clock.elapsed() / animation::kTickMs;
    if (due <= presentedTick) {
        pace.start(int(std::max<qint64>((presentedTick + 1) * animation::kTickMs - clock.elapsed(), 0)));
        return;
    }
    for (; ticksDone < due; ++ticksDone)
        if (!model.advance(look.animationSpeed)) {
            finish();
            return;
        }
    presentedTick = ticksDone;
    surface->present(frameOf(model));
    if (surface->awaitingCompositor())
        pace.start(kStallMs);
    else
        waitQuietTicks();
}

// Plays the coming ticks on a copy until one shows something or ends the
// animation; the timer waits until then, with nothing committed.
void LayerOverlay::waitQuietTicks()
{
    constexpr int kMostTicks = 1 << 16;
    animation::Animation ahead = model;
    int ticks = 1;
    for (; ticks < kMostTicks; ++ticks)
        if (!ahead.advance(look.animationSpeed) || !effectpaint::showsNothing(frameOf(ahead), QSize(kSize, kSize)))
            break;
    pace.start(int(std::max<qint64>((ticksDone + ticks) * animation::kTickMs - clock.elapsed(), 0)));
}

void LayerOverlay::finish()
{
    pace.stop();
    if (!surface)
        return;
    surface.reset();
    qDebug() << "Animation finished";
    emit finished();
}

effectpaint::Frame LayerOverlay::frameOf(const animation::Animation &state) const
{
    return {state.effect(), state.radius(), effectiveRadius(), look.colorMode, QPoint(kSize / 2, kSize / 2),
            &state.particles()};
}

} // namespace wayland
