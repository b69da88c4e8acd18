#pragma once

#include <QRect>
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Points XDG_CONFIG_HOME at a fresh folder so no test touches the user's
// settings. Create it before the first QSettings of the process: Qt keeps the
// folder it found first.
class TempConfig {
public:
    TempConfig();
    QString settingsPath() const;
    void write(const QByteArray &iniText) const;
    QByteArray read() const;
    void remove() const;

private:
    QTemporaryDir dir;
};

// Collects the lines of the Qt message log while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    int count(const QString &line) const;
    void clear();
};

// The real ringcast binary, its message log read from standard error. It
// runs in the C locale without a session bus unless `extraEnv` says otherwise.
class RingcastProcess {
public:
    // A command that runs the binary, e.g. {"setpriv", "--bounding-set", ...}.
    struct Launcher {
        QStringList command;
    };

    explicit RingcastProcess(const QStringList &args = {}, const QStringList &extraEnv = {});
    RingcastProcess(const Launcher &launcher, const QStringList &args, const QStringList &extraEnv = {});
    ~RingcastProcess();

    // Waits until a log line contains `text`; `from` skips earlier lines.
    bool waitForLine(const QString &text, int timeoutMs = 5000, int from = 0);
    // Both read what the program has written so far first.
    int countLines(const QString &text);
    QStringList lines();
    // The exit status, kTimedOut while still running, kCrashed after a signal.
    static constexpr int kTimedOut = -1;
    static constexpr int kCrashed = -2;
    int waitForExit(int timeoutMs = 5000);
    qint64 pid() const { return process.processId(); }
    QProcess &raw() { return process; }

private:
    void readOutput();

    QProcess process;
    QByteArray pending;
    QStringList collected;
};

QString ringcastBinary();

// `ms` stretched by RINGCAST_TEST_SLOWDOWN (a whole factor, 1 when unset):
// sanitized builds run the program and the tests several times slower.
int scaledTimeout(int ms);

// Whether `window` is where the overlay plays an effect at `pointer`:
// centred on it, but where the edges of `screens` cut it off.
bool centredOn(const QRect &window, const QPoint &pointer, const QRect &screens);

} // namespace testsupport
