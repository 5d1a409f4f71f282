#pragma once

#include "commandline.h"
#include "link/portlist.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Which serial ports there are, and which device a --port opens.
namespace vantrel::cli {

// The most ports one run talks to.
inline constexpr int kMostPorts = 256;
// The most bytes read from a --ports-from file, and the longest line in it.
inline constexpr qsizetype kLongestPortsFile = 1024 * 1024;
inline constexpr qsizetype kLongestPortsLine = 8192;

// `ports`: one line per port, "device<TAB>by-id<TAB>description<TAB>manufacturer<TAB>serial
// number"; in JSON one object a line with the keys device, by_id, description, manufacturer,
// serial_number; in CSV those columns under a header.
QByteArray portsOutput(const QList<SerialPortDescription>& ports, OutputFormat format);

// The device a --port opens, and the COM entry it names for the journal.
struct ResolvedPort {
    QString device;
    QString entry;   // "COM1", "COM2", "COM6"; empty for a device path, which is used as given
    QString refusal; // why it opens nothing, the whole message; empty when it can be opened
};

// "COM1", "COM2" or "COM6" for those names in any case; empty for anything else.
QString comEntry(const QString& given);
// The whole refusal of a name of the form COMn that is none of the window's entries ("COM7"):
// such a name is never taken for a file of that name. Empty for anything else.
QString comNameRefusal(const QString& given);

// COM1, COM2 and COM6 (in any case) resolve exactly as the window's "Comm Port" entries do,
// refused as the window refuses them; any other value must pass the device-path checks of the
// settings (absolute, at most 4,096 bytes, no control characters).
ResolvedPort resolvePort(const QString& given);

// What the device a path leads to is: its canonical path, and its device number when it is a
// device node. Two paths are the same device when either agrees. A path that leads nowhere is
// known by its cleaned path alone.
struct DeviceIdentity {
    QString path;
    std::optional<quint64> deviceNumber;
    bool sameAs(const DeviceIdentity& other) const;
};
DeviceIdentity identifyDevice(const QString& device);

// One line of a ports file as read: its number (from 1) and its text without the line end.
struct PortsFileLine {
    int number = 0;
    QString text;
};

// Reads a --ports-from file ("-" is standard input): at most kLongestPortsFile bytes of UTF-8
// text, lines of at most kLongestPortsLine bytes. nullopt with `error` (without the option's
// name) when it cannot be read or is not such text.
std::optional<QList<PortsFileLine>> readPortsFile(const QString& path, QString& error);

} // namespace vantrel::cli
