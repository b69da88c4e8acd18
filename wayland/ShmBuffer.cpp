/*
 * Shares one memfd between a QImage here and a wl_buffer at the compositor, so painted pixels need
 * no copy. create() checks the size, then makes the file, the mapping and the buffer in that
 * order, and returns null if the size, file or mapping fails. The release event later clears the
 * busy mark.
 */
#include "wayland/ShmBuffer.h"

#include <QtDebug>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wayland {

namespace {
// Closes the memfd once the pool holds it: the compositor has its own copy.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};
} // namespace

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm *shm, const QSize &pixels)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB8888 is QImage's ARGB32 on little-endian machines only");
    // The limit also keeps the byte count within the pool's int32_t: 16384 * 4 * 16384 is
    // 1073741824, below 2147483647.
    if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384)
        return nullptr;
    const int stride = pixels.width() * 4;
    const size_t bytes = size_t(stride) * size_t(pixels.height());
    const Fd memfd{memfd_create("ringcast-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    if (memfd.fd < 0 || ftruncate(memfd.fd, off_t(bytes)) < 0) {
        qWarning() << "Wayland frame buffer:" << std::strerror(errno);
        return nullptr;
    }
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memfd.fd, 0);
    if (memory == MAP_FAILED) {
        qWarning() << "Wayland frame buffer:" << std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<ShmBuffer> buffer(new ShmBuffer);
    buffer->memory = memory;
    buffer->bytes = bytes;
    buffer->pixels = pixels;
    wl_shm_pool *pool = wl_shm_create_pool(shm, memfd.fd, int32_t(bytes));
    buffer->wlBuffer =
        wl_shm_pool_create_buffer(pool, 0, pixels.width(), pixels.height(), stride, WL_SHM_FORMAT_ARGB8888);
    // The wl_buffer keeps the pool's memory alive, so the pool can go at once.
    wl_shm_pool_destroy(pool);
    static const wl_buffer_listener listener = {release};
    // The listener keeps the object's heap address, which does not change when the unique_ptr is
    // returned.
    wl_buffer_add_listener(buffer->wlBuffer, &listener, buffer.get());
    buffer->view = QImage(static_cast<uchar *>(memory), pixels.width(), pixels.height(), stride,
                          QImage::Format_ARGB32_Premultiplied);
    return buffer;
}

ShmBuffer::~ShmBuffer()
{
    // The image only borrows the mapping, so it goes before munmap.
    view = QImage();
    if (wlBuffer)
        wl_buffer_destroy(wlBuffer);
    if (memory)
        munmap(memory, bytes);
}

void ShmBuffer::release(void *data, wl_buffer *)
{
    static_cast<ShmBuffer *>(data)->isBusy = false;
}

} // namespace wayland
