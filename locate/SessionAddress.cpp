/*
 * Turns a display name and a runtime folder into the paths of a lock file and a socket. The name
 * is first brought to one form, then hashed if it has characters unfit for a plain file name or
 * makes the socket path too long. Both paths are built from the same final name, so they stay a
 * pair.
 */
#include "locate/SessionAddress.h"

#include <sys/un.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace session {

namespace {

constexpr char kPrefix[] = "/ringcast-";

bool plainName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

// FNV-1a: a short, stable name for any path or odd display name.
std::string hashed(const std::string &text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char digits[] = "0123456789abcdef";
    std::string name = "h";
    // Sixteen digits, highest four bits first and zeros kept, so a hashed name is 17 characters
    // whatever the text.
    for (int shift = 60; shift >= 0; shift -= 4)
        name += digits[(hash >> shift) & 0xf];
    return name;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::optional<Address> addressFor(const char *display, const char *runtimeDir)
{
    if (!display || !*display || !runtimeDir || runtimeDir[0] != '/')
        return std::nullopt;
    // A folder given as "/run/user/1000/" must lead to the same paths as "/run/user/1000"; a lone
    // "/" stays.
    const std::string runtime = withoutTrailingSlashes(runtimeDir);
    std::string name = display;
    // "/run/user/1000/wayland-0" and "wayland-0" are the same display.
    if (name.front() == '/' && name.size() > runtime.size() + 1 && name.compare(0, runtime.size(), runtime) == 0
        && name[runtime.size()] == '/')
        name = name.substr(runtime.size() + 1);
    if (!plainName(name))
        name = hashed(name);
    // One byte of sun_path is kept for the terminating zero.
    const std::size_t room = sizeof(sockaddr_un::sun_path) - 1;
    std::string socket = runtime + kPrefix + name + ".socket";
    if (socket.size() > room) {
        // This shortens only names over 17 characters; if the folder itself is too long, the
        // second check gives up.
        name = hashed(name);
        socket = runtime + kPrefix + name + ".socket";
        if (socket.size() > room)
            return std::nullopt;
    }
    return Address{runtime + kPrefix + name + ".lock", socket};
}

std::optional<Address> currentAddress()
{
    return addressFor(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
}

} // namespace session
