#pragma once

#include "portlist.h"

#include <QSerialPort>
#include <QString>

namespace vantrel {

// Why a serial device did not open, as far as the system lets us tell.
struct OpenFailure {
    enum class Cause {
        Missing,          // no such device
        PermissionDenied, // the user may not open it
        Busy,             // another program (or another port of this one) holds it
        NotSerial,        // a plain file, a folder, a device that is not a serial line
        LockFile,         // its lock file is not one QSerialPort may read: it was not opened
        Other,
    };
    Cause cause = Cause::Other;
    QString devicePath;
    // PermissionDenied: the group that may read and write the device (never root); empty when
    // no such group exists, and then `owner` alone (or root) may open it.
    QString group;
    QString owner;           // PermissionDenied: the user who owns the device
    QString deviceName;      // PermissionDenied: its kernel name, for a udev rule ("ttyUSB0")
    bool pathClosed = false; // PermissionDenied: a folder on the path may not be entered
    qint64 holderPid = 0;    // Busy: the process its lock file names; 0 when unknown
    QString holderName;      // Busy: that process's name, when known
    QString kind;            // NotSerial: "a plain file", "a folder", ...; empty for a device
                             // that does not take serial settings. LockFile: what the file is.
    QString lockFile;        // LockFile: its path
    qint64 lockFileSize = 0; // LockFile: its size when it is a regular file far too long
    QString systemText;      // Other: what the system said
};

// What the system says about a device that did not open, gathered before any of it is judged.
struct DeviceFacts {
    int statError = 0; // errno of stat(), 0 when it succeeded
    unsigned mode = 0;
    unsigned ownerId = 0;
    unsigned groupId = 0;
    QString ownerName;
    QString groupName;
    bool mayReadWrite = true; // access(R_OK | W_OK) succeeded
    qint64 lockHolder = 0;    // the live process a lock file of the device names, or 0
    QString holderName;
    QString kernelName; // the name of the device it leads to ("ttyUSB0")
};

// Looks at the device and its lock files, each read bounded and without blocking.
DeviceFacts deviceFacts(const QString& devicePath);

// Works out why `devicePath` did not open from what Qt reported and what the system says.
// Permission comes first, then the lock files: Qt reports a refused lock file and a refused
// open() alike as PermissionError, and a lock file anyone may write must not hide the true cause.
OpenFailure classifyOpenFailure(const QString& devicePath, const DeviceFacts& facts,
                                QSerialPort::SerialPortError error, const QString& errorString);

inline OpenFailure diagnoseOpenFailure(const QString& devicePath,
                                       QSerialPort::SerialPortError error,
                                       const QString& errorString)
{
    return classifyOpenFailure(devicePath, deviceFacts(devicePath), error, errorString);
}

// The detail line of the "Serial Port Failure" box, and the command-line program's message:
// "COM1 could not be opened at /dev/ttyUSB0: ..." with the cause and what to do about it.
// `present` are the serial ports present, named when the device does not exist. Every value
// from outside is repeated through echo().
QString explainOpenFailure(const QString& entry, const OpenFailure& failure,
                           const QList<SerialPortDescription>& present);

} // namespace vantrel
