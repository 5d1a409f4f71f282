#pragma once

#include "link/commandset.h"
#include "link/sendgate.h"
#include "records/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

namespace vantrel::test {

// A pulse-constant request as the calibration setup window makes it.
inline GatedRequest pulseConstantRequest(const QString& portEntry = QStringLiteral("COM1"),
                                         const QString& typed = QStringLiteral("3200"))
{
    GatedRequest request;
    request.letter = 'g';
    request.frame = buildRequestFrame('g', QByteArray::fromHex("800c"));
    request.source = QStringLiteral("Calibration Setup");
    request.parameters = QStringLiteral("pulse constant");
    request.typedText = typed;
    request.encodedValue = QStringLiteral("80 0C");
    request.portEntry = portEntry;
    request.devicePath = portEntry.isEmpty() ? QStringLiteral("/dev/serial/by-id/usb-board")
                                             : QStringLiteral("/dev/ttyS0");
    return request;
}

// One number the database answers, or nullopt with the failure printed.
inline std::optional<qint64> queryNumber(records::Database& database, const QString& sql,
                                         const QVariantList& values = {})
{
    QSqlQuery query(database.connection());
    query.prepare(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    if (!query.exec() || !query.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

inline std::optional<qint64> rowCount(records::Database& database, const char* table)
{
    return queryNumber(database,
                       QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
}

// Runs a statement (prepared when it has values: PostgreSQL prepares only some kinds); the
// driver's error text, or an empty string when it succeeded.
inline QString execute(records::Database& database, const QString& sql,
                       const QVariantList& values = {})
{
    QSqlQuery query(database.connection());
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql);
    } else {
        query.prepare(sql);
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(static_cast<int>(i), values[i]);
        done = query.exec();
    }
    if (done)
        return {};
    const QString text = query.lastError().text();
    return text.isEmpty() ? QStringLiteral("failed") : text;
}

} // namespace vantrel::test
