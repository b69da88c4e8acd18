#include "launcher/Program.h"
#include "locate/CommandLine.h"
#include "locate/SessionRequest.h"
#include "locate/XRequest.h"

#include <cstdlib>

namespace {

// Asks the running copy as the program does: the Wayland display's copy
// first, then the X display's. Anything short of a request delivered is left
// to the program, which asks again and says why (a socket that failed) or
// plays once itself (no copy), so its lines and its statuses stay the same.
bool delivered()
{
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        if (const auto address = session::currentAddress()) {
            const session::Sent sent = session::sendLocate(*address);
            if (sent != session::Sent::NoCopy)
                return sent == session::Sent::Delivered;
        }
    return locate::request().outcome == locate::Request::Outcome::Delivered;
}

} // namespace

// "ringcast --locate" with a copy running maps libc and libxcb only: a
// desktop shortcut's request reaches the copy without loading Qt.
int main(int argc, char **argv)
{
    if (commandline::scan(argc, argv).mode == commandline::Mode::Locate && delivered())
        return 0;
    return launcher::runProgram(argv);
}
