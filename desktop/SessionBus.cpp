/*
 * Finds out over a bare socket, without libdbus, whether the session bus replies at all. Check
 * takes the address and runs ask() on a worker thread; ask() tries the address's entries in turn
 * through askSocket(), which connects and sends the first authentication line, all under one
 * deadline. finish() joins the thread and, for a silent bus, overwrites the environment variable.
 * desktopbus::sessionBusKnown() later recognises that value, so finish() has to run before the
 * first use of the bus.
 */
#include "desktop/SessionBus.h"

#include <QByteArray>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sessionbus {

namespace {

using Clock = std::chrono::steady_clock;

// Undoes the address format's %XX escapes.
std::string unescaped(const std::string &value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // Decodes only when two characters follow the percent sign: "a%20b" becomes "a b", while a
        // trailing "%2" is copied as it stands.
        if (value[i] == '%' && i + 2 < value.size()) {
            out += char(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The value of `key` in one "transport:key=value,key=value" entry.
std::string valueOf(const std::string &entry, const std::string &key)
{
    // Steps from separator to separator, the colon first and then each comma. For
    // "unix:path=/run/bus,guid=ab" and "path", the first pair runs from 5 to 18 and yields
    // "/run/bus". A missing key and an empty value both give an empty string.
    size_t at = entry.find(':');
    while (at != std::string::npos) {
        const size_t start = at + 1;
        const size_t end = std::min(entry.find(',', start), entry.size());
        const std::string pair = entry.substr(start, end - start);
        // The "=" is part of the comparison, so that a longer key with the same beginning does not
        // match.
        if (pair.compare(0, key.size() + 1, key + "=") == 0)
            return unescaped(pair.substr(key.size() + 1));
        at = end < entry.size() ? end : std::string::npos;
    }
    return {};
}

// Owns one descriptor and closes it on each return path of askSocket(); copying is deleted because
// two owners would close it twice.
class Fd {
public:
    explicit Fd(int fd) : fd(fd) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// Clamped at 0, since poll() takes a negative timeout as waiting without limit.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    pollfd p{fd, events, 0};
    for (;;) {
        // The time left is computed anew on each turn, so signals that interrupt the wait cannot
        // stretch it past the deadline. An error or hang-up also counts as ready; the send or recv
        // that follows reports it.
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Only Refused lets ask() go on to the next entry; the other two settle the answer.
enum class Outcome { Answered, Silent, Refused };

// One Unix socket entry: refused when nothing takes the connection, so that
// libdbus would go on to the next entry as well.
Outcome askSocket(const std::string &path, bool abstract, Clock::time_point deadline)
{
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte, which the zeroed structure already provides at
    // index 0.
    const size_t offset = abstract ? 1 : 0;
    // With Linux's 108-byte sun_path, a path may have up to 107 characters, which leaves room for
    // its terminator.
    if (path.empty() || path.size() + offset >= sizeof where.sun_path)
        return Outcome::Refused;
    std::memcpy(where.sun_path + offset, path.data(), path.size());
    // A path's length includes the terminating zero; an abstract name's must not, because each
    // byte counted is part of the name. On Linux "/run/bus" gives 2 + 0 + 8 + 1 = 11, the abstract
    // name "bus" 2 + 1 + 3 = 6.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return Outcome::Refused;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&where), length) != 0) {
        // A listener whose backlog is full leaves the connection pending.
        if (errno != EAGAIN && errno != EINPROGRESS)
            return Outcome::Refused;
        if (!waitFor(fd.get(), POLLOUT, deadline))
            return Outcome::Silent;
    }
    char uid[32];
    std::snprintf(uid, sizeof uid, "%u", unsigned(::getuid()));
    // The protocol opens with a zero byte. The explicit length, 1 + 14, is needed because a plain
    // C string would end at that byte.
    std::string line("\0AUTH EXTERNAL ", 15);
    // The uid's decimal digits, each as two hex digits.
    static const char kHex[] = "0123456789abcdef";
    // For uid 1000 this appends "31303030", as '1' is 0x31 and '0' is 0x30.
    for (const char *c = uid; *c; ++c) {
        line += kHex[(unsigned(*c) >> 4) & 0xf];
        line += kHex[unsigned(*c) & 0xf];
    }
    line += "\r\n";
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    if (::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
        return Outcome::Refused;
    // Any reply line (OK, REJECTED, ERROR) is a bus that answers.
    std::string reply;
    while (reply.find('\n') == std::string::npos) {
        if (!waitFor(fd.get(), POLLIN, deadline))
            return Outcome::Silent;
        char buffer[256];
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        // A close before a full line is a refusal; an interrupted or empty read goes round again
        // under the same deadline.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return Outcome::Refused;
        if (n > 0)
            reply.append(buffer, size_t(n));
    }
    return Outcome::Answered;
}

} // namespace

std::string address()
{
    // A variable that is set but empty counts as unset.
    if (const char *named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named)
        return named;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    return "unix:path=" + path;
}

Answer ask(const std::string &address, int timeoutMs)
{
    // One deadline for the whole list: several entries share timeoutMs rather than getting it
    // each.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t start = 0;
    while (start < address.size()) {
        const size_t end = std::min(address.find(';', start), address.size());
        const std::string entry = address.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        if (entry.compare(0, 5, "unix:") != 0)
            return Answer::Unchecked; // libdbus tries it first: not ours to judge
        // A path wins over an abstract name. An entry with neither passes an empty name, which
        // askSocket() refuses.
        const std::string path = valueOf(entry, "path");
        const std::string abstract = valueOf(entry, "abstract");
        const Outcome outcome = !path.empty() ? askSocket(path, false, deadline)
                                              : askSocket(abstract, true, deadline);
        if (outcome == Outcome::Answered)
            return Answer::Answers;
        if (outcome == Outcome::Silent)
            return Answer::Silent;
    }
    return Answer::Unchecked;
}

// The address is read here, before the thread exists. From then on the thread alone touches answer
// until it is joined. With no address no thread starts and answer stays Unchecked.
Check::Check(int timeoutMs) : checked(address())
{
    if (!checked.empty())
        asking = std::thread([this, timeoutMs] { answer = ask(checked, timeoutMs); });
}

Check::~Check()
{
    // Destroying a std::thread that is still joinable ends the program, so a Check dropped without
    // finish() waits here.
    if (asking.joinable())
        asking.join();
}

bool Check::finish()
{
    // The join also makes the thread's write to answer visible here. A second call skips it and
    // judges the same answer.
    if (asking.joinable())
        asking.join();
    if (answer != Answer::Silent)
        return true;
    qWarning("The session bus at \"%s\" does not answer: no first-run notice and no accessibility in this run",
             checked.c_str());
    qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBus);
    return false;
}

} // namespace sessionbus

namespace desktopbus {

// Tells only that a bus is named or its socket exists, not that it would accept a connection.
bool sessionBusKnown()
{
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (named == sessionbus::kNoBus) // a bus that did not answer at the start
        return false;
    if (!named.isEmpty())
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace desktopbus
