/*
 * Gives tests a throwaway settings folder, a record of the Qt message log, and the program under
 * test as a child process with its output split into lines. A TempConfig changes this process's
 * environment, which a child inherits, so create it before the child starts. Bytes from the child
 * go through `pending` into `collected`, one entry for each finished line, and the methods that
 * look at `collected` call readOutput first.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>

namespace testsupport {

TempConfig::TempConfig()
{
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
}

QString TempConfig::settingsPath() const
{
    return dir.path() + QStringLiteral("/Ringcast/Settings.conf");
}

void TempConfig::write(const QByteArray &iniText) const
{
    // QFile::open creates no folders, and the temporary directory starts out empty.
    QDir().mkpath(dir.path() + QStringLiteral("/Ringcast"));
    QFile file(settingsPath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(iniText);
    // The bytes have to reach the file before its time is set, or the write at closing would move
    // the time again.
    file.flush();
    // QSettings skips rereading a file whose size and modification time look
    // unchanged; two quick writes of equal length would otherwise go unseen.
    static qint64 stamp = QDateTime::currentSecsSinceEpoch();
    // The time goes up by a whole second with each write: from a start of 1000, three quick writes
    // get 1001, 1002 and 1003.
    file.setFileTime(QDateTime::fromSecsSinceEpoch(++stamp), QFileDevice::FileModificationTime);
}

QByteArray TempConfig::read() const
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TempConfig::remove() const
{
    QFile::remove(settingsPath());
}

namespace {
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock ends before the previous handler runs, so a slow handler, or one that logs
        // itself, does not hold or wait for it.
        QMutexLocker lock(&logMutex);
        logLines.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    clear();
    previousHandler = qInstallMessageHandler(recordMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&logMutex);
    return logLines;
}

int LogCapture::count(const QString &line) const
{
    // Counts whole lines equal to `line`, while RingcastProcess::countLines looks for a part of a
    // line.
    return lines().count(line);
}

void LogCapture::clear()
{
    QMutexLocker lock(&logMutex);
    logLines.clear();
}

int scaledTimeout(int ms)
{
    // An unset or non-numeric variable reads as 0 and becomes 1. With a factor of 3, 5000 ms
    // become 15000.
    static const int factor = qMax(1, qEnvironmentVariableIntValue("RINGCAST_TEST_SLOWDOWN"));
    return ms * factor;
}

bool centredOn(const QRect &window, const QPoint &pointer, const QRect &screens)
{
    // Takes the pointer's distances to the two sides of the window. They must be equal, or the
    // shorter side must lie on the screen's edge: a window from 0 to 150 with the pointer at 50
    // gives 50 and 100, which passes if the screens start at 0.
    const auto axis = [](int before, int after, bool cutBefore, bool cutAfter) {
        return before > 0 && after > 0 && (before == after || (before < after ? cutBefore : cutAfter));
    };
    const int right = window.x() + window.width(), bottom = window.y() + window.height();
    return screens.contains(window)
        && axis(pointer.x() - window.x(), right - pointer.x(), window.x() == screens.x(),
                right == screens.x() + screens.width())
        && axis(pointer.y() - window.y(), bottom - pointer.y(), window.y() == screens.y(),
                bottom == screens.y() + screens.height());
}

QString ringcastBinary()
{
    return QStringLiteral(RINGCAST_BINARY);
}

RingcastProcess::RingcastProcess(const QStringList &args, const QStringList &extraEnv)
    : RingcastProcess(Launcher{}, args, extraEnv)
{
}

RingcastProcess::RingcastProcess(const Launcher &launcher, const QStringList &args, const QStringList &extraEnv)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The user's language and session bus stay out: a test names the ones it
    // needs, and no test's notification reaches the user's desktop.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Without any address libdbus would fork to launch a bus when Qt's
    // accessibility asks for one, and a child stuck in that fork (seen under
    // TSan) keeps the X connection, and with it the display's claim.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // Runs after the defaults so that a test can override them. "A=b=c" sets A to "b=c", and a
    // bare "A" removes the variable.
    for (const QString &entry : extraEnv) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            env.remove(entry);
        else
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = launcher.command;
    command << ringcastBinary() << args;
    process.start(command.takeFirst(), command);
    process.waitForStarted();
}

RingcastProcess::~RingcastProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void RingcastProcess::readOutput()
{
    pending += process.readAll();
    int newline;
    // An unfinished line waits in `pending`: "one\ntw" adds "one" and keeps "tw" for the next
    // read.
    while ((newline = pending.indexOf('\n')) >= 0) {
        collected.append(QString::fromLocal8Bit(pending.left(newline)));
        pending.remove(0, newline + 1);
    }
}

QStringList RingcastProcess::lines()
{
    readOutput();
    return collected;
}

int RingcastProcess::countLines(const QString &text)
{
    readOutput();
    int n = 0;
    for (const QString &line : collected)
        n += line.contains(text) ? 1 : 0;
    return n;
}

bool RingcastProcess::waitForLine(const QString &text, int timeoutMs, int from)
{
    QDeadlineTimer deadline(scaledTimeout(timeoutMs));
    for (;;) {
        readOutput();
        for (int i = from; i < collected.size(); ++i)
            if (collected.at(i).contains(text))
                return true;
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        // Waits in slices of at most 50 ms, so the deadline and the process state are looked at
        // again even when no output comes.
        process.waitForReadyRead(int(qMin<qint64>(50, deadline.remainingTime())));
    }
}

int RingcastProcess::waitForExit(int timeoutMs)
{
    if (!process.waitForFinished(scaledTimeout(timeoutMs)))
        return kTimedOut;
    readOutput();
    // Once the program has ended no newline can follow, so a last line without one is taken as it
    // is.
    if (!pending.isEmpty()) {
        collected.append(QString::fromLocal8Bit(pending));
        pending.clear();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : kCrashed;
}

} // namespace testsupport
