#pragma once

#include "locate/SessionAddress.h"

#include <cstddef>
#include <string>

// "ringcast --locate" on a Wayland display: one datagram to the running
// copy's request socket. It carries no position: a Wayland client cannot
// read the pointer, so the copy finds it itself, and no sender can make it
// play anywhere but at the pointer.
namespace session {

// The whole request, without a terminating zero. Anything else is refused.
inline constexpr char kLocateRequest[] = "ringcast locate 1";
inline constexpr std::size_t kLocateRequestSize = sizeof kLocateRequest - 1;

enum class Sent {
    Delivered, // the running copy's socket has the request
    NoCopy,    // no copy listens there: play here
    Failed,    // the socket could not be used; treated as no copy
};

// Returns at once: the datagram is queued or refused by the kernel, without
// waiting for the copy. When it fails, `failure` (if given) gets the line to
// log: the caller logs it, so that this needs no Qt.
Sent sendLocate(const Address &address, std::string *failure = nullptr);

// Whether `size` bytes at `data` are exactly a locate request.
bool isLocateRequest(const char *data, std::size_t size);

} // namespace session
