/*
 * Checks with real sockets in a temporary folder that one process at a time claims a Wayland
 * display, and that a locate request reaches the claim while other bytes do not trigger it.
 * addressFor() turns a display name and a runtime folder into two paths, socket and lock; Claim
 * takes that address, RequestReceiver reads the claim's socket, and sendLocate() or sendRaw()
 * writes to it. init() makes a fresh folder for each test, so claims do not meet across tests. The
 * receiver works from the event loop, so what was sent is handled while a signal spy waits.
 */
#include "locate/SessionAddress.h"
#include "session/Claim.h"
#include "locate/SessionRequest.h"
#include "session/RequestReceiver.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>

using session::Claim;

namespace {

// Sends `size` bytes of `data` to the socket at `path`, as any client could.
bool sendRaw(const std::string &path, const QByteArray &data, int passFd = -1)
{
    // A datagram socket keeps message borders: the receiver sees exactly the size sent here, which
    // the forged sizes rely on.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // The path and its zero have to fit in sun_path; longNamesStillFit() checks that of the paths
    // addressFor() returns.
    std::strcpy(to.sun_path, path.c_str());
    // iovec has no const form; sendmsg() only reads the bytes.
    iovec part{const_cast<char *>(data.constData()), size_t(data.size())};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Aligned because it is accessed as a cmsghdr. CMSG_SPACE counts the padding after the
    // descriptor and CMSG_LEN does not: 24 and 20 bytes on 64-bit Linux.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (passFd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passFd, sizeof passFd);
    }
    // An empty datagram returns 0, which equals its size, so it counts as sent.
    const bool sent = ::sendmsg(fd, &message, 0) == data.size();
    ::close(fd);
    return sent;
}

// /proc/self/fd has a link for each open descriptor, and QDir::System lets in those to sockets and
// pipes. Use the difference between two calls, not the number itself.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

} // namespace

// The Wayland display's claim and request socket, in the test's process and
// in children of its own.
class SessionTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void address_data();
    void address();
    void longNamesStillFit();
    void oneClaimPerDisplay();
    void otherDisplayHasItsOwn();
    void killedOwnerLeavesNoClaim();
    void locateReachesTheClaim();
    void forgedRequestsAreIgnored_data();
    void forgedRequestsAreIgnored();
    void passedDescriptorsAreClosed();

private:
    session::Address addressOf(const char *display) const;

    std::unique_ptr<QTemporaryDir> runtime;
};

void SessionTest::init()
{
    // Assigning a new folder deletes the one of the test before, with what its claims left there.
    runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/rt-XXXXXX");
    QVERIFY(runtime->isValid());
}

session::Address SessionTest::addressOf(const char *display) const
{
    const QByteArray dir = runtime->path().toLocal8Bit();
    const auto address = session::addressFor(display, dir.constData());
    // Without an address this gives empty paths, which a claim cannot use.
    return address.value_or(session::Address{});
}

void SessionTest::address_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("socket"); // empty: none
    QTest::newRow("name") << "wayland-1" << "/run/user/7" << "/run/user/7/ringcast-wayland-1.socket";
    QTest::newRow("trailing slash") << "wayland-1" << "/run/user/7/" << "/run/user/7/ringcast-wayland-1.socket";
    // A path inside the runtime folder names the same display as the bare name, so both have to
    // lead to one socket.
    QTest::newRow("same display by path") << "/run/user/7/wayland-1" << "/run/user/7"
                                          << "/run/user/7/ringcast-wayland-1.socket";
    QTest::newRow("no display") << "" << "/run/user/7" << "";
    QTest::newRow("no runtime folder") << "wayland-1" << "" << "";
    // A relative folder would mean something else in each process's working directory.
    QTest::newRow("relative runtime folder") << "wayland-1" << "run" << "";
}

