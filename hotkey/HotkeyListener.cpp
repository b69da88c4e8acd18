#include "hotkey/HotkeyListener.h"

#include "hotkey/HotkeyKeymap.h"
#include "hotkey/HotkeyMatch.h"
#include "overlay/OverlayStarter.h"
#include "x11/ScreenScale.h"
#include "x11/XcbPtr.h"

#include <QMetaObject>
#include <QtDebug>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cerrno>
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
constexpr char kNoKey[] =
    "Global hotkey Ctrl+Alt+M is unavailable with this keyboard layout: no key gives M";

void ungrab(xcb_connection_t *connection, const QVector<uint32_t> &roots, const hotkey::KeyCodes &keys)
{
    for (const uint32_t root : roots)
        for (const uint8_t key : keys)
            for (const hotkey::Combination &combination : hotkey::kCombinations)
                xcb_ungrab_key(connection, key, root, combination.modifiers);
}

// Checked: an unchecked refusal would leave the hotkey dead without a word.
// True when the server granted `key` under `modifiers` on every root.
bool grab(xcb_connection_t *connection, const QVector<uint32_t> &roots, uint8_t key, uint16_t modifiers)
{
    QVector<xcb_void_cookie_t> cookies;
    for (const uint32_t root : roots)
        cookies.append(xcb_grab_key_checked(connection, 1, root, modifiers, key, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC));
    bool granted = true;
    for (const xcb_void_cookie_t cookie : cookies)
        if (XcbPtr<xcb_generic_error_t>(xcb_request_check(connection, cookie)))
            granted = false;
    return granted;
}

// Moves the grabs to the keys that carry M now.
void regrab(xcb_connection_t *connection, const QVector<uint32_t> &roots, hotkey::GrabPlan &plan,
            const hotkey::MKeys &keys)
{
    const hotkey::GrabChange change = plan.update(hotkey::keysToGrab(keys));
    ungrab(connection, roots, change.ungrab);
    if (change.warnNoKey)
        qWarning() << kNoKey;
    for (int i = 0; i < hotkey::kCombinationCount; ++i) {
        bool granted = true;
        for (const uint8_t key : change.grab)
            granted = grab(connection, roots, key, hotkey::kCombinations[i].modifiers) && granted;
        if (!granted && plan.firstRefusal(i))
            qWarning("Global hotkey %s is in use by another program: cannot register it",
                     hotkey::kCombinations[i].name);
    }
}

// Where the pointer was at the press, as X screen number and pixels: the
// event says, so the press costs no round trip to the server.
std::optional<hotkey::Press> pressAt(const xcb_key_press_event_t &key, const QVector<uint32_t> &roots)
{
    const int screen = roots.indexOf(key.root);
    if (screen < 0)
        return std::nullopt;
    return hotkey::Press{QPoint(key.root_x, key.root_y), screen};
}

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

HotkeyListener::HotkeyListener(OverlayStarter *starter) : starter(starter) {}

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
    Connection connection{XGetXCBConnection(display), {}, DefaultScreen(display)};
    for (int screen = 0; screen < ScreenCount(display); ++screen)
        connection.roots.append(uint32_t(RootWindow(display, screen)));
    bool stopped = false;
    {
        HotkeyKeymap keymap(connection.xcb);
        hotkey::GrabPlan plan;
        regrab(connection.xcb, connection.roots, plan, keymap.read());
        stopped = listen(connection, keymap, plan);
    }
    // Closing a broken connection would reach that handler too; the process
    // is going down with the server anyway, so it is left open.
    if (stopped)
        XCloseDisplay(display);
}

bool HotkeyListener::listen(const Connection &connection, HotkeyKeymap &keymap, hotkey::GrabPlan &plan)
{
    xcb_connection_t *xcb = connection.xcb;
    const int xFd = xcb_get_file_descriptor(xcb);
    hotkey::RequestGate gate;
    for (;;) {
        // Drain what is already buffered: poll() only sees the socket.
        while (const XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(xcb)}) {
            hotkey::MKeys keys;
            if (keymap.follow(*event, keys)) {
                regrab(xcb, connection.roots, plan, keys);
                continue;
            }
            const uint8_t type = event->response_type & 0x7f;
            if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
                continue;
            const auto &key = reinterpret_cast<const xcb_key_press_event_t &>(*event);
            if (hotkey::counts({type == XCB_KEY_PRESS, key.detail, key.state}, plan.grabbed()))
                if (const std::optional<hotkey::Press> press = pressAt(key, connection.roots))
                    gate.press(*press);
        }
        if (const std::optional<hotkey::Press> press = gate.take())
            post(connection, *press);
        if (xcb_connection_has_error(xcb))
            return false;
        const Wake wake = waitForWake(xFd, wakeFd, gate.waitMs());
        if (wake != Wake::Events && wake != Wake::Timeout)
            return wake == Wake::Stop;
    }
}

void HotkeyListener::post(const Connection &connection, const hotkey::Press &press) const
{
    // By name, with arguments Qt copies: nothing this thread writes is read
    // on the GUI thread.
    if (!QMetaObject::invokeMethod(starter, "startAt", Qt::QueuedConnection, Q_ARG(QPoint, press.native),
                                   Q_ARG(int, qtScreenGroup(press.screen, connection.defaultScreen))))
        qWarning() << "Could not reach the overlay for a hotkey press";
}
