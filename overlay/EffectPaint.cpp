#include "overlay/EffectPaint.h"

#include "overlay/ParticleSprites.h"
#include "overlay/RingBand.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace effectpaint {
namespace {
constexpr double kStarInner = 2.0;
// The rings' outlines at the end of their course (progress 1): White's and
// Rainbow's alphas, the dark line over Red's glow.
constexpr int kWhiteAlpha = 220;
constexpr int kRedLineAlpha = 200;
constexpr int kRainbowAlpha = 230;
constexpr int kRainbowSaturation = 220;
// Rainbow's hues: neighbouring rings this far apart, each moving with its radius.
constexpr double kRainbowRingHue = 60.0;
constexpr double kRainbowHuePerPixel = 1.2;
// The Red glow's alpha at its centre and at kGlowMiddle, at progress 1.
constexpr int kGlowCentreAlpha = 255;
constexpr int kGlowMiddleAlpha = 60;
constexpr double kProfileStep = 0.25;  // device pixels between the stops of a ring profile

// 0 while the ring sits at (or outside) the effective radius, towards 1 as
// it closes in. Bounded so that odd radii can never push an alpha past 255.
double ringProgress(int radius, int effective)
{
    if (effective <= 0)
        return 0.0;
    return std::clamp(1.0 - double(radius) / effective, 0.0, 1.0);
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// Upright five-pointed star about the origin, outer and inner points in turn:
// the first outer point is straight above the centre. Computed once, since
// every star has the same shape.
const std::array<QPointF, 10> &starOffsets(bool grown)
{
    static const auto make = [](double grow) {
        const auto at = [](double radius, double degrees) {
            const double a = degrees * M_PI / 180.0;
            return radius * QPointF(std::cos(a), std::sin(a));
        };
        std::array<QPointF, 10> points;
        for (int k = 0; k < 5; ++k) {
            points[2 * k] = at(kStarOuter + grow, 72.0 * k - 90.0);
            points[2 * k + 1] = at(kStarInner + grow, (k + 0.5) * 72.0 - 90.0);
        }
        return points;
    };
    static const std::array<QPointF, 10> offsets = make(0.0), outlined = make(kOutlineWidth);
    return grown ? outlined : offsets;
}

void qtGlow(QPainter &painter, const QRect &ring, double p)
{
    const QColor base = QColor::fromHsv(0, 255, 255, glowAlpha(p, 0));
    QRadialGradient glow(QRectF(ring).center(), ring.width() / 2.0);
    glow.setColorAt(0.0, withAlpha(base, glowAlpha(p, 0)));
    glow.setColorAt(kGlowMiddle, withAlpha(base, glowAlpha(p, 1)));
    glow.setColorAt(1.0, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(ring);
}

// Premultiplied colour in doubles, for composing what one ring frame holds.
struct Premul {
    double a = 0, r = 0, g = 0, b = 0;

    void over(const QColor &c, double coverage)
    {
        const double sa = c.alphaF() * coverage, k = 1 - sa;
        a = sa + a * k;
        r = c.redF() * sa + r * k;
        g = c.greenF() * sa + g * k;
        b = c.blueF() * sa + b * k;
    }

    QColor color() const
    {
        if (a <= 0)
            return Qt::transparent;
        const auto unit = [this](double v) { return std::clamp(v / a, 0.0, 1.0); };
        return QColor::fromRgbF(unit(r), unit(g), unit(b), std::min(a, 1.0));
    }
};

// What the 3 px lines of `rings` leave at `d` device pixels from their common
// centre; `scale` is device pixels per widget pixel. A line covers a pixel
// fully within 1 px of its circle and fades out over the next pixel, as an
// antialiased stroke does.
QColor ringsAt(const QVector<RingLook> &rings, double d, double scale)
{
    Premul pixel;
    const auto band = [d](double r, double half) {
        return std::clamp(r + half + 0.5 - d, 0.0, 1.0) - std::clamp(r - half + 0.5 - d, 0.0, 1.0);
    };
    for (const RingLook &ring : rings) {
        const double r = ring.radius * scale;
        if (ring.tone.isValid()) {
            const double toned = band(r, kLineHalfWidth + kOutlineWidth);
            if (toned > 0)
                pixel.over(ring.tone, toned);
        }
        const double coverage = std::clamp(r + kLineHalfWidth + 0.5 - d, 0.0, 1.0)
                              - std::clamp(r - kLineHalfWidth + 0.5 - d, 0.0, 1.0);
        if (coverage > 0)
            pixel.over(ring.outline, coverage);
    }
    return pixel.color();
}

// With antialiasing, the lines of concentric rings make one radial profile:
// one gradient sampled every quarter of a device pixel and filled once costs
// a fraction of a stroke for every ring. No glow reaches the line of a
// larger ring, so the lines may all go on top of the glows.
void fillRingProfile(QPainter &painter, const QPoint &centre, const QVector<RingLook> &rings)
{
    const double scale = painter.deviceTransform().m11();
    const double outer = rings.first().radius * scale + kLineHalfWidth + kOutlineWidth + 1;
    const int samples = int(std::ceil(outer / kProfileStep));
    QGradientStops stops;
    stops.reserve(samples + 1);
    for (int k = 0; k <= samples; ++k)
        stops.append({double(k) / samples, ringsAt(rings, k * outer / samples, scale)});
    QRadialGradient profile(QPointF(centre), outer / scale);
    profile.setStops(stops);
    const double extent = outer / scale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(profile);
    painter.drawRect(QRectF(centre.x() - extent, centre.y() - extent, 2 * extent, 2 * extent)
                         .toAlignedRect());
}

void paintParticles(QPainter &painter, const Frame &frame)
{
    if (!frame.particles || drawParticleSprites(painter, frame))
        return;
    const bool burst = frame.effect == animation::Burst;
    const double reach = burst ? kDiscRadius : kStarOuter;
    // Most particles fly out of the window long before they die, and Qt
    // builds a disc's path before it finds that nothing of it shows.
    // A widget measures itself in its own pixels, an image in device pixels:
    // scaled by the ratio, the rectangle holds the device's pixels either way.
    const QTransform toDevice = painter.deviceTransform();
    const QPaintDevice *target = painter.device();
    const double ratio = std::max(1.0, target->devicePixelRatioF());
    const QRectF device(0, 0, target->width() * ratio, target->height() * ratio);
    painter.setPen(Qt::NoPen);
    for (const animation::Particle &p : *frame.particles) {
        const QRectF box(p.position.x() - reach, p.position.y() - reach, 2 * reach, 2 * reach);
        if (!toDevice.mapRect(box).adjusted(-2, -2, 2, 2).intersects(device))
            continue;
        const QColor color = particleColor(p);
        if (frame.outline) {
            painter.setBrush(QBrush(outlineTone(color), Qt::SolidPattern));
            fillParticle(painter, burst, p.position, true);
        }
        painter.setBrush(QBrush(color, Qt::SolidPattern));
        fillParticle(painter, burst, p.position);
    }
}

// The rings of `frame` as they are drawn, largest first, so the smaller
// rings and their glows lie on top.
QVector<RingLook> ringLooks(const Frame &frame)
{
    QVector<RingLook> rings;
    for (const RingAt &at : ringsOf(frame)) {
        const int i = at.index, r = at.radius;
        const double p = at.progress;
        if (frame.colorMode == int(settings::ColorMode::White)) {
            rings.append({r, p, false, QColor(255, 255, 255, int(kWhiteAlpha * p))});
        } else if (ringsGlow(frame)) {
            rings.append({r, p, true, QColor(0, 0, 0, int(kRedLineAlpha * p))});
        } else {
            const int hue = int(std::fmod(kRainbowRingHue * i + kRainbowHuePerPixel * r, 360.0));
            rings.append({r, p, false, QColor::fromHsv(hue, kRainbowSaturation, 255, int(kRainbowAlpha * p))});
        }
        if (frame.outline)
            rings.last().tone = outlineTone(rings.last().outline);
    }
    return rings;
}

void paintRings(QPainter &painter, const Frame &frame, const LineStroke &line, const GlowFill &glow)
{
    const QPoint centre = frame.centre;
    const QVector<RingLook> rings = ringLooks(frame);
    if (rings.isEmpty())
        return;
    const bool profile = painter.testRenderHint(QPainter::Antialiasing);
    const auto boxOf = [&centre](const RingLook &ring) {
        return QRect(centre.x() - ring.radius, centre.y() - ring.radius, 2 * ring.radius, 2 * ring.radius);
    };
    if (glow && rings.first().glow) {
        std::vector<Glow> glows;
        for (const RingLook &ring : rings)
            glows.push_back({boxOf(ring), ring.progress});
        glow(painter, glows);
    }
    for (const RingLook &ring : rings) {
        if (ring.glow && !glow)
            qtGlow(painter, boxOf(ring), ring.progress);
        if (!profile && ring.tone.isValid())
            line(painter, boxOf(ring), ring.tone, kOutlinedWidth);
        if (!profile)
            line(painter, boxOf(ring), ring.outline, kLineWidth);
    }
    if (profile)
        fillRingProfile(painter, centre, rings);
}

// Whether the rings of `frame` go straight into `image`'s pixels.
bool ownRings(const QImage &image, const Frame &frame)
{
    return drawsRings(frame.effect) && image.format() == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QColor particleColor(const animation::Particle &particle)
{
    QColor color = particle.color;
    color.setAlphaF(std::clamp(particle.life, 0.0, 1.0));
    return color;
}

QColor outlineTone(const QColor &color)
{
    // Relative luminance of the sRGB colour, roughly: above the middle grey
    // that has 4.6:1 against both black and white, the tone is black.
    const double luminance = 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF();
    QColor tone = luminance > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
    tone.setAlpha(color.alpha());
    return tone;
}

void fillParticle(QPainter &painter, bool disc, const QPointF &at, bool grown)
{
    if (disc) {
        const double r = kDiscRadius + (grown ? kOutlineWidth : 0.0);
        painter.drawEllipse(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        return;
    }
    std::array<QPointF, 10> points = starOffsets(grown);
    for (QPointF &point : points)
        point = at + point;
    painter.drawPolygon(points.data(), int(points.size()));
}

int ringSpacing(int effectiveRadius)
{
    return effectiveRadius / 10 + 6;
}

qint64 ringRadius(int radius, int effectiveRadius, int ring)
{
    return qint64(radius) - qint64(ring) * ringSpacing(effectiveRadius);
}

std::vector<RingAt> ringsOf(const Frame &frame)
{
    std::vector<RingAt> rings;
    if (frame.effect == animation::Still) {
        if (frame.radius > 0)
            rings.push_back({0, frame.radius, std::clamp(frame.fade, 0.0, 1.0)});
        return rings;
    }
    for (int i = 0; i < kRingCount; ++i) {
        const qint64 r = ringRadius(frame.radius, frame.effectiveRadius, i);
        if (r > 0)
            rings.push_back({i, int(r), ringProgress(int(r), frame.effectiveRadius)});
    }
    return rings;
}

bool ringsGlow(const Frame &frame)
{
    return frame.colorMode == int(settings::ColorMode::Red);
}

bool showsNothing(const Frame &frame, const QSize &size)
{
    // Beyond what any line, glow or particle reaches in the window's pixels.
    constexpr double kSlack = 2.0 + kOutlineWidth;
    const QRectF window(QPointF(0, 0), QSizeF(size));
    if (drawsRings(frame.effect)) {
        const QPointF c(frame.centre);
        const double nearX = std::max({0.0, window.left() - c.x(), c.x() - window.right()});
        const double nearY = std::max({0.0, window.top() - c.y(), c.y() - window.bottom()});
        const double farX = std::max(c.x() - window.left(), window.right() - c.x());
        const double farY = std::max(c.y() - window.top(), window.bottom() - c.y());
        const double nearest = std::hypot(nearX, nearY), farthest = std::hypot(farX, farY);
        for (const RingAt &ring : ringsOf(frame)) {
            if (ring.progress <= 0)
                continue;
            const double r = ring.radius;
            const double inner = ringsGlow(frame) ? 0.0 : double(r) - kLineHalfWidth - kSlack;
            if (nearest <= double(r) + kLineHalfWidth + kSlack && farthest >= inner)
                return false;
        }
        return true;
    }
    if (!frame.particles || (frame.effect != animation::Burst && frame.effect != animation::Fountain))
        return true;
    const double reach = (frame.effect == animation::Burst ? kDiscRadius : kStarOuter) + kSlack;
    const QRectF around = window.adjusted(-reach, -reach, reach, reach);
    return std::none_of(frame.particles->begin(), frame.particles->end(),
                        [&around](const animation::Particle &p) { return around.contains(p.position); });
}

void strokeLine(QPainter &painter, const QRect &box, const QColor &color, double width)
{
    QPen pen(QBrush(color, Qt::SolidPattern), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
}

int glowAlpha(double progress, int stop)
{
    return int((stop == 0 ? kGlowCentreAlpha : kGlowMiddleAlpha) * progress);
}

void paint(QPainter &painter, const Frame &frame, const LineStroke &line, const GlowFill &glow)
{
    if (frame.effect == animation::Burst || frame.effect == animation::Fountain)
        paintParticles(painter, frame);
    else if (drawsRings(frame.effect))
        paintRings(painter, frame, line, glow);
}

void paint(QPainter &painter, const Frame &frame)
{
    paint(painter, frame, [](QPainter &p, const QRect &box, const QColor &color, double width) {
        strokeLine(p, box, color, width);
    }, nullptr);
}

QRectF extent(const Frame &frame)
{
    if (drawsRings(frame.effect)) {
        const std::vector<RingAt> rings = ringsOf(frame);
        if (rings.empty())
            return {};
        const int r = rings.front().radius;
        const double reach = double(r) + kRingReach;
        return QRectF(frame.centre.x() - reach, frame.centre.y() - reach, 2 * reach, 2 * reach);
    }
    if (!frame.particles || frame.particles->empty()
        || (frame.effect != animation::Burst && frame.effect != animation::Fountain))
        return {};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const animation::Particle &p : *frame.particles) {
        left = std::min(left, p.position.x());
        right = std::max(right, p.position.x());
        top = std::min(top, p.position.y());
        bottom = std::max(bottom, p.position.y());
    }
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return {};
    return QRectF(QPointF(left, top), QPointF(right, bottom))
        .adjusted(-kParticleReach, -kParticleReach, kParticleReach, kParticleReach);
}

namespace {
// The blended path's painter, begun at its first use with the part of the
// image it may touch as its clip: a frame that draws nothing there, and
// whatever our own code paints, needs none.
class BlendedPainter {
public:
    BlendedPainter(QImage &image, const QRect &area)
        : image(image), area(area), clip(QPointF(area.topLeft()) / image.devicePixelRatio(),
                                         QSizeF(area.size()) / image.devicePixelRatio())
    {
    }

    QPainter &get()
    {
        if (!painter) {
            painter.emplace(&image);
            // A clip costs on every span: none for the whole image.
            if (area != image.rect())
                painter->setClipRect(clip);
            painter->setRenderHint(QPainter::Antialiasing);
        }
        return *painter;
    }

private:
    QImage &image;
    QRect area;  // device pixels
    QRectF clip; // the same in the image's own pixels
    std::optional<QPainter> painter;
};
} // namespace

void paintBlended(QImage &image, const Frame &frame, const QRect &area, const Frame *held)
{
    if (ownRings(image, frame)) {
        // What the image holds counts only if it is rings too.
        const bool known = held && drawsRings(held->effect);
        const RingSet before = known ? RingSet{held->centre, ringLooks(*held)} : RingSet{};
        paintRingBand(image, {frame.centre, ringLooks(frame)}, area, known ? &before : nullptr);
        return;
    }
    const QRect part = area & image.rect();
    if (part.isEmpty())
        return;
    if (part == image.rect()) {
        image.fill(0);
    } else {
        const qsizetype stride = image.bytesPerLine();
        uchar *bits = image.bits();
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::memset(bits + y * stride + part.left() * 4, 0, size_t(part.width()) * 4);
    }
    const qreal ratio = image.devicePixelRatio();
    const QRectF clip(QPointF(part.topLeft()) / ratio, QSizeF(part.size()) / ratio);
    if (!extent(frame).intersects(clip))
        return;
    const bool particles = frame.effect == animation::Burst || frame.effect == animation::Fountain;
    if (particles && drawParticleSprites(image, frame, QTransform::fromScale(ratio, ratio), part))
        return;
    BlendedPainter painter(image, part);
    paint(painter.get(), frame);
}

void paintBlended(QImage &image, const Frame &frame)
{
    if (ownRings(image, frame)) {
        image.fill(Qt::transparent);
        const RingSet nothing;
        paintRingBand(image, {frame.centre, ringLooks(frame)}, image.rect(), &nothing);
        return;
    }
    paintBlended(image, frame, image.rect());
}

} // namespace effectpaint