void SessionTest::address()
{
    QFETCH(QString, display);
    QFETCH(QString, runtime);
    QFETCH(QString, socket);
    const QByteArray d = display.toUtf8(), r = runtime.toUtf8();
    const auto address = session::addressFor(d.constData(), r.constData());
    QCOMPARE(address ? QString::fromStdString(address->socket) : QString(), socket);
    // replace() changes socket in place, so this has to follow the comparison above.
    if (address)
        QCOMPARE(QString::fromStdString(address->lock), socket.replace(".socket", ".lock"));
}

void SessionTest::longNamesStillFit()
{
    // Odd characters, paths elsewhere and names too long for a socket
    // address each get a name of their own that fits.
    const char *runtime = "/run/user/7";
    const auto elsewhere = session::addressFor("/tmp/wayland-1", runtime);
    const auto other = session::addressFor("/tmp/wayland-2", runtime);
    const auto dots = session::addressFor("../wayland-1", runtime);
    // Longer than the whole of sun_path, so the name cannot be used as it stands.
    const std::string longName(200, 'w');
    const auto longer = session::addressFor(longName.c_str(), runtime);
    QVERIFY(elsewhere && other && dots && longer);
    QVERIFY(elsewhere->socket != other->socket);
    for (const auto &a : {*elsewhere, *other, *dots, *longer}) {
        QVERIFY(a.socket.size() < sizeof(sockaddr_un::sun_path));
        QVERIFY2(a.socket.rfind("/run/user/7/ringcast-", 0) == 0, a.socket.c_str());
        // "/run/user/7/" is 12 characters long, so the search starts at the file name. No slash
        // there means that "../wayland-1" cannot lead out of the folder.
        QCOMPARE(a.socket.find('/', 12), std::string::npos);
    }
    // The folder alone, at 121 characters, is past the limit, so no file name could help and no
    // address is expected.
    const std::string deep = "/" + std::string(120, 'r');
    QVERIFY(!session::addressFor("wayland-1", deep.c_str()));
}

void SessionTest::oneClaimPerDisplay()
{
    const auto address = addressOf("wayland-1");
    auto first = std::make_unique<Claim>(address);
    QCOMPARE(first->outcome(), Claim::Outcome::Claimed);
    // No receiver reads this socket, so Delivered below means queued for the owner, not acted on.
    QVERIFY(first->socket() >= 0);
    {
        Claim second(address);
        QCOMPARE(second.outcome(), Claim::Outcome::Taken);
        QCOMPARE(second.socket(), -1);
    }
    // The refused claim took nothing from the first.
    QCOMPARE(session::sendLocate(address), session::Sent::Delivered);
    // Destroying the claim frees the display at once: the send finds nobody, and a new claim
    // succeeds.
    first.reset();
    QCOMPARE(session::sendLocate(address), session::Sent::NoCopy);
    QCOMPARE(Claim(address).outcome(), Claim::Outcome::Claimed);
}

void SessionTest::otherDisplayHasItsOwn()
{
    Claim one(addressOf("wayland-1"));
    Claim two(addressOf("wayland-2"));
    QCOMPARE(one.outcome(), Claim::Outcome::Claimed);
    QCOMPARE(two.outcome(), Claim::Outcome::Claimed);
}

