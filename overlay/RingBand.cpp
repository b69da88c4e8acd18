#include "overlay/RingBand.h"

#include "overlay/EffectPaint.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace effectpaint {
namespace {
// Table samples per device pixel: across a line, whose edge rises at most
// 230 levels in a pixel, a sample is at most 1/64 px from a pixel's distance
// (4 levels); the glows are smooth and get as many as keep them within one
// level.
constexpr int kLineSteps = 32;
constexpr int kMaxGlowSteps = 16;
// Beyond a line's (or tone's) half width: its antialiased edge (half a
// pixel) and half a pixel of slack, so every pixel that shows lies in a band.
constexpr double kBandEdge = 1.0;

struct Colour {
    float a, r, g, b; // straight, 0 to 1
};

Colour colourOf(const QColor &c)
{
    return {float(c.alphaF()), float(c.redF()), float(c.greenF()), float(c.blueF())};
}

// One ring in device pixels, as the table composes it.
struct Layer {
    double radius;
    Colour line, tone;
    bool toned;
    float glowCentre, glowMiddle; // the glow's alphas at its centre and at kGlowMiddle; 0 for none
};

// Premultiplied colour in floats, composed source over.
struct Pixel {
    float a = 0, r = 0, g = 0, b = 0;

    void over(const Colour &c, float coverage)
    {
        const float sa = c.a * coverage, k = 1 - sa;
        a = sa + a * k;
        r = c.r * sa + r * k;
        g = c.g * sa + g * k;
        b = c.b * sa + b * k;
    }

