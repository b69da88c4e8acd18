#include "app/Startup.h"

#include "app/LostDisplay.h"
#include "app/SettingsRequests.h"
#include "app/WaylandPlatform.h"
#include "app/WaylandTriggers.h"
#include "desktop/FirstRunNotice.h"
#include "desktop/SessionBus.h"
#include "desktop/MotionPreference.h"
#include "desktop/Translations.h"
#include "hotkey/HotkeyListener.h"
#include "input/GlobalKeyHandler.h"
#include "input/QuietEntry.h"
#include "input/ShakePollThread.h"
#include "locate/CommandLine.h"
#include "locate/XRequest.h"
#include "overlay/OverlayStarter.h"
#include "overlay/QtPresenter.h"
#include "overlay/Ringcast.h"
#include "settings/SettingsFileWatcher.h"
#include "settings/SettingsSnapshot.h"
#include "settings/SettingsStore.h"
#include "trigger/Entry.h"
#include "x11/DisplayClaim.h"
#include "x11/LocateReceiver.h"
#include "x11/QtReaderGuard.h"
#include "x11/PointerNow.h"
#include "x11/ScreenScale.h"
#include "x11overlay/X11Presenter.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QFileInfo>
#include <QTimer>
#include <QtDebug>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr char kNoDisplay[] = "No graphical display found (DISPLAY or WAYLAND_DISPLAY unset). Exiting.";
// Followed by the display's name, then kUnreachableEnd.
constexpr char kUnreachable[] = "Cannot connect to the X display \"";
constexpr char kUnreachableEnd[] = "\" named by DISPLAY. Exiting.";
constexpr char kAlreadyRunning[] = "Ringcast is already running on this display";
// Longer than a key is held for a window manager's binding.
constexpr int kLocateGrabPatienceMs = 1000;

constexpr char kWaylandSession[] =
    "Wayland session: the hotkey and the mouse shake only work while the pointer and the keyboard "
    "focus are on X11 (XWayland) windows; elsewhere use the desktop's own locate-pointer setting";

using commandline::Mode;
using commandline::Options;

void printUsage()
{
    qDebug() << "Usage:";
    qDebug() << "  ./ringcast          # Normal mode";
    qDebug() << "  ./ringcast --debug  # Debug mode";
    qDebug() << "  ./ringcast --settings # Open settings";
    qDebug() << "  ./ringcast --help   # Show help";
    qDebug() << "  ./ringcast --locate # Play the animation at the pointer";
    qDebug() << "  ./ringcast --version # Show the version";
}

// The first show would otherwise create the native window and its backing
// store while the user waits for the effect. Neither maps the window.
void prepareWindow(QWidget &window)
{
    window.winId();
    if (QBackingStore *store = window.backingStore())
        store->resize(window.size());
}

// The overlay's frames reach the screen in the terms of Qt's platform.
PresenterFactory overlayPresenter()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") ? X11Presenter::factory() : QtPresenter::factory();
}

// The hotkey and the shake speak X, so the overlay belongs on the same X
// server, which Qt would leave for Wayland in a Wayland session. The user's
// own choice stands, as does a lone Wayland display.
void choosePlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "wayland");
}

// Whether Qt is about to open the X display: its platform is xcb, named by a
// "-platform" argument, by QT_QPA_PLATFORM (the first of a list, without
// options) or, when neither names one, Qt's default.
bool qtOpensX(int argc, char **argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    return platform.isEmpty() || platform.split(';').first().split(':').first().toLower() == "xcb";
}

// The line and the warning of a refused start.
void refuse(const QByteArray &line)
{
    std::fputs(line.constData(), stderr);
    std::fputc('\n', stderr);
    qWarning("%s", line.constData());
}

bool waylandSession()
{
    return qgetenv("XDG_SESSION_TYPE") == "wayland" || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// Ends the event loop once the overlay has played its animation to the end.
class EndOfPlay : public QObject {
public:
    explicit EndOfPlay(Ringcast *overlay) : QObject(overlay), overlay(overlay) { overlay->installEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && !overlay->animating())
            QCoreApplication::exit(0);
        return false;
    }

private:
    Ringcast *overlay;
};

// "--locate" draws nothing over a lock screen. Bound to a key in a window
// manager, the command comes while the window manager holds the keyboard for
// the key that is down: the request waits for that grab to end, a moment.
QuietEntry *locateThroughQuietRules(trigger::Entry *next, QObject *parent)
{
    auto *entry = new QuietEntry(next, QStringLiteral("Locate request"), parent);
    entry->setGrabPatience(kLocateGrabPatienceMs);
    return entry;
}

