#pragma once

#include <QByteArray>
#include <QProcess>

namespace xsupport {
class XConnection;
}

// Openbox on the test's display, with Debian's default configuration: a
// window manager that frames, focuses and sets _NET_WM_STATE as desktops do.
class Openbox {
public:
    explicit Openbox(const xsupport::XConnection &x);
    ~Openbox();
    // Running, and owns the screen's WM_S0 selection.
    bool ok() const { return running; }

private:
    QProcess process;
    bool running = false;
};

// An xterm that waits, named by its WM_CLASS instance and class.
class Xterm {
public:
    Xterm(const xsupport::XConnection &x, const QByteArray &instance, const QByteArray &className);
    ~Xterm();
    // The client window (0 until the xterm has mapped it).
    unsigned long window() const { return client; }

private:
    QProcess process;
    unsigned long client = 0;
};
