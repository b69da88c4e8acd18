/*
 * Drives the real program by its hotkey and follows it through the lines it prints.
 * startListening() may press several times before an answer is seen, so more than one animation
 * can be set off; waitForLastFinish() lets a caller wait until they are over.
 */
#include "tests/reliability/Hotkey.h"

#include <QDeadlineTimer>
#include <QThread>

using testsupport::RingcastProcess;

void pressHotkey(xsupport::XConnection &x)
{
    x.tap({"Control_L", "Alt_L", "m"});
}

std::unique_ptr<RingcastProcess> startListening(xsupport::XConnection &x, const QString &answer,
                                                const QStringList &env)
{
    auto process = std::make_unique<RingcastProcess>(QStringList(), env);
    if (!process->waitForLine(QStringLiteral("Ringcast started"), 10000))
        return nullptr;
    // Up to 50 presses with a wait of 200 after each; on giving up, the process object is
    // destroyed with `process`.
    for (int attempt = 0; attempt < 50; ++attempt) {
        pressHotkey(x);
        if (process->waitForLine(answer, 200))
            return process;
    }
    return nullptr;
}

namespace {
// Reads from the newest line back: started, finished, started gives false. With no animation line
// at all it gives true.
bool lastAnimationLineIsFinish(const QStringList &lines)
{
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->contains(QLatin1String("Animation finished")))
            return true;
        if (it->contains(QLatin1String("Animation started")))
            return false;
    }
    return true;
}
} // namespace

bool waitForLastFinish(xsupport::XConnection &x, RingcastProcess &process, int timeoutMs)
{
    QDeadlineTimer deadline(testsupport::scaledTimeout(timeoutMs));
    while (!deadline.hasExpired()) {
        if (lastAnimationLineIsFinish(process.lines()) && !x.findOverlay())
            return true;
        // Looks only at lines from now on, and returns after 100 at the latest so that the overlay
        // is checked again.
        process.waitForLine(QStringLiteral("Animation finished"), 100, process.lines().size());
    }
    return false;
}
