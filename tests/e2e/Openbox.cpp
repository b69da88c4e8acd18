/*
 * Starts a window manager or an xterm as a child process and blocks until the X display shows it
 * at work. Nothing is thrown on a failed start or a timeout: ok() stays false or window() stays 0,
 * so callers have to check. The destructors kill the processes.
 */
#include "tests/e2e/Openbox.h"

#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace {

// Nothing of theirs outlives the test's server; no need to ask them nicely.
void end(QProcess &process)
{
    process.kill();
    process.waitForFinished(3000);
}

} // namespace

Openbox::Openbox(const xsupport::XConnection &x)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process.waitForStarted(5000))
        return;
    // A started process may not manage windows yet, so the display is polled every 10 ms.
    QDeadlineTimer deadline(testsupport::scaledTimeout(10000));
    while (!x.windowManagerRunning() && !deadline.hasExpired())
        QThread::msleep(10);
    running = x.windowManagerRunning();
}

Openbox::~Openbox()
{
    end(process);
}

I3::I3(const xsupport::XConnection &x)
{
    const QString config = folder.filePath(QStringLiteral("config"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("# i3 config file (v4)\nfont pango:monospace 8\n") < 0)
        return;
    // Flushes the text to disk before i3 reads it.
    file.close();
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("i3"), {QStringLiteral("-c"), config});
    if (!process.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(testsupport::scaledTimeout(10000));
    while (!x.windowManagerRunning() && !deadline.hasExpired())
        QThread::msleep(10);
    running = x.windowManagerRunning();
}

I3::~I3()
{
    end(process);
}

bool I3::command(const QString &text)
{
    QProcess message;
    message.start(QStringLiteral("i3-msg"), {text});
    // The exit code alone is not enough: i3's JSON reply must also report success.
    return message.waitForFinished(testsupport::scaledTimeout(5000)) && message.exitCode() == 0
           && message.readAllStandardOutput().contains("\"success\":true");
}

Xterm::Xterm(const xsupport::XConnection &x, const QByteArray &instance, const QByteArray &className)
{
    process.start(QStringLiteral("xterm"),
                  {QStringLiteral("-name"), QString::fromLatin1(instance), QStringLiteral("-class"),
                   QString::fromLatin1(className), QStringLiteral("-geometry"), QStringLiteral("80x24+100+100"),
                   QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
    if (!process.waitForStarted(5000))
        return;
    // Found by its instance name; no match within the time limit leaves 0.
    client = x.waitForClient(instance, 10000).value_or(0);
}

Xterm::~Xterm()
{
    end(process);
}