    QRgb premultiplied() const
    {
        const auto level = [](float v) { return uint(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        const uint alpha = level(a);
        return alpha << 24 | std::min(level(r), alpha) << 16 | std::min(level(g), alpha) << 8 | std::min(level(b), alpha);
    }
};

// What a line of half width `half` about `radius` covers at `d`: a box
// filter of one pixel over the line's cross-section.
float bandCoverage(float radius, float half, float d)
{
    return std::clamp(radius + half + 0.5f - d, 0.0f, 1.0f) - std::clamp(radius - half + 0.5f - d, 0.0f, 1.0f);
}

// The Red glow of a ring at `d`: Qt's radial gradient from the centre's
// alpha to kGlowMiddle's, then to clear at the circle.
float glowAt(const Layer &ring, double d)
{
    if (d >= ring.radius)
        return 0;
    const double t = d / ring.radius;
    if (t < kGlowMiddle)
        return float(ring.glowCentre + (ring.glowMiddle - ring.glowCentre) * t / kGlowMiddle);
    return float(ring.glowMiddle * (1 - t) / (1 - kGlowMiddle));
}

const Colour kGlowRed{1, 1, 0, 0};

Pixel glowsAt(const std::vector<Layer> &glows, double d)
{
    Pixel pixel;
    for (const Layer &ring : glows)
        pixel.over(kGlowRed, glowAt(ring, d));
    return pixel;
}

// Everything at `d`: the glows under every line, then the tone and line of
// each of `near` (the rings that reach `d`), largest first.
QRgb profileAt(const std::vector<Layer> &glows, const std::vector<const Layer *> &near, double d)
{
    Pixel pixel = glows.empty() ? Pixel() : glowsAt(glows, d);
    const float at = float(d);
    for (const Layer *ring : near) {
        const float r = float(ring->radius);
        if (ring->toned) {
            const float toned = bandCoverage(r, float(kLineHalfWidth + kOutlineWidth), at);
            if (toned > 0)
                pixel.over(ring->tone, toned);
        }
        const float covered = bandCoverage(r, float(kLineHalfWidth), at);
        if (covered > 0)
            pixel.over(ring->line, covered);
    }
    return pixel.premultiplied();
}

// Distances from the centre at which a table is sampled: `count` samples
// from `from`, `steps` a pixel, starting at `offset` in the plan's table.
struct Samples {
    double from = 0;
    int steps = 1, offset = 0, count = 0;
};

// A ring's line and tone with their edges: the distances where it shows.
struct Band {
    double lo, hi;
    Samples table;
};

// Where each row's pixels lie: by distance, the bands of the lines and, for
// Red, the glow's disc; the colour table for them.
struct Plan {
    double cx = 0, cy = 0; // the centre, device pixels
    std::vector<Band> bands; // nearest the centre first, apart
    double disc = 0;         // the glows' disc, 0 for none
    Samples glow;
    std::vector<QRgb> table;

    double reach() const { return std::max(disc, bands.empty() ? 0.0 : bands.back().hi); }
};

// A run of pixels in a row and the samples for them (null: clear only).
struct Piece {
    int x0, x1;
    const Samples *samples;
};

// The nearest and farthest distance from (cx, cy) to the rectangle.
std::pair<double, double> distancesTo(double cx, double cy, const QRect &area)
{
    const double left = area.left(), right = area.left() + area.width();
    const double top = area.top(), bottom = area.top() + area.height();
    const double nx = cx - std::clamp(cx, left, right), ny = cy - std::clamp(cy, top, bottom);
    const double fx = std::max(std::abs(cx - left), std::abs(cx - right));
    const double fy = std::max(std::abs(cy - top), std::abs(cy - bottom));
    return {std::hypot(nx, ny), std::hypot(fx, fy)};
}

std::vector<Layer> layersOf(const RingSet &set, double scale)
{
    std::vector<Layer> layers;
    for (const RingLook &ring : set.rings) {
        Layer layer{ring.radius * scale, colourOf(ring.outline), {}, ring.tone.isValid(), 0, 0};
        if (layer.toned)
            layer.tone = colourOf(ring.tone);
        if (ring.glow) {
            layer.glowCentre = glowAlpha(ring.progress, 0) / 255.0f;
            layer.glowMiddle = glowAlpha(ring.progress, 1) / 255.0f;
        }
        layers.push_back(layer);
    }
    return layers;
}

// The plan of `set` over `area`; with `colours`, its table too.
Plan planOf(const RingSet &set, double scale, const QRect &area, bool colours)
{
    Plan plan;
    plan.cx = set.centre.x() * scale;
    plan.cy = set.centre.y() * scale;
    const std::vector<Layer> layers = layersOf(set, scale);
    const auto [nearest, farthest] = distancesTo(plan.cx, plan.cy, area);
    // Smallest ring first, bands that meet made one.
    for (auto ring = layers.rbegin(); ring != layers.rend(); ++ring) {
        const double half = kLineHalfWidth + (ring->toned ? kOutlineWidth : 0.0) + kBandEdge;
        const double lo = std::max(ring->radius - half, 0.0), hi = ring->radius + half;
        if (!plan.bands.empty() && lo <= plan.bands.back().hi)
            plan.bands.back().hi = std::max(plan.bands.back().hi, hi);
        else
            plan.bands.push_back({lo, hi, {}});
    }
    std::vector<Layer> glowing;
    for (const Layer &ring : layers)
        if (ring.glowCentre > 0 || ring.glowMiddle > 0)
            glowing.push_back(ring);
    const bool glows = !glowing.empty();
    if (glows && !plan.bands.empty())
        plan.disc = plan.bands.back().hi;
    // Only what the area can show: a ring far off gets no table.
    const auto within = [&](double lo, double hi) { return hi >= nearest - 1 && lo <= farthest + 1; };
    plan.bands.erase(std::remove_if(plan.bands.begin(), plan.bands.end(),
                                    [&](const Band &band) { return !within(band.lo, band.hi); }),
                     plan.bands.end());
    if (!within(0, plan.disc))
        plan.disc = 0;
    if (!colours)
        return plan;
    const auto sample = [&plan, &nearest = nearest, &farthest = farthest](Samples &s, double lo, double hi, int steps) {
        // On the grid of the whole band's samples, so any area gets the same colours.
        s.from = lo + std::max(0.0, std::floor((nearest - 1 - lo) * steps)) / steps;
        s.steps = steps;
        s.offset = int(plan.table.size());
        s.count = int(std::ceil((std::min(hi, farthest + 1) - s.from) * steps)) + 1;
    };
    std::vector<const Layer *> near;
    for (Band &band : plan.bands) {
        sample(band.table, band.lo, band.hi, kLineSteps);
        near.clear();
        for (const Layer &ring : layers)
            if (ring.radius + kRingReach >= band.lo && ring.radius - kRingReach <= band.hi)
                near.push_back(&ring);
        for (int k = 0; k < band.table.count; ++k)
            plan.table.push_back(profileAt(glowing, near, band.table.from + double(k) / kLineSteps));
    }
    if (plan.disc > 0) {
        // Steep enough for the steepest glow: its slope in levels a pixel.
        double slope = 0;
        for (const Layer &ring : glowing)
            if (ring.radius > 0)
                slope += 255 * std::max(std::abs(ring.glowCentre - ring.glowMiddle) / kGlowMiddle,
                                        ring.glowMiddle / (1 - kGlowMiddle)) / ring.radius;
        sample(plan.glow, 0, plan.disc, std::clamp(int(std::ceil(slope)), 1, kMaxGlowSteps));
        for (int k = 0; k < plan.glow.count; ++k)
            plan.table.push_back(glowsAt(glowing, plan.glow.from + double(k) / plan.glow.steps).premultiplied());
    }
    return plan;
}

int ceilTo(double v)
{
    return int(std::clamp(std::ceil(v), -1e9, 1e9));
}
int floorTo(double v)
{
    return int(std::clamp(std::floor(v), -1e9, 1e9));
}

// The pieces of row `dy` (from the centre) between x0 and x1, left to right:
// the bands' spans and, between them in the disc, the glow's.
void piecesOf(const Plan &plan, double dy, int x0, int x1, std::vector<Piece> &out)
{
    out.clear();
    const double ady = std::abs(dy), at = plan.cx - 0.5;
    const auto add = [&](double from, double to, const Samples *samples) {
        const int a = std::max({ceilTo(at + from), x0, out.empty() ? x0 : out.back().x1});
        const int b = std::min(floorTo(at + to) + 1, x1);
        if (a < b)
            out.push_back({a, b, samples});
    };
    const auto outerOf = [ady](double r) { return r > ady ? std::sqrt(r * r - ady * ady) : -1.0; };
    const auto innerOf = [ady](double r) { return r > ady ? std::sqrt(r * r - ady * ady) : 0.0; };
    const int n = int(plan.bands.size());
    for (int k = n - 1; k >= 0; --k) { // left halves, outermost first
        const Band &band = plan.bands[size_t(k)];
        const double outer = outerOf(band.hi), inner = innerOf(band.lo);
        if (outer >= 0 && inner > 0)
            add(-outer, -inner, &band.table);
    }
    for (int k = 0; k < n; ++k) { // the middle, then right halves
        const Band &band = plan.bands[size_t(k)];
        const double outer = outerOf(band.hi), inner = innerOf(band.lo);
        if (outer < 0)
            continue;
        if (inner > 0)
            add(inner, outer, &band.table);
        else
            add(-outer, outer, &band.table);
    }
    if (plan.disc <= 0)
        return;
    const double outer = outerOf(plan.disc);
    if (outer < 0)
        return;
    // The glow in the gaps of the disc's span.
    const int a = std::max(ceilTo(at - outer), x0), b = std::min(floorTo(at + outer) + 1, x1);
    std::vector<Piece> lines;
    lines.swap(out);
    int x = a;
    for (const Piece &line : lines) {
        if (line.x0 > x && x < b)
            out.push_back({x, std::min(line.x0, b), &plan.glow});
        out.push_back(line);
        x = std::max(x, line.x1);
    }
    if (x < b)
        out.push_back({x, b, &plan.glow});
}

// The table's colours for pixels x0 to x1 of a row `dy` below the centre.
void fill(QRgb *row, const Piece &piece, float cx, float dy, const QRgb *table)
{
    const Samples &s = *piece.samples;
    const float from = float(s.from), steps = float(s.steps), last = float(s.count - 1), dy2 = dy * dy;
    const QRgb *entries = table + s.offset;
    int x = piece.x0;
#ifdef __SSE2__
    const __m128i step = _mm_set1_epi32(4);
    __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
    const __m128 shift = _mm_set1_ps(0.5f - cx), d2 = _mm_set1_ps(dy2), base = _mm_set1_ps(from);
    const __m128 scale = _mm_set1_ps(steps), half = _mm_set1_ps(0.5f), top = _mm_set1_ps(last);
    for (; x + 4 <= piece.x1; x += 4) {
        const __m128 dx = _mm_add_ps(_mm_cvtepi32_ps(xs), shift);
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), d2));
        __m128 i = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d, base), scale), half);
        i = _mm_min_ps(_mm_max_ps(i, _mm_setzero_ps()), top);
        alignas(16) int index[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(index), _mm_cvttps_epi32(i));
        row[x] = entries[index[0]];
        row[x + 1] = entries[index[1]];
        row[x + 2] = entries[index[2]];
        row[x + 3] = entries[index[3]];
        xs = _mm_add_epi32(xs, step);
    }
