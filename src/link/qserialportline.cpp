#include "qserialportline.h"

#include "lockfile.h"
#include "settings/portmap.h"

#include <algorithm>

namespace vantrel {

QSerialPortLine::QSerialPortLine(QObject* parent) : SerialLine(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &QSerialPortLine::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QSerialPortLine::onError);
}

QSerialPortLine::~QSerialPortLine()
{
    m_port.disconnect(this);
    m_port.close();
}

bool QSerialPortLine::open(int portNumber)
{
    const PortDevice device = resolvePortDevice(portNumber);
    if (!device.usable()) {
        // Never another device in its place: that could be another meter.
        if (m_port.isOpen())
            m_port.close();
        m_devicePath.clear();
        m_failure = {};
        m_failure.systemText = explainRefusedPort(QStringLiteral("COM%1").arg(portNumber), device);
        return false;
    }
    return openDevice(device.path);
}

bool QSerialPortLine::openDevice(const QString& devicePath)
{
    if (m_port.isOpen())
        m_port.close();
    setReceiving(true);
    // Keep the path: for a pty QSerialPort::portName() answers "pts/N", useless in a message.
    m_devicePath = devicePath;
    m_failure = {};
    m_port.setPortName(m_devicePath);
    m_port.setBaudRate(QSerialPort::Baud19200);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // QSerialPort reads an existing lock file whole and follows links to it, with a blocking
    // read: a named pipe or a huge file planted where it looks would hang or exhaust the
    // program. Such a file is named and the port left closed.
    if (const std::optional<lockfile::Obstacle> obstacle =
            lockfile::obstacleBeforeOpen(m_devicePath)) {
        m_failure.cause = OpenFailure::Cause::LockFile;
        m_failure.devicePath = m_devicePath;
        m_failure.lockFile = obstacle->path;
        m_failure.kind = obstacle->reading.kind;
        m_failure.lockFileSize = obstacle->reading.size;
        return false;
    }
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_failure = diagnoseOpenFailure(m_devicePath, m_port.error(), m_port.errorString());
        return false;
    }
    m_port.clear(QSerialPort::Input);
    return true;
}

void QSerialPortLine::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool QSerialPortLine::isOpen() const
{
    return m_port.isOpen();
}

bool QSerialPortLine::write(const QByteArray& frame)
{
    if (!m_port.isOpen())
        return false;
    if (m_port.write(frame) != frame.size())
        return false;
    // Put the frame on the line now rather than at the next event-loop turn: the reply
    // time-out is armed right after this.
    m_port.flush();
    return true;
}

QByteArray QSerialPortLine::readAll()
{
    if (!m_port.isOpen())
        return {};
    // Exactly what the port holds: QIODevice::readAll() on a serial port makes an array with
    // room for a whole read chunk (about 64 KB) around a reply of a few bytes, which a reader that
    // keeps it (the traffic ring keeps 2,000 rows) would keep too, and which, made and given back
    // at every read, leaves the heap in pieces.
    QByteArray bytes = m_port.read(m_port.bytesAvailable());
    if (m_holding) {
        // What waits with the device comes after what the port had taken already.
        setReceiving(true);
        bytes += m_port.read(m_port.bytesAvailable());
    }
    if (bytes.capacity() > bytes.size())
        bytes.squeeze();
    return bytes;
}

void QSerialPortLine::setReceiving(bool receiving)
{
    if (receiving == !m_holding)
        return;
    m_holding = !receiving;
    if (m_holding) {
        // QSerialPort stops reading the device, and so stops watching it, once its buffer holds
        // what its limit allows; the bytes already taken are the limit (at least one byte).
        m_port.setReadBufferSize(std::max<qint64>(1, m_port.bytesAvailable()));
        return;
    }
    m_port.setReadBufferSize(0);
    if (!m_port.isOpen())
        return;
    // Take what waited with the device now, in one read and without a notification.
    m_waiting = true;
    m_port.waitForReadyRead(0);
    m_waiting = false;
}

void QSerialPortLine::clearBuffers()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::AllDirections);
}

bool QSerialPortLine::waitForReadyRead(int msecs)
{
    if (!m_port.isOpen())
        return false;
    // QSerialPort emits readyRead from inside its wait; the reply handler that waits here must
    // not be re-entered by it, so those emissions are not passed on.
    m_waiting = true;
    const bool arrived = m_port.waitForReadyRead(msecs);
    m_waiting = false;
    return arrived;
}

void QSerialPortLine::onReadyRead()
{
    if (!m_waiting)
        emit notified(SerialEvent::Received);
}

void QSerialPortLine::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        // The device went away (a pty's far end closed, a USB adapter pulled). Qt keeps the port
        // open and repeats the error at full CPU, so close it here and say so once.
        if (m_port.isOpen()) {
            m_port.close();
            emit notified(SerialEvent::LineLost);
        }
        break;
    default:
        break;
    }
}

} // namespace vantrel