void SessionTest::killedOwnerLeavesNoClaim()
{
    const auto address = addressOf("wayland-1");
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    // A separate process, so that the claim ends with its death and not through a destructor.
    const pid_t child = ::fork();
    if (child == 0) {
        // Neither SIGKILL nor _exit() runs this object's destructor, and the child must not return
        // into the test framework.
        Claim claim(address);
        const char state = claim.outcome() == Claim::Outcome::Claimed ? 'c' : 'x';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    // Blocks until the child has tried its claim. The parent has closed its own write end, so a
    // child that dies early gives 0 here instead of a hang.
    QCOMPARE(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    QCOMPARE(state, 'c');
    QCOMPARE(Claim(address).outcome(), Claim::Outcome::Taken);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Its socket file is left, and nobody listens there.
    QVERIFY(QFile::exists(QString::fromStdString(address.socket)));
    QCOMPARE(session::sendLocate(address), session::Sent::NoCopy);
    // bind() fails on an existing path, so this claim has to get past the dead owner's socket
    // file.
    Claim next(address);
    QCOMPARE(next.outcome(), Claim::Outcome::Claimed);
    QCOMPARE(session::sendLocate(address), session::Sent::Delivered);
}

void SessionTest::locateReachesTheClaim()
{
    const auto address = addressOf("wayland-1");
    Claim claim(address);
    session::RequestReceiver receiver(claim.socket());
    QSignalSpy located(&receiver, &session::RequestReceiver::locate);
    // Queued in the socket until wait() runs the event loop.
    QCOMPARE(session::sendLocate(address), session::Sent::Delivered);
    QVERIFY(located.wait(5000));
    QCOMPARE(located.size(), 1);
    // A burst read at one wake plays once.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(session::sendLocate(address), session::Sent::Delivered);
    QVERIFY(located.wait(5000));
    // The ten sends above do not run the event loop, so the receiver finds them queued together:
    // the count goes from 1 to 2, not to 11.
    QCOMPARE(located.size(), 2);
}

void SessionTest::forgedRequestsAreIgnored_data()
{
    const QByteArray request(session::kLocateRequest);
    QTest::addColumn<QByteArray>("forged");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("r");
    QTest::newRow("cut short") << request.left(request.size() - 1);
    QTest::newRow("one byte more") << request + '\n';
    // One byte more than the text takes in the zero that ends the constant, as a client sending a
    // C string with its terminator would.
    QTest::newRow("with its zero") << QByteArray(request.constData(), request.size() + 1);
    QTest::newRow("same size, other text") << QByteArray(request.size(), 'x');
    QTest::newRow("other version") << QByteArray("ringcast locate 2");
    QTest::newRow("large") << QByteArray(60000, 'r');
    QTest::newRow("request repeated") << request + request;
}

void SessionTest::forgedRequestsAreIgnored()
{
    QFETCH(QByteArray, forged);
    const auto address = addressOf("wayland-1");
    Claim claim(address);
    session::RequestReceiver receiver(claim.socket());
    QSignalSpy located(&receiver, &session::RequestReceiver::locate);
    // A successful send shows that the datagram was queued, so the silence that follows is the
    // receiver's decision and not a lost message.
    QVERIFY(sendRaw(address.socket, forged));
    QVERIFY(!located.wait(300));
    // The real one still plays, once.
    QCOMPARE(session::sendLocate(address), session::Sent::Delivered);
    QVERIFY(located.wait(5000));
    // Still one: the forged datagram neither played late nor stopped the receiver.
    QCOMPARE(located.size(), 1);
}

void SessionTest::passedDescriptorsAreClosed()
{
    const auto address = addressOf("wayland-1");
    Claim claim(address);
    session::RequestReceiver receiver(claim.socket());
    QSignalSpy located(&receiver, &session::RequestReceiver::locate);
    const int passed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Counted while passed is still open, which is why the final count is expected to be one
    // lower.
    const int before = openDescriptors();
    // Descriptors riding along, with the right text and without: none kept.
    QVERIFY(sendRaw(address.socket, QByteArray(session::kLocateRequest), passed));
    // A descriptor in flight refers to the open file by itself, so closing ours does not withdraw
    // it; the receiver would get a new one.
    QVERIFY(sendRaw(address.socket, QByteArray("x"), passed));
    ::close(passed);
    QCOMPARE(session::sendLocate(address), session::Sent::Delivered);
    QVERIFY(located.wait(5000));
    // With N descriptors before, closing passed leaves N - 1. A kept copy from one message would
    // give N, from both N + 1.
    QCOMPARE(openDescriptors(), before - 1);
}

QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
