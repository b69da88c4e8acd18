/*
 * Starts the real binary several times with chosen WAYLAND_DISPLAY and DISPLAY values, then judges
 * by printed lines and exit status which copy holds the Wayland display. Later copies mostly run
 * on a private X server, so a refusal there can come only from the Wayland claim. Except in the
 * race test, the first copy's start line is awaited before anything else starts, which settles who
 * the owner is. The last test writes raw datagrams to the claim's socket in the runtime folder,
 * then checks that a real request still works.
 */
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

using testsupport::RingcastProcess;
using testsupport::scaledTimeout;

namespace {

const QString kAlreadyRunning = QStringLiteral("Ringcast is already running on this display");
const QString kStarted = QStringLiteral("Ringcast started");

// An X server of the test's own: a copy there cannot meet the test's
// display's X claim, so only the Wayland display's claim can stop it.
class OtherXServer {
public:
    OtherXServer()
    {
        // With -displayfd 1 the server picks a free display number and writes it to its standard
        // output once it is ready, so one read both waits for the start and learns the name: "5\n"
        // becomes ":5".
        server.start("Xvfb", {"-noreset", "-nolisten", "tcp", "-displayfd", "1", "-screen", "0", "640x480x24"});
        // On a timeout the name stays empty, and init() then fails the test.
        if (server.waitForReadyRead(10000))
            name = ":" + QString::fromLatin1(server.readLine().trimmed());
    }
    ~OtherXServer()
    {
        server.terminate();
        server.waitForFinished(10000);
    }
    QString display() const { return name; }

private:
    QProcess server;
    QString name;
};

// Takes the bare display name, not a path: "wl-test" gives ringcast-wl-test.socket in the runtime
// folder.
QString socketPath(const QString &display)
{
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath("ringcast-" + display + ".socket");
}

// What any client of this user can put on the socket.
bool sendDatagram(const QString &path, const QByteArray &data, int type = SOCK_DGRAM)
{
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // The struct is zeroed and one byte is held back, so the path stays null-terminated; a longer
    // path would be cut short.
    std::strncpy(to.sun_path, QFile::encodeName(path).constData(), sizeof to.sun_path - 1);
    bool sent;
    // For a datagram, true means the whole payload was handed over, and an empty one counts as
    // sent (0 == 0). For another type only the connect is tried and `data` goes unused.
    if (type == SOCK_DGRAM)
        sent = ::sendto(fd, data.constData(), size_t(data.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to)
               == data.size();
    else
        sent = ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    ::close(fd);
    return sent;
}

} // namespace

// One running copy per Wayland display, found through the runtime folder
// whatever X display a start has: the test's Xvfb for the first copy, an X
// server of the test's own for the others. The Wayland displays are names
// only: nothing here needs a compositor.
class WaylandClaimTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void secondStartFindsTheFirst_data();
    void secondStartFindsTheFirst();
    void otherWaylandDisplayRunsItsOwnCopy();
    void killedCopyLeavesNoClaim();
    void simultaneousStartsLeaveOneCopy();
    void locateReachesTheRunningCopy_data();
    void locateReachesTheRunningCopy();
    void locateWithoutCopyPlaysItself();
    void forgedRequestsAreIgnored();

private:
    std::unique_ptr<RingcastProcess> start(const QString &wayland, const QString &x = QString());

    testsupport::TempConfig config;
    xsupport::XConnection x;
    // Made once with the test object, so all the tests share this second X server.
    OtherXServer other;
};

void WaylandClaimTest::init()
{
    QVERIFY(x.ok());
    QVERIFY(!other.display().isEmpty());
}

std::unique_ptr<RingcastProcess> WaylandClaimTest::start(const QString &wayland, const QString &display)
{
    // Does not wait for the start line; a caller that needs the claim to be held must do that. An
    // empty `display` adds no DISPLAY entry.
    QStringList env{"WAYLAND_DISPLAY=" + wayland};
    if (!display.isEmpty())
        env << "DISPLAY=" + display;
    return std::make_unique<RingcastProcess>(QStringList(), env);
}

void WaylandClaimTest::secondStartFindsTheFirst_data()
{
    QTest::addColumn<QString>("secondName");
    QTest::newRow("same name") << "wl-test";
    // WAYLAND_DISPLAY may also be an absolute path. Both rows name the same display, so both must
    // meet the same claim.
    QTest::newRow("by its path") << QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath("wl-test");
}

void WaylandClaimTest::secondStartFindsTheFirst()
{
    QFETCH(QString, secondName);
    auto first = start("wl-test");
    QVERIFY(first->waitForLine(kStarted));
    auto second = start(secondName, other.display());
    QCOMPARE(second->waitForExit(10000), 0);
    QCOMPARE(second->countLines(kAlreadyRunning), 1);
    QCOMPARE(second->countLines(kStarted), 0);
    // kTimedOut is the pass here: the first copy was still running when the wait ended.
    QCOMPARE(first->waitForExit(200), RingcastProcess::kTimedOut);
}

void WaylandClaimTest::otherWaylandDisplayRunsItsOwnCopy()
{
    auto first = start("wl-one");
    QVERIFY(first->waitForLine(kStarted));
    // The X display must differ too, or the first copy's X claim would refuse this start whatever
    // its Wayland display.
    auto second = start("wl-two", other.display());
    QVERIFY(second->waitForLine(kStarted));
    QCOMPARE(second->countLines(kAlreadyRunning), 0);
    QCOMPARE(second->waitForExit(500), RingcastProcess::kTimedOut);
}

