#include "input/ShakePollThread.h"

#include "trigger/Entry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <optional>

namespace {

// The clock that times the grid, its start and each tick's deadline.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The names copied character by character, as the screens are element by
// element: no Qt data is shared between threads.
settings::Shake ownCopy(const settings::Shake &settings)
{
    settings::Shake copy = settings;
    QStringList names;
    for (const QString &name : settings.shakeExcludedPrograms)
        names.append(QString(name.unicode(), name.size()));
    copy.shakeExcludedPrograms = names;
    return copy;
}

} // namespace

std::unique_ptr<ShakePollThread> ShakePollThread::start(trigger::Entry *entry)
{
    std::unique_ptr<ShakePollThread> runner(new ShakePollThread(entry));
    if (!runner->link.ok()) {
        qWarning() << "xcb_connect failed: mouse shake disabled";
        return nullptr;
    }
    if (!runner->mailbox.ok()) {
        qWarning() << "eventfd failed: mouse shake disabled";
        return nullptr;
    }
    qDebug() << (runner->link.canWatch() ? "Shake poll: own thread, resting until raw motion"
                                         : "Shake poll: own thread, ticking without rest (no XInput 2.1)");
    runner->watchScreens();
    return runner;
}

ShakePollThread::ShakePollThread(trigger::Entry *entry)
    : quiet(link.xcb(), QStringLiteral("Mouse shake")), entry(entry), startNs(monotonicNs())
{
    poll.setCanWatch(link.canWatch());
}

// The GUI thread picks the screen and converts, as for a hotkey press, on
// the X screen of the last read.
void ShakePollThread::post(const QPoint &native)
{
    entry->start({native, lastGroup});
}

ShakePollThread::~ShakePollThread()
{
    if (thread.joinable()) {
        stopping = true;
        mailbox.post();
        thread.join();
    }
}

// The first settings start the thread, taken here, so that the poll's first
// position is read before the caller goes on, as the handler's own is.
void ShakePollThread::setSettings(const settings::Shake &settings)
{
    if (!thread.joinable()) {
        takeChanges();
        if (poll.setSettings(ownCopy(settings)) && settings.enableShake)
            timeNextTick();
        thread = std::thread([this] { run(); });
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        newSettings = settings;
        settingsChanged = true;
    }
    news = true;
    mailbox.post();
}

// Each change is published from the event loop, once Qt has finished it: a
// screen on its way out may still be listed while its signal runs.
void ShakePollThread::watchScreens()
{
    const auto later = [this] {
        QMetaObject::invokeMethod(&screenSignals, [this] { publishScreens(); }, Qt::QueuedConnection);
    };
    const auto follow = [this, later](QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &screenSignals, later);
        QObject::connect(screen, &QScreen::virtualGeometryChanged, &screenSignals, later);
        QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &screenSignals, later);
    };
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &screenSignals, [follow, later](QScreen *screen) {
        follow(screen);
        later();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &screenSignals, later);
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &screenSignals, later);
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    publishScreens();
}

void ShakePollThread::publishScreens()
{
    QVector<QVector<ScreenScale>> current;
    for (QVector<ScreenScale> group = currentScreens(0); !group.isEmpty(); group = currentScreens(current.size()))
        current.append(group);
    const std::lock_guard<std::mutex> lock(mutex);
    newScreens = std::move(current);
    screensChanged = true;
    news = true;
}

// News from the GUI thread are taken right before a tick, so a tick uses
// the settings of its moment; motion taken during a wait or with a tick's
// reads is taken after it, as the handler's event loop would deliver it.
// A tick's time is its grid point, for the detector and for the next one:
// the clock is read only to time a tick after a wait.
void ShakePollThread::run()
{
    while (!stopping) {
        bool isDue = false;
        if (poll.ticks())
            isDue = sleepUntilDue();
        else
            waitForEvents();
        takeChanges();
        if (isDue && !stopping && poll.ticks()) {
            poll.tick(due);
            if (poll.ticks())
                due = poll.nextTick(due);
        }
        if (motionQueued) {
            motionQueued = false;
            // Woken: read now; the tick takes that read for its own unless
            // the watch reports more before it.
            if (poll.moved()) {
                timeNextTick();
                link.readAhead();
            }
        }
        // A refused selection reports nothing: the fixed poll from now.
        if (poll.watchArmed() && !link.canWatch()) {
            link.disarm();
            poll.setCanWatch(false);
            timeNextTick();
        }
    }
}

