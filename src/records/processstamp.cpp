#include "processstamp.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace vantrel::records {

namespace {

QString firstLineOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readLine()).trimmed();
}

// Field 22 of /proc/<pid>/stat, the start time in clock ticks since the machine started; empty
// when there is no such process or only its zombie is left. The command name in field 2 may hold
// spaces and parentheses, so fields are counted from its end.
QString processStartOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    constexpr int kStateAfterName = 3 - 3; // fields 3, 4, … follow the name
    constexpr int kStartTimeAfterName = 22 - 3;
    if (fields.size() <= kStartTimeAfterName)
        return {};
    const QByteArray state = fields[kStateAfterName];
    if (state == "Z" || state == "X")
        return {};
    return QString::fromLatin1(fields[kStartTimeAfterName]);
}

QString bootIdentity()
{
    return firstLineOf(QStringLiteral("/proc/sys/kernel/random/boot_id"));
}

} // namespace

ProcessStamp currentProcess()
{
    ProcessStamp stamp;
    stamp.pid = QCoreApplication::applicationPid();
    const QByteArray machine = QSysInfo::machineUniqueId();
    stamp.machineId = machine.isEmpty() ? QStringLiteral("host:") + QSysInfo::machineHostName()
                                        : QString::fromLatin1(machine);
    stamp.bootId = bootIdentity();
    stamp.processStart = processStartOf(stamp.pid);
    return stamp;
}

bool stillRunning(const ProcessStamp& stamp)
{
    const QString boot = bootIdentity();
    if (!boot.isEmpty() && !stamp.bootId.isEmpty() && boot != stamp.bootId)
        return false; // the machine has started again since
    if (!stamp.processStart.isEmpty()) {
        const QString start = processStartOf(stamp.pid);
        return !start.isEmpty() && start == stamp.processStart;
    }
#ifdef Q_OS_UNIX
    if (stamp.pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(stamp.pid), 0) == 0 || errno == EPERM;
#else
    return true; // cannot tell: never call a running session dead
#endif
}

QString loginName()
{
#ifdef Q_OS_UNIX
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    return name;
}

} // namespace vantrel::records
