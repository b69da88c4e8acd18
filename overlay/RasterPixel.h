#pragma once

#include <QColor>
#include <QRgba64>

#include <cstdint>

// Pixel arithmetic as Qt's raster engine does it, for our own painting to
// match Qt's solid fills level for level.
namespace effectpaint {

// Premultiplied ARGB as the raster engine makes a solid brush's colour.
inline uint32_t premultiplied(const QColor &color)
{
    return qPremultiply(color.rgba64()).toArgb32();
}

// Each channel of `x` times `a` / 255, rounded as the raster engine does.
inline uint32_t byteMul(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

} // namespace effectpaint
