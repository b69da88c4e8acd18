#include "overlay/ParticleSprites.h"

#include "overlay/EffectPaint.h"
#include "overlay/RasterPixel.h"

#include <QImage>
#include <QPainter>
#include <QRgba64>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace effectpaint {
namespace {
constexpr int kShapes = 4; // a disc, a star, then their outlines' shapes
// Beyond this many device pixels to a frame pixel Qt fills the particles:
// the masks would be large, and no screen is that dense.
constexpr double kMaxScale = 8.0;

// Device pixels from a particle's centre beyond which no fill of it reaches.
int reachOf(double scale)
{
    return int(std::ceil((kStarOuter + kOutlineWidth) * scale)) + 1;
}

// The pixels of the image `painter` paints in that it may paint, where its
// clip is none or one rectangle; false for any other clip.
bool rectangleClip(QPainter &painter, QRect *clip)
{
    *clip = static_cast<const QImage *>(painter.device())->rect();
    if (!painter.hasClipping())
        return true;
    // The region rounds the clip to whole frame pixels: it only tells a
    // rectangle. The bounding rectangle is the clip's own.
    if (painter.clipRegion().rectCount() != 1)
        return false;
    // As the raster engine clips to a rectangle: its edges rounded.
    const QRectF r = painter.deviceTransform().mapRect(painter.clipBoundingRect());
    *clip &= QRect(QPoint(qRound(r.left()), qRound(r.top())), QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1));
    return true;
}
} // namespace

std::size_t ParticleSprites::bytes() const
{
    std::size_t total = masks.capacity() * sizeof(Mask) + coverage.capacity() * sizeof(coverage[0]);
    for (const std::vector<uint8_t> &row : coverage)
        total += row.capacity();
    return total;
}

void ParticleSprites::draw(QImage &image, const Frame &frame, const QTransform &toDevice, const QRect &clip)
{
    if (!frame.particles || clip.isEmpty())
        return;
    if (toDevice.m11() != scale) {
        scale = toDevice.m11();
        masks.assign(size_t(kShapes) * kSteps * kSteps, Mask());
        coverage.assign(size_t(kShapes) * kSteps, {});
    }
    const bool disc = frame.effect == animation::Burst;
    const int reach = reachOf(scale);
    const QRectF around = QRectF(clip).adjusted(-reach, -reach, reach, reach);
    for (const animation::Particle &p : *frame.particles) {
        const QPointF at = toDevice.map(p.position);
        if (!(at.x() > around.left() && at.x() < around.right() && at.y() > around.top() && at.y() < around.bottom()))
            continue; // none of it shows, or not a number
        const QColor color = particleColor(p);
        const uint32_t source = premultiplied(color);
        if (!qAlpha(source))
            continue; // as Qt, which skips a transparent brush
        const int stepsX = int(std::lround(at.x() * kSteps)), stepsY = int(std::lround(at.y() * kSteps));
        // Whole pixels rounded down, and the steps into the last one.
        const int stepX = (stepsX % kSteps + kSteps) % kSteps, stepY = (stepsY % kSteps + kSteps) % kSteps;
        const int x = (stepsX - stepX) / kSteps, y = (stepsY - stepY) / kSteps;
        if (frame.outline)
            blend(image, sprite(disc ? 2 : 3, stepX, stepY), x, y, premultiplied(outlineTone(color)), clip);
        blend(image, sprite(disc ? 0 : 1, stepX, stepY), x, y, source, clip);
    }
}

// The coverage of Qt's antialiased fill of `shape` at `stepX`, `stepY`
// steps into its pixel: the alpha of an opaque white fill over clear pixels,
// cut to the pixels it covers. A row's steps are learnt together, from one
// image and painter.
ParticleSprites::Sprite ParticleSprites::sprite(int shape, int stepX, int stepY)
{
    const size_t row = size_t(shape * kSteps + stepY);
    const Mask &mask = masks[row * kSteps + size_t(stepX)];
    if (mask.offset < 0)
        learnRow(shape, stepY);
    return {mask, coverage[row].data() + mask.offset};
}

