#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Which serial ports there are, and which device a --port opens.
namespace vantrel::batch {

// A serial port present on this machine, as QSerialPortInfo describes it.
struct PortInfo {
    QString device; // "/dev/ttyUSB0"
    QString description;
    QString manufacturer;
    QString serialNumber;
};

inline constexpr char kByIdDirectory[] = "/dev/serial/by-id";

// Every serial port present.
QList<PortInfo> presentPorts();

// The link in `byIdDirectory` that leads to `device`, or empty when none does.
QString byIdPath(const QString& device,
                 const QString& byIdDirectory = QLatin1String(kByIdDirectory));

// `ports`: one line per port, "device<TAB>by-id<TAB>description<TAB>manufacturer<TAB>serial
// number"; with `json` one object a line with the keys device, by_id, description, manufacturer,
// serial_number.
QByteArray portsOutput(const QList<PortInfo>& ports, bool json,
                       const QString& byIdDirectory = QLatin1String(kByIdDirectory));

// The device a --port opens, and the COM entry it names for the journal.
struct ResolvedPort {
    QString device;
    QString entry; // "COM1", "COM2", "COM6"; empty for a device path, which is used as given
};

// COM1, COM2 and COM6 (in any case) resolve exactly as the window's "Comm Port" entries do.
ResolvedPort resolvePort(const QString& given);

} // namespace vantrel::batch
