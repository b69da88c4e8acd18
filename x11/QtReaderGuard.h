#pragma once

// Qt's X event reader (its QXcbEventQueue thread) ends at the first client
// message of type _QT_CLOSE_CONNECTION that reaches Qt's connection, on any
// window and from any client: Qt sends one to itself to stop the thread as
// the application goes. Another client could send it to the display claim's
// window, and Qt would then read no X event again, the server's loss
// included. The guard takes such messages out of what the reader gets (it
// wraps xcb's two calls by which the reader waits for events) until the
// application is about to go, and watches the reader: should it end anyway
// while the connection is sound, the program logs kReaderEnded and exits 1.
namespace x11 {

inline constexpr char kReaderEnded[] = "The X11 event reader ended. Exiting.";

// Call once on the GUI thread, right after the QApplication is built.
void guardQtReader();

// Lets Qt's own closing message through. Lives from right after the
// QApplication's construction to right before its destruction.
class QtReaderGuard {
public:
    QtReaderGuard() { guardQtReader(); }
    ~QtReaderGuard();
    QtReaderGuard(const QtReaderGuard &) = delete;
    QtReaderGuard &operator=(const QtReaderGuard &) = delete;
};

} // namespace x11
