/*
 * Runs the shake poll in a loop on its own thread and posts each detected shake to the overlay as
 * a queued call. The GUI side leaves new settings and screens under a mutex, and the loop copies
 * them out at the top of each pass. It then handles queued motion, ticks if a tick is due, or
 * sleeps until the next tick, X events or a wake through the eventfd. The first setSettings() call
 * launches the loop, after start() has published the screens.
 */
#include "app/ShakePollThread.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

std::unique_ptr<ShakePollThread> ShakePollThread::start(QObject *overlay, const QElapsedTimer &startUp)
{
    // The constructor is private, out of reach of std::make_unique.
    std::unique_ptr<ShakePollThread> runner(new ShakePollThread(overlay, startUp));
    if (!runner->link.ok() || runner->wakeFd < 0)
        return nullptr;
    runner->watchScreens();
    return runner;
}

ShakePollThread::ShakePollThread(QObject *overlay, const QElapsedTimer &startUp)
    : overlay(overlay),
      startUp(startUp),
      wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    poll.hooks.pointer = [this] { return pointer(); };
    poll.hooks.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    poll.hooks.start = [this](const QPoint &position) {
        QMetaObject::invokeMethod(this->overlay, "startAnimation", Qt::QueuedConnection,
                                  Q_ARG(QPoint, position));
    };
    if (link.canWatch())
        poll.setWatch([this] { return link.arm(); }, [this] { link.disarm(); });
}

ShakePollThread::~ShakePollThread()
{
    // The flag is set before the wake, so the loop finds it when its sleep ends. A runner that
    // never got settings has no thread to join.
    if (thread.joinable()) {
        stopping = true;
        wake();
        thread.join();
    }
    if (wakeFd >= 0)
        close(wakeFd);
}

// The first settings start the thread, taken here, so that the poll's first
// position is read before the caller goes on, as the handler's own is.
void ShakePollThread::setSettings(const ShakeSettings &settings)
{
    // No thread exists yet, so the fields that later belong to it can be used here without a race.
    if (!thread.joinable()) {
        takeChanges();
        if (poll.setSettings(settings) && settings.enableShake)
            timeNextTick();
        thread = std::thread([this] { run(); });
        return;
    }
    {
        // Settings not yet taken are overwritten: after two quick changes the thread sees just the
        // later one.
        const std::lock_guard<std::mutex> lock(mutex);
        newSettings = settings;
        settingsChanged = true;
    }
    wake();
}

// Queued, so that a screen on its way out is gone from Qt's list by then.
void ShakePollThread::watchScreens()
{
    const auto follow = [this](QScreen *screen) {
        // These two signals share one signature and fit in a single loop; the DPI signal carries a
        // qreal and needs its own connection.
        for (auto signal : {&QScreen::geometryChanged, &QScreen::virtualGeometryChanged})
            QObject::connect(screen, signal, &screenSignals, [this] { publishScreens(); },
                             Qt::QueuedConnection);
        QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &screenSignals,
                         [this] { publishScreens(); }, Qt::QueuedConnection);
    };
    auto *app = qGuiApp;
    QObject::connect(app, &QGuiApplication::screenAdded, &screenSignals, [this, follow](QScreen *screen) {
        follow(screen);
        publishScreens();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, &screenSignals, [this] { publishScreens(); },
                     Qt::QueuedConnection);
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, &screenSignals,
                     [this] { publishScreens(); }, Qt::QueuedConnection);
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    publishScreens();
}

void ShakePollThread::publishScreens()
{
    // Read before locking, to keep the lock short. No wake is needed, as run() takes the new
    // screens before it next handles motion or a tick.
    QVector<ScreenScale> current = currentScreens();
    const std::lock_guard<std::mutex> lock(mutex);
    newScreens = std::move(current);
    screensChanged = true;
}

void ShakePollThread::wake()
{
    // The eventfd adds up its writes, so several wakes before a read end one sleep.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
}

void ShakePollThread::run()
{
    while (!stopping) {
        takeChanges();
        if (motionQueued) {
            motionQueued = false;
            if (poll.moved())
                timeNextTick();
        }
        if (poll.state() == ShakeSchedule::State::Ticking && startUp.elapsed() >= due) {
            if (poll.tick() == ShakeSchedule::State::Ticking)
                timeNextTick();
            // Goes round again instead of sleeping, so a stop or new settings are noticed between
            // ticks.
            continue;
        }
        waitForWork();
    }
}

void ShakePollThread::timeNextTick()
{
    due = poll.nextTick(startUp.elapsed());
}

void ShakePollThread::takeChanges()
{
    // Copied out under the lock and applied after it, so the GUI thread never waits for the mutex
    // while the poll takes its settings.
    std::optional<ShakeSettings> settings;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (screensChanged) {
            // A copy of the elements: no Qt data is shared between threads.
            screens = QVector<ScreenScale>(newScreens.cbegin(), newScreens.cend());
            screensChanged = false;
        }
        if (settingsChanged)
            settings = newSettings;
        settingsChanged = false;
    }
    if (settings && poll.setSettings(*settings) && settings->enableShake)
        timeNextTick();
}

// Until the next tick is due (while ticking), events come, or the GUI
// thread has news. Events are watched for while ticking too, as motion
// reported after a disarming still counts against the next rest.
void ShakePollThread::waitForWork()
{
    const bool ticking = poll.state() == ShakeSchedule::State::Ticking;
    const bool watching = link.canWatch() && !link.broken();
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {link.descriptor(), POLLIN, 0}};
    timespec timeout{};
    if (ticking) {
        // The due time is in milliseconds, the rest in nanoseconds: due 48 at 40.5 ms elapsed
        // leaves 7,500,000 ns. With nothing left, run() ticks at once.
        const qint64 left = due * 1000000 - startUp.nsecsElapsed();
        if (left <= 0)
            return;
        timeout = {time_t(left / 1000000000), long(left % 1000000000)};
    }
    // A timeout and an interrupting signal both just return, as run() works out afresh what is
    // due.
    if (ppoll(fds, watching ? 2 : 1, ticking ? &timeout : nullptr, nullptr) <= 0)
        return;
    if (fds[0].revents & POLLIN) {
        uint64_t count = 0;
        // One read sets the counter back to zero; otherwise every later ppoll() would return at
        // once.
        [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
    }
    if (watching && fds[1].revents != 0 && link.takeEvents(true))
        motionQueued = true;
}

QPoint ShakePollThread::pointer()
{
    if (const std::optional<QPoint> native = link.nativePos())
        lastRead = nativeToLogical(*native, screens);
    // Motion that came along with the reply is taken up after the tick.
    if (link.takeEvents(false))
        motionQueued = true;
    return lastRead;
}
