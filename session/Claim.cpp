#include "session/Claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QtGlobal>

#include <cerrno>
#include <cstring>

namespace session {

namespace {

void warn(const char *what, const std::string &path)
{
    qWarning("%s %s: %s", what, path.c_str(), std::strerror(errno));
}

sockaddr_un socketAddress(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Datagrams: one request is one message, and no client can hold a
// connection open. The kernel adds each sender's credentials.
int boundSocket(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    const sockaddr_un address = socketAddress(path);
    // Under the lock, a file here is a dead copy's.
    ::unlink(path.c_str());
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

Claim::Claim(const Address &address) : where(address)
{
    lockFd = ::open(where.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        warn("Cannot open the Wayland display's lock", where.lock);
        return;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            result = Outcome::Taken;
        else
            warn("Cannot lock", where.lock);
        ::close(lockFd);
        lockFd = -1;
        return;
    }
    socketFd = boundSocket(where.socket);
    // The lock stays either way: this copy owns the display, reachable or not.
    if (socketFd < 0)
        warn("Cannot bind the Wayland display's request socket", where.socket);
    result = Outcome::Claimed;
}

Claim::~Claim()
{
    if (socketFd >= 0) {
        ::unlink(where.socket.c_str());
        ::close(socketFd);
    }
    // The lock file stays: removing it would let a start lock a file that a
    // later start no longer finds.
    if (lockFd >= 0)
        ::close(lockFd);
}

} // namespace session
