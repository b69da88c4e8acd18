#include "Compositor.h"

#include <QImage>
#include <QX11Info>
#include <QtDebug>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace compositor {

namespace {
// Qt's Xlib display, or null without X.
Display *qtDisplay()
{
    return QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
}

// Qt's display where it can shape windows: Xlib prints a line for each
// shape request to a server without the extension.
Display *shapeDisplay()
{
    return canShape() ? qtDisplay() : nullptr;
}

// Sends what is buffered. On Qt's display, whose events xcb reads, Xlib keeps
// a note of every request it sends and drops the notes only when it waits
// for a reply: without a round trip now and then they would pile up with
// every frame shown, for as long as the program runs.
void send(Display *display)
{
    constexpr unsigned long kRequestsPerSync = 1024;
    static unsigned long lastSync = 0;
    if (NextRequest(display) - lastSync < kRequestsPerSync) {
        XFlush(display);
        return;
    }
    XSync(display, False);
    lastSync = NextRequest(display);
}
} // namespace

bool running()
{
    if (!qtDisplay())
        return true;
    // Qt follows the selection's owner through XFixes events, so asking it
    // costs no round trip to the server on the way to showing the overlay.
    return QX11Info::isCompositingManagerRunning(QX11Info::appScreen());
}

bool canShape()
{
    static const bool available = [] {
        Display *display = qtDisplay();
        int event = 0, error = 0;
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
    Display *display = qtDisplay();
    if (!display)
        return;
    const Atom shadow = XInternAtom(display, "_COMPTON_SHADOW", False);
    const unsigned long none = 0;
    XChangeProperty(display, window, shadow, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&none), 1);
}

void announce(unsigned long window)
{
    Display *display = qtDisplay();
    if (!display)
        return;
    XMapWindow(display, window);
    XUnmapWindow(display, window);
    send(display);
}

void setShape(unsigned long window, const QImage &mask)
{
    Display *display = shapeDisplay();
    if (!display)
        return;
    if (mask.isNull()) {
        XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        send(display);
        return;
    }
    const QImage bits = mask.convertToFormat(QImage::Format_MonoLSB);
    XImage image{};
    image.width = bits.width();
    image.height = bits.height();
    image.format = XYPixmap; // bits as they are; an XYBitmap would take the GC's colours
    image.data = const_cast<char *>(reinterpret_cast<const char *>(bits.constBits()));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 8;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 1;
    image.bytes_per_line = int(bits.bytesPerLine());
    image.bits_per_pixel = 1;
    if (!XInitImage(&image))
        return;
    const Pixmap pixmap = XCreatePixmap(display, window, unsigned(image.width), unsigned(image.height), 1);
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, &image, 0, 0, 0, 0, unsigned(image.width), unsigned(image.height));
    XFreeGC(display, gc);
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, pixmap, ShapeSet);
    XFreePixmap(display, pixmap);
    send(display);
}

void clearShape(unsigned long window)
{
    Display *display = shapeDisplay();
    if (!display)
        return;
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
    send(display);
}

} // namespace compositor
