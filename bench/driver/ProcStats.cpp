/*
 * Reads CPU time, context switches and memory of a process from the text files under /proc. A
 * caller takes one snapshot before and one after the work and passes both to the delta, which sums
 * the change over the threads. A process or thread may vanish at any moment, so an unreadable file
 * leads to a left-out thread or an empty result, not to an error.
 */
#include "bench/driver/ProcStats.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace procstats {

namespace {

// Empty when the file cannot be opened, which callers treat as the thread or process being gone.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

// The number after "key:" in a /proc status file, or -1.
qint64 statusField(const QString &status, const QString &key)
{
    // The anchor at the line start matters: without it "voluntary_ctxt_switches" would also match
    // inside "nonvoluntary_ctxt_switches".
    const QRegularExpression re(QStringLiteral("^%1:\\s*(\\d+)").arg(key),
                                QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = re.match(status);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

std::optional<TaskCounters> task(const QString &dir)
{
    // schedstat's first field is the run time the kernel derives utime and
    // stime from, in ns rather than clock ticks.
    const QStringList sched = readFile(dir + QStringLiteral("/schedstat")).split(QLatin1Char(' '));
    const QString status = readFile(dir + QStringLiteral("/status"));
    // Splitting an empty string still gives one empty element, hence the test of the first field.
    if (sched.isEmpty() || sched.first().isEmpty() || status.isEmpty())
        return std::nullopt;
    TaskCounters counters;
    counters.runNs = sched.first().toLongLong();
    counters.switches = statusField(status, QStringLiteral("voluntary_ctxt_switches"))
                        + statusField(status, QStringLiteral("nonvoluntary_ctxt_switches"));
    return counters;
}

} // namespace

Snapshot snapshot(qint64 pid)
{
    Snapshot result;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList tids = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        // A thread that ended after the folder was listed is left out.
        if (const auto counters = task(base + QLatin1Char('/') + tid))
            result.insert(tid.toLongLong(), *counters);
    }
    return result;
}

TaskCounters delta(const Snapshot &before, const Snapshot &after)
{
    TaskCounters total;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A thread missing from `before` gets zeros. If one thread goes from 5 to 8 ms and a new
        // one has 2 ms, the total is 5 ms; threads present only in `before` add nothing.
        const TaskCounters old = before.value(it.key());
        total.runNs += it->runNs - old.runNs;
        total.switches += it->switches - old.switches;
    }
    return total;
}

std::optional<Memory> memory(qint64 pid)
{
    const QString status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    Memory result;
    result.rssKb = statusField(status, QStringLiteral("VmRSS"));
    result.anonKb = statusField(status, QStringLiteral("RssAnon"));
    // The fields are -1 when the status file is gone or lacks them.
    if (result.rssKb < 0 || result.anonKb < 0)
        return std::nullopt;
    return result;
}

} // namespace procstats
