#include "app/LostDisplay.h"

#include "x11/DisplayClaim.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

namespace lostdisplay {

namespace {

QtMessageHandler previous = nullptr;
QByteArray refusalLine;
std::atomic<bool> running{false};

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt's GUI thread says this just before its exit(1), which would run the
    // destructors of every static made since the start (ours and Qt's) before
    // the handler below, under the other threads' feet: end here instead.
    if (type == QtWarningMsg && running && message.startsWith(QLatin1String("The X11 connection broke"))) {
        previous(type, context, message);
        std::quick_exit(1);
    }
    // While the application is built, Qt's only fatal message is that its
    // platform could not start: the display went away, or reset, between
    // the check and Qt's own connection.
    if (type != QtFatalMsg || (running && xDisplayAnswers())) {
        previous(type, context, message);
        return;
    }
    previous(QtWarningMsg, context, message);
    const QByteArray line = running ? QByteArray("The X11 connection broke. Exiting.") : refusalLine;
    std::fprintf(stderr, "%s\n", line.constData());
    // Nothing of Qt's half-built state may run on the way out: quick_exit
    // runs only the handlers meant for it (the settings lock's).
    std::quick_exit(1);
}

struct sigaction previousSegv, previousBus;

// Qt's X platform also reads replies that a dying server never sent while
// it starts, and faults. Only while the application is built.
void faulted(int)
{
    (void)!::write(STDERR_FILENO, refusalLine.constData(), size_t(refusalLine.size()));
    (void)!::write(STDERR_FILENO, "\n", 1);
    ::_exit(1);
}

// Xlib's own ends the process with exit() from whichever thread met the
// loss (Qt's, as it builds its platform; the hotkey listener's, as it opens
// its display), running every destructor under the other threads' feet.
int ioError(Display *)
{
    const QByteArray line = running ? QByteArray("The X11 connection broke. Exiting.") : refusalLine;
    std::fprintf(stderr, "%s\n", line.constData());
    std::quick_exit(1);
}

} // namespace

void install(const QByteArray &refusal)
{
    refusalLine = refusal;
    previous = qInstallMessageHandler(handle);
    // Qt's connection is Xlib's: a server lost before Qt has put its own
    // I/O error handler in place ends in Xlib's default one, which exits
    // with a line of its own from the middle of Qt's start.
    XSetIOErrorHandler(ioError);
    struct sigaction action {};
    action.sa_handler = faulted;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGSEGV, &action, &previousSegv);
    ::sigaction(SIGBUS, &action, &previousBus);
}

// Qt's own end for a broken connection is exit(1) on the GUI thread, which
// runs every static destructor while the program's other threads still run
// and read them (the sanitizer saw it). Registered last, this runs first:
// an exit while the application runs ends at once, the handlers meant for
// it (the settings lock's) run.
void endAtOnce()
{
    if (running.exchange(false))
        std::quick_exit(1);
}

void started()
{
    running = true;
    std::atexit(endAtOnce);
    // Again: Qt may have put its own in place while it started.
    XSetIOErrorHandler(ioError);
    ::sigaction(SIGSEGV, &previousSegv, nullptr);
    ::sigaction(SIGBUS, &previousBus, nullptr);
}

void ended()
{
    running = false;
}

} // namespace lostdisplay
