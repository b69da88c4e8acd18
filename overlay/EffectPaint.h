#pragma once

#include "overlay/Ringcast.h"

#include <QPoint>

#include <vector>

class QImage;
class QPainter;

// The overlay's drawing: one frame of an animation from the state it shows,
// with no widget, so that the overlay, its tests, the bench and the pictures
// all paint with the same code.
namespace effectpaint {

constexpr int kRingCount = 3;

// What one frame shows: the animation state the drawing reads.
struct Frame {
    int effect = Ringcast::Rings;
    int radius = 0;          // the countdown, the outer ring's radius; may be 0 or below
    int effectiveRadius = 0; // where the rings start: faded out there
    int colorMode = 1;       // the rings' style: 0 White, 1 Red, 2 Rainbow
    QPoint centre;           // of the rings, px
    const std::vector<Ringcast::Particle> *particles = nullptr; // null for none
};

// Pixels between one ring and the next, for an effective radius.
int ringSpacing(int effectiveRadius);
// The radius of ring `ring` (0 the outer one) at countdown `radius`; the ring
// is drawn while it is above 0. 64-bit: the countdown may sit near INT_MIN at
// the end of a long particle tail.
qint64 ringRadius(int radius, int effectiveRadius, int ring);

// Draws `frame` with `painter`; an antialiasing painter draws the rings' lines
// as one radial profile, a plain one strokes them.
void paint(QPainter &painter, const Frame &frame);

// Paints `frame` over the whole of `image` (device pixels, its device pixel
// ratio set) for a window that a compositing manager blends: antialiased.
void paintBlended(QImage &image, const Frame &frame);
// The same for a window shaped to its opaque pixels: drawn without
// antialiasing, which would leave a dark rim of half-covered pixels, and with
// every pixel either opaque in its own colour or empty; `mask` (1 bit a
// pixel, made to the image's size) gets the opaque ones.
void paintShaped(QImage &image, const Frame &frame, QImage &mask);

} // namespace effectpaint
