#include "boardidentity.h"

#include "link/places.h"

#include <QSettings>

namespace vantrel::records {

QString storedBoardIdentity()
{
    return places::openSettings()->value(QString::fromLatin1(kBoardIdentityKey)).toString();
}

void storeBoardIdentity(const QString& identity)
{
    const auto settings = places::openSettings();
    settings->setValue(QString::fromLatin1(kBoardIdentityKey), identity);
    settings->sync();
}

} // namespace vantrel::records
