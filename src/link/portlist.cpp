/*
 * Lists the serial ports that QSerialPortInfo reports and pairs each with its stable by-id link,
 * if it has one. The links are read first into a map keyed by the real device path, where each
 * port then looks itself up.
 */
#include "portlist.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace vantrel {

QString SerialPortDescription::summary() const
{
    QStringList parts;
    if (!description.isEmpty())
        parts.append(description);
    if (!manufacturer.isEmpty())
        parts.append(manufacturer);
    if (!serialNumber.isEmpty())
        parts.append(QStringLiteral("serial %1").arg(serialNumber));
    return parts.join(QStringLiteral(", "));
}

SystemPortLister::SystemPortLister(QString byIdFolder) : m_byIdFolder(std::move(byIdFolder)) {}

QList<SerialPortDescription> SystemPortLister::ports() const
{
    // The by-id links, by the device each one leads to.
    QHash<QString, QString> byId;
    const QDir links(m_byIdFolder);
    // The links lead to character devices, which QDir::Files alone would leave out; QDir::System
    // brings them in.
    for (const QFileInfo& link : links.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        if (link.isSymLink())
            byId.insert(link.canonicalFilePath(), link.absoluteFilePath());
    }
    QList<SerialPortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortDescription d;
        d.devicePath = info.systemLocation();
        // Both sides use the canonical path so that they match; a port without a link gets an
        // empty byIdPath.
        d.byIdPath = byId.value(QFileInfo(d.devicePath).canonicalFilePath());
        d.description = info.description();
        d.manufacturer = info.manufacturer();
        d.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            d.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            d.productId = info.productIdentifier();
        ports.append(d);
    }
    return ports;
}

} // namespace vantrel
