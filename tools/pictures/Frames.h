#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

// The README's animated pictures: the frames of one effect as the overlay
// draws them, the frame to show first, and the file apngasm makes of them.
namespace pictures {

const QColor kDesktop(0x3b, 0x42, 0x52); // the plain background behind the effect
constexpr int kFrameDelayMs = 32;        // every other 16 ms tick keeps the files small

// One frame per kFrameDelayMs of one whole animation, from its start, with a
// pointer drawn at the centre. The colour mode goes through the settings
// store: point XDG_CONFIG_HOME at a folder of the caller's own first.
// `outline`: the contrasting outline (on by default); `still`: the ring of
// reduced motion in place of the effect.
QList<QImage> effectFrames(int effect, int colorMode, bool outline = true, bool still = false);

// The frame that shows the most of the effect without cutting it at the
// picture's edge: a viewer that shows only the first frame shows this one.
// -1 for no frames.
int showcaseFrame(const QList<QImage> &frames, QColor background = kDesktop);

// The same cycle, starting at `first`.
QList<QImage> startingAt(const QList<QImage> &frames, int first);

// An animated PNG that loops for ever, by apngasm. Returns the error, or an
// empty string.
QString writeApng(const QList<QImage> &frames, int delayMs, const QString &path);

} // namespace pictures
