#include "boardidentity.h"

#include "settings/places.h"

#include <QSettings>

#include <algorithm>

namespace vantrel::records {

QString boardIdentityProblem(const QString& identity)
{
    if (identity.size() > kLongestBoardIdentity)
        return QStringLiteral("it is longer than %1 characters").arg(kLongestBoardIdentity);
    if (std::any_of(identity.begin(), identity.end(), [](QChar c) {
            return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                   c.category() == QChar::Separator_Paragraph;
        }))
        return QStringLiteral("it holds control characters");
    return {};
}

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
