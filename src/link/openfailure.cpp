/*
 * Works out why a serial device did not open and puts the reason into words for the user. Data
 * runs one way: deviceFacts asks the system, classifyOpenFailure turns those facts and Qt's error
 * code into an OpenFailure, and explainOpenFailure words it. The fields that classification fills
 * or leaves empty choose the wording later, so the two must change together.
 */
#include "openfailure.h"

#include "feedback/echo.h"
#include "lockfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

#ifdef Q_OS_UNIX

// Without an entry in the group database the number itself becomes the name. getgrgid returns
// static storage that a later call may overwrite, so the name is copied at once.
QString groupName(gid_t gid)
{
    const group* g = ::getgrgid(gid);
    return g != nullptr ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

QString userName(uid_t uid)
{
    const passwd* p = ::getpwuid(uid);
    return p != nullptr ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

#endif

} // namespace

DeviceFacts deviceFacts(const QString& devicePath)
{
    DeviceFacts facts;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(devicePath);
    struct stat st {};
    // stat follows symbolic links, so a by-id link is judged by the device it leads to, and a link
    // whose device is gone fails with ENOENT.
    if (::stat(path.constData(), &st) != 0) {
        facts.statError = errno;
        return facts;
    }
    facts.mode = st.st_mode;
    facts.ownerId = st.st_uid;
    facts.groupId = st.st_gid;
    facts.ownerName = userName(st.st_uid);
    facts.groupName = groupName(st.st_gid);
    // Only EACCES counts as a refusal. Any other failure of access, such as a read-only file
    // system, leaves this true, so that classification goes on to the lock holder and Qt's error.
    facts.mayReadWrite = ::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES;
    // A udev rule matches the kernel's name, so links are resolved first: a by-id path leading to
    // /dev/ttyUSB0 gives "ttyUSB0".
    facts.kernelName = QFileInfo(QFileInfo(devicePath).canonicalFilePath()).fileName();
    facts.lockHolder = lockfile::lockHolder(devicePath);
    if (facts.lockHolder != 0)
        facts.holderName = lockfile::processName(facts.lockHolder);
#else
    Q_UNUSED(devicePath);
#endif
    return facts;
}

// On Unix the facts are tested first and each match returns, so Qt's error code decides only when
// the path leads to a character device that is not refused and has no known lock holder.
OpenFailure classifyOpenFailure(const QString& devicePath, const DeviceFacts& facts,
                                QSerialPort::SerialPortError error, const QString& errorString)
{
    OpenFailure f;
    f.devicePath = devicePath;
    f.systemText = errorString;
#ifdef Q_OS_UNIX
    // Must come first: after a failed stat the mode is still 0, which the next test would take for
    // something other than a character device. EACCES here means that a folder on the path refused
    // the search, not the device itself, hence pathClosed.
    if (facts.statError != 0) {
        f.cause = (facts.statError == ENOENT || facts.statError == ENOTDIR)
                      ? OpenFailure::Cause::Missing
                  : facts.statError == EACCES ? OpenFailure::Cause::PermissionDenied
                                              : OpenFailure::Cause::Other;
        f.pathClosed = facts.statError == EACCES;
        return f;
    }
    if (!S_ISCHR(facts.mode)) {
        f.cause = OpenFailure::Cause::NotSerial;
        f.kind = lockfile::kindOf(facts.mode);
        return f;
    }
    if (!facts.mayReadWrite) {
        f.cause = OpenFailure::Cause::PermissionDenied;
        f.owner = facts.ownerName;
        f.deviceName = facts.kernelName;
        // Joining the group helps only when the group may read and write the device; joining
        // root is never the advice.
        const bool groupMayUse = (facts.mode & S_IRGRP) != 0 && (facts.mode & S_IWGRP) != 0;
        // Mode 0660 with group dialout names the group; 0640 or 0600 leaves it empty, and
        // permissionText then turns to the owner.
        if (groupMayUse && facts.groupId != 0)
            f.group = facts.groupName;
        return f;
    }
    if (facts.lockHolder != 0) {
        f.cause = OpenFailure::Cause::Busy;
        f.holderPid = facts.lockHolder;
        f.holderName = facts.holderName;
        return f;
    }
    switch (error) {
    case QSerialPort::PermissionError: // EBUSY: opened for exclusive use elsewhere
        // No process is known here: holderPid stays 0 and the message names no program.
        f.cause = OpenFailure::Cause::Busy;
        return f;
    case QSerialPort::DeviceNotFoundError:
        f.cause = OpenFailure::Cause::Missing;
        return f;
    case QSerialPort::UnsupportedOperationError:
        f.cause = OpenFailure::Cause::NotSerial; // a device without serial settings
        return f;
    default:
        break;
    }
#else
    // Without the Unix facts only Qt's code is left, and a refused open is read as a port in use.
    Q_UNUSED(facts);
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

namespace {

// The order matters. A closed path leaves group and owner both empty, so it is tested before the
// empty owner, whose plain sentence would otherwise hide it.
QString permissionText(const OpenFailure& f)
{
    if (!f.group.isEmpty())
        return QStringLiteral("permission denied. The device belongs to the group \"%1\"; add "
                              "yourself to it with \"sudo usermod -aG %1 $USER\", then log out "
                              "and in again.")
            .arg(echo(f.group));
    if (f.pathClosed)
        return QStringLiteral("permission denied: a folder on its path may not be entered by "
                              "this user.");
    if (f.owner.isEmpty())
        return QStringLiteral("permission denied.");
    const QString who = f.owner == QLatin1String("root")
                            ? QStringLiteral("root alone")
                            : QStringLiteral("the user \"%1\" alone").arg(echo(f.owner));
    const QString kernel = f.deviceName.isEmpty() ? QStringLiteral("ttyUSB0") : echo(f.deviceName);
    return QStringLiteral("permission denied: the device is open to %1, and no group may use it. "
                          "An administrator can open it to a group with a udev rule, for example "
                          "the line SUBSYSTEM==\"tty\", KERNEL==\"%2\", GROUP=\"dialout\", "
                          "MODE=\"0660\" in a file under /etc/udev/rules.d/, then \"sudo udevadm "
                          "trigger\" and \"sudo usermod -aG dialout $USER\" for you.")
        .arg(who, kernel);
}

} // namespace

QString explainOpenFailure(const QString& entry, const OpenFailure& f,
                           const QList<SerialPortDescription>& present)
{
    // Both values go into one arg call, which replaces them in a single pass: a "%2" inside the
    // entry's text is not taken for a placeholder.
    const QString head =
        QStringLiteral("%1 could not be opened at %2: ").arg(echo(entry), echo(f.devicePath));
    switch (f.cause) {
    case OpenFailure::Cause::Missing: {
        if (present.isEmpty())
            return head + QStringLiteral("the device does not exist, and no serial port is "
                                         "present. Plug the adapter in, or choose the device "
                                         "in \"Port Settings...\".");
        QStringList names;
        for (const SerialPortDescription& p : present) {
            // With a summary an item reads "/dev/ttyUSB0 (FT232R USB UART, FTDI)", without one
            // just the path.
            const QString summary = p.summary();
            names.append(summary.isEmpty() ? echo(p.preferredPath())
                                           : QStringLiteral("%1 (%2)").arg(echo(p.preferredPath()),
                                                                           echo(summary)));
        }
        return head + QStringLiteral("the device does not exist. Serial ports present: %1.")
                          .arg(names.join(QStringLiteral("; ")));
    }
    case OpenFailure::Cause::PermissionDenied:
        return head + permissionText(f);
    case OpenFailure::Cause::Busy:
        if (f.holderPid == 0)
            return head + QStringLiteral("another program holds it. Close that program, or "
                                         "choose another port.");
        // Tested before the general wording, which would tell the user to close the very program
        // showing the message.
        if (f.holderPid == QCoreApplication::applicationPid())
            return head + QStringLiteral("this program already holds it on another port.");
        return head +
               QStringLiteral("another program holds it: %1 (process %2). Close that "
                              "program, or choose another port.")
                   .arg(f.holderName.isEmpty() ? QStringLiteral("unknown") : echo(f.holderName))
                   .arg(f.holderPid);
    case OpenFailure::Cause::NotSerial:
        // classifyOpenFailure leaves the kind empty for Qt's UnsupportedOperationError and sets it
        // when the mode is not that of a character device.
        if (f.kind.isEmpty())
            return head + QStringLiteral("it is a device that takes no serial line settings, so "
                                         "it is no serial port. Choose the serial port in "
                                         "\"Port Settings...\".");
        return head + QStringLiteral("it is %1, not a serial device.").arg(f.kind);
    // classifyOpenFailure does not yield this cause. An empty kind selects the size wording, so
    // lockFileSize must be set then.
    case OpenFailure::Cause::LockFile: {
        const QString what = f.kind.isEmpty()
                                 ? QStringLiteral("holds %1 bytes, far more than a lock file does")
                                       .arg(f.lockFileSize)
                                 : QStringLiteral("is %1, not a regular file").arg(f.kind);
        return head + QStringLiteral("its lock file %1 %2, so the port was not opened (opening "
                                     "it would have read that file). Remove it (\"sudo rm %1\"), "
                                     "then try again.")
                          .arg(echo(f.lockFile), what);
    }
    case OpenFailure::Cause::Other:
        break;
    }
    return head + (f.systemText.isEmpty() ? QStringLiteral("the system gave no reason.")
                                          : echo(f.systemText) + QLatin1Char('.'));
}

} // namespace vantrel
