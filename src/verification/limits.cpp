#include "limits.h"

#include "decimal.h"
#include "verificationtexts.h"

#include <array>

namespace vantrel::verification {

namespace {

enum class PowerFactor { Unity, HalfLagging };

struct LimitRow {
    AccuracyClass accuracyClass;
    PowerFactor powerFactor;
    Load load;
    int fromPercent; // of Ib (classes 1, 2) or In (0.2S, 0.5S); rated up to Imax
    const char* limit;
};

using enum AccuracyClass;
using enum PowerFactor;
using enum Load;

// The limits of percentage error for active energy at reference conditions, as published in
// IEC 62053-22:2003 (static meters, classes 0.2S and 0.5S, current as a share of In) and
// IEC 62053-21:2003 (static meters, classes 1 and 2, direct connection, current as a share of Ib).
// The 2020 editions of both rate currents by Imin and Itr instead; these are the 2003 rows. A row
// holds from its current up to the class's next row for the same power factor and load, the last
// one up to Imax; below a class's first row the point is not rated.
constexpr std::array kLimitTable{
    // class, power factor, load,      from %, ± limit %
    LimitRow{S02, Unity, Balanced, 1, "0.4"},
    LimitRow{S02, Unity, Balanced, 5, "0.2"},
    LimitRow{S02, HalfLagging, Balanced, 2, "0.5"},
    LimitRow{S02, HalfLagging, Balanced, 10, "0.3"},
    LimitRow{S05, Unity, Balanced, 1, "1.0"},
    LimitRow{S05, Unity, Balanced, 5, "0.5"},
    LimitRow{S05, HalfLagging, Balanced, 2, "1.0"},
    LimitRow{S05, HalfLagging, Balanced, 10, "0.6"},
    LimitRow{One, Unity, Balanced, 5, "1.5"},
    LimitRow{One, Unity, Balanced, 10, "1.0"},
    LimitRow{One, HalfLagging, Balanced, 10, "1.5"},
    LimitRow{One, HalfLagging, Balanced, 20, "1.0"},
    LimitRow{Two, Unity, Balanced, 5, "2.5"},
    LimitRow{Two, Unity, Balanced, 10, "2.0"},
    LimitRow{Two, HalfLagging, Balanced, 10, "2.5"},
    LimitRow{Two, HalfLagging, Balanced, 20, "2.0"},
    // Only the phase under test loaded, the voltages balanced.
    LimitRow{S02, Unity, SinglePhase, 5, "0.3"},
    LimitRow{S02, HalfLagging, SinglePhase, 10, "0.4"},
    LimitRow{S05, Unity, SinglePhase, 5, "0.6"},
    LimitRow{S05, HalfLagging, SinglePhase, 10, "1.0"},
    LimitRow{One, Unity, SinglePhase, 10, "2.0"},
    LimitRow{One, HalfLagging, SinglePhase, 20, "2.0"},
    LimitRow{Two, Unity, SinglePhase, 10, "3.0"},
    LimitRow{Two, HalfLagging, SinglePhase, 20, "3.0"},
};

const LimitRow* tableRow(AccuracyClass accuracyClass, PowerFactor powerFactor, Load load,
                         int percent)
{
    const LimitRow* found = nullptr;
    for (const LimitRow& row : kLimitTable) {
        if (row.accuracyClass == accuracyClass && row.powerFactor == powerFactor &&
            row.load == load && row.fromPercent <= percent &&
            (!found || row.fromPercent > found->fromPercent))
            found = &row;
    }
    return found;
}

QString currentBase(AccuracyClass accuracyClass)
{
    return accuracyClass == S02 || accuracyClass == S05 ? QStringLiteral("In")
                                                        : QStringLiteral("Ib");
}

// Above Imax no class rates a point. Unreadable ratings rate nothing: the settings refuse them.
bool aboveImax(int percent, const ReportSettings& settings)
{
    const auto ib = parseDecimalText(settings.ib);
    const auto imax = parseDecimalText(settings.imax);
    if (!ib || !imax || ib->micros <= 0 || imax->micros <= 0)
        return true;
    // percent x Ib > 100 x Imax, both at most 10^12 whole units (the settings cap them far lower)
    return static_cast<long double>(percent) * static_cast<long double>(ib->micros) >
           100.0L * static_cast<long double>(imax->micros);
}

} // namespace

QString classWords(AccuracyClass accuracyClass)
{
    switch (accuracyClass) {
    case S02:
        return QStringLiteral("0.2S");
    case S05:
        return QStringLiteral("0.5S");
    case One:
        return QStringLiteral("1");
    case Two:
        return QStringLiteral("2");
    case Custom:
        return QStringLiteral("custom");
    }
    return {};
}

std::optional<AccuracyClass> parseClass(const QString& words)
{
    const QString w = words.trimmed();
    for (const AccuracyClass c : {S02, S05, One, Two, Custom}) {
        if (w.compare(classWords(c), Qt::CaseInsensitive) == 0)
            return c;
    }
    return std::nullopt;
}

QString classStandard(AccuracyClass accuracyClass)
{
    switch (accuracyClass) {
    case S02:
    case S05:
        return QStringLiteral("IEC 62053-22:2003");
    case One:
    case Two:
        return QStringLiteral("IEC 62053-21:2003");
    case Custom:
        break;
    }
    return {};
}

std::optional<Limit> limitFor(const CheckPoint& point, Load load, const ReportSettings& settings)
{
    const int percent = currentPercent(point.kind, point.region);
    if (percent == 0)
        return std::nullopt;
    if (point.kind != PointKind::Voltage && aboveImax(percent, settings))
        return std::nullopt;
    const auto kindIndex = static_cast<std::size_t>(point.kind);
    if (settings.accuracyClass == Custom) {
        const QString& custom = settings.customLimits[kindIndex];
        if (!parseDecimalText(custom))
            return std::nullopt;
        return Limit{custom.trimmed(),
                     QString::fromLatin1(text::kCustomBasis).arg(kindWords(point.kind))};
    }
    const bool reading = point.kind == PointKind::Voltage || point.kind == PointKind::Current;
    if (reading) {
        const QString& workshop = point.kind == PointKind::Voltage ? settings.voltageReadingLimit
                                                                   : settings.currentReadingLimit;
        if (!workshop.trimmed().isEmpty()) {
            if (!parseDecimalText(workshop))
                return std::nullopt;
            return Limit{workshop.trimmed(),
                         QString::fromLatin1(text::kWorkshopBasis).arg(kindWords(point.kind))};
        }
    }
    const PowerFactor pf = point.kind == PointKind::PhaseLag ? HalfLagging : Unity;
    const LimitRow* row = tableRow(settings.accuracyClass, pf, load, percent);
    if (!row)
        return std::nullopt;
    const QString basis =
        QString::fromLatin1(text::kTableBasis)
            .arg(classStandard(settings.accuracyClass), classWords(settings.accuracyClass),
                 pf == Unity ? QStringLiteral("PF 1.0") : QStringLiteral("PF 0.5L"),
                 loadWords(load))
            .arg(row->fromPercent)
            .arg(currentBase(settings.accuracyClass));
    if (reading)
        return Limit{
            QString::fromLatin1(row->limit),
            QString::fromLatin1(text::kWorkshopDefaultBasis).arg(kindWords(point.kind), basis)};
    return Limit{QString::fromLatin1(row->limit), basis};
}

QString verdictWords(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return QStringLiteral("PASS");
    case Verdict::Fail:
        return QStringLiteral("FAIL");
    case Verdict::NotRated:
        return QStringLiteral("not rated");
    }
    return {};
}

