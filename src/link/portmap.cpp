#include "portmap.h"

#include <QtGlobal>

#include <algorithm>

namespace vantrel {

const PortEntry* findPortEntry(int number)
{
    const auto* it = std::find_if(kPortEntries.begin(), kPortEntries.end(),
                                  [number](const PortEntry& p) { return p.number == number; });
    return it == kPortEntries.end() ? nullptr : &*it;
}

QString portDevicePath(int number)
{
    const QByteArray variable = "VANTREL_COM" + QByteArray::number(number);
    const QString overridden = qEnvironmentVariable(variable.constData());
    if (!overridden.isEmpty())
        return overridden;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

} // namespace vantrel
