/*
 * Turns the date or time typed for a journal limit into milliseconds since the epoch, or into a
 * reason for refusing it. One pattern splits the text into date, time and offset; date and time
 * are checked separately, the zone is chosen, and the moment built from all three is compared with
 * what was asked. Each refusal returns at once, so only the final return carries a value.
 */
#include "when.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace vantrel::cli {

namespace {

const QString kForms = QStringLiteral(
    "a date or time in ISO 8601: YYYY-MM-DD, YYYY-MM-DDTHH:MM[:SS[.mmm]] or HH:MM[:SS], local "
    "unless it ends in Z or an offset such as +01:00");

When refused(const QString& why)
{
    return {std::nullopt, why};
}

} // namespace

When parseWhen(const QString& given, DayEdge edge, const QDateTime& now)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(?:(\d{4})-(\d{2})-(\d{2}))?(?:(?:^|[T ])(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?)"
        R"((Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = form.match(given);
    const bool hasDate = m.hasMatch() && !m.captured(1).isEmpty();
    const bool hasTime = m.hasMatch() && !m.captured(4).isEmpty();
    // A date fills ten characters, so a longer text without a time is a date with an offset, such
    // as "2026-03-01Z", and is refused.
    if (!m.hasMatch() || (!hasDate && !hasTime) || (hasDate && given.size() > 10 && !hasTime))
        return refused(QStringLiteral("expected ") + kForms);
    // The pattern accepts T or a space before a time even with no date, so "T14:05" gets this far
    // and is refused here.
    if (!hasDate && !given.at(0).isDigit())
        return refused(QStringLiteral("expected ") + kForms);

    QDate date = now.date();
    if (hasDate) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!date.isValid())
            return refused(QStringLiteral("there is no such day"));
    }
    QTime time(0, 0);
    if (hasTime) {
        // Digits after the point are a fraction: ".5" is padded to "500", not read as 5 ms.
        QString ms = m.captured(7);
        while (!ms.isEmpty() && ms.size() < 3)
            ms += QLatin1Char('0');
        time =
            QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
        if (!time.isValid())
            return refused(QStringLiteral("there is no such time of day"));
    }

    QTimeZone zone = QTimeZone::systemTimeZone();
    if (const QString offset = m.captured(8); !offset.isEmpty()) {
        if (offset == QLatin1String("Z")) {
            zone = QTimeZone::utc();
        } else {
            const int sign = offset.startsWith(QLatin1Char('-')) ? -1 : 1;
            // "+05:30" and "+0530" both become "0530": 5 hours and 30 minutes, 19800 seconds.
            const QString digits = QString(offset).remove(QLatin1Char(':')).mid(1);
            const int hours = digits.left(2).toInt();
            const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
            if (hours > 14 || minutes > 59)
                return refused(QStringLiteral("the offset %1 is not one a clock uses").arg(offset));
            zone = QTimeZone(sign * (hours * 3600 + minutes * 60));
        }
    }

    // A date alone is tested too, at 00:00, so a day whose midnight is skipped is refused.
    const QDateTime at(date, time, zone);
    // A local time the clock skips comes back moved: refused rather than shifted.
    if (!at.isValid() || at.date() != date || at.time() != time)
        return refused(
            QStringLiteral("the clock skips %1 there (a change to summer time)").arg(given));
    qint64 ms = at.toMSecsSinceEpoch();
    if (!hasTime && edge == DayEdge::End) {
        // Adds a calendar day, not 24 hours, because a day on which the clock changes is shorter
        // or longer.
        const QDateTime next(date.addDays(1), QTime(0, 0), zone);
        ms = next.toMSecsSinceEpoch();
    }
    return {ms, {}};
}

} // namespace vantrel::cli