std::optional<Verdict> parseVerdict(const QString& words)
{
    for (const Verdict v : {Verdict::Pass, Verdict::Fail, Verdict::NotRated}) {
        if (words == verdictWords(v))
            return v;
    }
    return std::nullopt;
}

Verdict judge(const QString& errorText, const std::optional<Limit>& limit,
              const QString& uncertaintyText, int decimals)
{
    if (!limit)
        return Verdict::NotRated;
    const auto error = parseDecimalText(errorText);
    const auto bound = parseDecimalText(limit->percent);
    const auto uncertainty = parseDecimalText(
        uncertaintyText.trimmed().isEmpty() ? QStringLiteral("0") : uncertaintyText);
    if (!error || !bound || !uncertainty || uncertainty->micros < 0)
        return Verdict::Fail;
    const Decimal shown = roundTo(*error, decimals);
    const std::int64_t magnitude = shown.micros < 0 ? -shown.micros : shown.micros;
    // Simple acceptance at uncertainty 0; otherwise the limit less the uncertainty.
    const std::int64_t acceptance = bound->micros - uncertainty->micros;
    return magnitude <= acceptance ? Verdict::Pass : Verdict::Fail;
}

QString decisionRule(const QString& uncertaintyText)
{
    const auto uncertainty = parseDecimalText(uncertaintyText);
    if (!uncertainty || uncertainty->micros == 0)
        return QString::fromLatin1(text::kSimpleAcceptance);
    return QString::fromLatin1(text::kGuardBand).arg(uncertaintyText.trimmed());
}

} // namespace vantrel::verification
