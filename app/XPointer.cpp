#include "XPointer.h"

#include "HotkeyListener.h"

#include <QCursor>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

#include <pthread.h>

namespace {

// Nothing reads this connection between queries, so a server that has just
// gone is first seen by the write, whose SIGPIPE would end the process
// before Qt reports the lost display its own way. Held back for the call.
class HoldSigpipe {
public:
    HoldSigpipe()
    {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    }
    ~HoldSigpipe()
    {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&previous, SIGPIPE)) {
            const timespec now{};
            sigtimedwait(&pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    HoldSigpipe(const HoldSigpipe &) = delete;
    HoldSigpipe &operator=(const HoldSigpipe &) = delete;

private:
    sigset_t pipe;
    sigset_t previous;
};

} // namespace

XPointer::XPointer()
{
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem > 0 && screenNumber > 0; --screenNumber)
        xcb_screen_next(&it);
    if (it.rem > 0)
        root = it.data->root;
}

XPointer::~XPointer()
{
    xcb_disconnect(connection);
}

QPoint XPointer::pos() const
{
    if (root == 0 || xcb_connection_has_error(connection))
        return QCursor::pos();
    xcb_query_pointer_reply_t *reply = nullptr;
    {
        const HoldSigpipe hold;
        reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    }
    if (!reply)
        return QCursor::pos();
    const QPoint native(reply->root_x, reply->root_y);
    std::free(reply);
    // Screens are read each time: cheap, and right after a monitor change.
    return nativeToLogical(native, currentScreens());
}