void ParticleSprites::learnRow(int shape, int stepY)
{
    const size_t row = size_t(shape * kSteps + stepY);
    const int origin = reachOf(scale), side = 2 * origin + 1;
    QImage learnt(side * kSteps, side, QImage::Format_ARGB32_Premultiplied);
    learnt.fill(0);
    {
        QPainter painter(&learnt);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(QTransform::fromScale(scale, scale));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (int stepX = 0; stepX < kSteps; ++stepX) {
            const QPointF at(stepX * side + origin + double(stepX) / kSteps, origin + double(stepY) / kSteps);
            fillParticle(painter, shape % 2 == 0, at / scale, shape >= 2);
        }
    }
    std::vector<uint8_t> &rowCoverage = coverage[row];
    for (int stepX = 0; stepX < kSteps; ++stepX)
        masks[row * kSteps + size_t(stepX)] = cut(learnt, QRect(stepX * side, 0, side, side), origin, rowCoverage);
    rowCoverage.shrink_to_fit();
}

// The mask of the coverage in `cell` of `learnt`, its particle's centre in
// the pixel `origin` pixels in from the cell's top left; its coverage
// appended to `coverage`.
ParticleSprites::Mask ParticleSprites::cut(const QImage &learnt, const QRect &cell, int origin,
                                           std::vector<uint8_t> &coverage)
{
    int left = cell.right() + 1, right = -1, top = cell.bottom() + 1, bottom = -1;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(learnt.constScanLine(y));
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (line[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    Mask mask;
    mask.offset = int32_t(coverage.size());
    if (right < 0)
        return mask; // covers nothing
    mask.left = int16_t(left - cell.left() - origin);
    mask.top = int16_t(top - cell.top() - origin);
    mask.width = int16_t(right - left + 1);
    mask.height = int16_t(bottom - top + 1);
    for (int y = top; y <= bottom; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(learnt.constScanLine(y));
        for (int x = left; x <= right; ++x)
            coverage.push_back(uint8_t(qAlpha(line[x])));
    }
    return mask;
}

// `colour` times each coverage of `sprite`, placed from pixel (`x`, `y`),
// source over the pixels of `clip`: as Qt's solid fill blends a span.
void ParticleSprites::blend(QImage &image, const Sprite &sprite, int x, int y, uint32_t colour, const QRect &clip)
{
    const Mask &mask = sprite.mask;
    const int left = x + mask.left, top = y + mask.top;
    const int x0 = std::max(left, clip.left()), x1 = std::min(left + mask.width, clip.right() + 1);
    const int y0 = std::max(top, clip.top()), y1 = std::min(top + mask.height, clip.bottom() + 1);
    if (x0 >= x1)
        return;
    const bool opaque = qAlpha(colour) == 255;
    const qsizetype stride = image.bytesPerLine();
    uchar *bits = image.bits();
    for (int row = y0; row < y1; ++row) {
        const uint8_t *coverage = sprite.coverage + (row - top) * mask.width + (x0 - left);
        uint32_t *pixel = reinterpret_cast<uint32_t *>(bits + row * stride) + x0;
        for (int i = 0; i < x1 - x0; ++i) {
            const uint32_t c = coverage[i];
            if (!c)
                continue;
            if (c == 255 && opaque) {
                pixel[i] = colour;
                continue;
            }
            const uint32_t s = c == 255 ? colour : byteMul(colour, c);
            pixel[i] = s + byteMul(pixel[i], 255 - qAlpha(s));
        }
    }
}

namespace {
bool fitsSprites(const QImage &image, const QTransform &toDevice)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied && toDevice.type() <= QTransform::TxScale
        && toDevice.m11() == toDevice.m22() && toDevice.m11() > 0 && toDevice.m11() <= kMaxScale;
}

ParticleSprites &threadSprites()
{
    thread_local ParticleSprites sprites;
    return sprites;
}
} // namespace

bool drawParticleSprites(QPainter &painter, const Frame &frame)
{
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.testRenderHint(QPainter::Antialiasing)
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return false;
    QImage &image = *static_cast<QImage *>(device);
    QRect clip;
    if (!fitsSprites(image, painter.deviceTransform()) || !rectangleClip(painter, &clip))
        return false;
    threadSprites().draw(image, frame, painter.deviceTransform(), clip);
    return true;
}

bool drawParticleSprites(QImage &image, const Frame &frame, const QTransform &toDevice, const QRect &clip)
{
    if (!fitsSprites(image, toDevice))
        return false;
    threadSprites().draw(image, frame, toDevice, clip & image.rect());
    return true;
}

} // namespace effectpaint
