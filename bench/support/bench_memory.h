#pragma once

// Resident memory of the benchmark process, read from /proc (Linux).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

namespace NorvoBench {

// A field of /proc/self/status in megabytes (VmRSS, VmHWM); -1 where it cannot be read.
inline double memoryMb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Gives freed memory back and starts the high-water mark again from the resident size; false where
// the kernel does not allow it (the mark then counts from the program's start).
inline bool resetPeakMemory()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace NorvoBench
