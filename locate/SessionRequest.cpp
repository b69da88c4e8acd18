/*
 * Sends one fixed datagram to the socket of an address and sorts the kernel's answer into
 * delivered, no copy or failed. The check for received bytes compares with the same constant, so
 * both ends share one definition.
 */
#include "locate/SessionRequest.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace session {

namespace {

Sent failed(std::string *failure, std::string line)
{
    if (failure)
        *failure = std::move(line);
    return Sent::Failed;
}

} // namespace

Sent sendLocate(const Address &address, std::string *failure)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failed(failure, std::string("Cannot make a socket for the locate request: ") + std::strerror(errno));
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // The extra byte is the terminating zero. Nothing checks the length here: the path must fit
    // sun_path, as those from addressFor() do.
    std::memcpy(to.sun_path, address.socket.c_str(), address.socket.size() + 1);
    const ssize_t sent = ::sendto(fd, kLocateRequest, kLocateRequestSize, MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&to), sizeof to);
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (sent == ssize_t(kLocateRequestSize))
        return Sent::Delivered;
    // A full queue: the copy lives and has requests to play already.
    if (sent < 0 && (error == EAGAIN || error == EWOULDBLOCK))
        return Sent::Delivered;
    // No socket file, or one that a dead copy left: nobody listens.
    if (sent < 0 && (error == ENOENT || error == ECONNREFUSED))
        return Sent::NoCopy;
    return failed(failure, "Cannot send the locate request to " + address.socket + ": "
                               + (sent < 0 ? std::strerror(error) : "cut short"));
}

bool isLocateRequest(const char *data, std::size_t size)
{
    // The size is compared first, so memcmp does not read past the end of shorter data.
    return size == kLocateRequestSize && std::memcmp(data, kLocateRequest, size) == 0;
}

} // namespace session
