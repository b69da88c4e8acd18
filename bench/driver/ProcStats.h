#pragma once

#include <QMap>
#include <QString>

#include <optional>

// What the kernel counts for a running process, read from /proc.
namespace procstats {

struct TaskCounters {
    qint64 runNs = 0;    // CPU time, user + system, ns
    qint64 switches = 0; // voluntary + nonvoluntary context switches
};

// Per thread id; empty when the process is gone.
using Snapshot = QMap<qint64, TaskCounters>;

Snapshot snapshot(qint64 pid);

// Change from `before` to `after`; threads born in between count whole.
TaskCounters delta(const Snapshot &before, const Snapshot &after);

struct Memory {
    qint64 rssKb = 0;
    qint64 anonKb = 0;
};

std::optional<Memory> memory(qint64 pid);

} // namespace procstats
