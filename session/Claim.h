#pragma once

#include "locate/SessionAddress.h"

// One running copy per Wayland display. The first normal start holds an
// exclusive flock on the display's lock file for its whole life and binds the
// request socket beside it. The kernel drops the lock however the process
// ends (SIGKILL included), so a claim never goes stale: the next claimant,
// holding the lock, removes the socket file a crashed copy left behind.
namespace session {

class Claim {
public:
    enum class Outcome {
        Claimed, // this process holds the display; requests arrive on socket()
        Taken,   // another live process holds it
        Failed,  // no lock or socket to be had (logged)
    };

    // Tries once, without waiting.
    explicit Claim(const Address &address);
    // Removes the socket file while still holding the lock, then lets go.
    ~Claim();
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;

    Outcome outcome() const { return result; }
    // The bound, non-blocking request socket while claimed, else -1 (also
    // when claimed without one, which was logged). Owned by the claim.
    int socket() const { return socketFd; }

private:
    Address where;
    Outcome result = Outcome::Failed;
    int lockFd = -1;
    int socketFd = -1;
};

} // namespace session
