/*
 * Sets up a private X server and runs ringcast and its helper programs on it, timing starts and
 * key presses. startServer() has to succeed first, because it builds the environment that the
 * other processes are given. setLook() then prepares what the next startRingcast() will use, and
 * press() or locate() run the key probe once per measurement. The probe reports times on one line
 * of output, the server's CPU time comes from /proc, and the effect is read from ringcast's log,
 * which is gathered in `log` and consumed through `logCursor`.
 */
#include "bench/driver/Session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {
constexpr int kStartTimeoutMs = 10000;
// Covers a whole probe run, which lasts until the animation has ended.
constexpr int kPressTimeoutMs = 40000;
} // namespace

Session::Session(const QString &ringcastBinary, const QString &keyprobeBinary)
    : ringcastPath(ringcastBinary), keyprobePath(keyprobeBinary)
{
    // Both streams end up in `log`, so its start lines are found whichever stream they are written
    // to.
    ringcast.setProcessChannelMode(QProcess::MergedChannels);
    // Errors pass through to the bench's own stderr, so that stdout holds only the "ready" answer.
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

Session::~Session()
{
    // The clients go before the server they are connected to, and the server goes last.
    stopRingcast();
    // The end of its input is the holder's cue to leave; it is terminated only if it is still
    // there after two seconds.
    holder.closeWriteChannel();
    if (!holder.waitForFinished(2000))
        stopProcess(holder);
    stopProcess(compositor);
    stopProcess(xvfb);
}

std::optional<double> Helper::start(const QString &program, const QStringList &arguments,
                                    const QProcessEnvironment &environment, QString *error)
{
    // Lets the same helper be started again: QProcess refuses to start while it is still running.
    stop();
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray out;
    // Output can arrive in pieces, so reading goes on until a full line is there. The wait also
    // returns false when the program exits, which ends the loop early.
    while (!out.contains('\n') && clock.elapsed() < kStartTimeoutMs && process.waitForReadyRead(kStartTimeoutMs))
        out += process.readAllStandardOutput();
    const double ms = clock.nsecsElapsed() / 1e6;
    // Some other first line is taken as the program's own error message; with no output at all,
    // QProcess supplies the reason.
    if (!out.startsWith("ready")) {
        *error = QFileInfo(program).fileName() + QStringLiteral(": ")
                 + (out.isEmpty() ? process.errorString() : QString::fromLocal8Bit(out.trimmed()));
        stop();
        return std::nullopt;
    }
    return ms;
}

void Helper::stop()
{
    stopProcess(process);
}

bool Helper::ask(const QByteArray &line, const QByteArray &answer, int timeoutMs)
{
    // The newline is added here, so `line` and `answer` are passed without one.
    process.write(line + '\n');
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains(answer + '\n') && clock.elapsed() < timeoutMs && process.waitForReadyRead(timeoutMs))
        out += process.readAllStandardOutput();
    return out.contains(answer + '\n');
}

QString Session::setCompositor(bool on)
{
    if (!on) {
        stopProcess(compositor);
        QThread::sleep(1); // until Qt has heard that the selection is gone
        return QString();
    }
    // Already running, so the one-second wait for the selection is skipped.
    if (compositor.state() == QProcess::Running)
        return QString();
    compositor.setProcessEnvironment(environment);
    compositor.start(QStringLiteral("xcompmgr"), QStringList());
    if (!compositor.waitForStarted(kStartTimeoutMs))
        return QStringLiteral("xcompmgr did not start: ") + compositor.errorString();
    QThread::sleep(1); // until it owns the compositing selection
    return QString();
}

