#include "overlay/ShapedCanvas.h"

#include "overlay/EffectPaint.h"
#include "overlay/RasterPixel.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QRgba64>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace effectpaint {
namespace {
constexpr int kTile = 8; // pixels a side: one byte of the mask wide
// Device pixels around a shape's outline that Qt's rasterizer may still set.
constexpr double kSlack = 2.0;
// A plain fill covers the pixels whose centres it holds: half a pixel
// beyond its outline, and half again for Qt's rounding of the outline.
constexpr double kFillSlack = 1.0;
// A line is learnt with this half-covering pen: a pixel that the stroke
// sets partly or twice comes out other than kProbe's own premultiplied value.
const QColor kProbe(255, 255, 255, 128);

// Square roots of `count` floats in place, four at a time where it can.
void sqrtInPlace(float *values, int count)
{
    int i = 0;
#ifdef __SSE2__
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(values + i, _mm_sqrt_ps(_mm_loadu_ps(values + i)));
#endif
    for (; i < count; ++i)
        values[i] = std::sqrt(values[i]);
}

// A solid colour blended source over `count` pixels, as Qt's solid fills do.
inline void blendSolid(QRgb *pixel, int count, QRgb source)
{
    const uint alpha = qAlpha(source);
    if (alpha == 255)
        std::fill_n(pixel, count, source);
    else
        for (int i = 0; i < count; ++i)
            pixel[i] = source + byteMul(pixel[i], 255 - alpha);
}

// Opaque in its own colour or empty, by the threshold; the last answer is
// kept in `in` and `out`, since neighbouring pixels are mostly alike.
inline QRgb shown(QRgb pixel, QRgb &in, QRgb &out)
{
    if (pixel != in) {
        in = pixel;
        out = shapedPixel(pixel);
    }
    return out;
}

// Eight pixels made opaque or empty in place; their mask bits.
inline uchar keepOpaque8(QRgb *line, QRgb &in, QRgb &out)
{
    uchar byte = 0;
    for (int half = 0; half < 2; ++half) {
        QRgb *pixels = line + 4 * half;
#ifdef __SSE2__
        // Where every channel is 0 or the alpha (white, the red glow, the
        // clear), the unpremultiplied channel is 0 or 255: four at once.
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
        const __m128i alpha = _mm_srli_epi32(p, 24);
        const __m128i opaque = _mm_cmpgt_epi32(alpha, _mm_set1_epi32(kShapeAlpha - 1));
        const __m128i a2 = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
        const __m128i same = _mm_cmpeq_epi8(p, _mm_or_si128(a2, _mm_slli_epi32(a2, 16)));
        const __m128i clear = _mm_cmpeq_epi8(p, _mm_setzero_si128());
        if (_mm_movemask_epi8(_mm_or_si128(same, clear)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels), _mm_and_si128(same, opaque));
            byte |= uchar(_mm_movemask_ps(_mm_castsi128_ps(opaque)) << (4 * half));
            continue;
        }
#endif
        byte |= uchar(shapeBits(pixels, 4, [&](QRgb pixel) { return shown(pixel, in, out); }) << (4 * half));
    }
    return byte;
}
} // namespace

void ShapedCanvas::paint(QImage &image, const Frame &frame)
{
    if (known != image.constBits() || knownSize != image.size()) {
        image.fill(0);
        columns = (image.width() + kTile - 1) / kTile;
        rows = (image.height() + kTile - 1) / kTile;
        touched.assign(size_t(columns) * size_t(rows), 0);
    } else {
        clearTouched(image);
    }
    bits = image.bits();
    known = image.constBits();
    knownSize = image.size();
    markTiles(image, frame);
    if (frame.effect == animation::Burst || frame.effect == animation::Fountain) {
        drawParticles(image, frame);
    } else {
        // Begun only for a line left to Qt: a painter costs more to make than
        // most frames cost to paint.
        QPainter painter;
        effectpaint::paint(
            painter, frame,
            [this, &image](QPainter &p, const QRect &box, const QColor &color, double width) {
                drawLine(image, p, box, color, width);
            },
            [this, &image](QPainter &, const std::vector<Glow> &glows) { fillGlows(image, glows); });
    }
    keepOpaque(image);
}

