#pragma once

#include <QFile>
#include <QString>

// The resident set size of process `pid` (0: this one) in KiB, from
// /proc/<pid>/status; -1 when it cannot be read.
inline qint64 residentKiB(qint64 pid = 0)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Leaves room for the allocator's bookkeeping, never for a leak per animation.
inline constexpr qint64 kFlatKiB = 1024;