// "--locate" with no copy on the display: one animation at the pointer, and
// no claim, so that a normal start meanwhile still runs.
int playOnce(QApplication &app, const std::optional<locate::Pointer> &pointer)
{
    Ringcast overlay(overlayPresenter());
    overlay.setLook(settings::read(settings::Store()).look);
    prepareWindow(overlay);
    auto *entry = locateThroughQuietRules(new OverlayStarter(&overlay), &overlay);
    if (pointer)
        entry->start({{pointer->x, pointer->y}, qtScreenGroup(pointer->screen, pointer->defaultScreen)});
    else
        overlay.startAnimation(QCursor::pos());
    if (entry->waitingForGrab()) // the grab of a key bound to the command, or a lock screen
        QObject::connect(entry, &QuietEntry::decided, &overlay, [&overlay] {
            if (!overlay.animating())
                QCoreApplication::exit(0);
        });
    else if (!overlay.animating()) // switched off in the settings, or a lock screen
        return 0;
    new EndOfPlay(&overlay);
    app.exec();
    return 0;
}

// A start that finds no settings file says, once the event loop runs, how to
// call the program. The file it then creates marks the word as said; a
// session with no notification service hears it at a later start.
std::unique_ptr<FirstRunNotifier> firstRunNotice(SettingsFileWatcher *watcher, const settings::Snapshot &current)
{
    if (QFileInfo::exists(settings::Store::userFile()))
        return nullptr;
    auto notifier = std::make_unique<FirstRunNotifier>(
        firstrun::notice(current.triggers.hotkey, current.shake.enableShake));
    QObject::connect(notifier.get(), &FirstRunNotifier::shown, watcher, [watcher] {
        settings::Store created;
        if (!created.create())
            qWarning() << "Could not save settings to" << created.fileName();
        watcher->markSeen();
    });
    QTimer::singleShot(0, notifier.get(), &FirstRunNotifier::send);
    return notifier;
}

// Taken back from any other client; lost only to another copy, which then
// runs alone.
ClaimWatch watchClaim(uint32_t claimWindow, LocateReceiver &receiver)
{
    return ClaimWatch(
        claimWindow, [&receiver](uint32_t window) { receiver.setWindow(window); },
        [] {
            qWarning() << kAlreadyRunning;
            QCoreApplication::exit(0);
        });
}

// The pointer as the server has it, for the triggers that bring none; without
// X, where Qt has it.
trigger::Pointer pointerNow()
{
    if (const std::optional<x11::NativePointer> now = x11::pointerOnQtConnection())
        return {now->position, now->group};
    return {QCursor::pos(), 0};
}

// The Wayland display's claim (none outside a Wayland session); false, with
// the line, when another copy holds it.
bool claimWayland(std::optional<waylandtriggers::DisplayClaim> &claim)
{
    claim.emplace();
    if (!claim->taken())
        return true;
    qWarning() << kAlreadyRunning;
    return false;
}

int runNormal(QApplication &app, uint32_t claimWindow, const waylandtriggers::DisplayClaim &waylandClaim)
{
    // Declared in creation order, so they are destroyed in reverse.
    // On a compositor with a layer shell the overlay is its own surface there.
    const auto wayland = waylandplatform::Session::open();
    // Without one the overlay is an X window, seen over XWayland only.
    if (waylandSession() && !wayland)
        qWarning() << kWaylandSession;
    auto overlay = std::make_unique<Ringcast>(wayland ? wayland->presenter() : overlayPresenter());
    // Asked at each start; a child of the overlay, so it lives as long.
    auto *motion = new MotionPreference(overlay.get());
    overlay->setDesktopMotionQuery([motion] { return motion->reduced(); });
    prepareWindow(*overlay);
    // Where every trigger starts the overlay; a child of it. On a compositor
    // with a layer shell the pointer is found there: a trigger's X position
    // is right only over XWayland windows.
    trigger::Entry *entry = wayland ? wayland->entry(overlay.get()) : new OverlayStarter(overlay.get());
    // "ringcast --locate" from a desktop's own shortcut.
    if (claimWindow == 0)
        qWarning() << "No display claim: ringcast --locate cannot reach this copy";
    // Nothing over a lock screen; the double tap keeps the shake's quiet
    // rules as well. The shake checks on its own thread. The hotkey and keys
    // typed into our own windows arrive only while no other client holds the
    // keyboard (the hotkey's press comes through our own grab, which the
    // server activates only then).
    auto *locateEntry = locateThroughQuietRules(entry, overlay.get());
    auto *doubleTapEntry = new QuietEntry(entry, QStringLiteral("Double-tap Ctrl"), overlay.get());
    LocateReceiver locateReceiver(claimWindow,
                                  [locateEntry](QPoint native, int group) { locateEntry->start({native, group}); });
    const ClaimWatch claimWatch = watchClaim(claimWindow, locateReceiver);
    auto keyFilter = std::make_unique<GlobalKeyHandler>(entry);
    // The threads, after the overlay, so they are stopped and joined before
    // the overlay they post to goes.
    const std::unique_ptr<ShakePollThread> shake = ShakePollThread::start(entry);
    auto hotkeyListener = std::make_unique<HotkeyListener>(entry, doubleTapEntry);
    // In a Wayland session: --locate through the display's socket, the
    // hotkey through the desktop's shortcut portal.
    std::optional<waylandtriggers::Triggers> waylandTriggers;
    if (waylandtriggers::session())
        waylandTriggers.emplace(waylandClaim, [entry] { entry->start(pointerNow()); });
    // Each part's settings, read once per change.
    SettingsParts parts;
    parts.add(overlay.get(), &Ringcast::setLook, &settings::Snapshot::look);
    if (shake)
        parts.add(shake.get(), &ShakePollThread::setSettings, &settings::Snapshot::shake);
    parts.add(hotkeyListener.get(), &HotkeyListener::setTriggers, &settings::Snapshot::triggers);
    parts.add(doubleTapEntry, &QuietEntry::setShakeRules, &settings::Snapshot::shake);
    if (waylandTriggers)
        parts.add([&triggers = *waylandTriggers](const settings::Snapshot &now) { triggers.setHotkey(now.triggers.hotkey); });
    parts.reread();
    auto dialog = std::make_unique<InstanceDialog>();
    dialog->setTry([overlay = overlay.get()](const settings::Look &look, const QPoint &at) {
        overlay->tryLook(look, at);
    });
    // Saves made elsewhere (the standalone dialog, another tool, an editor)
    // take effect as if this instance's own dialog had made them.
    auto watcher = std::make_unique<SettingsFileWatcher>(settings::Store::userFile());
    connectSettingsRequests(keyFilter.get(), dialog.get(), &parts, watcher.get());
    connectSettingsFile(watcher.get(), &parts);
    const auto notifier = firstRunNotice(watcher.get(), parts.current());
    keyFilter->followFocus();
    hotkeyListener->start();
    qDebug() << "Ringcast started";
    return app.exec();
}

} // namespace