void ShapedCanvas::clearTouched(QImage &image)
{
    const int width = image.width(), height = image.height();
    const qsizetype stride = image.bytesPerLine();
    uchar *data = image.bits();
    for (int ty = 0; ty < rows; ++ty) {
        const uint8_t *tiles = touched.data() + ty * columns;
        for (int tx = 0; tx < columns; ++tx) {
            if (!tiles[tx])
                continue;
            // A run of touched tiles at once.
            const int first = tx;
            while (tx + 1 < columns && tiles[tx + 1])
                ++tx;
            const int x = first * kTile, bytes = (std::min((tx + 1) * kTile, width) - x) * 4;
            for (int y = ty * kTile; y < std::min(height, (ty + 1) * kTile); ++y)
                std::memset(data + y * stride + x * 4, 0, size_t(bytes));
        }
    }
}

void ShapedCanvas::markTiles(const QImage &image, const Frame &frame)
{
    std::fill(touched.begin(), touched.end(), 0);
    const double ratio = image.devicePixelRatio();
    if (drawsRings(frame.effect)) {
        const QPointF centre = QPointF(frame.centre) * ratio;
        for (const RingAt &ring : ringsOf(frame)) {
            const int r = ring.radius;
            const double line = double(r) * ratio;
            const double half = kLineHalfWidth + (frame.outline ? kOutlineWidth : 0.0);
            const double inner = ringsGlow(frame) ? 0.0 : line - half - kSlack;
            markRing(centre, inner, line + half + kSlack);
        }
    } else if (frame.particles && (frame.effect == animation::Burst || frame.effect == animation::Fountain)) {
        const double reach = ((frame.effect == animation::Burst ? kDiscRadius : kStarOuter)
                              + (frame.outline ? kOutlineWidth : 0.0)) * ratio + kFillSlack;
        for (const animation::Particle &p : *frame.particles) {
            const QPointF at = p.position * ratio;
            markRect(at.x() - reach, at.y() - reach, at.x() + reach, at.y() + reach);
        }
    }
}

void ShapedCanvas::markRect(double x0, double y0, double x1, double y1)
{
    const double right = columns * kTile, bottom = rows * kTile;
    if (!(x1 >= 0 && y1 >= 0 && x0 < right && y0 < bottom))
        return; // off the image, or not a number
    const int tx0 = int(std::max(x0, 0.0)) / kTile, tx1 = int(std::min(x1, right - 1)) / kTile;
    const int ty0 = int(std::max(y0, 0.0)) / kTile, ty1 = int(std::min(y1, bottom - 1)) / kTile;
    for (int ty = ty0; ty <= ty1; ++ty)
        std::fill_n(touched.begin() + ty * columns + tx0, tx1 - tx0 + 1, 1);
}

// Every tile that has a point between `inner` and `outer` from `centre`:
// for each row of tiles, the columns its band of the ring crosses, left and
// right of the centre (one run where it crosses the middle).
void ShapedCanvas::markRing(const QPointF &centre, double inner, double outer)
{
    if (!(outer >= 0) || !std::isfinite(outer) || !std::isfinite(centre.x()) || !std::isfinite(centre.y()))
        return;
    const double inner2 = inner > 0 ? inner * inner : 0, outer2 = outer * outer;
    const auto column = [this](double x) { return int(std::clamp(std::floor(x / kTile), -1.0, double(columns))); };
    const int ty0 = std::max(0, int(std::floor((centre.y() - outer) / kTile))),
              ty1 = std::min(rows - 1, int(std::floor((centre.y() + outer) / kTile)));
    for (int ty = ty0; ty <= ty1; ++ty) {
        const double y0 = ty * kTile - centre.y(), y1 = y0 + kTile;
        const double nearY = y0 > 0 ? y0 : (y1 < 0 ? y1 : 0.0), farY = std::max(-y0, y1);
        if (nearY * nearY > outer2)
            continue;
        const double xo = std::sqrt(outer2 - nearY * nearY);
        const double xi = inner2 > farY * farY ? std::sqrt(inner2 - farY * farY) : 0.0;
        const auto mark = [&](double from, double to) {
            const int a = std::max(0, column(from)), b = std::min(columns - 1, column(to));
            if (a <= b)
                std::fill_n(touched.begin() + ty * columns + a, b - a + 1, 1);
        };
        if (xi > 0) {
            mark(centre.x() - xo, centre.x() - xi);
            mark(centre.x() + xi, centre.x() + xo);
        } else {
            mark(centre.x() - xo, centre.x() + xo);
        }
    }
}

