#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include "bench/driver/ProcStats.h"

#include <optional>

// A program of the bench that prints "ready" once it is set up: ringcast's
// references, the pointer mover.
class Helper {
public:
    Helper() = default;
    ~Helper() { stop(); }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    // ms from the start to "ready", or nullopt with `error` set.
    std::optional<double> start(const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &environment, QString *error);
    void stop();
    qint64 pid() const { return process.processId(); }
    // Writes one line and waits for `answer` on a line of its own.
    bool ask(const QByteArray &line, const QByteArray &answer, int timeoutMs);

private:
    QProcess process;
};

// A private Xvfb with one idle client kept connected (a lone client's
// disconnect would reset the server), and the ringcast process under test.
class Session {
public:
    struct Press {
        double mapMs = 0;  // XTest key press (or the command's spawn) to the overlay's MapNotify
        double cpuMs = 0;  // ringcast's CPU time from the press to the unmap
        double serverMs = 0; // the X server's CPU time over the same span
        int effect = -1;   // from ringcast's start line
        QString error;     // empty when the press was measured
    };

    Session(const QString &ringcast, const QString &keyprobe);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Empty on success, else why the server is not usable.
    QString startServer();
    qint64 serverPid() const { return xvfb.processId(); }
    const QProcessEnvironment &env() const { return environment; }

    // A compositing manager (xcompmgr) on the server, or none; empty on success.
    QString setCompositor(bool on);

    // What the next ringcast start gets: QT_SCALE_FACTOR (1: unset) and the
    // lines of its settings file's [General] section.
    void setLook(double scale, const QByteArray &settings);
    // The environment of a program drawn at `scale`.
    QProcessEnvironment envAt(double scale) const;

    // Starts ringcast; ms until it logged "Ringcast started", or nullopt with
    // `error` set.
    std::optional<double> startRingcast(QString *error);
    void stopRingcast();
    qint64 ringcastPid() const { return ringcast.processId(); }
    bool ringcastRunning() const { return ringcast.state() == QProcess::Running; }

    // One Ctrl+Alt+M through the probe, waiting for the animation's end:
    // ringcast's, or that of the program `pid` (no effect read then).
    Press press(qint64 pid = -1);
    // The same for "ringcast --locate", handed to the running copy; or for
    // another program that asks it alike.
    Press locate(const QString &command = QString());

private:
    // The probe run with `arguments`; the effect is read from ringcast's log
    // when `ours`.
    Press probe(const QStringList &arguments, bool ours);
    void pullLog(int firstWaitMs);
    int nextEffect();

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
    double scale = 1;
};

// Ends `process`: terminate, then kill.
void stopProcess(QProcess &process);
