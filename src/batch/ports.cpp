#include "ports.h"

#include "link/portmap.h"
#include "output.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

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

QList<PortInfo> presentPorts()
{
    QList<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append(
            {info.systemLocation(), info.description(), info.manufacturer(), info.serialNumber()});
    return ports;
}

QString byIdPath(const QString& device, const QString& byIdDirectory)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QDir dir(byIdDirectory);
    const QFileInfoList links =
        dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    }
    return {};
}

QByteArray portsOutput(const QList<PortInfo>& ports, bool json, const QString& byIdDirectory)
{
    QByteArray out;
    for (const PortInfo& p : ports) {
        const QString byId = byIdPath(p.device, byIdDirectory);
        if (json) {
            out += "{\"device\":" + jsonString(p.device) + ",\"by_id\":" + jsonString(byId) +
                   ",\"description\":" + jsonString(p.description) +
                   ",\"manufacturer\":" + jsonString(p.manufacturer) +
                   ",\"serial_number\":" + jsonString(p.serialNumber) + "}\n";
        } else {
            out += tsvField(p.device) + '\t' + tsvField(byId) + '\t' + tsvField(p.description) +
                   '\t' + tsvField(p.manufacturer) + '\t' + tsvField(p.serialNumber) + '\n';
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
    return {given, {}};
}

} // namespace vantrel::batch