void WaylandClaimTest::killedCopyLeavesNoClaim()
{
    auto first = start("wl-test");
    QVERIFY(first->waitForLine(kStarted));
    ::kill(pid_t(first->pid()), SIGKILL);
    // The old process must be gone before the next start, or its claim could still be held.
    QCOMPARE(first->waitForExit(), RingcastProcess::kCrashed);
    QVERIFY(QFile::exists(socketPath("wl-test"))); // left behind, and harmless
    // The socket file alone must not count as a running copy: this start finds the file but no
    // owner behind it.
    auto next = start("wl-test", other.display());
    QVERIFY(next->waitForLine(kStarted));
    QCOMPARE(next->countLines(kAlreadyRunning), 0);
}

void WaylandClaimTest::simultaneousStartsLeaveOneCopy()
{
    // No X at all, so no X claim can decide: Qt's offscreen platform.
    std::vector<std::unique_ptr<RingcastProcess>> starts;
    for (int i = 0; i < 6; ++i)
        starts.push_back(std::make_unique<RingcastProcess>(
            QStringList(), QStringList{"WAYLAND_DISPLAY=wl-race", "DISPLAY", "QT_QPA_PLATFORM=offscreen"}));
    // Sums over all six processes, as any of them may win the race.
    const auto counted = [&](const QString &line) {
        int count = 0;
        for (auto &start : starts)
            count += start->countLines(line);
        return count;
    };
    // Five refusals leave just one process that can have started, which the next check confirms.
    QTRY_COMPARE_WITH_TIMEOUT(counted(kAlreadyRunning), 5, scaledTimeout(10000));
    QTRY_COMPARE_WITH_TIMEOUT(counted(kStarted), 1, scaledTimeout(10000));
    // The refused ones have ended, with status 0 (most already while counted).
    for (auto &start : starts)
        if (start->countLines(kAlreadyRunning) == 1) {
            // Polled because the event loop may already have seen the exit, and
            // QProcess::waitForFinished() returns false for a process that has already finished.
            QTRY_COMPARE_WITH_TIMEOUT(start->raw().state(), QProcess::NotRunning, scaledTimeout(5000));
            QCOMPARE(start->raw().exitCode(), 0);
        }
}

void WaylandClaimTest::locateReachesTheRunningCopy_data()
{
    QTest::addColumn<QString>("locateX"); // the X display of the --locate
    // "other" is only a marker: the test looks at whether the value is empty and takes the real
    // name from the private server.
    QTest::newRow("other X display") << "other";
    QTest::newRow("no X display") << "";
}

void WaylandClaimTest::locateReachesTheRunningCopy()
{
    QFETCH(QString, locateX);
    auto copy = start("wl-test");
    QVERIFY(copy->waitForLine(kStarted));
    x.movePointer(333, 444);
    QStringList env{"WAYLAND_DISPLAY=wl-test"};
    // A bare "DISPLAY", with no "=", stands for having no X display at all; "DISPLAY=:5" would
    // name one.
    env << (locateX.isEmpty() ? QStringLiteral("DISPLAY") : "DISPLAY=" + other.display());
    RingcastProcess locate({"--locate"}, env);
    QCOMPARE(locate.waitForExit(10000), 0);
    // The pointer was moved on the first copy's X server, so this position shows that the running
    // copy played at its own pointer.
    QVERIFY(copy->waitForLine(QStringLiteral("Animation started at position: QPoint(333,444)")));
    // The request was handed over and not also played by the sender.
    QCOMPARE(locate.countLines(QStringLiteral("Animation started")), 0);
}

void WaylandClaimTest::locateWithoutCopyPlaysItself()
{
    // A copy on another Wayland display is not this display's.
    auto elsewhere = start("wl-other", other.display());
    QVERIFY(elsewhere->waitForLine(kStarted));
    x.movePointer(200, 300);
    RingcastProcess locate({"--locate"}, {"WAYLAND_DISPLAY=wl-test"});
    QVERIFY(locate.waitForLine(QStringLiteral("Animation started at position: QPoint(200,300)")));
    // With no copy to ask, --locate plays the animation itself and then ends instead of staying on
    // as a running copy.
    QCOMPARE(locate.waitForExit(10000), 0);
    QCOMPARE(elsewhere->countLines(QStringLiteral("Animation started")), 0);
}

void WaylandClaimTest::forgedRequestsAreIgnored()
{
    auto copy = start("wl-test");
    QVERIFY(copy->waitForLine(kStarted));
    const QString socket = socketPath("wl-test");
    // The request is 17 bytes long. The forgeries below miss it by length (0, 1, 16, 18 and 34
    // bytes, or far more) or, with 17 times 'r', by content alone.
    const QByteArray request("ringcast locate 1");
    for (const QByteArray &forged : {QByteArray(), QByteArray("x"), request.left(16), request + '\0',
                                     QByteArray(17, 'r'), QByteArray(200000, 'r') /* over the socket's size */,
                                     QByteArray(60000, 'r'), request + request})
        sendDatagram(socket, forged);
    // A stream client cannot even connect.
    QVERIFY(!sendDatagram(socket, request, SOCK_STREAM));
    QVERIFY(copy->waitForLine(QStringLiteral("malformed request(s) on the Wayland display's socket")));
    // Checked only after the copy has reported malformed requests, so the zero does not just mean
    // that it had yet to read its socket.
    QCOMPARE(copy->countLines(QStringLiteral("Animation started")), 0);
    // Still there, and still playing for the real request.
    x.movePointer(50, 60);
    RingcastProcess locate({"--locate"}, {"WAYLAND_DISPLAY=wl-test", "DISPLAY=" + other.display()});
    QCOMPARE(locate.waitForExit(10000), 0);
    QVERIFY(copy->waitForLine(QStringLiteral("Animation started at position: QPoint(50,60)")));
    QCOMPARE(copy->waitForExit(200), RingcastProcess::kTimedOut);
}

QTEST_MAIN(WaylandClaimTest)
#include "tst_waylandclaim.moc"