#endif
    for (; x < piece.x1; ++x) {
        const float dx = float(x) + 0.5f - cx;
        const float i = std::clamp((std::sqrt(dx * dx + dy2) - from) * steps + 0.5f, 0.0f, last);
        row[x] = entries[int(i)];
    }
}

using Pieces = std::vector<Piece>::const_iterator;

// Clears what `held` drew in the row but for the pixels `now` paints anew.
void clearRow(QRgb *row, Pieces held, Pieces heldEnd, Pieces now, Pieces nowEnd)
{
    for (; held != heldEnd; ++held) {
        int x = held->x0;
        while (x < held->x1) {
            while (now != nowEnd && now->x1 <= x)
                ++now;
            const int until = now != nowEnd ? std::min(now->x0, held->x1) : held->x1;
            if (until > x)
                std::memset(row + x, 0, size_t(until - x) * sizeof(QRgb));
            x = std::max(until, now != nowEnd ? now->x1 : held->x1);
        }
    }
}

// The rows from the centre that reach `reach` within the area's rows.
std::pair<int, int> rowsOf(double cy, double reach, int top, int bottom)
{
    if (reach <= 0)
        return {0, -1};
    return {std::max(top, floorTo(cy - reach - 1)), std::min(bottom, ceilTo(cy + reach + 1))};
}