// Every pixel of the touched tiles either opaque in its own colour or empty,
// and the opaque ones as the set bits of the mask; the rest is empty already.
void ShapedCanvas::keepOpaque(QImage &image)
{
    if (shapeMask.size() != image.size())
        shapeMask = QImage(image.size(), QImage::Format_MonoLSB);
    shapeMask.fill(0);
    const int width = image.width(), height = image.height();
    const qsizetype stride = image.bytesPerLine(), maskStride = shapeMask.bytesPerLine();
    uchar *maskData = shapeMask.bits();
    QRgb lastIn = 0, lastOut = 0;
    std::vector<int> marked; // a row of tiles' touched columns, read for each of its rows
    for (int y = 0; y < height; ++y) {
        if (y % kTile == 0) {
            const uint8_t *tiles = touched.data() + (y / kTile) * columns;
            marked.clear();
            for (int tx = 0; tx < columns; ++tx)
                if (tiles[tx])
                    marked.push_back(tx);
        }
        QRgb *line = reinterpret_cast<QRgb *>(bits + y * stride);
        uchar *maskBits = maskData + y * maskStride;
        for (const int tx : marked) {
            const int x = tx * kTile, end = std::min(kTile, width - x);
            if (end == kTile) {
                if (!clear8(line + x))
                    maskBits[tx] = keepOpaque8(line + x, lastIn, lastOut);
                continue;
            }
            maskBits[tx] = shapeBits(line + x, end, [&](QRgb pixel) { return shown(pixel, lastIn, lastOut); });
        }
    }
}

// The pixels that Qt's stroke of the line in `box` sets, learnt once per
// radius from one stroke with the probe's colour.
const ShapedCanvas::Line &ShapedCanvas::line(const QImage &image, const QRect &box, double width)
{
    const LineKey key{image.size(), image.devicePixelRatio(),
                      box.topLeft() + QPoint(box.width() / 2, box.height() / 2)};
    if (lineKey != key) {
        lines.clear();
        lineKey = key;
    }
    const int radius = box.width() / 2, lineId = 2 * radius + (width > kLineWidth ? 1 : 0);
    auto found = lines.find(lineId);
    if (found != lines.end())
        return found->second;
    scratchFor(image);
    // The stroke stays within its circle's box and the pen's half width of
    // the circle: only that annulus of the scratch image, row by row, is
    // cleared and read (a large circle's box is mostly far from its line).
    const double ratio = scratch.devicePixelRatio(), reach = width / 2 + kSlack;
    const QRect around = QRectF(box.left() * ratio - reach, box.top() * ratio - reach,
                                box.width() * ratio + 2 * reach + 1, box.height() * ratio + 2 * reach + 1)
                             .toAlignedRect()
                       & scratch.rect();
    const double cx = (box.left() + box.width() / 2.0) * ratio, cy = (box.top() + box.height() / 2.0) * ratio;
    const double outer = box.width() / 2.0 * ratio + reach + 1, inner = box.width() / 2.0 * ratio - reach - 1;
    // Row y's pixels within `reach` + 1 of the circle: up to two runs [from, to).
    const auto runsOf = [&](int y, std::array<std::pair<int, int>, 2> &runs) {
        const double dy = std::abs(y + 0.5 - cy);
        const int left = around.left(), right = around.left() + around.width();
        const auto clip = [&](double from, double to) {
            return std::make_pair(std::max(left, int(std::floor(from)) - 1), std::min(right, int(std::ceil(to)) + 1));
        };
        if (dy >= outer) {
            runs = {{{left, left}, {left, left}}};
            return;
        }
        const double xo = std::sqrt(outer * outer - dy * dy);
        if (inner > dy) {
            const double xi = std::sqrt(inner * inner - dy * dy);
            runs = {clip(cx - xo, cx - xi), clip(cx + xi, cx + xo)};
        } else {
            runs = {clip(cx - xo, cx + xo), {left, left}};
        }
        if (runs[0].second > runs[1].first && runs[1].first < runs[1].second) // met: one run
            runs = {{{runs[0].first, runs[1].second}, {left, left}}};
    };
    const qsizetype stride = scratch.bytesPerLine();
    std::array<std::pair<int, int>, 2> runs;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        runsOf(y, runs);
        for (const auto &[from, to] : runs)
            if (from < to)
                std::memset(scratch.bits() + y * stride + from * 4, 0, size_t(to - from) * 4);
    }
    {
        QPainter painter(&scratch);
        painter.setClipRect(QRectF(QPointF(around.topLeft()) / ratio, QSizeF(around.size()) / ratio));
        strokeLine(painter, box, kProbe, width);
    }
    Line learnt;
    learnt.ours = scratch.width() <= std::numeric_limits<int16_t>::max()
               && scratch.height() <= std::numeric_limits<int16_t>::max();
    const QRgb probe = premultiplied(kProbe);
    for (int y = around.top(); y <= around.bottom(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(scratch.constScanLine(y));
        runsOf(y, runs);
        for (const auto &[left, right] : runs)
            for (int x = left; x < right; ++x) {
                if ((x - left) % kTile == 0 && x + kTile <= right) {
                    quint64 words[4];
                    std::memcpy(words, row + x, sizeof words);
                    if ((words[0] | words[1] | words[2] | words[3]) == 0) {
                        x += kTile - 1;
                        continue;
                    }
                }
                if (!row[x])
                    continue;
                const int start = x;
                for (; x < right && row[x]; ++x)
                    learnt.ours &= row[x] == probe;
                learnt.spans.push_back({int16_t(y), int16_t(start), int16_t(x - start)});
            }
    }
    if (!learnt.ours)
        learnt.spans.clear();
    learnt.spans.shrink_to_fit();
    return lines.emplace(lineId, std::move(learnt)).first->second;
}

