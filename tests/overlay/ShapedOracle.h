#pragma once

#include "overlay/EffectPaint.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

// What a shaped window should show, the slow and plain way, for the tests
// to hold the shaped path's frames to.
namespace oracle {

// Every pixel of a shaped frame either opaque in its own colour or empty, and
// the opaque ones as the set bits of `mask`, in one pass.
inline void keepOpaque(QImage &frame, QImage &mask)
{
    using namespace effectpaint;
    if (mask.size() != frame.size())
        mask = QImage(frame.size(), QImage::Format_MonoLSB);
    const int width = frame.width(), height = frame.height();
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        uchar *bits = mask.scanLine(y);
        for (int x = 0; x < width; x += 8) {
            const int end = std::min(8, width - x);
            bits[x / 8] = end == 8 && clear8(line + x) ? 0 : shapeBits(line + x, end, shapedPixel);
        }
    }
}

// Paints `frame` over the whole of `image` (device pixels, its device pixel
// ratio set) for a window shaped to its opaque pixels: drawn without
// antialiasing, every pixel either opaque in its own colour or empty; `mask`
// (1 bit a pixel, made to the image's size) gets the opaque ones.
inline void paintShaped(QImage &image, const effectpaint::Frame &frame, QImage &mask)
{
    image.fill(Qt::transparent);
    QPainter painter(&image);
    effectpaint::paint(painter, frame);
    painter.end();
    keepOpaque(image, mask);
}

} // namespace oracle
