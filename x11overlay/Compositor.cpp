/*
 * Decides whether the overlay can count on blending, and cuts its window to shape where it can't.
 * A mask travels from a QImage through serverBitmap() into a one-bit pixmap, which the server then
 * applies as the window's bounding shape. WindowShape and ExposureReports remember what they last
 * sent and skip a call that would change nothing. ManagerWatch turns selection events into a
 * counter and a flag that its owner can poll. Requests are mostly just queued: announce() flushes
 * explicitly, while after the others the caller has to see to it.
 */
#include "x11overlay/Compositor.h"

#include "x11/QtConnection.h"
#include "x11/XcbPtr.h"

#include <QCoreApplication>
#include <QImage>
#include <QX11Info>
#include <QtDebug>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>

namespace compositor {

namespace {
using x11::qtConnection;

// Qt's connection where it can shape windows: a shape request to a server
// without the extension would fail with an error.
xcb_connection_t *shapeConnection()
{
    return canShape() ? qtConnection() : nullptr;
}

// `mask` in the layout the server reads bitmaps in: its bit order, its byte
// order within a scanline unit, rows padded to its scanline pad.
QByteArray serverBitmap(xcb_connection_t *connection, const QImage &mask)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const bool msbBits = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // Format_Mono keeps the leftmost pixel in a byte's highest bit, Format_MonoLSB in its lowest,
    // so the conversion alone settles the bit order.
    const QImage bits = mask.convertToFormat(msbBits ? QImage::Format_Mono : QImage::Format_MonoLSB);
    const int pad = std::max<int>(setup->bitmap_format_scanline_pad, 8);
    // Rounds the width up to whole pads, then to bytes: 33 pixels with a 32-bit pad give 64 bits,
    // so 8 bytes.
    const int rowBytes = (bits.width() + pad - 1) / pad * pad / 8;
    QByteArray data(rowBytes * bits.height(), '\0');
    // QImage pads its rows to 32 bits, the server perhaps to another unit, so rows are copied one
    // at a time and by the shorter length. With an 8-bit pad, 9 pixels take 2 bytes here but 4 in
    // the QImage.
    for (int y = 0; y < bits.height(); ++y)
        std::memcpy(data.data() + y * rowBytes, bits.constScanLine(y),
                    std::min<size_t>(rowBytes, size_t(bits.bytesPerLine())));
    const int unit = setup->bitmap_format_scanline_unit / 8;
    if (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST && unit > 1)
        for (int at = 0; at + unit <= data.size(); at += unit)
            std::reverse(data.begin() + at, data.begin() + at + unit);
    return data;
}

void setRectangles(xcb_connection_t *connection, unsigned long window)
{
    // Zero rectangles make an empty region, which hides the window; a mask of None would instead
    // remove the shape and show it whole.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window), 0, 0, 0, nullptr);
}
} // namespace

bool running()
{
    if (!qtConnection())
        return true;
    // Qt follows the selection's owner through XFixes events, so asking it
    // costs no round trip to the server on the way to showing the overlay.
    return QX11Info::isCompositingManagerRunning(QX11Info::appScreen());
}

bool canShape()
{
    // The first call fixes the answer for the whole process, so it has to come after Qt has
    // connected to X; an earlier one would settle on false.
    static const bool available = [] {
        // Xlib's own query, once: its reply lets Xlib drop what it keeps.
        Display *display = QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
        int event = 0, error = 0;
        // Two cases leave here: no display gives false silently, a display with the extension
        // gives true. Only a display without it reaches the warning.
        if (!display || XShapeQueryExtension(display, &event, &error))
            return display != nullptr;
        qWarning() << "The X server has no SHAPE extension: without a compositing manager the overlay "
                      "shows as an opaque square";
        return false;
    }();
    return available;
}

void refuseShadow(unsigned long window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    const xcb_atom_t atom = x11::internAtom(connection, "_COMPTON_SHADOW");
    if (atom == XCB_ATOM_NONE)
        return;
    const uint32_t none = 0;
    // Replace mode makes a repeated call harmless: the property again holds the single value 0.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom, XCB_ATOM_CARDINAL,
                        32, 1, &none);
}

void announce(unsigned long window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    // The server handles the two requests in order, and the flush sends them now instead of
    // leaving them in the buffer until something else does.
    xcb_map_window(connection, xcb_window_t(window));
    xcb_unmap_window(connection, xcb_window_t(window));
    xcb_flush(connection);
}

