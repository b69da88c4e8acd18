#pragma once

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <vector>

class QImage;
class QPainter;
class QTransform;

namespace effectpaint {

struct Frame;

// Burst discs and Fountain stars blended from coverage masks instead of
// Qt's antialiased path fills, which flatten and rasterize each particle
// anew every frame. For each shape (a disc, a star, and their outlines'
// shapes) and each place in its pixel, at the nearest 1/kSteps of a device
// pixel, the mask holds the coverage that Qt's antialiased fill of it gave,
// learnt from one fill on first use; each particle is then its colour times
// that coverage, blended source over as Qt's solid fills blend, outline
// first. Qt's own fill of a particle between two steps differs from the
// mask by at most half a step's shift of its edge.
class ParticleSprites {
public:
    static constexpr int kSteps = 32;

    // Draws the particles of `frame` into `image` (Format_ARGB32_Premultiplied)
    // through `toDevice` (a scale, the same along both axes, and a
    // translation), inside `clip` (device pixels) only.
    void draw(QImage &image, const Frame &frame, const QTransform &toDevice, const QRect &clip);
    // Bytes the masks learnt so far hold.
    std::size_t bytes() const;

private:
    struct Mask {
        int32_t offset = -1; // into its row's coverage; -1 until learnt
        int16_t left = 0, top = 0; // from the whole pixel the particle's centre sits in
        int16_t width = 0, height = 0;
    };
    struct Sprite {
        const Mask &mask;
        const uint8_t *coverage; // its rows, one after the other
    };
    Sprite sprite(int shape, int stepX, int stepY);
    void learnRow(int shape, int stepY);
    static Mask cut(const QImage &learnt, const QRect &cell, int origin, std::vector<uint8_t> &coverage);
    static void blend(QImage &image, const Sprite &sprite, int x, int y, uint32_t colour, const QRect &clip);

    double scale = 0; // device pixels per frame pixel the masks were learnt at
    // By shape, then row step, then column step; and the coverage of each
    // row's masks, by shape and row step, each held at its size.
    std::vector<Mask> masks;
    std::vector<std::vector<uint8_t>> coverage;
};

// Draws the particles of `frame` with sprites where `painter` paints into a
// premultiplied image as sprites can (antialiased, source over, opaque,
// through a scale and a translation, clipped to a rectangle at most), with
// this thread's sprites; false, drawing nothing, where it does not.
bool drawParticleSprites(QPainter &painter, const Frame &frame);
// The same into `image` through `toDevice`, inside `clip` (device pixels),
// with no painter; false, drawing nothing, where sprites cannot.
bool drawParticleSprites(QImage &image, const Frame &frame, const QTransform &toDevice, const QRect &clip);

} // namespace effectpaint
