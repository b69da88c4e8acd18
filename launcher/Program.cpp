#include "launcher/Program.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace launcher {

namespace {

// As a shell says of a command it cannot run.
constexpr int kCannotRun = 127;

// The launcher's own folder, symbolic links resolved; empty if unknown.
std::string ownFolder()
{
    char self[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self);
    if (size <= 0 || size == ssize_t(sizeof self))
        return {};
    const std::string path(self, std::size_t(size));
    return path.substr(0, path.rfind('/'));
}

} // namespace

int runProgram(char **argv)
{
    const std::string folder = ownFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "Cannot find the ringcast program: /proc/self/exe: %s\n", std::strerror(errno));
        return kCannotRun;
    }
    const std::string program = folder + "/" RINGCAST_PROGRAM_FROM_BINDIR;
    static char name[] = "ringcast";
    char *unnamed[] = {name, nullptr};
    ::execv(program.c_str(), argv[0] ? argv : unnamed);
    std::fprintf(stderr, "Cannot run the ringcast program %s: %s\n", program.c_str(), std::strerror(errno));
    return kCannotRun;
}

} // namespace launcher
