/*
 * Turns the journal rows of one board run into a Report, working in two passes. The first pass
 * decodes calibration frames with touchOf, which reads the affected point out of the bytes, and
 * records what each row did in a list parallel to the rows. The second pass goes point by point
 * and uses that list to decide which checks still count, so it needs the first pass complete: a
 * later write can outdate an earlier check. The verdicts of the points are then folded into the
 * overall one. A journal that is not intact withholds PASS twice, in the shown words and in the
 * overall verdict.
 */
#include "report.h"

#include "check.h"
#include "decimal.h"
#include "link/commandset.h"
#include "verificationtexts.h"

#include <map>

namespace vantrel::verification {

namespace {

// The outcome of a request the send gate refused: its frame never reached the meter.
const QLatin1String kNotSent("not sent");

// What one journal row did to the meter's calibration points.
struct Touch {
    enum class What { None, Write, Reset, Everything };
    What what = What::None;
    std::optional<CheckPoint> point; // a write's point, or a reset of one point
    // Resets of every point, or of every voltage and current point.
    bool allReadings = false;
    // A write, or a request that cannot be read and so may have been one.
    bool mayWrite = false;
};

// The payload of a journalled frame (FF 00 letter N payload checksum E0), or nullopt when the
// frame is not one of `letter` with `length` payload bytes.
std::optional<QByteArray> payloadOf(const records::JournalRow& row, char letter, int length)
{
    // fromHex skips characters that are not hex digits, so damaged text gives a shorter frame
    // instead of an error. The size test catches that, and also keeps the indexing after it in
    // range. With 7 payload bytes the frame must be 4 + 7 + 2 = 13 bytes long.
    const QByteArray frame = QByteArray::fromHex(row.frameHex.toLatin1());
    if (frame.size() != 4 + length + 2 || static_cast<std::uint8_t>(frame[0]) != 0xFF ||
        frame[1] != '\0' || frame[2] != letter || frame[3] != static_cast<char>(length))
        return std::nullopt;
    return frame.mid(4, length);
}

int byteAt(const QByteArray& payload, int at)
{
    // Goes through an unsigned type because char may be signed: 0xA1 must come out as 161, not as
    // a negative number, to match the constants in touchOf.
    return static_cast<std::uint8_t>(payload[at]);
}

// The point or points a row writes or resets, read from its frame; `problem` when a calibration
// request's frame does not read as one.
Touch touchOf(const records::JournalRow& row, QString& problem)
{
    // Calibration requests have one-letter commands. The test also guards command[0] against an
    // empty string.
    if (row.command.size() != 1)
        return {};
    const char letter = row.command[0].toLatin1();
    QString ignored;
    switch (letter) {
    case 'b': {
        const auto p = payloadOf(row, 'b', 7);
        if (p) {
            // The third payload byte selects voltage (1) or current (0). Any other value gives no
            // point, and the row ends up in the unreadable case at the bottom.
            const int channel = byteAt(*p, 2);
            const auto point =
                channel == 1 ? checkPoint(PointKind::Voltage, byteAt(*p, 0), byteAt(*p, 1), ignored)
                : channel == 0
                    ? checkPoint(PointKind::Current, byteAt(*p, 0), byteAt(*p, 1), ignored)
                    : std::nullopt;
            if (point)
                return {Touch::What::Write, point, false, true};
        }
        break;
    }
    case 'c':
    case 'd': {
        const auto p = payloadOf(row, letter, 6);
        if (p) {
            const auto point =
                checkPoint(letter == 'c' ? PointKind::PhaseLag : PointKind::ApparentPower,
                           byteAt(*p, 0), byteAt(*p, 1), ignored);
            if (point)
                return {Touch::What::Write, point, false, true};
        }
        break;
    }
    case 'f': {
        const auto p = payloadOf(row, 'f', 4);
        if (p) {
            const int kind = byteAt(*p, 0);
            // mayWrite stays false for resets: they outdate as-left checks but do not end the
            // as-found period.
            if (kind == 0x55)
                return {Touch::What::Everything, std::nullopt, false};
            if (kind == 0xA1)
                return {Touch::What::Reset, std::nullopt, true};
            // Region and phase bytes carry 0xA in the high nibble and the value in the low one. A
            // payload starting A2 A1 A3 asks checkPoint for an apparent power point with the
            // values 1 and 3.
            if ((kind == 0xA2 || kind == 0xA3) && (byteAt(*p, 1) & 0xF0) == 0xA0 &&
                (byteAt(*p, 2) & 0xF0) == 0xA0) {
                const auto point =
                    checkPoint(kind == 0xA2 ? PointKind::ApparentPower : PointKind::PhaseLag,
                               byteAt(*p, 1) & 0x0F, byteAt(*p, 2) & 0x0F, ignored);
                if (point)
                    return {Touch::What::Reset, point, false};
            }
        }
        break;
    }
    default:
        return {};
    }
    // A calibration request whose point cannot be read may have touched any point.
    problem =
        QString::fromUtf8(text::kUnreadableFrame)
            .arg(row.id)
            .arg(row.command, row.frameHex.isEmpty() ? QStringLiteral("(none)") : row.frameHex);
    // The widest effect is assumed on purpose: for every point this row ends the as-found period
    // and outdates the as-left checks before it.
    return {Touch::What::Everything, std::nullopt, false, true};
}

bool touches(const Touch& touch, const CheckPoint& point)
{
    switch (touch.what) {
    case Touch::What::None:
        return false;
    case Touch::What::Everything:
        return true;
    case Touch::What::Write:
        // An empty optional compares unequal to any point, so a touch without a point matches
        // nothing here.
        return touch.point == point;
    case Touch::What::Reset:
        if (touch.allReadings)
            return point.kind == PointKind::Voltage || point.kind == PointKind::Current;
        return touch.point == point;
    }
    return false;
}

struct Placed {
    qsizetype index;
    const records::JournalRow* row;
};

QString shown(const QString& verdict, bool journalIntact)
{
    // Only PASS is withheld. A FAIL or an unrated verdict is shown as it stands even when the
    // journal is not intact.
    if (!journalIntact && verdict == verdictWords(Verdict::Pass))
        return QString::fromUtf8(text::kUnconfirmed);
    return verdict;
}

} // namespace

QString overallWords(Overall overall)
{
    switch (overall) {
    case Overall::Pass:
        return QStringLiteral("PASS");
    case Overall::Fail:
        return QStringLiteral("FAIL");
    case Overall::Incomplete:
        return QStringLiteral("incomplete");
    }
    return {};
}

Report buildReport(const records::BoardRun& run, const ReportSettings& settings,
                   const ReportHeader& header)
{
    Report report;
    report.header = header;
    report.settings = settings;
    report.decisionRule = decisionRule(settings.referenceUncertainty);
    report.heads = run.heads;
    report.journalIntact = run.journalIntact;
    report.journalProblem = run.journalProblem;
    report.fromWorkshop = run.fromWorkshop;

    // Every row's effect, in the run's order (oldest first).
    std::vector<Touch> effects(static_cast<std::size_t>(run.rows.size()));
    // The map gives one row per point and hands them out in point order. Its operator[] creates
    // the row on first use, which is why the point is assigned right after.
    std::map<CheckPoint, ReportRow> points;
    for (qsizetype i = 0; i < run.rows.size(); ++i) {
        const records::JournalRow& row = run.rows[i];
        if (row.check) {
            if (const auto point = pointOf(*row.check))
                points[*point].point = *point;
            else
                report.problems << QString::fromUtf8(text::kUnreadableCheck)
                                       .arg(row.id)
                                       .arg(row.check->pointKind)
                                       .arg(row.check->phase)
                                       .arg(row.check->region);
            // A check changes nothing on the meter, so its slot in effects keeps the default None.
            continue;
        }
        QString problem;
        Touch touch = touchOf(row, problem);
        if (!problem.isEmpty())
            report.problems << problem;
        const bool sent = row.outcome != kNotSent;
        if (touch.what == Touch::What::Write && touch.point) {
            // The write is listed even when the gate refused it, with its outcome telling so. Only
            // its entry in effects is left out.
            ReportRow& r = points[*touch.point];
            r.point = *touch.point;
            r.written.append({row.atUtcMs, row.command, row.parameters, row.typedText,
                              row.encodedValue, row.outcome});
        }
        const bool isReset = row.command == QLatin1String("f");
        if (isReset || row.command == QLatin1String("H"))
            report.events.append(
                {row.atUtcMs, row.command,
                 // A plain request has no words of its own: its purpose is them.
                 row.parameters.isEmpty() && findCommand(row.command[0].toLatin1())
                     ? QString::fromLatin1(findCommand(row.command[0].toLatin1())->purpose)
                     : row.parameters,
                 row.outcome});
        // A request the gate refused changed nothing on the meter.
        if (sent)
            effects[static_cast<std::size_t>(i)] = touch;
    }

    const int decimals = std::clamp(settings.decimals, 0, Decimal::kPlaces);
    for (auto& [point, r] : points) {
        // Both are row indexes, with -1 for none. Example: as-found check in row 0, write in 1,
        // as-left check in 2, reset in 3, as-left check in 4. Then firstWrite is 1 and lastTouch
        // is 3, so row 0 is as found, row 2 is outdated and row 4 is as left.
        qsizetype firstWrite = -1;
        qsizetype lastTouch = -1;
        for (qsizetype i = 0; i < run.rows.size(); ++i) {
            const Touch& t = effects[static_cast<std::size_t>(i)];
            if (!touches(t, point))
                continue;
            if (firstWrite < 0 && t.mayWrite)
                firstWrite = i;
            lastTouch = i;
        }
        for (qsizetype i = 0; i < run.rows.size(); ++i) {
            const records::JournalRow& row = run.rows[i];
            if (!row.check || pointOf(*row.check) != point)
                continue;
            const auto stage = parseStage(row.check->stage);
            // Later matches overwrite earlier ones, so the last one that qualifies stays. The same
            // holds for the as-left check below, where a lastTouch of -1 lets any row qualify.
            if (stage == Stage::AsFound && (firstWrite < 0 || i < firstWrite))
                r.asFound = PointReading{*row.check, row.atUtcMs, false, {}};
            if (stage == Stage::AsLeft && i > lastTouch)
                r.asLeft = PointReading{*row.check, row.atUtcMs, false, {}};
        }
        // Without an as-found check, the error the calibration was given (typed once, for it).
        if (!r.asFound &&
            (point.kind == PointKind::ApparentPower || point.kind == PointKind::PhaseLag)) {
            // The first typed value that parses as a decimal wins; entries that do not parse are
            // passed over.
            for (const WrittenValue& w : r.written) {
                const auto typed = parseDecimalText(w.typed);
                if (!typed)
                    continue;
                records::CheckRecord c;
                c.stage = stageWords(Stage::AsFound);
                c.pointKind = kindWords(point.kind);
                c.phase = point.phase;
                c.region = point.region;
                c.load = loadWords(Load::Balanced);
                // Rounded before it is judged, so that the verdict belongs to the figure the
                // report prints.
                c.errorPercent = decimalText(roundTo(*typed, decimals), decimals);
                const auto limit = limitFor(point, Load::Balanced, settings);
                c.limitPercent = limit ? limit->percent : QString();
                c.uncertaintyPercent = settings.referenceUncertainty.trimmed().isEmpty()
                                           ? QStringLiteral("0")
                                           : settings.referenceUncertainty.trimmed();
                c.verdict =
                    verdictWords(judge(c.errorPercent, limit, c.uncertaintyPercent, decimals));
                r.asFound = PointReading{c, w.atUtcMs, true, {}};
                break;
            }
        }
        if (r.asFound)
            r.asFound->shownVerdict = shown(r.asFound->check.verdict, run.journalIntact);
        if (r.asLeft) {
            r.asLeft->shownVerdict = shown(r.asLeft->check.verdict, run.journalIntact);
            // This is the recorded verdict, not the shown one. The overall verdict is computed
            // from it and therefore has to test the journal itself.
            r.verdict = parseVerdict(r.asLeft->check.verdict);
            r.shownVerdict = r.asLeft->shownVerdict;
        } else {
            r.shownVerdict = QString::fromUtf8(text::kNoAsLeft);
        }
        report.rows.append(r);
    }

    bool anyFail = false;
    // Starts false without rows, so that an empty run comes out incomplete and not as a pass.
    bool allPass = !report.rows.isEmpty();
    for (const ReportRow& r : report.rows) {
        anyFail = anyFail || r.verdict == Verdict::Fail;
        allPass = allPass && r.verdict == Verdict::Pass;
    }
    // One failed point decides, whatever the others are: PASS, FAIL and no check give FAIL. PASS
    // with an unrated point gives incomplete, and so does all PASS on a journal that is not
    // intact.
    report.overall = anyFail                        ? Overall::Fail
                     : allPass && run.journalIntact ? Overall::Pass
                                                    : Overall::Incomplete;
    return report;
}

QString journalStatement(const Report& report)
{
    if (report.journalIntact)
        return QString::fromUtf8(text::kJournalIntact);
    return QString::fromUtf8(text::kJournalBroken)
        .arg(report.journalProblem.isEmpty() ? QStringLiteral("no reason given")
                                             : report.journalProblem);
}

} // namespace vantrel::verification
