/*
 * Builds a check record from entered values and reads such records back. makeCheck validates the
 * point first, then gets an error in exact millionths: worked out from two readings for voltage
 * and current, taken as typed for the other kinds. The rounded error becomes text before it is
 * judged, so the verdict rests on the figure the record shows. The first refusal ends the work
 * with a message in `problem`. checkWords and pointOf start from a finished record and depend on
 * the words makeCheck stored in it.
 */
#include "check.h"

#include "calibration/entrytexts.h"
#include "calibration/numberentry.h"
#include "decimal.h"
#include "limits.h"
#include "verificationtexts.h"

namespace vantrel::verification {

namespace {

// 128 bits are needed by readingError: two readings near 10^12 of opposite sign differ by 2 x
// 10^18 millionths, and the factors 100 and 10^6 take that to 2 x 10^26, far beyond a 64-bit
// integer.
__extension__ typedef __int128 Wide;

// Keeps a very long entry from swamping the message: 40 characters are quoted whole, 41 become the
// first 40 and "...".
QString echo(const QString& typed)
{
    return typed.size() > 40 ? typed.left(40) + QStringLiteral("...") : typed;
}

// A number typed into one of the check's entries, read by the window's number rules: the same
// refusals, and the entry's length.
std::optional<Decimal> readEntry(const QString& typed, const char* entryName, int maxLength,
                                 QString& problem)
{
    // The tests run from blank to too long to not a number, and the first that applies gives the
    // message. Length is counted on the untrimmed text, so surrounding spaces use it up.
    const QString name = QString::fromUtf8(entryName);
    QString what;
    if (typed.trimmed().isEmpty())
        what = QString::fromUtf8(vantrel::text::kEntryEmpty).arg(name);
    else if (typed.size() > maxLength)
        what = QString::fromUtf8(vantrel::text::kEntryTooLong)
                   .arg(name, echo(typed), QString::number(maxLength));
    else if (!parseDecimal(typed))
        what = QString::fromUtf8(vantrel::text::kEntryNotANumber).arg(name, echo(typed));
    if (what.isEmpty()) {
        // The text has passed parseDecimal by now, so parseDecimalText can refuse it only for
        // size, a whole part of 10^12 or more.
        if (const auto d = parseDecimalText(typed))
            return d;
        what = QString::fromUtf8(text::kEntryTooLarge).arg(name, echo(typed));
    }
    problem = what + QStringLiteral("\n\n") + QString::fromUtf8(text::kCheckAcceptsDecimal);
    return std::nullopt;
}

// (meter - reference) / reference x 100, rounded to `decimals` places, a half away from zero,
// worked out exactly on the decimals as typed.
std::optional<Decimal> readingError(Decimal meter, Decimal reference, int decimals)
{
    Wide scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // With `decimals` 2, meter 230.5 and reference 230 give 500000 x 100 x 100 = 5 x 10^9 over
    // 230000000, about 21.74 hundredths of a percent.
    const Wide numerator = static_cast<Wide>(meter.micros - reference.micros) * 100 * scale;
    const Wide denominator = reference.micros;
    Wide magnitude = numerator < 0 ? -numerator : numerator;
    // Adding half the denominator before an integer division rounds to nearest; both sides are
    // doubled so that an odd denominator loses nothing. It needs a reference above 0, which
    // makeCheck ensures. The example gives 22. The sign is put back afterwards, so halves move
    // away from zero on both sides.
    magnitude = (magnitude * 2 + denominator) / (denominator * 2);
    const Wide quotient = numerator < 0 ? -magnitude : magnitude;
    // Brings the quotient back to millionths: 22 at 2 decimals x 10^4 = 220000, which is 0.22 %.
    Wide step = 1;
    for (int i = decimals; i < Decimal::kPlaces; ++i)
        step *= 10;
    const Wide micros = quotient * step;
    // Beyond a trillion percent the readings are of different things, not an error to judge.
    constexpr Wide kLargest = static_cast<Wide>(1'000'000'000'000) * Decimal::kScale;
    // Must come before the narrowing cast: a tiny reference can push the result past 64 bits,
    // while the bound itself, 10^18 millionths, fits.
    if (micros > kLargest || micros < -kLargest)
        return std::nullopt;
    return Decimal{static_cast<std::int64_t>(micros)};
}

} // namespace

// On success `problem` is left as it was, so the caller should go by the returned value and not by
// the text.
std::optional<records::CheckRecord> makeCheck(const CheckInput& input,
                                              const ReportSettings& settings, QString& problem)
{
    // A CheckPoint can be filled in freely, so the point is validated again here, before any
    // number is read.
    const auto point = checkPoint(input.point.kind, input.point.phase, input.point.region, problem);
    if (!point)
        return std::nullopt;
    // readingError relies on this range: its two loops together make 10^6 only for 0..kPlaces.
    const int decimals = std::clamp(settings.decimals, 0, Decimal::kPlaces);
    records::CheckRecord record;
    record.stage = stageWords(input.stage);
    record.pointKind = kindWords(point->kind);
    record.phase = point->phase;
    record.region = point->region;
    record.load = loadWords(input.load);

    Decimal error;
    // Readings yield an error by calculation; the other kinds bring theirs in `input.error`, and
    // their record keeps no reference or meter reading.
    if (point->kind == PointKind::Voltage || point->kind == PointKind::Current) {
        const auto reference = readEntry(input.reference, text::kEntryReference,
                                         kStandardMeterValueEntry.maxLength, problem);
        if (!reference)
            return std::nullopt;
        // Tested on the parsed value, so 0.0000004, which rounds to 0 millionths, is refused as
        // well. Without this readingError could divide by zero.
        if (reference->micros <= 0) {
            problem = QString::fromUtf8(text::kReferenceNotPositive).arg(input.reference.trimmed());
            return std::nullopt;
        }
        // 0 marks a typed reading; 10 is also the most polls BasicReadings averages.
        if (input.meterPolls < 0 || input.meterPolls > 10) {
            problem = QString::fromUtf8(text::kBadPollCount).arg(input.meterPolls);
            return std::nullopt;
        }
        // A typed reading has the entry's length; a mean of polls is the program's own text.
        const auto meter = readEntry(
            input.meterReading, text::kEntryMeterReading,
            input.meterPolls == 0 ? kStandardMeterValueEntry.maxLength : kNoLengthLimit, problem);
        if (!meter)
            return std::nullopt;
        const auto worked = readingError(*meter, *reference, decimals);
        if (!worked) {
            problem = QString::fromUtf8(text::kErrorTooLarge)
                          .arg(input.meterReading.trimmed(), input.reference.trimmed());
            return std::nullopt;
        }
        error = *worked;
        record.reference = input.reference.trimmed();
        record.meterReading = input.meterReading.trimmed();
        record.meterPolls = input.meterPolls;
    } else {
        // The kind only selects the length limit here; the number itself is read the same way for
        // both.
        const NumberEntry& entry =
            point->kind == PointKind::ApparentPower ? kErrorRateEntry : kPhaseErrorEntry;
        const auto typed = readEntry(input.error, text::kEntryError, entry.maxLength, problem);
        if (!typed)
            return std::nullopt;
        error = roundTo(*typed, decimals);
    }
    // judge is given this text, not the unrounded number. At 2 decimals a typed 1.004 is kept as
    // "1.00" and passes a limit of 1.0 when the uncertainty is 0.
    record.errorPercent = decimalText(error, decimals);
    const auto limit = limitFor(*point, input.load, settings);
    // An empty limit text stands for a point that is not rated; checkWords writes it as "no
    // limit".
    record.limitPercent = limit ? limit->percent : QString();
    // A blank setting is stored as exactly "0", the text checkWords looks for when it leaves the
    // uncertainty out.
    record.uncertaintyPercent = settings.referenceUncertainty.trimmed().isEmpty()
                                    ? QStringLiteral("0")
                                    : settings.referenceUncertainty.trimmed();
    record.verdict =
        verdictWords(judge(record.errorPercent, limit, record.uncertaintyPercent, decimals));
    return record;
}

QString checkWords(const records::CheckRecord& check)
{
    // The five values go in with one arg call, so a percent sign inside one of them is not taken
    // for a placeholder. A kind that cannot be parsed still gets a line, with the bare region
    // number.
    QString words =
        QStringLiteral("%1, %2, %3, %4, %5")
            .arg(check.stage, check.pointKind, phaseWords(check.phase),
                 parseKind(check.pointKind) ? regionWords(*parseKind(check.pointKind), check.region)
                                            : QStringLiteral("region %1").arg(check.region),
                 check.load);
    // The reference tells the two forms of record apart: makeCheck fills it for voltage and
    // current only.
    if (!check.reference.isEmpty()) {
        words +=
            QStringLiteral(": reference %1, meter %2").arg(check.reference, check.meterReading);
        words += check.meterPolls == 0
                     ? QStringLiteral(" (typed)")
                     : QStringLiteral(" (mean of %1 polls)").arg(check.meterPolls);
        words += QStringLiteral(", error %1%").arg(check.errorPercent);
    } else {
        words += QStringLiteral(": error %1%").arg(check.errorPercent);
    }
    words += check.limitPercent.isEmpty()
                 ? QStringLiteral(", no limit")
                 : QStringLiteral(", limit \u00b1%1%").arg(check.limitPercent);
    if (!check.uncertaintyPercent.isEmpty() && check.uncertaintyPercent != QLatin1String("0"))
        words += QStringLiteral(", uncertainty %1%").arg(check.uncertaintyPercent);
    words += QStringLiteral(", ") + check.verdict;
    return words;
}

std::optional<CheckPoint> pointOf(const records::CheckRecord& check)
{
    const auto kind = parseKind(check.pointKind);
    if (!kind)
        return std::nullopt;
    // The reason for a refusal is dropped; a record whose phase or region is invalid just gives
    // nullopt.
    QString ignored;
    return checkPoint(*kind, check.phase, check.region, ignored);
}

} // namespace vantrel::verification
