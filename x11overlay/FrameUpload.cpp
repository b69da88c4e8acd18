/*
 * Shares one System V memory segment between this process and the X server, and wraps it in a
 * QImage so that painting writes straight into what the server copies from. create() returns a
 * fully set up object, or undoes its steps and returns null. A frame then goes through frame(),
 * the caller's painting, put() and the caller's flush. Every kFenceEvery puts a fence is sent, and
 * pendingRead holds its sequence number until a later put() or discard(), or the destructor,
 * collects or drops the reply.
 */
#include "x11overlay/FrameUpload.h"

#include "x11/QtConnection.h"
#include "x11/XcbPtr.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>


namespace {
constexpr int kDepth = 32;
// Puts between two fences: each fence's reply wakes Qt's event thread, so
// one a frame would double the frame's context switches.
constexpr int kFenceEvery = 32;

// Whether the server takes our premultiplied ARGB words as they lie in memory.
bool takesOurPixels(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // QImage stores a pixel as a native 32-bit word: 0xFF112233 lies in memory as 33 22 11 FF on a
    // little-endian machine, which is the order an LSB-first server expects.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == kDepth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad <= 32;
    return false;
}

bool fits(const xcb_get_geometry_reply_t *geometry, const QSize &size)
{
    return geometry && geometry->depth == kDepth && geometry->width == size.width()
        && geometry->height == size.height();
}
} // namespace

bool FrameUpload::available()
{
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection)
        return false;
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
    return shm && shm->present && takesOurPixels(connection);
}

std::unique_ptr<FrameUpload> FrameUpload::create(unsigned long window, const QSize &deviceSize)
{
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection || deviceSize.isEmpty() || !available())
        return nullptr;
    // Asked before the segment is made, so that its reply comes back in the same wait as the
    // attach.
    const auto geometryCookie = xcb_get_geometry(connection, xcb_drawable_t(window));
    // Widened before multiplying, so a large window can't overflow int.
    const size_t bytes = size_t(deviceSize.width()) * size_t(deviceSize.height()) * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void *memory = id < 0 ? reinterpret_cast<void *>(-1) : shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void *>(-1)) {
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
        // The reply nobody will read must be given up, or xcb would keep it.
        xcb_discard_reply(connection, geometryCookie.sequence);
        return nullptr;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    // The last argument attaches read-only, as the server only reads. The checked form hands a
    // failure to this function instead of Qt's event loop, for instance when the server runs on
    // another machine.
    const auto attachCookie = xcb_shm_attach_checked(connection, segment, uint32_t(id), 1);
    const XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    const XcbPtr<xcb_generic_error_t> attachError(xcb_request_check(connection, attachCookie));
    // Attached or not, the segment goes once the last process detaches.
    shmctl(id, IPC_RMID, nullptr);
    // A null geometry, from a window already gone, fails here too. Only a segment that did attach
    // may be detached.
    if (!fits(geometry.get(), deviceSize) || attachError) {
        if (!attachError)
            xcb_shm_detach(connection, segment);
        shmdt(memory);
        return nullptr;
    }
    std::unique_ptr<FrameUpload> upload(new FrameUpload);
    upload->connection = connection;
    upload->target = window;
    upload->segment = segment;
    upload->memory = static_cast<unsigned char *>(memory);
    upload->gc = xcb_generate_id(connection);
    xcb_create_gc(connection, upload->gc, xcb_drawable_t(window), 0, nullptr);
    // The QImage borrows the memory without owning it, so it must not outlive the mapping.
    upload->image = QImage(upload->memory, deviceSize.width(), deviceSize.height(), deviceSize.width() * 4,
                           QImage::Format_ARGB32_Premultiplied);
    return upload;
}

FrameUpload::~FrameUpload()
{
    auto *c = static_cast<xcb_connection_t *>(connection);
    // Dropped first because it points into the memory unmapped below.
    image = QImage();
    if (pendingRead)
        xcb_discard_reply(c, pendingRead);
    xcb_free_gc(c, gc);
    xcb_shm_detach(c, segment);
    xcb_flush(c);
    // Puts still queued stay valid, because the server reads them through its own mapping.
    shmdt(memory);
}

void FrameUpload::discard()
{
    auto *c = static_cast<xcb_connection_t *>(connection);
    // The round trip below covers everything the old fence did, so its reply can be dropped.
    if (pendingRead)
        xcb_discard_reply(c, pendingRead);
    pendingRead = 0;
    putsSinceFence = 0;
    // Waits until the server has handled every earlier put; freeing the pages sooner could let it
    // read zeros into a frame.
    XcbPtr<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // The segment's pages go, for the server's mapping too; touched again,
    // they come back as zeros.
    const size_t bytes = size_t(image.bytesPerLine()) * size_t(image.height());
    // The fallback drops only this process's view of the pages, so the old contents may survive
    // it; painting can't count on zeros.
    if (madvise(memory, bytes, MADV_REMOVE) != 0)
        madvise(memory, bytes, MADV_DONTNEED);
}

QImage &FrameUpload::frame()
{
    return image;
}

void FrameUpload::put()
{
    put(image.rect());
}

void FrameUpload::put(const QRect &area)
{
    // Clipped to the buffer: in a 100 by 100 image, a 20 by 20 area at 90,90 shrinks to 10 by 10.
    // An empty part sends nothing and doesn't count towards the fence.
    const QRect part = area & image.rect();
    if (part.isEmpty())
        return;
    auto *c = static_cast<xcb_connection_t *>(connection);
    // Source and target positions are equal because the buffer mirrors the window. The 0 before
    // the segment asks for no completion event.
    xcb_shm_put_image(c, xcb_drawable_t(target), gc, uint16_t(image.width()), uint16_t(image.height()),
                      uint16_t(part.x()), uint16_t(part.y()), uint16_t(part.width()), uint16_t(part.height()),
                      int16_t(part.x()), int16_t(part.y()), kDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    // The first fence follows put 32 and is waited for at put 64, so no more than 64 puts can be
    // unread at once.
    if (++putsSinceFence < kFenceEvery)
        return;
    // The last fence's reply says the server has read the puts before it
    // (requests are handled in order); it came long ago unless the server
    // lags that far.
    if (pendingRead)
        XcbPtr<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{pendingRead}, nullptr));
    // This request changes nothing and has a small reply, which makes it a cheap marker in the
    // request stream.
    pendingRead = xcb_get_input_focus(c).sequence;
    putsSinceFence = 0;
}
