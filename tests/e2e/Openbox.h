#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

namespace xsupport {
class XConnection;
}

// Window managers and clients for the whole program's runs.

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

// i3 on the test's display with a v4 configuration of its own and no bar:
// a window manager whose frames are override-redirect windows, so a lone
// tile's frame covers the whole monitor.
class I3 {
public:
    explicit I3(const xsupport::XConnection &x);
    ~I3();
    bool ok() const { return running; }
    // One command through i3-msg, as a user's binding sends it; true when
    // i3 took it.
    bool command(const QString &text);

private:
    QTemporaryDir folder;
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
