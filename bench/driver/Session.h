#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include "bench/driver/ProcStats.h"

#include <optional>

// A private Xvfb with one idle client kept connected (a lone client's
// disconnect would reset the server), and the ringcast process under test.
class Session {
public:
    struct Press {
        double mapMs = 0;  // XTest key press to the overlay's MapNotify
        double cpuMs = 0;  // ringcast's CPU time from the press to the unmap
        int effect = -1;   // from ringcast's start line
        QString error;     // empty when the press was measured
    };

    Session(const QString &ringcast, const QString &keyprobe);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Empty on success, else why the server is not usable. With `composited`
    // a compositing manager (xcompmgr) runs on it too.
    QString startServer(bool composited);
    qint64 serverPid() const { return xvfb.processId(); }

    // Starts ringcast; ms until it logged "Ringcast started", or nullopt with
    // `error` set.
    std::optional<double> startRingcast(QString *error);
    void stopRingcast();
    qint64 ringcastPid() const { return ringcast.processId(); }
    bool ringcastRunning() const { return ringcast.state() == QProcess::Running; }

    // CPU time and context switches of a plain Xlib loop querying the pointer
    // every 20 ms, over `seconds`: what the shake poll costs at the least.
    std::optional<procstats::TaskCounters> pollFloor(int seconds);

    // One Ctrl+Alt+M through the probe, waiting for the animation's end.
    Press press();

private:
    void pullLog(int firstWaitMs);
    int nextEffect();
    static void stop(QProcess &process);

    QString ringcastPath;
    QString keyprobePath;
    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess xvfb;
    QProcess holder;
    QProcess compositor;
    QProcess ringcast;
    QString log;
    int logCursor = 0;
};
