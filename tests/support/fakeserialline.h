#pragma once

#include "link/serialline.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace vantrel::test {

// A serial line that records every frame written and delivers whatever bytes a test gives it.
class FakeSerialLine final : public SerialLine {
    Q_OBJECT
public:
    using SerialLine::SerialLine;

    bool open(int portNumber) override
    {
        m_open = !m_failingPorts.contains(portNumber);
        m_openedPort = m_open ? portNumber : 0;
        m_devicePath = QStringLiteral("/dev/fake%1").arg(portNumber);
        m_failure = m_open ? OpenFailure{} : m_failingPorts.value(portNumber);
        m_failure.devicePath = m_open ? QString() : m_devicePath;
        m_received.clear();
        ++m_openCount;
        return m_open;
    }
    bool openDevice(const QString& devicePath) override
    {
        m_open = !m_failingDevices.contains(devicePath);
        m_openedPort = 0;
        m_devicePath = devicePath;
        m_failure = m_open ? OpenFailure{} : m_failingDevices.value(devicePath);
        m_failure.devicePath = m_open ? QString() : devicePath;
        m_received.clear();
        m_receiving = true;
        ++m_openCount;
        return m_open;
    }
    OpenFailure openFailure() const override { return m_failure; }
    void close() override
    {
        m_open = false;
        m_openedPort = 0;
        ++m_closeCount;
    }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray& frame) override
    {
        if (!m_open) {
            ++m_writesWhileClosed;
            return false;
        }
        if (m_writeFails)
            return false;
        m_written.append(frame);
        return true;
    }
    QByteArray readAll() override { return std::exchange(m_received, {}); }
    void clearBuffers() override
    {
        m_received.clear();
        ++m_clearCount;
    }
    bool waitForReadyRead(int) override { return false; }
    QString devicePath() const override { return m_devicePath; }
    void setReceiving(bool receiving) override
    {
        m_receiving = receiving;
        ++m_receivingChanges;
    }

    // Test side.
    // The port takes no frame (a driver error): write() refuses.
    void setWriteFails(bool fails) { m_writeFails = fails; }
    void setPortFails(int portNumber, bool fails = true, OpenFailure why = {})
    {
        if (fails)
            m_failingPorts.insert(portNumber, why);
        else
            m_failingPorts.remove(portNumber);
    }
    void setDeviceFails(const QString& devicePath, OpenFailure why = {})
    {
        m_failingDevices.insert(devicePath, why);
    }
    // Bytes arrive and the line notifies, as the first byte of a reply does; a line that holds
    // reception back keeps them without a word.
    void deliver(const QByteArray& bytes)
    {
        m_received.append(bytes);
        if (m_receiving)
            emit notified(SerialEvent::Received);
    }
    // Bytes arrive without a notification (during the reply pause, for instance).
    void arrive(const QByteArray& bytes) { m_received.append(bytes); }
    void notify(int eventCode) { emit notified(eventCode); }
    // The far end goes away: the line closes itself and says so once.
    void hangUp()
    {
        m_open = false;
        m_openedPort = 0;
        emit notified(SerialEvent::LineLost);
    }

    const QList<QByteArray>& written() const { return m_written; }
    QList<QByteArray> takeWritten() { return std::exchange(m_written, {}); }
    int openedPort() const { return m_openedPort; }
    int openCount() const { return m_openCount; }
    int closeCount() const { return m_closeCount; }
    int clearCount() const { return m_clearCount; }
    int writesWhileClosed() const { return m_writesWhileClosed; }
    const QByteArray& pending() const { return m_received; }
    bool receiving() const { return m_receiving; }
    int receivingChanges() const { return m_receivingChanges; }

private:
    bool m_open = false;
    int m_openedPort = 0;
    int m_openCount = 0;
    int m_closeCount = 0;
    int m_clearCount = 0;
    int m_writesWhileClosed = 0;
    QString m_devicePath;
    bool m_receiving = true;
    bool m_writeFails = false;
    int m_receivingChanges = 0;
    QHash<int, OpenFailure> m_failingPorts;
    QHash<QString, OpenFailure> m_failingDevices;
    OpenFailure m_failure;
    QList<QByteArray> m_written;
    QByteArray m_received;
};

} // namespace vantrel::test
