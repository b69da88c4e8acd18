#include "overlay/Ringcast.h"

#include "overlay/EffectPaint.h"
#include "overlay/QtPresenter.h"
#include "settings/SettingsSnapshot.h"

#include <QDateTime>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <climits>
#include <cmath>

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
    setFixedSize(kIdleSize, kIdleSize);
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

void Ringcast::tryLook(const settings::Look &tried, const QPoint &at)
{
    const settings::Look kept = beforeTry.value_or(look);
    setLook(tried);
    beforeTry = kept;
    startAnimation(at);
    if (!isAnimating)
        setLook(kept);
}

void Ringcast::setLook(const settings::Look &newLook)
{
    catchUp();
    beforeTry.reset();
    look = newLook;
    maxRadius = look.maxRadius;
    animationSpeed = look.animationSpeed;
    colorMode = look.colorMode;
    sizeMultiplierPercent = look.sizeMultiplierPercent;
    enableAnimation = look.enableAnimation;
    effectChoice = look.effect;
    contrastOutline = look.contrastOutline;
    followPointer = look.followPointer;
    reducedMotion = look.reducedMotion;
}

void Ringcast::setDesktopMotionQuery(std::function<bool()> query)
{
    desktopWantsLessMotion = std::move(query);
}

bool Ringcast::motionReduced() const
{
    if (reducedMotion == int(settings::ReducedMotion::Always))
        return true;
    if (reducedMotion == int(settings::ReducedMotion::Never))
        return false;
    return desktopWantsLessMotion && desktopWantsLessMotion();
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

double Ringcast::particleScale() const
{
    return sizeMultiplierPercent / double(settings::sizeMultiplierPercent.defaultValue);
}

QSize Ringcast::effectSize(int kind) const
{
    double reachX = 0, reachY = 0;
    if (kind == animation::Burst || kind == animation::Fountain) {
        const QRectF bounds = animation::particleBounds(kind);
        const double scale = particleScale();
        reachX = std::max(-bounds.left(), bounds.right()) * scale + effectpaint::kParticleReach;
        reachY = std::max(-bounds.top(), bounds.bottom()) * scale + effectpaint::kParticleReach;
    } else {
        const int radius = kind == animation::Still ? stillRadius() : std::max(effectiveRadius(), 0);
        reachX = reachY = radius + effectpaint::kRingReach;
    }
    return QSize(2 * int(std::ceil(reachX)), 2 * int(std::ceil(reachY)));
}

QRect Ringcast::effectArea(const QPoint &pointer, int kind) const
{
    const QSize size = effectSize(kind);
    QRect area(pointer - QPoint(size.width() / 2, size.height() / 2), size);
    // A buffer beyond the screens would be painted for nobody.
    const QScreen *on = screen();
    if (on && presenter->placedOnQtScreens())
        area &= on->virtualGeometry();
    return area.isEmpty() ? QRect(pointer, QSize(1, 1)) : area;
}

// Half the rings' start: well clear of the pointer, yet near it.
int Ringcast::stillRadius() const
{
    return std::max(effectiveRadius() / 2, 1);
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
    // Any position, however far off, without overflow: X places windows
    // within 16 bits, and the arithmetic below adds sizes to it.
    const QPoint at(std::clamp(mousePos.x(), SHRT_MIN, SHRT_MAX), std::clamp(mousePos.y(), SHRT_MIN, SHRT_MAX));
    // Less motion: one still ring, whatever the effect would have been.
    const bool still = motionReduced();
    const QRect area = effectArea(at, still ? int(animation::Still) : model.chooseEffect(effectChoice));
    presenter->show(area, screen());
    pointerGlobal = at;
    pointerInWindow = at - area.topLeft();
    if (still)
        model.startStill(stillRadius());
    else
        model.start(pointerInWindow, effectiveRadius(), particleScale());
    isAnimating = true;
    batchedTicks = 0;
    animationTimer->start(animation::kTickMs);
    qDebug() << "Animation started at position:" << mousePos << "effect:" << model.effect();
    presenter->present(paintState());
}

// The effect goes where the pointer went, the window with it: the same
// animation, its particles where they were about the pointer.
void Ringcast::follow(const QPoint &to)
{
    const QPoint pointer(std::clamp(to.x(), SHRT_MIN, SHRT_MAX), std::clamp(to.y(), SHRT_MIN, SHRT_MAX));
    // The window keeps its size and its place about the pointer: a window
    // resized at every move would make the frame buffers anew each time.
    const QRect area(pointer - pointerInWindow, size());
    pointerGlobal = pointer;
    presenter->move(area);
}

void Ringcast::updateAnimation()
{
    if (!model.advance(animationSpeed))
        finishAnimation();
    if (isAnimating && followPointer)
        if (const std::optional<QPoint> to = presenter->pointerMoved(); to && *to != pointerGlobal)
            follow(*to);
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
    if (beforeTry)
        setLook(*beforeTry);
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
    // One pixel up and left of the pointer, where the rings have always been
    // centred (the middle of an even-sided window, as QRect counts it).
    const QPoint centre = pointerInWindow - QPoint(1, 1);
    return {state.effect(), state.radius(), effectiveRadius(), colorMode, centre, &state.particles(),
            contrastOutline, state.stillFade()};
}