ManagerWatch::ManagerWatch()
{
    xcb_connection_t *connection = qtConnection();
    const xcb_query_extension_reply_t *xfixes =
        connection ? xcb_get_extension_data(connection, &xcb_xfixes_id) : nullptr;
    // Returning here leaves selectionNotify at 0, which tells running() to ask Qt and the
    // destructor that no filter was installed.
    if (!xfixes || !xfixes->present)
        return;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(QX11Info::appScreen());
    selection = x11::internAtom(connection, name.constData());
    // The server assigns extension event numbers at run time, so the type has to be computed from
    // its base.
    selectionNotify = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    // Events report changes only, so the starting state has to be read once.
    owned = compositor::running();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ManagerWatch::~ManagerWatch()
{
    // The application object may already be gone at exit, and its filter list with it.
    if (selectionNotify && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ManagerWatch::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client, so it is masked off: 215 and 87 both
    // count as type 87.
    if ((event->response_type & 0x7f) != selectionNotify)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    // Other selections, such as the clipboard, arrive under the same event type.
    if (notify->selection == selection) {
        ++count;
        // Gone with its window or its client: no owner.
        owned = notify->owner != XCB_NONE;
    }
    // False lets Qt handle the event too, which keeps its own record of the owner current.
    return false;
}

ExposureReports::ExposureReports() : connection(qtConnection()) {}

void ExposureReports::set(unsigned long window, bool on)
{
    if (!connection)
        return;
    // A new window starts as reported, so a first call with `on` true sends nothing. The window
    // before it keeps the mask it last had.
    if (window != target) {
        target = window;
        reported = true;
        const XcbPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, xcb_window_t(window)), nullptr));
        // Without a reply the window stays unknown, and later calls for the same id return without
        // asking again.
        known = attributes != nullptr;
        qtMask = known ? attributes->your_event_mask : 0;
    }
    if (!known || on == reported)
        return;
    // The request replaces this client's whole event mask, so Qt's other bits must go along:
    // 0x28000 becomes 0x20000 with exposures off.
    const uint32_t mask = on ? qtMask : qtMask & ~uint32_t(XCB_EVENT_MASK_EXPOSURE);
    xcb_change_window_attributes(connection, xcb_window_t(window), XCB_CW_EVENT_MASK, &mask);
    reported = on;
}

WindowShape::WindowShape() : connection(shapeConnection()) {}

WindowShape::~WindowShape()
{
    // This sends requests, so the object must go before Qt closes its connection.
    release();
}

void WindowShape::release()
{
    // The bitmap and the GC are made together, so testing one covers both. The window keeps its
    // shape, since the server took a copy of the mask.
    if (connection && bitmap) {
        xcb_free_gc(connection, gc);
        xcb_free_pixmap(connection, bitmap);
    }
    bitmap = gc = 0;
    target = 0;
    current.clear();
}

void WindowShape::ensureBitmap(unsigned long window, const QSize &size)
{
    if (bitmap && window == target && size == bitmapSize)
        return;
    release();
    bitmap = xcb_generate_id(connection);
    gc = xcb_generate_id(connection);
    // The window only tells the server which screen the pixmap belongs to; the depth is 1 whatever
    // the window's own.
    xcb_create_pixmap(connection, 1, bitmap, xcb_window_t(window), uint16_t(size.width()), uint16_t(size.height()));
    xcb_create_gc(connection, gc, bitmap, 0, nullptr);
    target = window;
    bitmapSize = size;
}

void WindowShape::set(unsigned long window, const QImage &mask)
{
    if (!connection || mask.isNull())
        return;
    QByteArray data = serverBitmap(connection, mask);
    // The size is compared as well because padding can hide a difference: rows of 9 and of 10
    // pixels may give the same bytes.
    if (window == target && mask.size() == bitmapSize && data == current)
        return;
    ensureBitmap(window, mask.size());
    // XYPixmap: the bits as they are; an XYBitmap would take the GC's colours.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_XY_PIXMAP, bitmap, gc, uint16_t(mask.width()),
                  uint16_t(mask.height()), 0, 0, 0, 1, uint32_t(data.size()),
                  reinterpret_cast<const uint8_t *>(data.constData()));
    // Must follow the upload, since the server reads the bitmap when it handles this request;
    // afterwards the bitmap is free for the next mask.
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(window), 0, 0, bitmap);
    current = std::move(data);
}

void WindowShape::setEmpty(unsigned long window)
{
    if (!connection)
        return;
    setRectangles(connection, window);
    // Forgetting the mask makes the next set() send it even if it is the same one; the bitmap
    // stays for reuse.
    current.clear();
}

void WindowShape::clear(unsigned long window)
{
    if (!connection)
        return;
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(window), 0, 0,
                   XCB_PIXMAP_NONE);
    current.clear();
}

} // namespace compositor
