#include "tests/reliability/Hotkey.h"

#include <QtTest>

#include <signal.h>

using testsupport::RingcastProcess;

// The X server killed under a running instance while an animation plays: the
// program must end by itself with an exit status, never by a signal.
class ServerLossTest : public QObject {
    Q_OBJECT

private slots:
    void serverKilledWhileAnimating_data();
    void serverKilledWhileAnimating();

private:
    testsupport::TempConfig config;
};

void ServerLossTest::serverKilledWhileAnimating_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

void ServerLossTest::serverKilledWhileAnimating()
{
    QFETCH(int, signal);
    // Several rounds: the program's threads race to notice the hang-up.
    for (int round = 0; round < 3; ++round) {
        QProcess server;
        server.start("Xvfb", {"-noreset", "-nolisten", "tcp", "-displayfd", "1", "-screen", "0",
                              "800x600x24"});
        QVERIFY(server.waitForReadyRead(10000));
        const QByteArray display = ":" + server.readLine().trimmed();
        const QByteArray ownDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", display);
        std::unique_ptr<RingcastProcess> ringcast;
        {
            xsupport::XConnection x;
            QVERIFY(x.ok());
            // Qt ends the process from the GUI thread once the server is gone,
            // so the listener thread, ended by then, is never joined.
            const QString tsan = qEnvironmentVariable("TSAN_OPTIONS") + ":report_thread_leaks=0";
            ringcast = startListening(x, QStringLiteral("Animation started"), {"TSAN_OPTIONS=" + tsan});
            QVERIFY(ringcast);
            // Restarts keep the overlay painting when the server goes.
            for (int i = 0; i < 20; ++i)
                pressHotkey(x);
        }
        qputenv("DISPLAY", ownDisplay);
        ::kill(pid_t(server.processId()), signal);
        QVERIFY(server.waitForFinished(10000));
        const int status = ringcast->waitForExit(20000);
        QVERIFY2(status != RingcastProcess::kTimedOut, "still running without its X server");
        QVERIFY2(status != RingcastProcess::kCrashed,
                 qPrintable(QString("signal %1\n").arg(ringcast->raw().exitCode())
                            + ringcast->lines().join('\n')));
        qInfo("round %d: exit status %d", round, status);
    }
}

QTEST_GUILESS_MAIN(ServerLossTest)
#include "tst_serverloss.moc"
