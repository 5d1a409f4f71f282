#pragma once

#include "serialline.h"

#include <QSerialPort>

namespace vantrel {

// The real line: holds a QSerialPort rather than being one, so the program sees only the
// operations of SerialLine.
class QSerialPortLine final : public SerialLine {
    Q_OBJECT
public:
    explicit QSerialPortLine(QObject* parent = nullptr);
    ~QSerialPortLine() override;

    bool open(int portNumber) override;
    bool openDevice(const QString& devicePath) override;
    OpenFailure openFailure() const override { return m_failure; }
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray& frame) override;
    QByteArray readAll() override;
    void clearBuffers() override;
    bool waitForReadyRead(int msecs) override;
    QString devicePath() const override { return m_devicePath; }
    void setReceiving(bool receiving) override;

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    QString m_devicePath;
    OpenFailure m_failure;
    bool m_waiting = false;
    bool m_holding = false;
};

} // namespace vantrel
