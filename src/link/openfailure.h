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
        Other,
    };
    Cause cause = Cause::Other;
    QString devicePath;
    QString group;        // PermissionDenied: the group the device belongs to
    qint64 holderPid = 0; // Busy: the process its lock file names; 0 when unknown
    QString holderName;   // Busy: that process's name, when known
    QString kind;         // NotSerial: "a plain file", "a folder", ...
    QString systemText;   // Other: what the system said
};

// Works out why `devicePath` did not open from what Qt reported and from the device itself.
// Qt reports a refused lock file and a refused open() alike as PermissionError: the lock file
// and the device's owner and mode tell them apart.
OpenFailure diagnoseOpenFailure(const QString& devicePath, QSerialPort::SerialPortError error,
                                const QString& errorString);

// The detail line of the "Serial Port Failure" box, and the command-line program's message:
// "COM1 could not be opened at /dev/ttyUSB0: ..." with the cause and what to do about it.
// `present` are the serial ports present, named when the device does not exist.
QString explainOpenFailure(const QString& entry, const OpenFailure& failure,
                           const QList<SerialPortDescription>& present);

} // namespace vantrel
