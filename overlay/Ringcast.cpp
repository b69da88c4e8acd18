#include "overlay/Ringcast.h"

#include "overlay/EffectPaint.h"
#include "overlay/QtPresenter.h"
#include "settings/SettingsSnapshot.h"

#include <QDateTime>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <climits>

Ringcast::Ringcast(const PresenterFactory &makePresenter, QWidget *parent)
    : QWidget(parent),
      animationTimer(new QTimer(this)),
      model([] { return QDateTime::currentMSecsSinceEpoch(); }, QRandomGenerator::global())
{
    // WindowTransparentForInput makes the native window itself click-through;
    // the widget attribute alone still swallows clicks at the pointer.
    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint
                   | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kWindowSize, kWindowSize);
    // Precise: an interval that stands for many ticks must not drift by 5 %.
    animationTimer->setTimerType(Qt::PreciseTimer);
    connect(animationTimer, &QTimer::timeout, this, &Ringcast::onTimeout);
    hide();
    const OverlayPresenter::FrameSource frames = [this]() -> std::optional<effectpaint::Frame> {
        if (!isAnimating)
            return std::nullopt;
        return paintState();
    };
    presenter = makePresenter ? makePresenter(*this, frames) : QtPresenter::factory()(*this, frames);
}

Ringcast::~Ringcast() = default;

void Ringcast::setLook(const settings::Look &look)
{
    catchUp();
    maxRadius = look.maxRadius;
    animationSpeed = look.animationSpeed;
    colorMode = look.colorMode;
    sizeMultiplierPercent = look.sizeMultiplierPercent;
    enableAnimation = look.enableAnimation;
}

void Ringcast::setClock(std::function<qint64()> newClock)
{
    model.setClock(std::move(newClock));
}

void Ringcast::setRandomGenerator(QRandomGenerator *generator)
{
    model.setRandomGenerator(generator);
}

void Ringcast::forceEffect(std::optional<animation::EffectKind> kind)
{
    model.forceEffect(kind);
}

int Ringcast::effectiveRadius() const
{
    return static_cast<int>(maxRadius * sizeMultiplierPercent / 100.0);
}

bool Ringcast::translucent() const
{
    return presenter->translucent();
}

void Ringcast::startAnimation(const QPoint &mousePos)
{
    if (!enableAnimation) {
        qDebug() << "Animation disabled in settings";
        return;
    }
    // Centred on any position without overflow, however far off it is: X
    // places windows within 16 bits, and Qt's geometry adds the size.
    const auto corner = [](int at, int extent) {
        return int(std::clamp<qint64>(qint64(at) - extent / 2, SHRT_MIN, SHRT_MAX));
    };
    presenter->show(QRect(QPoint(corner(mousePos.x(), width()), corner(mousePos.y(), height())), size()), screen());
    model.start(size(), effectiveRadius());
    isAnimating = true;
    batchedTicks = 0;
    animationTimer->start(animation::kTickMs);
    qDebug() << "Animation started at position:" << mousePos << "effect:" << model.effect();
    presenter->present(paintState());
}

void Ringcast::updateAnimation()
{
    if (!model.advance(animationSpeed))
        finishAnimation();
    if (isAnimating)
        presenter->present(paintState());
    else
        update();
}

// A stretch of frames that show nothing (the countdown's tail after the
// last particle, rings still outside the window) costs one timeout: the
// ticks in it are taken all at once when it is over, without a frame.
void Ringcast::onTimeout()
{
    const int quiet = batchedTicks - 1;
    if (batchedTicks > 0) {
        batchedTicks = 0;
        animationTimer->setInterval(animation::kTickMs);
    }
    for (int i = 0; i < quiet && isAnimating; ++i)
        if (!model.advance(animationSpeed))
            finishAnimation();
    if (!isAnimating)
        return;
    updateAnimation();
    if (isAnimating && presenter->showsNothing())
        batchQuietTicks();
}

// Plays the coming ticks on a copy until one shows something or ends the
// animation; the timer then waits for that one.
void Ringcast::batchQuietTicks()
{
    constexpr int kMostTicks = 1 << 16;
    animation::Animation ahead = model;
    int ticks = 1;
    for (; ticks < kMostTicks; ++ticks)
        if (!ahead.advance(animationSpeed) || !effectpaint::showsNothing(frameOf(ahead), size()))
            break;
    if (ticks < 2)
        return;
    batchedTicks = ticks;
    animationTimer->setInterval(ticks * animation::kTickMs);
}

// The ticks of a stretch that have passed, taken before anything changes
// how the rest would go.
void Ringcast::catchUp()
{
    if (batchedTicks == 0 || !animationTimer->isActive())
        return;
    const int passed = (animationTimer->interval() - std::max(animationTimer->remainingTime(), 0)) / animation::kTickMs;
    batchedTicks = 0;
    animationTimer->setInterval(animation::kTickMs);
    for (int i = 0; i < passed && isAnimating; ++i)
        if (!model.advance(animationSpeed))
            finishAnimation();
}

void Ringcast::finishAnimation()
{
    isAnimating = false;
    animationTimer->stop();
    presenter->hide();
    qDebug() << "Animation finished";
}

void Ringcast::paintEvent(QPaintEvent *)
{
    if (!isAnimating)
        return;
    QPainter painter(this);
    presenter->paint(painter, paintState());
}

effectpaint::Frame Ringcast::paintState() const
{
    return frameOf(model);
}

effectpaint::Frame Ringcast::frameOf(const animation::Animation &state) const
{
    return {state.effect(), state.radius(), effectiveRadius(), colorMode, rect().center(), &state.particles()};
}
