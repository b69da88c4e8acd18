#include "session/RequestReceiver.h"

#include "locate/SessionRequest.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace session {

namespace {

// Per wake: a flood of datagrams cannot hold the GUI thread for long; the
// notifier fires again for what is left.
constexpr int kPerWake = 64;

bool fromThisUser(msghdr &message)
{
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS
            && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred sender;
            std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
            return sender.uid == ::geteuid();
        }
    return false;
}

} // namespace

RequestReceiver::RequestReceiver(int socket, QObject *parent)
    : QObject(parent), fd(socket), notifier(new QSocketNotifier(socket, QSocketNotifier::Read, this))
{
    connect(notifier, &QSocketNotifier::activated, this, &RequestReceiver::readAll);
}

void RequestReceiver::readAll()
{
    int valid = 0;
    int refused = 0;
    for (int i = 0; i < kPerWake; ++i) {
        const Read read = readOne();
        if (read == Read::None)
            break;
        valid += read == Read::Valid;
        refused += read == Read::Refused;
    }
    if (refused)
        qDebug() << "Ignored" << refused << "malformed request(s) on the Wayland display's socket";
    if (valid)
        emit locate();
}

RequestReceiver::Read RequestReceiver::readOne()
{
    // One byte more than a request: a longer datagram shows as too long.
    char data[kLocateRequestSize + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec part{data, sizeof data};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t size = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (size < 0) {
        if (errno == EINTR)
            return Read::Interrupted;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // It would wake us again at once, for ever.
            qWarning("Cannot read the Wayland display's request socket: %s; no longer listening",
                     std::strerror(errno));
            notifier->setEnabled(false);
        }
        return Read::None;
    }
    // A forged datagram may pass descriptors: those that fitted are ours now.
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t k = 0; k < count; ++k) {
                int passed;
                std::memcpy(&passed, CMSG_DATA(c) + k * sizeof(int), sizeof passed);
                ::close(passed);
            }
        }
    const bool valid = !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && isLocateRequest(data, std::size_t(size))
                       && fromThisUser(message);
    return valid ? Read::Valid : Read::Refused;
}

} // namespace session
