/*
 * Starts the program as a child process against session buses that take or queue a connection and
 * then stay silent, and fails if the start, a hotkey press or the settings dialog waits for a
 * reply. The kind in a data row goes to busOf(), which builds the matching bus in the test's
 * folder and returns its address for DBUS_SESSION_BUS_ADDRESS. The buses are members, so they
 * outlive the child that a test function holds, and cleanup() drops them before the next row. The
 * child's log is the evidence: animation lines are awaited with a time limit and the warning lines
 * are counted.
 */
#include "tests/reliability/Hotkey.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using testsupport::RingcastProcess;
using testsupport::scaledTimeout;

namespace {

// A fragment of the warning: the whole line also names the bus address, which hotkeyPlays() looks
// for.
const QString kWarning = QStringLiteral("does not answer: no first-run notice and no accessibility");
const QString kStarted = QStringLiteral("Animation started");

// A Unix socket that takes connections (or, with `accept` false, leaves
// them in its backlog) and never says a word.
class SilentBus {
public:
    SilentBus(const QString &path, bool accept) : path(path)
    {
        // Close-on-exec keeps the child processes from inheriting the listening socket.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // The copy leaves out the terminating zero, which the zeroed struct supplies. The encoded
        // path has to be shorter than sun_path, 108 bytes on Linux.
        std::memcpy(where.sun_path, name.constData(), size_t(name.size()));
        // A connect() on a Unix stream socket succeeds once it is queued in the backlog, so a
        // client gets its connection, and no answer, even if accept() is not called.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(fd, 64) != 0)
            return;
        // Stays false when bind() or listen() fails; busOf() then returns an empty address and the
        // test stops there.
        ok = true;
        if (accept)
            taker = std::thread([this] {
                for (;;) {
                    const int c = ::accept(fd, nullptr, nullptr);
                    if (c < 0)
                        return;
                    // Kept open: closing it would give the client an end of file, which is an
                    // answer of a kind.
                    held.push_back(c);
                }
            });
    }
    // The order matters: shutdown() wakes the thread blocked in accept(), whose failure ends its
    // loop, and only after the join may held be read here. In backlog mode there is no thread to
    // join.
    ~SilentBus()
    {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        if (taker.joinable())
            taker.join();
        for (int c : held)
            ::close(c);
        // bind() leaves a file behind and fails on an existing one, and the next test function
        // uses the same path for its row.
        QFile::remove(path);
    }
    QString address() const { return QStringLiteral("unix:path=") + path; }
    bool ok = false;

private:
    QString path;
    int fd = -1;
    std::thread taker;
    std::vector<int> held;
};

// A real bus daemon, stopped with SIGSTOP when asked.
class StoppedDaemon {
public:
    explicit StoppedDaemon(const QString &path)
    {
        // With --nofork the daemon stays the direct child, so processId() is the process to
        // signal. It prints its address once it listens, which makes the line read below the sign
        // that it is ready.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:path=") + path});
        if (daemon.waitForReadyRead(scaledTimeout(5000)))
            busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~StoppedDaemon()
    {
        ::kill(pid_t(daemon.processId()), SIGCONT);
        daemon.kill();
        daemon.waitForFinished();
    }
    // The kernel keeps the listening socket of a stopped process, so clients still connect while
    // nothing reads them.
    void stop() { ::kill(pid_t(daemon.processId()), SIGSTOP); }
    QString address() const { return busAddress; }

private:
    QProcess daemon;
    QString busAddress;
};

} // namespace

// A session bus that takes a connection and never answers must not hold any
// trigger, the dialog or the start.
class WedgedBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void hotkeyPlays_data();
    void hotkeyPlays();
    void dialogOpens_data();
    void dialogOpens();
    void busStoppedAfterTheStart();

private:
    void addBuses();
    // The address of the bus of `kind`, made in the test's folder.
    QString busOf(const QString &kind);

    testsupport::TempConfig config;
    xsupport::XConnection x;
    QTemporaryDir dir;
    // busOf() fills one of these two at most. Both are declared after dir and so destroyed before
    // the folder is removed.
    std::unique_ptr<SilentBus> silent;
    std::unique_ptr<StoppedDaemon> stopped;
};

void WedgedBusTest::initTestCase()
{
    QVERIFY(x.ok());
    QVERIFY(dir.isValid());
}

void WedgedBusTest::cleanup()
{
    silent.reset();
    stopped.reset();
    config.remove();
}

