#pragma once

#include "overlay/Animation.h"
#include "settings/SettingsStore.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QRgb>

#include <cstring>
#include <functional>
#include <vector>

class QColor;
class QImage;
class QPainter;

// The overlay's drawing: one frame of an animation from the state it shows,
// with no widget, so that the overlay, its tests, the bench and the pictures
// all paint with the same code.
namespace effectpaint {

constexpr int kRingCount = 3;
// Without a compositing manager a pixel either covers the desktop or not: it
// shows, opaque, where the blended frame would be at least this opaque. A
// quarter keeps the fades and the glow reading as they do when blended.
constexpr int kShapeAlpha = 64;
// A ring's line: a cosmetic 3 px pen, in device pixels.
constexpr double kLineHalfWidth = 1.5;
constexpr double kDiscRadius = 3.0; // a Burst particle, px
constexpr double kStarOuter = 4.0;  // a Fountain particle's points, px
// How far beyond a ring's circle, or a particle's centre, anything of it
// is drawn, px: the line or the particle, its outline, and slack for the
// antialiased edge.
constexpr double kOutlineWidth = 1.0;
constexpr double kRingReach = kLineHalfWidth + kOutlineWidth + 2.0;
constexpr double kParticleReach = kStarOuter + kOutlineWidth + 1.0;

// A premultiplied pixel as a shaped window shows it: opaque in its own
// colour where it is at least kShapeAlpha opaque, else empty.
inline QRgb shapedPixel(QRgb pixel)
{
    return qAlpha(pixel) >= kShapeAlpha ? qUnpremultiply(pixel) | 0xff000000u : 0u;
}

// Whether the eight pixels from `pixels` are all clear, as most of a frame is.
inline bool clear8(const QRgb *pixels)
{
    quint64 words[4];
    std::memcpy(words, pixels, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}

// Up to eight pixels made opaque or empty in place by `shown`; their bits of
// the mask.
template <typename Shown>
uchar shapeBits(QRgb *pixels, int count, Shown shown)
{
    uchar byte = 0;
    for (int bit = 0; bit < count; ++bit) {
        QRgb &pixel = pixels[bit];
        if (!pixel)
            continue;
        pixel = shown(pixel);
        byte |= uchar(pixel != 0) << bit;
    }
    return byte;
}

// What one frame shows: the animation state the drawing reads.
struct Frame {
    int effect = animation::Rings;
    int radius = 0;          // the countdown, the outer ring's radius; may be 0 or below
    int effectiveRadius = 0; // where the rings start: faded out there
    int colorMode = int(settings::ColorMode::Red); // the rings' style
    QPoint centre;           // of the rings, px
    const std::vector<animation::Particle> *particles = nullptr; // null for none
    bool outline = false; // a thin second tone along every ring and particle
    double fade = 1.0;    // the still ring's visibility, 0 to 1
};

// Whether `effect` draws rings (the contracting ones or the still one).
inline bool drawsRings(int effect)
{
    return effect == animation::Rings || effect == animation::Still;
}

// The second tone under `color`: dark under a light colour, light under a
// dark one, as opaque as the colour itself.
QColor outlineTone(const QColor &color);

// Pixels between one ring and the next, for an effective radius.
int ringSpacing(int effectiveRadius);
// The radius of ring `ring` (0 the outer one) at countdown `radius`; the ring
// is drawn while it is above 0. 64-bit: the countdown may sit near INT_MIN at
// the end of a long particle tail.
qint64 ringRadius(int radius, int effectiveRadius, int ring);

// The rings `frame` draws, largest first: the index of each (0 the outer
// one), its radius and how far it has closed in (0 to 1; the still ring's
// visibility). Only rings of a radius above 0.
struct RingAt {
    int index;
    int radius;
    double progress;
};
std::vector<RingAt> ringsOf(const Frame &frame);

// Whether the rings of `frame` have the Red style's glow under their lines.
bool ringsGlow(const Frame &frame);

// Whether painting `frame` in a window of `size` (its own pixels) would leave
// every pixel clear: its rings and particles all outside it, or faded out.
// A frame it is unsure of counts as showing something.
bool showsNothing(const Frame &frame, const QSize &size);

// A particle's colour, its alpha its life.
QColor particleColor(const animation::Particle &particle);
// Fills a Burst disc (`disc`) or a Fountain star about `at` with the
// painter's brush; `grown`: its outline's shape, kOutlineWidth larger.
void fillParticle(QPainter &painter, bool disc, const QPointF &at, bool grown = false);

// Draws `frame` with `painter`; an antialiasing painter draws the rings' lines
// as one radial profile, a plain one strokes them.
void paint(QPainter &painter, const Frame &frame);

// Draws one ring's line without antialiasing: `box` is the ring's circle.
// `width`: the line's, or its outline's (kOutlineWidth wider each side).
using LineStroke = std::function<void(QPainter &, const QRect &box, const QColor &, double width)>;
constexpr double kLineWidth = 2 * kLineHalfWidth;
constexpr double kOutlinedWidth = kLineWidth + 2 * kOutlineWidth;
// One ring's Red glow: `box` is the ring's circle, `progress` how far the
// ring has closed in (0 to 1).
struct Glow {
    QRect box;
    double progress;
};
// Fills the glows of a frame's rings, largest first, before any line: no
// glow reaches the line of a larger ring, so this is the order of plain
// painting, ring by ring.
using GlowFill = std::function<void(QPainter &, const std::vector<Glow> &)>;
constexpr double kGlowMiddle = 0.7;
int glowAlpha(double progress, int stop);
// The plain painter's drawing, each ring's line drawn by `line` in its turn,
// and each glow by `glow` (null: Qt's gradient fill).
void paint(QPainter &painter, const Frame &frame, const LineStroke &line, const GlowFill &glow);
// How a plain painter strokes a ring's line.
void strokeLine(QPainter &painter, const QRect &box, const QColor &color, double width = kLineWidth);

// The rectangle (the frame's own pixels) that holds everything `frame`
// draws; empty when it draws nothing.
QRectF extent(const Frame &frame);

// Paints `frame` over the whole of `image` (device pixels, its device pixel
// ratio set) for a window that a compositing manager blends: antialiased.
void paintBlended(QImage &image, const Frame &frame);
// The same over `area` (device pixels) only: the rest of `image` stays.
// `held`: the frame `image` holds, as paintBlended drew it, with every other
// pixel clear; rings then clear only what it drew, not the whole area.
void paintBlended(QImage &image, const Frame &frame, const QRect &area, const Frame *held = nullptr);

} // namespace effectpaint
