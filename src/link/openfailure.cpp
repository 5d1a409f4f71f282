#include "openfailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

#ifdef Q_OS_UNIX

// The folders QSerialPort looks in for a writable place to put its lock file, in its order.
const char* const kLockFolders[] = {"/var/lock",         "/etc/locks", "/var/spool/locks",
                                    "/var/spool/uucp",   "/tmp",       "/var/tmp",
                                    "/var/lock/lockdev", "/run/lock"};

// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3, as QSerialPort names them.
QString lockFileName(const QString& devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool processIsAlive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// The live process a lock file of the device names, or 0.
qint64 lockHolder(const QString& devicePath)
{
    QStringList names{lockFileName(devicePath)};
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != devicePath)
        names.append(lockFileName(canonical));
    for (const char* folder : kLockFolders) {
        for (const QString& name : names) {
            QFile lock(QLatin1String(folder) + QLatin1Char('/') + name);
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            // QLockFile writes the process id on the first line; older tools pad it with blanks.
            const qint64 pid = lock.readLine().trimmed().toLongLong();
            if (processIsAlive(pid))
                return pid;
        }
    }
    return 0;
}

QString groupName(gid_t gid)
{
    const group* g = ::getgrgid(gid);
    return g != nullptr ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISREG(mode))
        return QStringLiteral("a plain file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    return QStringLiteral("not a character device");
}

#endif

} // namespace

OpenFailure diagnoseOpenFailure(const QString& devicePath, QSerialPort::SerialPortError error,
                                const QString& errorString)
{
    OpenFailure f;
    f.devicePath = devicePath;
    f.systemText = errorString;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(devicePath);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        f.cause = (errno == ENOENT || errno == ENOTDIR) ? OpenFailure::Cause::Missing
                  : errno == EACCES                     ? OpenFailure::Cause::PermissionDenied
                                                        : OpenFailure::Cause::Other;
        return f;
    }
    if (!S_ISCHR(st.st_mode)) {
        f.cause = OpenFailure::Cause::NotSerial;
        f.kind = kindOf(st.st_mode);
        return f;
    }
    if (const qint64 holder = lockHolder(devicePath)) {
        f.cause = OpenFailure::Cause::Busy;
        f.holderPid = holder;
        f.holderName = processName(holder);
        return f;
    }
    if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        f.cause = OpenFailure::Cause::PermissionDenied;
        f.group = groupName(st.st_gid);
        return f;
    }
    switch (error) {
    case QSerialPort::PermissionError: // EBUSY: opened for exclusive use elsewhere
        f.cause = OpenFailure::Cause::Busy;
        return f;
    case QSerialPort::DeviceNotFoundError:
        f.cause = OpenFailure::Cause::Missing;
        return f;
    case QSerialPort::UnsupportedOperationError:
        f.cause = OpenFailure::Cause::NotSerial;
        f.kind = QStringLiteral("a device that is not a serial line");
        return f;
    default:
        break;
    }
#else
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        f.cause = OpenFailure::Cause::Missing;
        return f;
    case QSerialPort::PermissionError:
        f.cause = OpenFailure::Cause::Busy;
        return f;
    default:
        break;
    }
#endif
    f.cause = OpenFailure::Cause::Other;
    return f;
}

QString explainOpenFailure(const QString& entry, const OpenFailure& f,
                           const QList<SerialPortDescription>& present)
{
    const QString head = QStringLiteral("%1 could not be opened at %2: ").arg(entry, f.devicePath);
    switch (f.cause) {
    case OpenFailure::Cause::Missing: {
        if (present.isEmpty())
            return head + QStringLiteral("the device does not exist, and no serial port is "
                                         "present. Plug the adapter in, or choose the device "
                                         "in \"Port Settings...\".");
        QStringList names;
        for (const SerialPortDescription& p : present) {
            const QString summary = p.summary();
            names.append(summary.isEmpty()
                             ? p.preferredPath()
                             : QStringLiteral("%1 (%2)").arg(p.preferredPath(), summary));
        }
        return head + QStringLiteral("the device does not exist. Serial ports present: %1.")
                          .arg(names.join(QStringLiteral("; ")));
    }
    case OpenFailure::Cause::PermissionDenied:
        if (f.group.isEmpty())
            return head + QStringLiteral("permission denied.");
        return head + QStringLiteral("permission denied. The device belongs to the group "
                                     "\"%1\"; add yourself to it with "
                                     "\"sudo usermod -aG %1 $USER\", then log out and in again.")
                          .arg(f.group);
    case OpenFailure::Cause::Busy:
        if (f.holderPid == 0)
            return head + QStringLiteral("another program holds it. Close that program, or "
                                         "choose another port.");
        if (f.holderPid == QCoreApplication::applicationPid())
            return head + QStringLiteral("this program already holds it on another port.");
        return head + QStringLiteral("another program holds it: %1 (process %2). Close that "
                                     "program, or choose another port.")
                          .arg(f.holderName.isEmpty() ? QStringLiteral("unknown") : f.holderName)
                          .arg(f.holderPid);
    case OpenFailure::Cause::NotSerial:
        return head + QStringLiteral("it is %1, not a serial device.").arg(f.kind);
    case OpenFailure::Cause::Other:
        break;
    }
    return head + (f.systemText.isEmpty() ? QStringLiteral("the system gave no reason.")
                                          : f.systemText + QLatin1Char('.'));
}

} // namespace vantrel
