#include "x11/QtReaderGuard.h"

#include "x11/QtConnection.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtDebug>

#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdlib>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::atomic<xcb_connection_t *> guarded{nullptr};
std::atomic<uint32_t> closeType{0};
std::atomic<bool> closing{false};

// Held by the reader thread from its first guarded call and never let go:
// a robust mutex, so the thread's end wakes the watcher with EOWNERDEAD.
pthread_mutex_t readerAlive;
// Never destroyed: the watcher may still wait on them as the process exits
// (a condition variable's destructor waits for its waiters).
struct Holds {
    std::mutex mutex;
    std::condition_variable changed;
    bool reader = false;
};
Holds &holds()
{
    static Holds *const state = new Holds;
    return *state;
}
int endedFd = -1;

bool forgedClose(const xcb_generic_event_t *event)
{
    if (!event || (event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || closing.load())
        return false;
    const uint32_t type = closeType.load();
    return type != XCB_ATOM_NONE && reinterpret_cast<const xcb_client_message_event_t *>(event)->type == type;
}

void holdOnReaderThread()
{
    thread_local bool held = false;
    if (held)
        return;
    held = true;
    Holds &state = holds();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.reader)
        return;
    pthread_mutex_lock(&readerAlive);
    state.reader = true;
    state.changed.notify_all();
}

void watch()
{
    {
        Holds &state = holds();
        std::unique_lock<std::mutex> lock(state.mutex);
        state.changed.wait(lock, [&state] { return state.reader; });
    }
    if (pthread_mutex_lock(&readerAlive) == EOWNERDEAD && !closing.load()) {
        const uint64_t one = 1;
        (void)!::write(endedFd, &one, sizeof one);
    }
}

// An event for Qt's connection, so that the reader comes back through the
// guard at once.
void wakeReader(xcb_connection_t *connection)
{
    const xcb_window_t window = xcb_generate_id(connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = XCB_ATOM_NONE;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
}

void readerEnded()
{
    // On the server's loss Qt ends the program itself, with its own line.
    xcb_connection_t *connection = guarded.load();
    if (!connection || xcb_connection_has_error(connection) || closing.load())
        return;
    qWarning("%s", x11::kReaderEnded);
    std::exit(1);
}

template <typename Call>
Call next(const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

using WaitCall = xcb_generic_event_t *(*)(xcb_connection_t *);

// Both calls by which the reader takes events; any other thread's calls pass.
xcb_generic_event_t *filtered(WaitCall call, xcb_connection_t *connection)
{
    if (connection != guarded.load(std::memory_order_relaxed) || !connection)
        return call(connection);
    holdOnReaderThread();
    for (;;) {
        xcb_generic_event_t *event = call(connection);
        if (!forgedClose(event))
            return event;
        std::free(event);
    }
}

} // namespace

extern "C" xcb_generic_event_t *xcb_wait_for_event(xcb_connection_t *connection)
{
    static const WaitCall real = next<WaitCall>("xcb_wait_for_event");
    return filtered(real, connection);
}

extern "C" xcb_generic_event_t *xcb_poll_for_queued_event(xcb_connection_t *connection)
{
    static const WaitCall real = next<WaitCall>("xcb_poll_for_queued_event");
    return filtered(real, connection);
}

namespace x11 {

void guardQtReader()
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || guarded.load())
        return;
    closeType = internAtom(connection, "_QT_CLOSE_CONNECTION");
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&readerAlive, &attributes);
    pthread_mutexattr_destroy(&attributes);
    endedFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    guarded = connection;
    if (endedFd < 0)
        return;
    auto *notifier = new QSocketNotifier(endedFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, &readerEnded);
    // Until the reader has left its present wait, a message could still
    // reach it unfiltered: the wake-up brings it back through the guard.
    wakeReader(connection);
    // Blocked until the reader ends; it goes with the process.
    std::thread(watch).detach();
}

QtReaderGuard::~QtReaderGuard()
{
    closing = true;
}

} // namespace x11
