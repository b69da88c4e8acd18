#pragma once

#include <QColor>
#include <QPoint>
#include <QVector>

class QImage;
class QRect;

namespace effectpaint {

// One ring as a frame draws it.
struct RingLook {
    int radius;      // of its circle, px
    double progress; // how far it has closed in, 0 to 1
    bool glow;       // the Red style's gradient under the line
    QColor outline;  // the line's colour
    QColor tone = QColor(); // the second tone under the line; invalid for none
};

// A frame's rings, largest first, about one centre (px).
struct RingSet {
    QPoint centre;
    QVector<RingLook> rings;
};

// The antialiased rings written straight into a premultiplied ARGB32 image
// (device pixels, its device pixel ratio set): a frame of rings is radially
// symmetric, so one table of colour by distance from the centre serves every
// pixel, and each row visits only the spans where a line (or, for Red, the
// glow's disc) shows. The profile is the blended path's: glows first, then
// each ring's tone and line, a line covering a pixel fully within 1 px of
// its circle and fading out over the next pixel.
//
// Clears `area` (device pixels) and paints `rings` there, leaving the rest of
// `image` as it is. With `held` (what `image` holds, as this painted it, and
// nothing else), only the pixels `held` drew are cleared, not the whole area.
void paintRingBand(QImage &image, const RingSet &rings, const QRect &area, const RingSet *held = nullptr);

} // namespace effectpaint
