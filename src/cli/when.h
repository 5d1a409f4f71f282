#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The times `journal list --since/--until` take: ISO 8601 dates or times, local unless they say
// otherwise.
namespace vantrel::cli {

enum class DayEdge {
    Start, // a date alone means its first moment (--since)
    End,   // a date alone means the moment after its last one (--until takes the whole day)
};

struct When {
    std::optional<qint64> utcMs; // nullopt: refused
    QString problem;             // why, naming the forms taken
};

// "2026-03-01", "2026-03-01T14:05", "2026-03-01 14:05:30.250", each optionally with "Z" or an
// offset ("+01:00", "-0530"); a time alone ("14:05", "14:05:30") is of the day `now` is in. A
// local time that the clock skips (the hour of a change to summer time) is refused, never moved.
When parseWhen(const QString& given, DayEdge edge, const QDateTime& now);

} // namespace vantrel::cli
