#include "HotkeyListener.h"

#include "Ringcast.h"

#include <QMetaObject>
#include <QtDebug>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr char kOpenFailed[] = "XOpenDisplay failed: cannot register global hotkey";
constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1; // 0x0C

struct Grab {
    uint16_t modifiers;
    const char *name;
};
// Exactly these two: Caps Lock, Shift or any other modifier must not match.
constexpr Grab kGrabs[] = {
    {kCtrlAlt, "Ctrl+Alt+M"},
    {kCtrlAlt | XCB_MOD_MASK_2, "Ctrl+Alt+M with Num Lock"},
};

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

// Checked one by one: an unchecked refusal would leave the hotkey dead
// without a word.
void grabHotkey(xcb_connection_t *connection, xcb_window_t root, xcb_keycode_t keycode)
{
    for (const Grab &grab : kGrabs) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            connection, 1, root, grab.modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (XcbPtr<xcb_generic_error_t>(xcb_request_check(connection, cookie)))
            qWarning("Global hotkey %s is in use by another program: cannot register it", grab.name);
    }
}

bool isHotkeyPress(const xcb_generic_event_t &event, xcb_keycode_t keycode)
{
    if ((event.response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto &press = reinterpret_cast<const xcb_key_press_event_t &>(event);
    return press.detail == keycode && (press.state & kCtrlAlt) == kCtrlAlt;
}

std::optional<QPoint> pointerPosition(xcb_connection_t *connection, xcb_window_t root)
{
    const XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    if (!reply)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

using Clock = std::chrono::steady_clock;
// One animation tick.
constexpr Clock::duration kRequestInterval = std::chrono::milliseconds(16);

enum class Wake { Events, Stop, Ended, Timeout };

// Sleeps until X data, a stop request, the server hanging up or, unless
// `timeoutMs` is negative, the end of that time.
Wake waitForWake(int xFd, int wakeFd, int timeoutMs)
{
    pollfd fds[] = {{xFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready;
    while ((ready = poll(fds, 2, timeoutMs)) < 0)
        if (errno != EINTR)
            return Wake::Ended;
    if (ready == 0)
        return Wake::Timeout;
    if (fds[1].revents != 0)
        return Wake::Stop;
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return Wake::Ended;
    return Wake::Events;
}

} // namespace

HotkeyListener::HotkeyListener(Ringcast *overlay) : overlay(overlay), screens(currentScreens()) {}

HotkeyListener::~HotkeyListener()
{
    stop();
}

void HotkeyListener::start()
{
    if (thread.joinable())
        return;
    wakeFd = eventfd(0, EFD_CLOEXEC);
    if (wakeFd < 0) {
        qWarning() << "eventfd failed: cannot register global hotkey";
        return;
    }
    thread = std::thread(&HotkeyListener::run, this);
}

void HotkeyListener::stop()
{
    if (!thread.joinable())
        return;
    const uint64_t one = 1;
    while (write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread.join();
    close(wakeFd);
    wakeFd = -1;
}

void HotkeyListener::run()
{
    // A request written after the server died must fail, not end the
    // process: SIGPIPE goes to the writing thread, and stays blocked here.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        qWarning() << kOpenFailed;
        return;
    }
    // Events and replies go through xcb from here on: on a dead connection
    // xcb just reports an error, where Xlib would call the process-wide I/O
    // error handler, which exits from this thread under the GUI's feet.
    XSetEventQueueOwner(display, XCBOwnsEventQueue);
    xcb_connection_t *connection = XGetXCBConnection(display);
    const xcb_window_t root = DefaultRootWindow(display);
    const KeyCode keycode = XKeysymToKeycode(display, XK_M);
    if (keycode != 0)
        grabHotkey(connection, root, keycode);
    // Closing a broken connection would reach that handler too; the process
    // is going down with the server anyway.
    if (listen(connection, root, keycode))
        XCloseDisplay(display);
    else
        brokenDisplay = display;
}

bool HotkeyListener::listen(xcb_connection_t *connection, uint32_t root, uint8_t keycode)
{
    const int xFd = xcb_get_file_descriptor(connection);
    // Presses come as fast as the server sends them, faster than the GUI
    // thread can start animations under load: each would queue one more
    // request, and the queue and the memory behind it would grow for as long
    // as the keys are held. So at most one request goes out per animation
    // tick; a press within the tick only moves the position the next request
    // starts at, as a restart before the first frame would have.
    std::optional<QPoint> next;
    Clock::time_point lastRequest{};
    for (;;) {
        // Drain what is already buffered: poll() only sees the socket.
        while (const XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
            if (!isHotkeyPress(*event, keycode))
                continue;
            if (const std::optional<QPoint> native = pointerPosition(connection, root))
                next = nativeToLogical(*native, screens);
        }
        const Clock::duration sinceRequest = Clock::now() - lastRequest;
        if (next && sinceRequest >= kRequestInterval) {
            QMetaObject::invokeMethod(overlay, "startAnimation", Qt::QueuedConnection,
                                      Q_ARG(QPoint, *next));
            next.reset();
            lastRequest = Clock::now();
        }
        if (xcb_connection_has_error(connection))
            return false;
        const int timeoutMs = next ? int(std::chrono::ceil<std::chrono::milliseconds>(
                                             kRequestInterval - sinceRequest)
                                             .count())
                                   : -1;
        const Wake wake = waitForWake(xFd, wakeFd, timeoutMs);
        if (wake != Wake::Events && wake != Wake::Timeout)
            return wake == Wake::Stop;
    }
}
