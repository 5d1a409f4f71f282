/*
 * Decides which combinations of kind, phase and region can be checked, and converts them to and
 * from words. currentPercent is the shared core: its 0 for a region the kind lacks drives both the
 * refusal in checkPoint and the fallback text in regionWords. The parsers compare against the
 * output of the word functions or test characters directly, so a changed wording also changes what
 * can be read back from stored records.
 */
#include "checkpoint.h"

#include "verificationtexts.h"

#include <array>

namespace vantrel::verification {

namespace {

// Indexed by region - 1: region 1 is 2 %, region 6 is 100 %.
constexpr std::array<int, 7> kLoadRegionPercent{2, 5, 10, 20, 50, 100, 200};

bool isReading(PointKind kind)
{
    return kind == PointKind::Voltage || kind == PointKind::Current;
}

} // namespace

std::optional<CheckPoint> checkPoint(PointKind kind, int phase, int region, QString& problem)
{
    if (phase < 1 || phase > 3) {
        problem = QString::fromLatin1(text::kBadPhase).arg(phase);
        return std::nullopt;
    }
    // Needs its own test: currentPercent gives 10 for this region with voltage as with current, so
    // the test for 0 below would let it through.
    if (kind == PointKind::Voltage && region == kRegion10) {
        problem = QString::fromLatin1(text::kVoltageAt10);
        return std::nullopt;
    }
    if (currentPercent(kind, region) == 0) {
        problem =
            QString::fromLatin1(isReading(kind) ? text::kBadReadingRegion : text::kBadLoadRegion)
                .arg(region)
                .arg(kindWords(kind));
        return std::nullopt;
    }
    return CheckPoint{kind, phase, region};
}

// Region codes mean different things by kind: 2 is 100 % for a reading but 5 % for a load region.
// The range test must precede the table lookup, which has no bounds check of its own.
int currentPercent(PointKind kind, int region)
{
    if (isReading(kind))
        return region == kRegion100 ? 100 : region == kRegion10 ? 10 : 0;
    if (region < kFirstLoadRegion || region > kLastLoadRegion)
        return 0;
    return kLoadRegionPercent[static_cast<std::size_t>(region - 1)];
}

// A new kind needs a case here, or its words are empty, and a place in parseKind's list, or its
// words cannot be read back.
QString kindWords(PointKind kind)
{
    switch (kind) {
    case PointKind::Voltage:
        return QStringLiteral("voltage");
    case PointKind::Current:
        return QStringLiteral("current");
    case PointKind::ApparentPower:
        return QStringLiteral("apparent power");
    case PointKind::PhaseLag:
        return QStringLiteral("phase lag");
    }
    return {};
}

// parseKind turns the hyphen back into a space, so both spellings name the same kind.
QString kindCommandWord(PointKind kind)
{
    return kindWords(kind).replace(u' ', u'-');
}

// A phase outside 1..3 is shown as its number, so a bad record reads "phase 7" and not some
// unrelated letter.
QString phaseLetter(int phase)
{
    if (phase < 1 || phase > 3)
        return QString::number(phase);
    return QString(QChar(u'A' + (phase - 1)));
}

QString phaseWords(int phase)
{
    return QStringLiteral("phase ") + phaseLetter(phase);
}

// Describes without validating: voltage at region 1 reads "10%" although checkPoint refuses it,
// and an unknown region keeps its code, as in "region 9".
QString regionWords(PointKind kind, int region)
{
    const int percent = currentPercent(kind, region);
    if (isReading(kind))
        return percent == 0 ? QStringLiteral("region %1").arg(region)
                            : QStringLiteral("%1%").arg(percent);
    if (percent == 0)
        return QStringLiteral("region %1").arg(region);
    return QStringLiteral("region %1 (%2% Ib)").arg(region).arg(percent);
}

QString pointWords(const CheckPoint& point)
{
    return QStringLiteral("%1, %2, %3")
        .arg(kindWords(point.kind), phaseWords(point.phase), regionWords(point.kind, point.region));
}

QString stageWords(Stage stage)
{
    return stage == Stage::AsFound ? QStringLiteral("as found") : QStringLiteral("as left");
}

QString loadWords(Load load)
{
    return load == Load::Balanced ? QStringLiteral("balanced") : QStringLiteral("single phase");
}

// Trims, lowers the case and swaps hyphens before comparing, so " Apparent-Power " matches
// "apparent power".
std::optional<PointKind> parseKind(const QString& words)
{
    const QString w = words.trimmed().toLower().replace(u'-', u' ');
    for (const PointKind kind :
         {PointKind::Voltage, PointKind::Current, PointKind::ApparentPower, PointKind::PhaseLag}) {
        if (w == kindWords(kind))
            return kind;
    }
    return std::nullopt;
}

// One letter only: "b" becomes "B", and its distance from "A" plus 1 gives 2.
std::optional<int> parsePhase(const QString& words)
{
    const QString w = words.trimmed().toUpper();
    if (w.size() == 1 && w[0] >= u'A' && w[0] <= u'C')
        return w[0].unicode() - u'A' + 1;
    return std::nullopt;
}

// The kind must be known first, since "2" is a region only for the load kinds and "100%" only for
// readings. "10%" is accepted for voltage too; refusing that point is left to checkPoint.
std::optional<int> parseRegion(PointKind kind, const QString& words)
{
    const QString w = words.trimmed();
    if (isReading(kind)) {
        if (w == QLatin1String("100%"))
            return kRegion100;
        if (w == QLatin1String("10%"))
            return kRegion10;
        return std::nullopt;
    }
    if (w.size() == 1 && w[0] >= u'1' && w[0] <= u'7')
        return w[0].unicode() - u'0';
    return std::nullopt;
}

// Matches exactly, unlike parseKind: other case or stray spaces give nullopt. parseLoad does the
// same.
std::optional<Stage> parseStage(const QString& words)
{
    for (const Stage stage : {Stage::AsFound, Stage::AsLeft}) {
        if (words == stageWords(stage))
            return stage;
    }
    return std::nullopt;
}

std::optional<Load> parseLoad(const QString& words)
{
    for (const Load load : {Load::Balanced, Load::SinglePhase}) {
        if (words == loadWords(load))
            return load;
    }
    return std::nullopt;
}

} // namespace vantrel::verification
