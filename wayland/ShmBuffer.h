#pragma once

#include <QImage>
#include <QSize>

#include <memory>

struct wl_buffer;
struct wl_shm;

namespace wayland {

// One ARGB8888 buffer in shared memory (a memfd), painted in place through
// a QImage over the mapping; busy from its attach until the compositor
// releases it.
class ShmBuffer {
public:
    // Null, and a warning, when the memory cannot be had.
    static std::unique_ptr<ShmBuffer> create(wl_shm *shm, const QSize &pixels);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer &) = delete;
    ShmBuffer &operator=(const ShmBuffer &) = delete;

    wl_buffer *buffer() const { return wlBuffer; }
    QSize size() const { return pixels; }
    // Premultiplied ARGB32, as ARGB8888 is on a little-endian machine; the
    // image's pixels are the buffer's. Untouched, they are all clear.
    QImage &image() { return view; }
    bool busy() const { return isBusy; }
    void markBusy() { isBusy = true; }

private:
    ShmBuffer() = default;
    static void release(void *data, wl_buffer *buffer);

    wl_buffer *wlBuffer = nullptr;
    void *memory = nullptr;
    size_t bytes = 0;
    QSize pixels;
    QImage view;
    bool isBusy = false;
};

} // namespace wayland
