#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// Animated PNG from same-sized frames: each frame is encoded by Qt's PNG
// writer and its image data repackaged into APNG frame chunks. Frames replace
// each other whole, and the animation loops for ever.
namespace apng {

// Empty when the frames are empty or differ in size.
QByteArray encode(const QList<QImage> &frames, int delayMs);

// One PNG chunk: length, type, data and CRC.
QByteArray chunk(const char *type, const QByteArray &data);

} // namespace apng
