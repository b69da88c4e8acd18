#pragma once

#include <QImage>
#include <QSize>

#include <memory>

// Puts a window's frames to the X server through shared memory, on Qt's
// connection: one buffer, painted in place and sent whole, serves every
// frame. Qt's own repaint would clear its backing store and wait for the
// server before each frame; this waits only if the server has not yet read
// the previous frame when the next one is due, which at 16 ms a frame it
// always has.
class FrameUpload {
public:
    // Null without X, without the MIT-SHM extension, or when the window is
    // not a 32-bit ARGB window of `deviceSize`: Qt's repaint serves then.
    static std::unique_ptr<FrameUpload> create(unsigned long window, const QSize &deviceSize);
    // Whether the server can take our frames this way at all.
    static bool available();
    ~FrameUpload();
    Q_DISABLE_COPY(FrameUpload)

    unsigned long window() const { return target; }
    QSize size() const { return image.size(); }

    // The buffer for the next frame, premultiplied ARGB, as the last frame
    // left it. Paint into it in place: a copy would detach from the memory
    // the server reads.
    QImage &frame();
    // Queues the frame, or the part of it in `area` (device pixels), for the
    // window; the caller flushes.
    void put();
    void put(const QRect &area);

private:
    FrameUpload() = default;

    void *connection = nullptr;
    unsigned long target = 0;
    unsigned int segment = 0;
    unsigned int gc = 0;
    unsigned char *memory = nullptr;
    unsigned int pendingRead = 0; // a request sent after the last put; 0 once answered
    QImage image;
};