int runRingcast(int &argc, char **argv)
{
    // "--version" needs no display, so it is looked for before anything else.
    const Mode first = commandline::scan(argc, argv).mode;
    if (first == Mode::Version) {
        std::fputs("ringcast " RINGCAST_VERSION "\n", stdout);
        return 0;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        refuse(kNoDisplay);
        return 1;
    }
    // Asked before Qt starts: a copy that plays it is the quicker for it.
    std::optional<locate::Request> located;
    if (first == Mode::Locate) {
        if (waylandtriggers::locateRunningCopy())
            return 0;
        located = locate::request();
        if (located->outcome == locate::Request::Outcome::Delivered)
            return 0;
    }
    // A second normal start on a Wayland display ends here, before Qt loads.
    std::optional<waylandtriggers::DisplayClaim> waylandClaim;
    if (first == Mode::Normal && !claimWayland(waylandClaim))
        return 0;
    // Asked while the rest of the start goes on, answered before Qt (its
    // accessibility bridge first) can use the bus.
    sessionbus::Check busCheck;
    // A write to an X server that has gone away must fail with EPIPE, so that
    // Qt's own connection handling ends the process normally, not the signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a write past a file size limit (ulimit -f) fails with EFBIG,
    // and the save of the settings fails as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Nothing here draws with OpenGL, yet Qt's xcb plugin loads the whole GL
    // stack (some 50 MB resident) for the overlay's translucent window.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // No copy answered: a compositor with a layer shell gets the native overlay.
    if (located)
        if (const std::optional<int> played = waylandplatform::locateOnce(argc, argv))
            return *played;
    choosePlatform();
    if (qtOpensX(argc, argv) && !xDisplayAnswers()) {
        refuse(kUnreachable + qgetenv("DISPLAY") + kUnreachableEnd);
        return 1;
    }
    busCheck.finish();
    lostdisplay::install(kUnreachable + qgetenv("DISPLAY") + kUnreachableEnd);
    QApplication app(argc, argv);
    const lostdisplay::Running running;
    // No other client's message ends Qt's X event reader.
    const x11::QtReaderGuard readerGuard;
    // Before any window is built; the log and the usage stay in English.
    const Translations translations(QLocale::system(), Translations::programFolder());
    const Options options = commandline::scan(argc, argv);
    if (options.mode == Mode::Help) {
        printUsage();
        return 0;
    }
    if (options.mode == Mode::Settings) {
        // "Try" plays in an overlay of the dialog's own, made at the first.
        std::unique_ptr<Ringcast> trial;
        return runStandaloneSettings([&trial](const settings::Look &look, const QPoint &at) {
            if (!trial)
                trial = std::make_unique<Ringcast>(overlayPresenter());
            trial->tryLook(look, at);
        });
    }
    if (located)
        return playOnce(app, located->pointer);
    // Before anything grabs keys or polls: a second copy would play every
    // animation twice.
    if (!waylandClaim && !claimWayland(waylandClaim))
        return 0;
    uint32_t claimWindow = 0;
    if (claimDisplay(&claimWindow) == DisplayClaim::Taken) {
        qWarning() << kAlreadyRunning;
        return 0;
    }
    if (options.debug)
        qDebug() << "Running in debug mode";
    return runNormal(app, claimWindow, *waylandClaim);
}