// The value in a row is the kind that busOf() switches on, and it also names the socket's file.
void WedgedBusTest::addBuses()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("accepts, never answers") << "accepts";
    QTest::newRow("never accepts") << "backlog";
    QTest::newRow("stopped bus daemon") << "stopped";
}

QString WedgedBusTest::busOf(const QString &kind)
{
    const QString path = dir.filePath(kind);
    if (kind == QLatin1String("none"))
        return QStringLiteral("disabled:");
    if (kind == QLatin1String("stopped")) {
        stopped = std::make_unique<StoppedDaemon>(path);
        // Stopped after its address was read, so it is already listening.
        stopped->stop();
        return stopped->address();
    }
    silent = std::make_unique<SilentBus>(path, kind == QLatin1String("accepts"));
    return silent->ok ? silent->address() : QString();
}

void WedgedBusTest::hotkeyPlays_data()
{
    addBuses();
    // The reference for the time of the first play.
    QTest::newRow("no bus") << "none";
}

void WedgedBusTest::hotkeyPlays()
{
    QFETCH(QString, kind);
    const QString address = busOf(kind);
    QVERIFY(!address.isEmpty());
    // No settings file: the first-run notice is due as well.
    QElapsedTimer sinceStart;
    sinceStart.start();
    auto ringcast = startListening(x, kStarted, {"DBUS_SESSION_BUS_ADDRESS=" + address});
    QVERIFY(ringcast);
    // The measure: from the process's start to the first play, grab included.
    qInfo("first play %lld ms after the start", sinceStart.elapsed());
    QVERIFY2(sinceStart.elapsed() < scaledTimeout(5000), "the start waited for the bus");
    for (int press = 0; press < 5; ++press) {
        // Waits of 0, 300, 600, 900 and 1200 ms spread the presses over three seconds of the
        // program's life.
        QTest::qWait(300 * press);
        // Lines before this index are ignored, so the animation of an earlier press cannot pass
        // for this one.
        const int from = ringcast->lines().size();
        QElapsedTimer wait;
        wait.start();
        pressHotkey(x);
        QVERIFY2(ringcast->waitForLine(kStarted, scaledTimeout(2000), from), "a press waited for the bus");
        qInfo("press %d played after %lld ms", press, wait.elapsed());
    }
    // Hides the member of the same name. The warning is expected once for the whole run, however
    // many presses follow.
    const bool silent = kind != QLatin1String("none");
    QCOMPARE(ringcast->countLines(kWarning), silent ? 1 : 0);
    if (silent)
        QVERIFY(ringcast->lines().filter(kWarning).first().contains(address));
}

void WedgedBusTest::dialogOpens_data()
{
    addBuses();
}

void WedgedBusTest::dialogOpens()
{
    QFETCH(QString, kind);
    const QString address = busOf(kind);
    QVERIFY(!address.isEmpty());
    RingcastProcess dialog({"--settings"}, {"DBUS_SESSION_BUS_ADDRESS=" + address});
    QVERIFY2(x.waitForWindow(QStringLiteral("Ringcast Settings"), scaledTimeout(5000)),
             qPrintable(dialog.lines().join('\n')));
    QVERIFY(dialog.waitForLine(QStringLiteral("Opening settings in standalone mode")));
    QCOMPARE(dialog.countLines(kWarning), 1);
}

// A bus that answers at the start and wedges afterwards: nothing of ours
// waits for it, the first-run notice's calls included.
void WedgedBusTest::busStoppedAfterTheStart()
{
    stopped = std::make_unique<StoppedDaemon>(dir.filePath(QStringLiteral("later")));
    QVERIFY(!stopped->address().isEmpty());
    auto ringcast = startListening(x, kStarted, {"DBUS_SESSION_BUS_ADDRESS=" + stopped->address()});
    QVERIFY(ringcast);
    // Stopped after the first animation was seen, so the start itself ran against a bus that
    // answered; hence no warning is expected at the end.
    stopped->stop();
    for (int press = 0; press < 3; ++press) {
        QTest::qWait(500);
        const int from = ringcast->lines().size();
        pressHotkey(x);
        QVERIFY2(ringcast->waitForLine(kStarted, scaledTimeout(2000), from), "a press waited for the bus");
    }
    QCOMPARE(ringcast->countLines(kWarning), 0);
}

QTEST_GUILESS_MAIN(WedgedBusTest)
#include "tst_wedgedbus.moc"