// The glows as Qt's gradient fills of their circles paint them without
// antialiasing, within a level or two: each gradient's colour table (1024
// entries, its stops' premultiplied colours interpolated in 1/256 steps)
// looked up at each pixel's distance and blended source over, on the pixels
// Qt's fill covers. Qt steps that distance along each span in single
// precision, so an entry now and then is its neighbour. The glows are the
// first thing a frame paints, on a clear buffer, all pure red: one alpha a
// pixel holds their blend, one distance serves all of them, and a row the
// mirror of another about the centre gets its pixels.
void ShapedCanvas::fillGlows(QImage &image, const std::vector<Glow> &glows)
{
    constexpr int kEntries = 1024;
    struct Layer {
        const Disc *rows;
        float scale;
        const uint8_t *alphas;
        int from(int y) const { return rows->from(y); }
        int to(int y) const { return rows->to(y); }
    };
    forgetLargerThan(glows.front().box.width() / 2);
    if (discs.size() + glows.size() > kKeptDiscs)
        discs.clear();
    glowAlphas.resize(glows.size() * kEntries);
    std::vector<Layer> layers;
    for (size_t k = 0; k < glows.size(); ++k) {
        const int a0 = glowAlpha(glows[k].progress, 0), a1 = glowAlpha(glows[k].progress, 1);
        if (a0 == 0 && a1 == 0)
            continue;
        uint8_t *alphas = glowAlphas.data() + k * kEntries;
        // Entry i holds the colour at (i + 0.5) / kEntries; the ends hold
        // the stops' own.
        for (int i = 0; i < kEntries; ++i) {
            const double t = i == 0 ? 0.0 : i == kEntries - 1 ? 1.0 : (i + 0.5) / kEntries;
            const bool inner = t <= kGlowMiddle;
            const double from = inner ? 0.0 : kGlowMiddle, to = inner ? kGlowMiddle : 1.0;
            const int dist = qRound((t - from) * 256 / (to - from));
            const int first = inner ? a0 : a1, second = inner ? a1 : 0;
            alphas[i] = uint8_t((first * (256 - dist) + second * dist + 128) >> 8);
        }
        const float radius = float(glows[k].box.width() / 2.0 * image.devicePixelRatio());
        layers.push_back({&disc(image, glows[k].box), (kEntries - 1) / radius, alphas});
    }
    if (layers.empty())
        return;
    const QRect &outer = glows.front().box;
    const double ratio = image.devicePixelRatio();
    const double centreX = (outer.x() + outer.width() / 2.0) * ratio, centreY = (outer.y() + outer.height() / 2.0) * ratio;
    const float cx = float(centreX), cy = float(centreY);
    const int height = image.height(), width = image.width();
    // Pixels x and mirror - x lie alike about the centre where that is whole,
    // and so do rows.
    const auto mirrorOf = [](double centre) {
        const double m = 2 * centre - 1;
        return std::abs(m - std::round(m)) < 1e-9 ? int(std::round(m)) : -1;
    };
    const int mirror = mirrorOf(centreY), mirrorX = mirrorOf(centreX);
    const auto sameSpans = [&layers](int y, int other) {
        return std::all_of(layers.begin(), layers.end(), [&](const Layer &l) {
            return l.from(y) == l.from(other) && l.to(y) == l.to(other);
        });
    };
    // Every span of the row its own mirror (or the whole row, clipped).
    const auto symmetric = [&](int y) {
        return mirrorX > 0 && std::all_of(layers.begin(), layers.end(), [&](const Layer &l) {
            return l.from(y) >= l.to(y) || l.from(y) + l.to(y) == mirrorX + 1 || (l.from(y) == 0 && l.to(y) == width);
        });
    };
    const qsizetype stride = image.bytesPerLine();
    distances.resize(size_t(width));
    blend.resize(size_t(width));
    for (int y = 0; y < height; ++y) {
        const int other = mirror - y;
        if (other >= 0 && other < y && sameSpans(y, other))
            continue; // painted with its mirror
        // The largest glow's fill holds every smaller one's.
        const int x0 = layers.front().from(y), x1 = layers.front().to(y);
        if (x0 >= x1)
            continue;
        // Half a row does where the other half is its mirror.
        const bool half = symmetric(y) && x0 < (mirrorX + 1) / 2;
        const int start = half ? (mirrorX + 1) / 2 : x0;
        const float dy = float(y) + 0.5f - cy, dy2 = dy * dy;
        float *d = distances.data();
        for (int x = start; x < x1; ++x) {
            const float dx = float(x) + 0.5f - cx;
            d[x] = dx * dx + dy2;
        }
        sqrtInPlace(d + start, x1 - start);
        uint8_t *a = blend.data();
        std::fill(a + start, a + x1, uint8_t(0));
        for (const Layer &layer : layers)
            for (int x = std::max(layer.from(y), start), end = layer.to(y); x < end; ++x) {
                const uint source = layer.alphas[std::min(int(d[x] * layer.scale + 0.5f), kEntries - 1)];
                const uint t = a[x] * (255 - source) + 0x80; // one channel of byteMul
                a[x] = uint8_t(source + ((t + (t >> 8)) >> 8));
            }
        for (int x = x0; x < start; ++x)
            a[x] = a[mirrorX - x];
        const auto put = [&](int row) {
            QRgb *line = reinterpret_cast<QRgb *>(bits + row * stride);
            for (int x = x0; x < x1; ++x)
                line[x] = uint(a[x]) << 24 | uint(a[x]) << 16;
        };
        put(y);
        if (other > y && other < height && sameSpans(y, other))
            put(other);
    }
}

