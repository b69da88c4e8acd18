#pragma once

#include <QImage>
#include <QSize>

#include <memory>

// Puts a window's frames to the X server through shared memory, on Qt's
// connection: one buffer, painted in place and sent whole, serves every
// frame. Qt's own repaint would clear its backing store and wait for the
// server before each frame. This waits for nothing per frame: the server
// reads a put long before the next frame is painted 16 ms later, and a
// server that lags a frame or more shows a frame that has part of the next
// in it. A fence every few puts bounds that lag: a put waits for the
// fence's reply only when the server is that many frames behind.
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
    // Gives the buffer's memory back to the system while the window is
    // hidden, once the server has read every put sent; what the buffer then
    // holds is undefined (zeros): the next frame paints it whole.
    void discard();

private:
    FrameUpload() = default;

    void *connection = nullptr;
    unsigned long target = 0;
    unsigned int segment = 0;
    unsigned int gc = 0;
    unsigned char *memory = nullptr;
    unsigned int pendingRead = 0; // the last fence: a request sent after a put, 0 before the first
    int putsSinceFence = 0;
    QImage image;
};
