#include "hotkey/HotkeyListener.h"

#include "hotkey/HotkeyMatch.h"
#include "hotkey/HotkeySession.h"
#include "trigger/Entry.h"
#include "x11/ScreenScale.h"
#include "x11/XcbPtr.h"

#include <QtDebug>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr char kOpenFailed[] = "XOpenDisplay failed: cannot register global hotkey";
enum class Wake { Events, News, Ended, Timeout };

// Sleeps until X data, news from the GUI thread, the server hanging up or,
// unless `timeoutMs` is negative, the end of that time.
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
        return Wake::News;
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return Wake::Ended;
    return Wake::Events;
}

} // namespace

HotkeyListener::HotkeyListener(trigger::Entry *entry) : entry(entry) {}

HotkeyListener::~HotkeyListener()
{
    stop();
}

void HotkeyListener::start()
{
    if (thread.joinable())
        return;
    mailbox.emplace();
    if (!mailbox->ok()) {
        qWarning() << "eventfd failed: cannot register global hotkey";
        mailbox.reset();
        return;
    }
    thread = std::thread(&HotkeyListener::run, this);
}

void HotkeyListener::setTriggers(const settings::Triggers &triggers)
{
    {
        const std::lock_guard<std::mutex> lock(newsMutex);
        // The text copied character by character: no Qt data is shared
        // between threads.
        pendingTriggers = settings::Triggers{QString(triggers.hotkey.unicode(), triggers.hotkey.size()),
                                             triggers.doubleCtrl};
    }
    if (mailbox)
        mailbox->post();
}

void HotkeyListener::stop()
{
    if (!thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(newsMutex);
        stopping = true;
    }
    mailbox->post();
    thread.join();
    mailbox.reset();
}

bool HotkeyListener::takeNews(std::optional<settings::Triggers> &triggers)
{
    mailbox->take();
    const std::lock_guard<std::mutex> lock(newsMutex);
    triggers = std::exchange(pendingTriggers, std::nullopt);
    return !stopping;
}

void HotkeyListener::run()
{
    // A request written after the server died must fail, not end the
    // process: SIGPIPE goes to the writing thread, and stays blocked here.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // By name in ps and /proc, for whoever asks what wakes the program.
    pthread_setname_np(pthread_self(), "ringcast-hotkey");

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
        hotkey::HotkeySession session(connection.xcb, connection.roots);
        stopped = listen(connection, session);
    }
    // Closing a broken connection would reach that handler too; the process
    // is going down with the server anyway.
    if (stopped)
        XCloseDisplay(display);
    else
        brokenDisplay = display;
}

bool HotkeyListener::listen(const Connection &connection, hotkey::HotkeySession &session)
{
    xcb_connection_t *xcb = connection.xcb;
    const int xFd = xcb_get_file_descriptor(xcb);
    hotkey::RequestGate gate;
    std::optional<settings::Triggers> triggers;
    if (!takeNews(triggers))
        return true;
    for (;;) {
        if (triggers)
            session.apply(*triggers);
        // Drain what is already buffered: poll() only sees the socket.
        while (const XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(xcb)})
            session.handle(event.get(), gate);
        if (const std::optional<hotkey::Press> press = gate.take())
            post(connection, *press);
        if (xcb_connection_has_error(xcb))
            return false;
        const Wake wake = waitForWake(xFd, mailbox->descriptor(), gate.waitMs());
        if (wake == Wake::Ended)
            return false;
        triggers.reset();
        if (wake == Wake::News && !takeNews(triggers))
            return true;
    }
}

void HotkeyListener::post(const Connection &connection, const hotkey::Press &press) const
{
    entry->start({press.native, qtScreenGroup(press.screen, connection.defaultScreen)});
}
