#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

// A serial port present on this machine, as the system describes it.
struct SerialPortDescription {
    QString devicePath;   // "/dev/ttyUSB0"
    QString byIdPath;     // "/dev/serial/by-id/usb-FTDI_..."; empty when there is none
    QString description;  // "FT232R USB UART"
    QString manufacturer; // "FTDI"
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;

    // The path to store for it: its by-id link when it has one, since that follows the adapter
    // when it comes back as another ttyUSB.
    QString preferredPath() const { return byIdPath.isEmpty() ? devicePath : byIdPath; }
    // "FT232R USB UART, FTDI, serial A50285BI": what tells it apart, or empty.
    QString summary() const;
};

// Lists the serial ports present. The real one asks QSerialPortInfo; tests list their own.
class PortLister {
public:
    virtual ~PortLister() = default;
    virtual QList<SerialPortDescription> ports() const = 0;
};

class SystemPortLister final : public PortLister {
public:
    // `byIdFolder`: where the stable links live (/dev/serial/by-id on Linux).
    explicit SystemPortLister(QString byIdFolder = QStringLiteral("/dev/serial/by-id"));
    QList<SerialPortDescription> ports() const override;

private:
    QString m_byIdFolder;
};

} // namespace vantrel
