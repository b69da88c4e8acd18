#include "trigger/Mailbox.h"

#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace trigger {

Mailbox::Mailbox() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Mailbox::~Mailbox()
{
    if (fd >= 0)
        close(fd);
}

// Non-blocking: a counter at its limit (never, at one per post) refuses the
// write, and the worker has a post to take anyway.
void Mailbox::post()
{
    if (fd < 0)
        return;
    const uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Non-blocking: with nothing posted the read fails with EAGAIN.
void Mailbox::take()
{
    if (fd < 0)
        return;
    uint64_t count = 0;
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

} // namespace trigger
