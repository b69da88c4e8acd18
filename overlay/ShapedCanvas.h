#pragma once

#include <QImage>
#include <QPointF>
#include <QPoint>
#include <QSize>

class QColor;
class QPainter;
class QRect;

#include <cstdint>
#include <map>
#include <vector>

namespace effectpaint {

struct Frame;
struct Glow;

// The frames of a shaped window painted one after the other into one
// buffer: the pixels and mask of plain painting (effectpaint::paint without
// antialiasing, which would leave a dark rim of half-covered pixels), each
// pixel then opaque in its own colour or empty (shapedPixel), for less
// work. Only the
// 8 x 8 tiles that the last frame or this one can touch are cleared and
// made opaque-or-empty; the rings' lines are stroked by Qt once per radius
// and then blended from the pixels that stroke covered, and the particles
// are blended from the pixels Qt's fill of one at the nearest 1/32 of a
// pixel covered: a pixel whose centre lies that near a particle's edge may
// show where Qt's would not, or the other way round.
class ShapedCanvas {
public:
    // Paints `frame` into `image` (device pixels, its device pixel ratio
    // set). Unless forget() was called since, `image` must hold what the
    // last call left in it.
    void paint(QImage &image, const Frame &frame);
    // The opaque pixels of the last frame, 1 bit each (QImage::Format_MonoLSB).
    const QImage &mask() const { return shapeMask; }
    // The next image holds anything: it is cleared whole.
    void forget() { known = nullptr; }
    // Frees what only learning needs (an image of the window's size), for
    // while nothing plays; what was learnt stays.
    void trim();

private:
    struct Span {
        int16_t y, x, length;
    };
    struct Line {
        bool ours = false; // else Qt strokes it every time
        std::vector<Span> spans;
    };
    struct LineKey {
        QSize size;
        qreal ratio;
        QPoint centre;
        bool operator!=(const LineKey &o) const { return size != o.size || ratio != o.ratio || centre != o.centre; }
    };

    void clearTouched(QImage &image);
    void markTiles(const QImage &image, const Frame &frame);
    void markRect(double x0, double y0, double x1, double y1);
    void markRing(const QPointF &centre, double inner, double outer);
    void keepOpaque(QImage &image);
    const Line &line(const QImage &image, const QRect &box, double width);
    void scratchFor(const QImage &image);
    void drawLine(QImage &image, QPainter &painter, const QRect &box, const QColor &color, double width);
    void fillGlows(QImage &image, const std::vector<Glow> &glows);
    struct Disc {
        int top = 0;                // the first row
        std::vector<int16_t> spans; // from there: where each row starts and ends
        int from(int y) const { return inside(y) ? spans[size_t(2 * (y - top))] : 0; }
        int to(int y) const { return inside(y) ? spans[size_t(2 * (y - top) + 1)] : 0; }
        bool inside(int y) const { return y >= top && size_t(2 * (y - top)) < spans.size(); }
    };
    const Disc &disc(const QImage &image, const QRect &box);
    void forgetLargerThan(int radius);
    void drawParticles(QImage &image, const Frame &frame);
    // `shape`: 0 a disc, 1 a star, 2 and 3 their outlines' shapes.
    const std::vector<Span> &sprite(int shape, int stepX, int stepY, qreal ratio);

    const uchar *known = nullptr; // the image whose content the tiles describe
    uchar *bits = nullptr;        // the image being painted
    QSize knownSize;
    int columns = 0, rows = 0;
    std::vector<uint8_t> touched; // this frame's tiles, and after it the last frame's
    QImage shapeMask;

    // The pixels each line radius (twice it, plus one for an outline's
    // width) covers, for one geometry; a radius whose
    // stroke does not cover its pixels once and wholly is left to Qt.
    LineKey lineKey{};
    std::map<int, Line> lines;
    QImage scratch;
    // The glows' alphas, out from their centre; a row's distances from it
    // and the alphas of their blend.
    std::vector<uint8_t> glowAlphas;
    std::vector<float> distances;
    std::vector<uint8_t> blend;
    // By radius: where Qt's fill of the circle covers each row. Rings only
    // shrink: radii larger than a frame's largest are not needed again until
    // the next animation, and are dropped.
    static constexpr size_t kKeptDiscs = 256;
    std::map<int, Disc> discs;
    // The pixels Qt's fill of a particle covers, by its shape and where in
    // its pixel it sits (in 1/kSpriteSteps of a device pixel), for one
    // pixel ratio: at most 2 x kSpriteSteps^2 of them.
    static constexpr int kSpriteSteps = 32;
    qreal spriteRatio = 0;
    std::map<int, std::vector<Span>> sprites;
};

} // namespace effectpaint
