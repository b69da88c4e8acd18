#include "input/ShakePollThread.h"

#include "trigger/Entry.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

#include <poll.h>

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
    : guard(link.xcb(), link.rootWindow()), entry(entry), startNs(monotonicNs())
{
    poll.hooks.readPosition = [this] { return pointer(); };
    poll.hooks.buttonHeld = [this] { return link.buttonHeld(); };
    poll.hooks.mayStart = [this] { return allowed(); };
    poll.hooks.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The detection's position is the last read's.
    poll.hooks.startEffect = [this](const QPoint &) { post(lastNative); };
    if (link.canWatch())
        poll.setWatch([this] { return link.arm(); }, [this] { link.disarm(); });
}

// The GUI thread picks the screen and converts, as for a hotkey press. The
// poll's connection is on the display's default X screen, Qt's first.
void ShakePollThread::post(const QPoint &native)
{
    entry->start({native, 0});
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
    QVector<ScreenScale> current = currentScreens();
    const std::lock_guard<std::mutex> lock(mutex);
    newScreens = std::move(current);
    screensChanged = true;
    news = true;
}

// News from the GUI thread are taken right before a tick, so a tick uses
// the settings of its moment; motion taken during a wait or with a tick's
// reads is taken after it, as the handler's event loop would deliver it.
void ShakePollThread::run()
{
    while (!stopping) {
        bool due = false;
        if (poll.state() == ShakeSchedule::State::Ticking)
            due = sleepUntilDue();
        else
            waitForEvents();
        takeChanges();
        if (due && !stopping && poll.state() == ShakeSchedule::State::Ticking
            && poll.tick() == ShakeSchedule::State::Ticking)
            timeNextTick();
        if (motionQueued) {
            motionQueued = false;
            if (poll.moved())
                timeNextTick();
        }
    }
}

qint64 ShakePollThread::sinceStartMs() const
{
    return (monotonicNs() - startNs) / 1000000;
}

void ShakePollThread::timeNextTick()
{
    due = poll.nextTick(sinceStartMs());
}

void ShakePollThread::takeChanges()
{
    if (!news.exchange(false))
        return;
    std::optional<settings::Shake> settings;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (screensChanged) {
            // A copy of the elements: no Qt data is shared between threads.
            screens = QVector<ScreenScale>(newScreens.cbegin(), newScreens.cend());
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
// when woken early (a signal).
bool ShakePollThread::sleepUntilDue()
{
    const qint64 at = startNs + due * 1000000;
    const timespec deadline{time_t(at / 1000000000), long(at % 1000000000)};
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == 0;
}

// Resting or off: until raw motion or news come.
void ShakePollThread::waitForEvents()
{
    const bool watching = link.canWatch() && !link.broken();
    pollfd fds[2] = {{mailbox.descriptor(), POLLIN, 0}, {link.descriptor(), POLLIN, 0}};
    if (::poll(fds, watching ? 2 : 1, -1) <= 0)
        return;
    if (fds[0].revents & POLLIN)
        mailbox.take();
    if (watching && fds[1].revents != 0 && link.takeEvents(true))
        motionQueued = true;
}

// The checks of the moment of a detection, on the poll's own connection.
bool ShakePollThread::allowed()
{
    QVector<QRect> monitors;
    for (const ScreenScale &screen : screens)
        monitors.append(screen.nativeGeometry);
    const auto &settings = poll.settings();
    return guard.allows({settings.ignoreShakeInFullScreen, settings.shakeExcludedPrograms}, monitors);
}

QPoint ShakePollThread::pointer()
{
    if (const std::optional<QPoint> native = link.nativePos()) {
        lastNative = *native;
        lastRead = nativeToLogical(*native, screens);
    }
    // Motion that came along with the reply is taken up after the tick.
    if (link.takeEvents(false))
        motionQueued = true;
    return lastRead;
}
