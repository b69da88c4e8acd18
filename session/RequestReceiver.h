#pragma once

#include <QObject>

class QSocketNotifier;

// The running copy's end of the Wayland display's request socket, on the
// thread that builds it (the GUI thread): wakes only when a datagram comes.
// Each is checked before it is believed: exactly the locate request, sent by
// a process of this user. Anything else is dropped with a debug line. A burst
// of requests read at one wake plays once.
namespace session {

class RequestReceiver : public QObject {
    Q_OBJECT

public:
    // `socket`: the claim's, which outlives the receiver; not owned.
    explicit RequestReceiver(int socket, QObject *parent = nullptr);

signals:
    void locate();

private:
    enum class Read { None, Valid, Refused, Interrupted };

    void readAll();
    // Takes one datagram, if one is there.
    Read readOne();

    int fd;
    QSocketNotifier *notifier;
};

} // namespace session