qint64 ShakePollThread::sinceStartMs() const
{
    return (monotonicNs() - startNs) / 1000000;
}

void ShakePollThread::takeChanges()
{
    // A plain load on the tick's path; the exchange only when news came.
    if (!news.load(std::memory_order_acquire) || !news.exchange(false))
        return;
    std::optional<settings::Shake> settings;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (screensChanged) {
            // A copy of the elements: no Qt data is shared between threads.
            screens.clear();
            for (const QVector<ScreenScale> &group : newScreens)
                screens.append(QVector<ScreenScale>(group.cbegin(), group.cend()));
            screensChanged = false;
        }
        if (settingsChanged)
            settings = ownCopy(newSettings);
        settingsChanged = false;
    }
    if (settings && poll.setSettings(*settings) && settings->enableShake)
        timeNextTick();
}

// The sleep of a bare poll, with no descriptor to watch: news wait for the
// tick, and motion reported meanwhile comes in with the tick's reads. False
// when woken early (a signal). The system call itself: the thread is never
// cancelled, and glibc's cancellable wrapper costs two atomic updates a tick.
bool ShakePollThread::sleepUntilDue()
{
    const qint64 at = startNs + due * 1000000;
    const timespec deadline{time_t(at / 1000000000), long(at % 1000000000)};
    return syscall(SYS_clock_nanosleep, CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == 0;
}

// Resting or off: until raw motion or news come.
void ShakePollThread::waitForEvents()
{
    const bool watching = link.armed() && !link.broken();
    pollfd fds[2] = {{mailbox.descriptor(), POLLIN, 0}, {link.descriptor(), POLLIN, 0}};
    // The system call itself, as for the sleep.
    if (syscall(SYS_ppoll, fds, nfds_t(watching ? 2 : 1), nullptr, nullptr, 0) <= 0)
        return;
    if (fds[0].revents & POLLIN)
        mailbox.take();
    if (watching && fds[1].revents != 0 && link.takeEvents(true))
        motionQueued = true;
}

// The checks of the moment of a detection, on the poll's own connection.
bool ShakePollThread::allowed()
{
    QuietRules::Place place{link.rootWindow(), {}};
    for (const ScreenScale &screen : screens.value(lastGroup))
        place.monitors.append(screen.nativeGeometry);
    const auto &settings = poll.settings();
    return quiet.allows({settings.ignoreShakeInFullScreen, settings.shakeExcludedPrograms}, place);
}

ShakePoll::Read ShakePollThread::read()
{
    if (const std::optional<QPoint> native = link.nativePos()) {
        lastNative = *native;
        lastGroup = link.qtGroup();
        lastRead = logical(*native);
    }
    // Motion that came along with the reply is taken up after the tick; with
    // the watch off only stale events can be queued, taken at the next rest.
    if (link.armed() && link.takeEvents(false))
        motionQueued = true;
    return {lastRead, lastGroup, link.buttonHeld()};
}

// As nativeToLogical, the monitor of the last read tried first: one
// monitor, or a pointer that stays on one, needs no search.
QPoint ShakePollThread::logical(const QPoint &native)
{
    if (lastGroup >= screens.size() || screens.at(lastGroup).isEmpty())
        return native;
    const QVector<ScreenScale> &group = screens.at(lastGroup);
    if (lastScreen >= group.size())
        lastScreen = 0;
    const ScreenScale *screen = &group.at(lastScreen);
    if (group.size() > 1 && !screen->nativeGeometry.contains(native)) {
        lastScreen = 0;
        for (int i = 0; i < group.size(); ++i)
            if (group.at(i).nativeGeometry.contains(native)) {
                lastScreen = i;
                break;
            }
        screen = &group.at(lastScreen);
    }
    if (screen->ratio == 1.0)
        return native;
    const QPoint origin = screen->nativeGeometry.topLeft();
    return origin + (native - origin) / screen->ratio;
}
