#pragma once

#include "openfailure.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vantrel {

// Event codes carried by SerialLine::notified.
namespace SerialEvent {
inline constexpr int Received = 2;   // at least one byte waits
inline constexpr int LineError = 10; // a line or modem event that carries no bytes
inline constexpr int LineLost = 11;  // the device went away; the line has closed itself
} // namespace SerialEvent

// What the program asks of a serial port, and nothing more. Every open uses 19200,n,8,1, raw
// bytes, no flow control, and notifies as soon as one byte waits; there are no transmit
// notifications. Notifications arrive on the event thread.
class SerialLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialLine() override = default;

    // Opens the device that COM port `portNumber` maps to, with the fixed line settings, and
    // empties its receive buffer. Returns whether it is open.
    virtual bool open(int portNumber) = 0;
    // The same for a device given by its path (the command-line program's "--port DEV").
    virtual bool openDevice(const QString& devicePath) = 0;
    // Why the last open failed.
    virtual OpenFailure openFailure() const = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes the whole frame in one write; false when the port refused it.
    virtual bool write(const QByteArray& frame) = 0;
    // Every byte waiting, as raw bytes.
    virtual QByteArray readAll() = 0;
    // Empties the receive and the transmit buffer.
    virtual void clearBuffers() = 0;
    // Blocks until new bytes arrive or `msecs` pass, without spinning; true when bytes arrived.
    // No notification is raised for bytes that arrive during the wait.
    virtual bool waitForReadyRead(int msecs) = 0;
    // The device path of the last open, for messages ("/dev/ttyS0", a pty path, "COM1").
    virtual QString devicePath() const = 0;
    // false: bytes that arrive stay with the device, unread and without a notification, until
    // reception is resumed; the next readAll() then takes them too. A reader that delimits a
    // reply by time uses it so that the pieces of a reply wake nobody. A line that cannot hold
    // bytes back keeps notifying.
    virtual void setReceiving(bool receiving) { Q_UNUSED(receiving); }

signals:
    void notified(int eventCode);
};

} // namespace vantrel