void stopProcess(QProcess &process)
{
    // Makes the call harmless for a process that was never started or has already ended, as when
    // the destructor runs after a failed start.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QString Session::startServer()
{
    if (!home.isValid())
        return QStringLiteral("no temporary folder");
    // -displayfd 1: the server picks a free display and writes its number to stdout.
    xvfb.setStandardErrorFile(home.filePath(QStringLiteral("xvfb.log")));
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-displayfd"),
                                        QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    if (!xvfb.waitForStarted(kStartTimeoutMs))
        return QStringLiteral("Xvfb did not start: ") + xvfb.errorString();
    QByteArray display;
    // The newline marks the number as complete; without waiting for it, "12" could be read as "1".
    while (!display.contains('\n') && xvfb.waitForReadyRead(kStartTimeoutMs))
        display += xvfb.readAllStandardOutput();
    if (!display.contains('\n'))
        return QStringLiteral("Xvfb gave no display number");

    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // Owner-only access, which is what programs expect of XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment = QProcessEnvironment::systemEnvironment();
    // ringcast is measured with its own defaults, as a user would start it;
    // its first-run notification stays off the developer's desktop.
    for (const char *name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_XCB_GL_INTEGRATION", "QT_SCALE_FACTOR",
                             "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    // An answer of "99" becomes the display name ":99".
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    // Only possible now that DISPLAY is set. Waiting for "ready" ensures the idle client is
    // connected before another client can come and go.
    holder.setProcessEnvironment(environment);
    holder.start(keyprobePath, {QStringLiteral("hold")});
    QByteArray ready;
    while (!ready.contains('\n') && holder.waitForReadyRead(kStartTimeoutMs))
        ready += holder.readAllStandardOutput();
    if (!ready.startsWith("ready"))
        return QStringLiteral("the idle client could not connect: ") + QString::fromLocal8Bit(ready.trimmed());
    return QString();
}

// Affects only the next start, since a running ringcast keeps its environment. The file is
// rewritten whole, so no setting from an earlier call is carried over.
void Session::setLook(double newScale, const QByteArray &settings)
{
    scale = newScale;
    const QString folder = home.filePath(QStringLiteral("config/Ringcast"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/Settings.conf"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("[General]\n" + settings);
}

QProcessEnvironment Session::envAt(double at) const
{
    QProcessEnvironment env = environment;
    // At a scale of 1 the variable stays absent, as startServer() removed it, rather than being
    // set to "1".
    if (at != 1)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(at));
    return env;
}

std::optional<double> Session::startRingcast(QString *error)
{
    stopRingcast();
    log.clear();
    // Has to be reset together with `log`, because it is an offset into that text.
    logCursor = 0;
    ringcast.setProcessEnvironment(envAt(scale));
    QElapsedTimer clock;
    clock.start();
    ringcast.start(ringcastPath, QStringList());
    while (!log.contains(QLatin1String("Ringcast started"))) {
        // The wait fails both on silence and when the process ends; the state tells which of the
        // two to report.
        if (clock.elapsed() > kStartTimeoutMs || !ringcast.waitForReadyRead(kStartTimeoutMs)) {
            *error = ringcast.state() == QProcess::Running
                         ? QStringLiteral("no \"Ringcast started\" within %1 ms").arg(kStartTimeoutMs)
                         : QStringLiteral("ringcast exited: ") + log.trimmed().right(120);
            return std::nullopt;
        }
        log += QString::fromLocal8Bit(ringcast.readAll());
    }
    // Nanoseconds are divided by 1e6, which keeps the fraction that elapsed() would drop.
    return clock.nsecsElapsed() / 1e6;
}

void Session::stopRingcast()
{
    stopProcess(ringcast);
}

Session::Press Session::press(qint64 pid)
{
    // A negative pid stands for ringcast itself, and only then is the log searched for an effect.
    const bool ours = pid < 0;
    return probe({QStringLiteral("press"), QString::number(ours ? ringcastPid() : pid)}, ours);
}

Session::Press Session::locate(const QString &command)
{
    // The pid is that of the running ringcast even when another command is passed; the command is
    // only what the probe is told to launch.
    return probe({QStringLiteral("locate"), QString::number(ringcastPid()), command.isEmpty() ? ringcastPath : command},
                 true);
}

Session::Press Session::probe(const QStringList &arguments, bool ours)
{
    Press result;
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // The two snapshots enclose the whole probe run, so the server's work for the probe's own
    // connection is included. The second is taken before the log is read, which keeps that waiting
    // time out.
    const auto serverBefore = procstats::snapshot(serverPid());
    probe.start(keyprobePath, arguments);
    const bool finished = probe.waitForFinished(kPressTimeoutMs);
    result.serverMs = procstats::delta(serverBefore, procstats::snapshot(serverPid())).runNs / 1e6;
    if (!finished) {
        stopProcess(probe);
        result.error = QStringLiteral("the key probe did not finish");
        return result;
    }
    const QString line = QString::fromLocal8Bit(probe.readAll()).trimmed();
    // The line map_us=12500 anim_ms=600 cpu_ns=3400000 gives 12.5 ms to the map and 3.4 ms of CPU.
    // The animation's length must be present but is not stored.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("map_us=(\\d+) anim_ms=(\\d+) cpu_ns=(-?\\d+)")).match(line);
    if (!match.hasMatch()) {
        // Six characters are cut off, the length of "error=".
        result.error = line.startsWith(QLatin1String("error=")) ? line.mid(6) : QStringLiteral("probe: ") + line;
        return result;
    }
    result.mapMs = match.captured(1).toDouble() / 1e3;
    result.cpuMs = match.captured(3).toDouble() / 1e6;
    if (!ours)
        return result;
    // The log reaches this process through a pipe and may lag behind the probe, so it is drained
    // before the effect is looked up.
    pullLog(200);
    result.effect = nextEffect();
    return result;
}

void Session::pullLog(int firstWaitMs)
{
    // The first wait can be long, while later ones last 20 ms: once output has begun, a short
    // silence counts as its end.
    for (int wait = firstWaitMs; ringcast.waitForReadyRead(wait); wait = 20)
        log += QString::fromLocal8Bit(ringcast.readAll());
    log += QString::fromLocal8Bit(ringcast.readAll());
}

// The effect of the next start line not read yet, or -1.
int Session::nextEffect()
{
    // The dot does not match a newline, so position and effect have to be on the same line.
    static const QRegularExpression started(QStringLiteral("Animation started at position: .* effect: (\\d+)"));
    const QRegularExpressionMatch match = started.match(log, logCursor);
    if (!match.hasMatch())
        return -1;
    // Moves past the match so that each start line is handed out once. When nothing matches the
    // cursor stays put, and a line that arrives later is still found.
    logCursor = match.capturedEnd();
    return match.captured(1).toInt();
}
