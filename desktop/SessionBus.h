#pragma once

#include <string>
#include <thread>

// The session bus is asked once, before anything of ours or Qt's uses it:
// a bus that accepts a connection and then never answers (a stopped daemon,
// a frozen desktop's) would hold every synchronous call Qt makes on the GUI
// thread, its accessibility bridge's first of all, for 25 s each.
namespace sessionbus {

// What the session bus variable holds for a run without a bus: an address of
// no transport, which libdbus refuses at once (and never autolaunches for).
inline constexpr char kNoBus[] = "disabled:";

enum class Answer {
    Answers,   // a bus replied to the authentication's first line in time
    Silent,    // it took the connection (or left it pending) and said nothing
    Unchecked, // no bus named, none reachable, or a transport not checked here
};

// The address libdbus would use: DBUS_SESSION_BUS_ADDRESS, else
// "unix:path=$XDG_RUNTIME_DIR/bus" when that socket exists; else empty.
std::string address();

// Connects to the first entry of `address` that takes a connection (Unix
// sockets by path or abstract name) and sends the authentication's first
// line, waiting at most `timeoutMs` in all.
Answer ask(const std::string &address, int timeoutMs);

// Asks on a thread of its own from construction; `finish()` waits for the
// answer (bounded by the timeout) and, for a silent bus, logs one warning
// and points DBUS_SESSION_BUS_ADDRESS at kNoBus for the rest of the run.
// Call `finish()` before the QApplication is built.
class Check {
public:
    explicit Check(int timeoutMs = 400);
    ~Check();
    Check(const Check &) = delete;
    Check &operator=(const Check &) = delete;

    // True unless the bus was found silent.
    bool finish();

private:
    std::string checked;
    Answer answer = Answer::Unchecked;
    std::thread asking;
};

} // namespace sessionbus

// Whether the session names a bus: DBUS_SESSION_BUS_ADDRESS (but the no-bus
// address that a silent bus leaves), or the socket in XDG_RUNTIME_DIR.
// Without either, libdbus would start a bus of its own for the display
// (autolaunch): not for a word or a binding no one would get.
namespace desktopbus {

bool sessionBusKnown();

} // namespace desktopbus