void ShapedCanvas::scratchFor(const QImage &image)
{
    if (scratch.size() == image.size() && scratch.devicePixelRatio() == image.devicePixelRatio())
        return;
    scratch = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(image.devicePixelRatio());
}

void ShapedCanvas::trim()
{
    scratch = QImage();
}

// The pixels, a span a row, that Qt's fill of the circle in `box` covers
// without antialiasing, learnt from one fill; a few radii are kept.
const ShapedCanvas::Disc &ShapedCanvas::disc(const QImage &image, const QRect &box)
{
    line(image, box, kLineWidth); // the lines, for this geometry
    const int radius = box.width() / 2;
    if (auto found = discs.find(radius); found != discs.end())
        return found->second;
    scratchFor(image);
    // Qt's fill stays within the circle's box.
    const double ratio = scratch.devicePixelRatio();
    const QRect area = QRectF(QPointF(box.topLeft()) * ratio, QSizeF(box.size()) * ratio).toAlignedRect().adjusted(-1, -1, 1, 1)
                       & scratch.rect();
    Disc learnt;
    if (!area.isEmpty()) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(scratch.scanLine(y) + area.left() * 4, 0, size_t(area.width()) * 4);
        {
            QPainter painter(&scratch);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(box);
        }
        learnt.top = area.top();
        learnt.spans.reserve(size_t(2 * area.height()));
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(scratch.constScanLine(y));
            int x0 = area.left(), x1 = area.right() + 1;
            while (x0 < x1 && !row[x0])
                ++x0;
            while (x1 > x0 && !row[x1 - 1])
                --x1;
            learnt.spans.push_back(int16_t(x0));
            learnt.spans.push_back(int16_t(x0 < x1 ? x1 : x0));
        }
    }
    return discs.emplace(radius, std::move(learnt)).first->second;
}

void ShapedCanvas::forgetLargerThan(int radius)
{
    discs.erase(discs.upper_bound(radius), discs.end());
}

