#include "Ringcast.h"

#include "Compositor.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr int kRingCount = 3;
constexpr double kDiscRadius = 3.0;
constexpr double kStarOuter = 4.0;
constexpr double kStarInner = 2.0;
// Without a compositing manager a pixel either covers the desktop or not: it
// shows, opaque, where the blended frame would be at least this opaque. A
// quarter keeps the fades and the glow reading as they do when blended.
constexpr int kShapeAlpha = 64;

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
const std::array<QPointF, 10> &starOffsets()
{
    static const std::array<QPointF, 10> offsets = [] {
        const auto at = [](double radius, double degrees) {
            const double a = degrees * M_PI / 180.0;
            return radius * QPointF(std::cos(a), std::sin(a));
        };
        std::array<QPointF, 10> points;
        for (int k = 0; k < 5; ++k) {
            points[2 * k] = at(kStarOuter, 72.0 * k - 90.0);
            points[2 * k + 1] = at(kStarInner, (k + 0.5) * 72.0 - 90.0);
        }
        return points;
    }();
    return offsets;
}

void fillStar(QPainter &painter, const QPointF &centre)
{
    std::array<QPointF, 10> points = starOffsets();
    for (QPointF &point : points)
        point = centre + point;
    painter.drawPolygon(points.data(), int(points.size()));
}

void strokeRing(QPainter &painter, const QRect &ring, const QColor &color)
{
    QPen pen(QBrush(color, Qt::SolidPattern), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
}

void fillGlow(QPainter &painter, const QRect &ring, const QPoint &centre, int radius, double p)
{
    const QColor base = QColor::fromHsv(0, 255, 255, int(255 * p));
    QRadialGradient glow(QPointF(centre), radius);
    glow.setColorAt(0.0, withAlpha(base, int(255 * p)));
    glow.setColorAt(0.7, withAlpha(base, int(60 * p)));
    glow.setColorAt(1.0, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(ring);
}
} // namespace

void Ringcast::paintEvent(QPaintEvent *)
{
    if (!isAnimating)
        return;
    QPainter painter(this);
    if (composited) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintEffect(painter);
        return;
    }
    const QImage frame = shapedFrame();
    compositor::setShape(winId(), frame.createAlphaMask());
    painter.drawImage(QPointF(0, 0), frame);
}

void Ringcast::paintEffect(QPainter &painter) const
{
    if (currentEffect == Burst || currentEffect == Fountain)
        paintParticles(painter);
    else if (currentEffect == Rings)
        paintRings(painter);
}

// The frame for a shaped window, at the window's device resolution so that the
// shape follows every device pixel: drawn without antialiasing, which would
// leave a dark rim of half-covered pixels, and with every pixel either opaque
// in its own colour or empty.
QImage Ringcast::shapedFrame() const
{
    const qreal ratio = devicePixelRatioF();
    QImage frame(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    paintEffect(painter);
    painter.end();
    for (int y = 0; y < frame.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            line[x] = qAlpha(line[x]) >= kShapeAlpha ? qUnpremultiply(line[x]) | 0xff000000u : 0u;
    }
    return frame;
}

void Ringcast::paintParticles(QPainter &painter) const
{
    const bool burst = currentEffect == Burst;
    painter.setPen(Qt::NoPen);
    for (const Particle &p : particles) {
        QColor color = p.color;
        color.setAlphaF(std::clamp(p.life, 0.0, 1.0));
        painter.setBrush(QBrush(color, Qt::SolidPattern));
        if (burst)
            painter.drawEllipse(QRectF(p.position.x() - kDiscRadius, p.position.y() - kDiscRadius,
                                       2 * kDiscRadius, 2 * kDiscRadius));
        else
            fillStar(painter, p.position);
    }
}

void Ringcast::paintRings(QPainter &painter) const
{
    const int effective = effectiveRadius();
    const int spacing = effective / 10 + 6;
    const QPoint centre = rect().center();
    // Largest ring first, so the smaller rings and their glows lie on top.
    for (int i = 0; i < kRingCount; ++i) {
        // 64-bit: the countdown may sit near INT_MIN at the end of a long tail.
        const qint64 r64 = qint64(currentRadius) - qint64(i) * spacing;
        if (r64 <= 0)
            continue;
        const int r = int(r64);
        const double p = ringProgress(r, effective);
        const QRect ring(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        QColor outline;
        if (colorMode == 0) {
            outline = QColor(255, 255, 255, int(220 * p));
        } else if (colorMode == 1) {
            fillGlow(painter, ring, centre, r, p);
            outline = QColor(0, 0, 0, int(200 * p));
        } else {
            const int hue = int(std::fmod(60.0 * i + 1.2 * r, 360.0));
            outline = QColor::fromHsv(hue, 220, 255, int(230 * p));
        }
        strokeRing(painter, ring, outline);
    }
}
