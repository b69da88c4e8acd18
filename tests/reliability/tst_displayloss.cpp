/*
 * Starts the program on a private Xvfb, kills that server after a random delay and judges how the
 * program ends. Server owns the X process, OnDisplay points DISPLAY at it for a scope, and
 * verifyCleanEnd checks exit status, output and lock file. One test kills during the start, the
 * other just after Return is pressed in the settings dialog, where the settings file must also be
 * left whole. Both draw their delays from one seed, logged before they run.
 */
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

#include <signal.h>

using testsupport::RingcastProcess;
using testsupport::scaledTimeout;

namespace {

// An X server of the test's own, to be killed.
class Server {
public:
    Server()
    {
        // With -displayfd 1 the server picks a free display number and writes it to its stdout
        // once it is ready: "7" becomes ":7". On a timeout display stays empty, which the tests
        // check.
        process.start("Xvfb", {"-noreset", "-nolisten", "tcp", "-displayfd", "1", "-screen", "0", "800x600x24"});
        if (process.waitForReadyRead(scaledTimeout(10000)))
            display = ":" + process.readLine().trimmed();
    }
    ~Server() { kill(); }
    void kill()
    {
        // Needed before the signal: processId() is 0 for a process that is not running, and
        // kill(0, SIGKILL) would hit the test's own process group. It also lets the destructor
        // follow an explicit kill().
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }
    QByteArray display;

private:
    QProcess process;
};

// DISPLAY set to another server while it lives.
class OnDisplay {
public:
    explicit OnDisplay(const QByteArray &display) : own(qgetenv("DISPLAY")) { qputenv("DISPLAY", display); }
    ~OnDisplay() { qputenv("DISPLAY", own); }

private:
    QByteArray own;
};

} // namespace

// The X server killed at random moments of the start and of the dialog's
// save: the program always ends with status 1 and a line, never by a
// signal (abort, a core dump), and leaves no lock behind.
class DisplayLossTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void serverKilledDuringTheStart_data();
    void serverKilledDuringTheStart();
    void serverKilledDuringTheSave();

private:
    // Waits for the end of `ringcast`, which must be a clean one.
    void verifyCleanEnd(RingcastProcess &ringcast, const QStringList &lines);

    testsupport::TempConfig config;
    const quint32 seed = QRandomGenerator::global()->generate();
};

void DisplayLossTest::initTestCase()
{
    qInfo("seed %u", seed);
}

void DisplayLossTest::verifyCleanEnd(RingcastProcess &ringcast, const QStringList &lines)
{
    const int status = ringcast.waitForExit(scaledTimeout(20000));
    const QString log = ringcast.lines().join('\n');
    QVERIFY2(status != RingcastProcess::kTimedOut, qPrintable("still running\n" + log));
    QVERIFY2(status != RingcastProcess::kCrashed,
             qPrintable(QString("signal %1\n").arg(ringcast.raw().exitCode()) + log));
    // Status 0 passes too: the dialog may finish its save and exit before the server dies. One of
    // the lines is demanded only with status 1.
    QVERIFY2(status == 0 || status == 1, qPrintable(log));
    if (status == 1)
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return log.contains(line); }),
                 qPrintable(log));
    QVERIFY2(!QFileInfo::exists(config.settingsPath() + ".lock"), qPrintable(log));
}

void DisplayLossTest::serverKilledDuringTheStart_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("normal start") << QStringList();
    QTest::newRow("--locate") << QStringList{"--locate"};
    QTest::newRow("--settings") << QStringList{"--settings"};
}

void DisplayLossTest::serverKilledDuringTheStart()
{
    QFETCH(QStringList, args);
    QRandomGenerator random(seed);
    const QStringList lines{"Cannot connect to the X display", "The X11 connection broke", "XIO:"};
    for (int round = 0; round < 50; ++round) {
        Server server;
        QVERIFY(!server.display.isEmpty());
        std::unique_ptr<RingcastProcess> ringcast;
        {
            const OnDisplay on(server.display);
            ringcast = std::make_unique<RingcastProcess>(args);
        }
        // From 0 to just under 0.4 s, stretched by the timeout scale: if scaledTimeout(1) gives 3,
        // a draw of 100000 sleeps 0.3 s.
        QThread::usleep(random.bounded(0u, 400000u) * uint(scaledTimeout(1)));
        server.kill();
        verifyCleanEnd(*ringcast, lines);
        // A failed check in verifyCleanEnd returns from that function alone, so the loop has to
        // ask for the failure itself to stop at this round.
        if (QTest::currentTestFailed()) {
            qInfo("round %d", round);
            return;
        }
    }
}

void DisplayLossTest::serverKilledDuringTheSave()
{
    QRandomGenerator random(seed);
    const QStringList lines{"Cannot connect to the X display", "The X11 connection broke", "XIO:"};
    // Large enough that a save takes a while.
    const QByteArray text = "[General]\nmaxRadius=120\n[Other]\n; " + QByteArray(900000, 'x') + "\n";
    for (int round = 0; round < 50; ++round) {
        config.write(text);
        Server server;
        QVERIFY(!server.display.isEmpty());
        const OnDisplay on(server.display);
        RingcastProcess dialog({"--settings"});
        {
            // Scoped so that the test's own connection is gone before the server is killed.
            xsupport::XConnection x;
            QVERIFY(x.ok());
            const auto window = x.waitForWindow(QStringLiteral("Ringcast Settings"), scaledTimeout(10000));
            QVERIFY2(window, qPrintable(dialog.lines().join('\n')));
            x.movePointer(window->geometry.left() + 3, window->geometry.center().y());
            x.tap({"Return"});
        }
        QThread::usleep(random.bounded(0u, 60000u) * uint(scaledTimeout(1)));
        server.kill();
        verifyCleanEnd(dialog, lines);
        if (QTest::currentTestFailed()) {
            qInfo("round %d", round);
            return;
        }
        // A torn write matches neither form below: the first is byte for byte the old text, the
        // second needs the new keys and the complete 900000-byte tail.
        const QByteArray saved = config.read();
        // One whole version: the old one, or all the dialog's keys with the rest kept.
        const bool whole = saved == text
                           || (saved.contains("maxRadius=120\n") && saved.contains("\nhotkey=")
                               && saved.endsWith("[Other]\n; " + QByteArray(900000, 'x') + "\n"));
        QVERIFY2(whole, saved.left(300).constData());
    }
}

QTEST_GUILESS_MAIN(DisplayLossTest)
#include "tst_displayloss.moc"
