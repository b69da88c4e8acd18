#include "app/Startup.h"

#include "app/SettingsRequests.h"
#include "hotkey/HotkeyListener.h"
#include "input/GlobalKeyHandler.h"
#include "input/ShakePollThread.h"
#include "overlay/OverlayStarter.h"
#include "overlay/Ringcast.h"
#include "settings/SettingsFileWatcher.h"
#include "settings/SettingsStore.h"
#include "x11/DisplayClaim.h"

#include <QApplication>
#include <QBackingStore>
#include <QtDebug>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr char kNoDisplay[] = "No graphical display found (DISPLAY or WAYLAND_DISPLAY unset). Exiting.";
constexpr char kAlreadyRunning[] = "Ringcast is already running on this display";

constexpr char kWaylandSession[] =
    "Wayland session: the hotkey and the mouse shake only work while the pointer and the keyboard "
    "focus are on X11 (XWayland) windows; elsewhere use the desktop's own locate-pointer setting";

enum class Mode { Normal, Settings, Help, Version };

struct Options {
    Mode mode = Mode::Normal;
    bool debug = false;
};

// Exact, case-sensitive matches; the first "--settings", "--help" or
// "--version" decides.
Options scanOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") == 0) {
            options.debug = true;
        } else if (std::strcmp(argv[i], "--settings") == 0) {
            options.mode = Mode::Settings;
            break;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            options.mode = Mode::Help;
            break;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            options.mode = Mode::Version;
            break;
        }
    }
    return options;
}

void printUsage()
{
    qDebug() << "Usage:";
    qDebug() << "  ./ringcast          # Normal mode";
    qDebug() << "  ./ringcast --debug  # Debug mode";
    qDebug() << "  ./ringcast --settings # Open settings";
    qDebug() << "  ./ringcast --help   # Show help";
}

// The first show would otherwise create the native window and its backing
// store while the user waits for the effect. Neither maps the window.
void prepareWindow(QWidget &window)
{
    window.winId();
    if (QBackingStore *store = window.backingStore())
        store->resize(window.size());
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

bool waylandSession()
{
    return qgetenv("XDG_SESSION_TYPE") == "wayland" || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

int runNormal(QApplication &app)
{
    if (waylandSession())
        qWarning() << kWaylandSession;
    // Declared in creation order, so they are destroyed in reverse.
    auto overlay = std::make_unique<Ringcast>();
    prepareWindow(*overlay);
    // Where the hotkey and the shake start the overlay; a child of it.
    auto *starter = new OverlayStarter(overlay.get());
    auto keyHandler = std::make_unique<GlobalKeyHandler>(overlay.get());
    keyHandler->setShakeRunner(ShakePollThread::start(starter));
    // After the overlay, so it is stopped and joined before the overlay it
    // posts to goes.
    auto hotkeyListener = std::make_unique<HotkeyListener>(starter);
    auto dialog = std::make_unique<InstanceDialog>();
    // Saves made elsewhere (the standalone dialog, another tool, an editor)
    // take effect as if this instance's own dialog had made them.
    auto watcher = std::make_unique<SettingsFileWatcher>(settings::Store().fileName());
    connectSettingsRequests(keyHandler.get(), dialog.get(), overlay.get(), watcher.get(), hotkeyListener.get());
    connectSettingsFile(watcher.get(), overlay.get(), keyHandler.get(), hotkeyListener.get());
    app.installEventFilter(keyHandler.get());
    hotkeyListener->start();
    qDebug() << "Ringcast started";
    return app.exec();
}

} // namespace

int runRingcast(int &argc, char **argv)
{
    // "--version" needs no display, so it is looked for before anything else.
    if (scanOptions(argc, argv).mode == Mode::Version) {
        std::fputs("ringcast " RINGCAST_VERSION "\n", stdout);
        return 0;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fputs(kNoDisplay, stderr);
        std::fputc('\n', stderr);
        qWarning() << kNoDisplay;
        return 1;
    }
    // A write to an X server that has gone away must fail with EPIPE, so that
    // Qt's own connection handling ends the process normally, not the signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Nothing here draws with OpenGL, yet Qt's xcb plugin loads the whole GL
    // stack (some 50 MB resident) for the overlay's translucent window.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    choosePlatform();
    QApplication app(argc, argv);
    const Options options = scanOptions(argc, argv);
    if (options.mode == Mode::Help) {
        printUsage();
        return 0;
    }
    if (options.mode == Mode::Settings)
        return runStandaloneSettings();
    // Before anything grabs keys or polls: a second copy would play every
    // animation twice.
    if (claimDisplay() == DisplayClaim::Taken) {
        qWarning() << kAlreadyRunning;
        return 0;
    }
    if (options.debug)
        qDebug() << "Running in debug mode";
    return runNormal(app);
}