// Whether rows y and mirror - y lie alike about a centre at `c`: where it is
// on a pixel's edge or centre.
std::pair<bool, int> mirrorAbout(double c)
{
    const double m = 2 * c - 1;
    const bool whole = std::abs(m - std::round(m)) < 1e-9 && std::abs(m) < 1e9;
    return {whole, whole ? int(std::round(m)) : 0};
}

// Each row's pieces of a plan within the area's columns, worked out once for
// a row and its mirror.
class RowPieces {
public:
    RowPieces(const Plan &plan, const QRect &part) : plan(plan), x0(part.left()), x1(part.left() + part.width())
    {
        std::tie(top, bottom) = rowsOf(plan.cy, plan.reach(), part.top(), part.bottom());
        std::tie(mirrored, mirror) = mirrorAbout(plan.cy);
        if (bottom >= top)
            at.assign(size_t(bottom - top + 1), {0, 0});
    }

    bool has(int y) const { return y >= top && y <= bottom; }
    int first() const { return top; }
    int last() const { return bottom; }
    int mirrorOf(int y) const { return mirror - y; }

    // The pieces of row `y` (one of this plan's), and whether its mirror
    // above had them first.
    std::pair<std::vector<Piece>::const_iterator, std::vector<Piece>::const_iterator> of(int y, bool *twin = nullptr)
    {
        const int other = mirror - y;
        const bool seen = mirrored && other >= top && other < y;
        if (twin)
            *twin = seen;
        const int row = seen ? other : y;
        if (!seen) {
            piecesOf(plan, y + 0.5 - plan.cy, x0, x1, scratch);
            at[size_t(y - top)] = {uint32_t(flat.size()), uint32_t(flat.size() + scratch.size())};
            flat.insert(flat.end(), scratch.begin(), scratch.end());
        }
        const auto [from, to] = at[size_t(row - top)];
        return {flat.begin() + from, flat.begin() + to};
    }

private:
    const Plan &plan;
    int x0, x1, top = 0, bottom = -1;
    bool mirrored = false;
    int mirror = 0;
    std::vector<std::pair<uint32_t, uint32_t>> at; // by row from the top: its pieces in `flat`
    std::vector<Piece> flat, scratch;
};

} // namespace

void paintRingBand(QImage &image, const RingSet &rings, const QRect &area, const RingSet *held)
{
    const QRect part = area & image.rect();
    if (part.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const qsizetype stride = image.bytesPerLine();
    uchar *bits = image.bits();
    if (!held)
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::memset(bits + y * stride + part.left() * 4, 0, size_t(part.width()) * 4);
    const double scale = image.devicePixelRatio();
    const Plan plan = planOf(rings, scale, part, true);
    const Plan was = held ? planOf(*held, scale, part, false) : Plan();
    RowPieces now(plan, part), before(was, part);
    const float cx = float(plan.cx);
    const std::vector<Piece> none;
    const int first = !now.has(now.first()) ? before.first() : !before.has(before.first()) ? now.first()
                                                                : std::min(now.first(), before.first());
    const int last = std::max(now.last(), before.last());
    for (int y = first; y <= last; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride);
        bool twin = false;
        const auto [from, to] = now.has(y) ? now.of(y, &twin) : std::make_pair(none.begin(), none.end());
        if (before.has(y)) {
            const auto [heldFrom, heldTo] = before.of(y);
            clearRow(row, heldFrom, heldTo, from, to);
        }
        const QRgb *above = twin ? reinterpret_cast<const QRgb *>(bits + now.mirrorOf(y) * stride) : nullptr;
        for (auto piece = from; piece != to; ++piece) {
            if (above)
                std::memcpy(row + piece->x0, above + piece->x0, size_t(piece->x1 - piece->x0) * sizeof(QRgb));
            else
                fill(row, *piece, cx, float(y + 0.5 - plan.cy), plan.table.data());
        }
    }
}

} // namespace effectpaint
