/*
 * Writes serial port descriptions as text, one line per port, and turns a port given by the user
 * into a device path. Both output forms carry the same five fields in the same order.
 */
#include "ports.h"

#include "link/portmap.h"
#include "output.h"

namespace vantrel::batch {

namespace {

// A field of a tab-separated line: a tab or line break inside would split it.
QByteArray tsvField(QString field)
{
    for (QChar& c : field) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return field.toUtf8();
}

} // namespace

// Each JSON line is an object of its own with no array around them, so a reader can take them line
// by line. An empty list gives empty output in either form.
QByteArray portsOutput(const QList<SerialPortDescription>& ports, bool json)
{
    QByteArray out;
    for (const SerialPortDescription& p : ports) {
        if (json) {
            out += "{\"device\":" + jsonString(p.devicePath) +
                   ",\"by_id\":" + jsonString(p.byIdPath) +
                   ",\"description\":" + jsonString(p.description) +
                   ",\"manufacturer\":" + jsonString(p.manufacturer) +
                   ",\"serial_number\":" + jsonString(p.serialNumber) + "}\n";
        } else {
            out += tsvField(p.devicePath) + '\t' + tsvField(p.byIdPath) + '\t' +
                   tsvField(p.description) + '\t' + tsvField(p.manufacturer) + '\t' +
                   tsvField(p.serialNumber) + '\n';
        }
    }
    return out;
}

ResolvedPort resolvePort(const QString& given)
{
    for (const PortEntry& entry : kPortEntries) {
        if (given.compare(QLatin1String(entry.caption), Qt::CaseInsensitive) == 0)
            return {portDevicePath(entry.number), QLatin1String(entry.caption)};
    }
    // Text that matches no caption is passed on unchanged as the device path, with an empty
    // caption.
    return {given, {}};
}

} // namespace vantrel::batch