// The line as Qt's stroke would blend it: a solid colour over each pixel it
// covers, source over.
void ShapedCanvas::drawLine(QImage &image, QPainter &painter, const QRect &box, const QColor &color, double width)
{
    const Line &learnt = line(image, box, width);
    if (!learnt.ours) {
        if (!painter.isActive())
            painter.begin(&image);
        strokeLine(painter, box, color, width);
        return;
    }
    const QRgb source = premultiplied(color);
    if (!qAlpha(source))
        return; // Qt draws nothing with a clear pen
    const qsizetype stride = image.bytesPerLine();
    for (const Span &span : learnt.spans)
        blendSolid(reinterpret_cast<QRgb *>(bits + span.y * stride) + span.x, span.length, source);
}

// Device pixels from a particle's centre to the edge of its sprite.
static int spriteReach(qreal ratio)
{
    return int(std::ceil((std::max(kDiscRadius, kStarOuter) + kOutlineWidth) * ratio + kSlack));
}

// Each particle as its sprite, at the nearest step, clipped to the image.
void ShapedCanvas::drawParticles(QImage &image, const Frame &frame)
{
    if (!frame.particles)
        return;
    const qreal ratio = image.devicePixelRatio();
    const bool disc = frame.effect == animation::Burst;
    const int width = image.width(), height = image.height(), reach = spriteReach(ratio);
    const qsizetype stride = image.bytesPerLine();
    for (const animation::Particle &p : *frame.particles) {
        const QPointF at = p.position * ratio;
        if (!(at.x() > -reach && at.x() < width + reach && at.y() > -reach && at.y() < height + reach))
            continue; // none of it shows, or not a number
        const QColor color = particleColor(p);
        const QRgb source = premultiplied(color);
        if (!qAlpha(source))
            continue;
        const int stepsX = int(std::lround(at.x() * kSpriteSteps)), stepsY = int(std::lround(at.y() * kSpriteSteps));
        // Whole pixels rounded down, and the steps into the last one.
        const int baseX = (stepsX - ((stepsX % kSpriteSteps + kSpriteSteps) % kSpriteSteps)) / kSpriteSteps;
        const int baseY = (stepsY - ((stepsY % kSpriteSteps + kSpriteSteps) % kSpriteSteps)) / kSpriteSteps;
        const int stepX = stepsX - baseX * kSpriteSteps, stepY = stepsY - baseY * kSpriteSteps;
        const auto blend = [&](int shape, QRgb colour) {
            for (const Span &span : sprite(shape, stepX, stepY, ratio)) {
                const int y = baseY + span.y, x0 = std::max(0, baseX + span.x);
                const int x1 = std::min(width, baseX + span.x + span.length);
                if (y >= 0 && y < height && x0 < x1)
                    blendSolid(reinterpret_cast<QRgb *>(bits + y * stride) + x0, x1 - x0, colour);
            }
        };
        if (frame.outline)
            blend(disc ? 2 : 3, premultiplied(outlineTone(color)));
        blend(disc ? 0 : 1, source);
    }
}

// The pixels, as spans from the whole pixel it sits in, that Qt's fill of a
// particle covers `stepX`, `stepY` steps into that pixel, learnt from one fill.
const std::vector<ShapedCanvas::Span> &ShapedCanvas::sprite(int shape, int stepX, int stepY, qreal ratio)
{
    if (ratio != spriteRatio) {
        sprites.clear();
        spriteRatio = ratio;
    }
    const int key = (shape * kSpriteSteps + stepY) * kSpriteSteps + stepX;
    if (auto found = sprites.find(key); found != sprites.end())
        return found->second;
    const int origin = spriteReach(ratio) + 1;
    QImage learnt(2 * origin, 2 * origin, QImage::Format_ARGB32_Premultiplied);
    learnt.setDevicePixelRatio(ratio);
    learnt.fill(0);
    {
        QPainter painter(&learnt);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        const QPointF at(origin + double(stepX) / kSpriteSteps, origin + double(stepY) / kSpriteSteps);
        fillParticle(painter, shape % 2 == 0, at / ratio, shape >= 2);
    }
    std::vector<Span> spans;
    const int side = learnt.width();
    for (int y = 0; y < side; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(learnt.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            if (!row[x])
                continue;
            const int start = x;
            while (x < side && row[x])
                ++x;
            spans.push_back({int16_t(y - origin), int16_t(start - origin), int16_t(x - start)});
        }
    }
    spans.shrink_to_fit();
    return sprites.emplace(key, std::move(spans)).first->second;
}

} // namespace effectpaint
