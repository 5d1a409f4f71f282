#pragma once

#include "link/portlist.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Which serial ports there are, and which device a --port opens.
namespace vantrel::batch {

// `ports`: one line per port, "device<TAB>by-id<TAB>description<TAB>manufacturer<TAB>serial
// number"; with `json` one object a line with the keys device, by_id, description, manufacturer,
// serial_number.
QByteArray portsOutput(const QList<SerialPortDescription>& ports, bool json);

// The device a --port opens, and the COM entry it names for the journal.
struct ResolvedPort {
    QString device;
    QString entry; // "COM1", "COM2", "COM6"; empty for a device path, which is used as given
};

// COM1, COM2 and COM6 (in any case) resolve exactly as the window's "Comm Port" entries do.
ResolvedPort resolvePort(const QString& given);

} // namespace vantrel::batch
