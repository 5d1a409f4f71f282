#pragma once

#include <QString>

namespace vantrel::records {

// Enough about a process to tell later, on the same machine, whether it still runs: a process
// id alone may have been given to another process since, and a machine restarted since has no
// process of before.
struct ProcessStamp {
    qint64 pid = 0;
    QString machineId;    // the machine's own identity (machine-id), else "host:<name>"
    QString bootId;       // changes with every start of the machine; empty where unknown
    QString processStart; // the process's start time as the kernel counts it; empty where unknown
};

ProcessStamp currentProcess();

// Whether the process of `stamp`, a stamp of this machine, still runs.
bool stillRunning(const ProcessStamp& stamp);

// The name of the user this program runs as.
QString loginName();

} // namespace vantrel::records
