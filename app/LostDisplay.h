#pragma once

#include <QByteArray>

// Qt's X platform ends the process with qFatal (abort, a core dump) when
// the X server goes away at some moments of its start, e.g. between the
// check that the display answers and its own connection ("no Qt platform
// plugin could be initialized"). Installed before the QApplication is built,
// this message handler takes over every fatal message of the start, and
// later those that come while the display does not answer: it logs
// `refusal` (before `started()`) or "The X11 connection broke. Exiting."
// (after) and ends the process with status 1.
// Every other message goes to the handler that was installed before. Once
// started, Xlib's I/O errors end the process the same way.
namespace lostdisplay {

void install(const QByteArray &refusal);
// The QApplication is built: a lost display is a broken connection now,
// and an exit() while it runs (Qt's, for that) ends the process at once
// with status 1. `ended()` before a normal return.
void started();
void ended();

// started() and ended() around the application's run.
struct Running {
    Running() { started(); }
    ~Running() { ended(); }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
};

} // namespace lostdisplay
