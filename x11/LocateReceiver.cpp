#include "x11/LocateReceiver.h"

#include "x11/LocateRequest.h"
#include "x11/QtConnection.h"
#include "x11/ScreenScale.h"

#include <QCoreApplication>
#include <QX11Info>
#include <QtDebug>

#include <xcb/xcb.h>

#include <utility>

LocateReceiver::LocateReceiver(uint32_t claimWindow, Play play) : window(claimWindow), play(std::move(play))
{
    if (xcb_connection_t *connection = x11::qtConnection())
        requestType = x11::internAtom(connection, locate::kRequestType);
    if (requestType != XCB_ATOM_NONE && window != XCB_WINDOW_NONE)
        QCoreApplication::instance()->installNativeEventFilter(this);
    else if (window != XCB_WINDOW_NONE)
        qWarning() << "No answer for the --locate request's atom: ringcast --locate cannot reach this copy";
}

LocateReceiver::~LocateReceiver()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool LocateReceiver::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *request = static_cast<const xcb_client_message_event_t *>(message);
    if (request->window != window || request->type != requestType || request->format != 32)
        return false;
    const auto *data = request->data.data32;
    const int screen = int(data[locate::kFieldScreen]);
    play(QPoint(int32_t(data[locate::kFieldX]), int32_t(data[locate::kFieldY])),
         qtScreenGroup(screen, QX11Info::appScreen()));
    return true;
}
