#include "app/XPointer.h"

#include "app/ScreenScale.h"

#include <QCursor>
#include <QSocketNotifier>

XPointer::XPointer(QObject *parent)
    : MotionWatch(parent)
{
    if (!link.ok() || !link.canWatch())
        return;
    notifier = new QSocketNotifier(link.descriptor(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

XPointer::~XPointer()
{
    delete notifier; // before the descriptor it watches is closed
}

QPoint XPointer::pos()
{
    const std::optional<QPoint> native = link.nativePos();
    // A reply waited for can bring events along, which then sit in xcb's
    // queue with nothing left on the socket to wake the notifier: they are
    // reported from the event loop, never from inside the caller's call.
    if (link.takeEvents(false))
        QMetaObject::invokeMethod(this, [this] { emit moved(); }, Qt::QueuedConnection);
    if (!native)
        return QCursor::pos();
    // Screens are read each time: cheap, and right after a monitor change.
    return nativeToLogical(*native, currentScreens());
}

bool XPointer::arm()
{
    return notifier && link.arm();
}

void XPointer::disarm()
{
    if (notifier)
        link.disarm();
}

void XPointer::readEvents()
{
    if (link.broken()) {
        notifier->setEnabled(false); // a closed socket stays readable
        return;
    }
    if (link.takeEvents(true))
        emit moved();
}
