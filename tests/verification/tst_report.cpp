/*
 * Feeds hand-made runs to buildReport and checks what comes out: the as-found, written and as-left
 * parts of each point, the overall verdict, the listed resets, and the CSV and JSON texts. Each
 * test adds rows to a RunBuilder in the order they are meant to have happened, then builds a
 * report from its run. That order is the real input, since the same check counts or not depending
 * on which writes and resets stand before and after it. Expected numbers are compared as text, so
 * the number of decimals is checked along with the value.
 */
#include "csvreader.h"
#include "runbuilder.h"
#include "verification/reportoutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vantrel;
using namespace vantrel::verification;
using namespace vantrel::verification::testing;

namespace {

constexpr PointKind kAp = PointKind::ApparentPower;
constexpr PointKind kPl = PointKind::PhaseLag;
constexpr PointKind kV = PointKind::Voltage;

// Returns a pointer into report.rows, or null when the report has no row for the point. The report
// has to outlive the pointer, so the tests keep it in a named variable and check for null before
// they use the row.
const ReportRow* rowOf(const Report& report, const CheckPoint& point)
{
    for (const ReportRow& row : report.rows) {
        if (row.point == point)
            return &row;
    }
    return nullptr;
}

} // namespace

class ReportTest : public QObject {
    Q_OBJECT
private slots:
    void asFoundIsTheLastCheckBeforeTheFirstWrite();
    void asFoundFallsBackToTheErrorTheCalibrationWasTyped();
    void asLeftCountsOnlyAfterTheLastWriteOrResetOfItsPoint_data();
    void asLeftCountsOnlyAfterTheLastWriteOrResetOfItsPoint();
    void theOverallVerdictNeedsARatedPassingAsLeftAtEveryPoint_data();
    void theOverallVerdictNeedsARatedPassingAsLeftAtEveryPoint();
    void aBrokenJournalShowsNoPassAnywhere();
    void resetsAndClearEnergyAreListedWithTheirOutcomes();
    void csvHasOneRowPerPointWithEveryValue();
    void jsonHoldsTheWholeReport();
};

void ReportTest::asFoundIsTheLastCheckBeforeTheFirstWrite()
{
    RunBuilder b;
    b.check(Stage::AsFound, kAp, 1, 6, QStringLiteral("2.4"));
    b.check(Stage::AsFound, kAp, 1, 6, QStringLiteral("2.1"));
    b.check(Stage::AsFound, kAp, 2, 6, QStringLiteral("0.2")); // another phase
    b.calibrate(kAp, 1, 6, QStringLiteral("2.1"));
    b.check(Stage::AsFound, kAp, 1, 6, QStringLiteral("0.4")); // after the write: not as found
    b.calibrate(kAp, 1, 6, QStringLiteral("0.4"));
    b.check(Stage::AsLeft, kAp, 1, 6, QStringLiteral("-0.3"));
    const Report report = buildReport(b.run, ReportSettings{}, sampleHeader());
    QCOMPARE(report.rows.size(), 2);
    const ReportRow* a = rowOf(report, {kAp, 1, 6});
    QVERIFY(a);
    QVERIFY(a->asFound);
    // Typed as 2.1, reported as 2.10: errors come out with two decimals.
    QCOMPARE(a->asFound->check.errorPercent, "2.10");
    QCOMPARE(a->asFound->shownVerdict, "FAIL");
    // The first calibration was typed with 2.1 too, so the number alone could not tell which row
    // it came from. This flag does.
    QVERIFY(!a->asFound->fromCalibration);
    // Every write of the point is kept, oldest first, and not just the last one.
    QCOMPARE(a->written.size(), 2);
    QCOMPARE(a->written[0].typed, "2.1");
    QCOMPARE(a->written[1].typed, "0.4");
    QCOMPARE(a->written[1].outcome, "OK");
    QVERIFY(!a->written[1].encoded.isEmpty());
    QVERIFY(a->asLeft);
    QCOMPARE(a->asLeft->check.errorPercent, "-0.30");
    QCOMPARE(a->shownVerdict, "PASS");
    // The point only checked is in the report too, with no as-left check.
    const ReportRow* b2 = rowOf(report, {kAp, 2, 6});
    QVERIFY(b2);
    QCOMPARE(b2->asFound->check.errorPercent, "0.20");
    QVERIFY(b2->written.isEmpty());
    QCOMPARE(b2->shownVerdict, "no as-left check");
    // Phase A passes, but the point of phase B has no as-left check, and one such point is enough
    // to hold back the overall verdict.
    QCOMPARE(report.overall, Overall::Incomplete);
}

// With no check before the first write, the error typed into that write stands in for the as-found
// check. It has to be the first write: -1.7 describes the untouched meter, 0.2 what was left after
// one correction.
void ReportTest::asFoundFallsBackToTheErrorTheCalibrationWasTyped()
{
    RunBuilder b;
    b.calibrate(kPl, 3, 2, QStringLiteral("-1.7"));
    b.calibrate(kPl, 3, 2, QStringLiteral("0.2"));
    b.check(Stage::AsLeft, kPl, 3, 2, QStringLiteral("0.1"));
    // A voltage calibration is given a reference value, not an error: nothing to fall back on.
    b.calibrate(kV, 1, 2, QStringLiteral("220"));
    // For voltage the number is the meter's reading and not an error: 100.2 against a reference of
    // 100 gives 0.20 %.
    b.check(Stage::AsLeft, kV, 1, 2, QStringLiteral("100.2"));
    const Report report = buildReport(b.run, ReportSettings{}, sampleHeader());
    const ReportRow* pl = rowOf(report, {kPl, 3, 2});
    QVERIFY(pl && pl->asFound);
    QVERIFY(pl->asFound->fromCalibration);
    QCOMPARE(pl->asFound->check.errorPercent, "-1.70");
    QCOMPARE(pl->asFound->check.stage, "as found");
    // Class 1 at 5 % Ib and PF 0.5L is not rated.
    QCOMPARE(pl->asFound->shownVerdict, "not rated");
    QCOMPARE(pl->asFound->atUtcMs, b.run.rows[0].atUtcMs);
    const ReportRow* v = rowOf(report, {kV, 1, 2});
    QVERIFY(v);
    // A row can therefore lack an as-found part, and code that reads it has to test for that
    // first.
    QVERIFY(!v->asFound);
    QCOMPARE(v->asLeft->check.errorPercent, "0.20");
}

// The steps are decoded by the test function below, so a new kind of step needs a branch there. An
// as-left check is dropped by a later write or reset that covers the same kind, phase and region,
// unless that command was never sent.
void ReportTest::asLeftCountsOnlyAfterTheLastWriteOrResetOfItsPoint_data()
{
    // Steps of the run, in order; the point under test is apparent power, phase A, region 6
    // (voltage, phase A, 100 % where a step starts with "V"). "L<error>": an as-left check of it.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("asLeft"); // empty: none counts
    QTest::addColumn<bool>("problem");
    QTest::newRow("checked after the write") << "W L0.3"
                                             << "0.30" << false;
    QTest::newRow("checked before the write") << "L0.3 W"
                                              << "" << false;
    QTest::newRow("the later of two checks") << "W L0.3 L-0.2"
                                             << "-0.20" << false;
    // The new write voids 0.3 and the check after it counts again, even though 1.2 is worse.
    QTest::newRow("rewritten and checked again") << "W L0.3 W L1.2"
                                                 << "1.20" << false;
    QTest::newRow("reset all after") << "W L0.3 R55"
                                     << "" << false;
    QTest::newRow("reset of its point after") << "W L0.3 RAP"
                                              << "" << false;
    QTest::newRow("reset of another phase") << "W L0.3 RAPB"
                                            << "0.30" << false;
    // Phase lag at the same phase and region is a point of its own, so resetting it leaves
    // apparent power alone.
    QTest::newRow("reset of its phase lag") << "W L0.3 RPL"
                                            << "0.30" << false;
    // The same step voids the voltage point further down: what a reset covers depends on its
    // command.
    QTest::newRow("reset of voltage and current") << "W L0.3 RA1"
                                                  << "0.30" << false;
    QTest::newRow("write of another phase") << "W L0.3 WB"
                                            << "0.30" << false;
    QTest::newRow("clear energy") << "W L0.3 H"
                                  << "0.30" << false;
    // The outcome "not sent" means the meter did not change, so the earlier check still describes
    // it.
    QTest::newRow("a write the gate refused") << "W L0.3 Wnotsent"
                                              << "0.30" << false;
    // After a time-out nobody knows whether the meter took the value, so the earlier check can no
    // longer be relied on.
    QTest::newRow("a write that timed out") << "W L0.3 Wtimeout"
                                            << "" << false;
    // When the frame cannot be read, the report cannot confirm what was written. It drops the
    // as-left check and records a problem, the one case here that expects one.
    QTest::newRow("a write whose frame is unreadable") << "W L0.3 Wbad"
                                                       << "" << true;
    QTest::newRow("checked after reset all") << "W R55 L0.4"
                                             << "0.40" << false;
    QTest::newRow("voltage, after its write") << "VW VL100.2"
                                              << "0.20" << false;
    QTest::newRow("voltage, reset of voltage and current") << "VW VL100.2 RA1"
                                                           << "" << false;
    QTest::newRow("voltage, reset of apparent power") << "VW VL100.2 RAP"
                                                      << "0.20" << false;
    // The current step uses the same phase and region as the voltage point, so only the kind keeps
    // the two apart.
    QTest::newRow("voltage, current written") << "VW VL100.2 IW"
                                              << "0.20" << false;
}

// Replays the steps into a run, one row per step, and then looks at the single point under test.
void ReportTest::asLeftCountsOnlyAfterTheLastWriteOrResetOfItsPoint()
{
    QFETCH(QString, steps);
    QFETCH(QString, asLeft);
    QFETCH(bool, problem);
    RunBuilder b;
    // Apparent power unless a "VW" step switches it, so a voltage case needs that step for the
    // lookup further down to find the voltage row.
    CheckPoint point{kAp, 1, 6};
    for (const QString& step : steps.split(u' ')) {
        if (step == QLatin1String("W")) {
            b.calibrate(kAp, 1, 6, QStringLiteral("1.9"));
        } else if (step == QLatin1String("VW")) {
            point = {kV, 1, 2};
            b.calibrate(kV, 1, 2, QStringLiteral("220"));
        } else if (step == QLatin1String("IW")) {
            b.calibrate(PointKind::Current, 1, 2, QStringLiteral("5"));
        } else if (step == QLatin1String("WB")) {
            b.calibrate(kAp, 2, 6, QStringLiteral("1.9"));
        } else if (step == QLatin1String("Wnotsent")) {
            b.calibrate(kAp, 1, 6, QStringLiteral("0.3"), QStringLiteral("not sent"));
        } else if (step == QLatin1String("Wtimeout")) {
            b.calibrate(kAp, 1, 6, QStringLiteral("0.3"), QStringLiteral("time-out"));
        } else if (step == QLatin1String("Wbad")) {
            // Only the frame of the row just added is replaced. Its typed value and its outcome
            // stay, so the frame alone causes the problem.
            b.calibrate(kAp, 1, 6, QStringLiteral("0.3")).frameHex = QStringLiteral("FF 00 64");
        } else if (step.startsWith(QLatin1String("VL"))) {
            // The prefix is cut off and the rest is the value: "VL100.2" gives 100.2, and "L-0.2"
            // below gives -0.2.
            b.check(Stage::AsLeft, kV, 1, 2, step.mid(2));
        } else if (step.startsWith(u'L')) {
            b.check(Stage::AsLeft, kAp, 1, 6, step.mid(1));
        } else if (step == QLatin1String("R55")) {
            b.write(requests::resetAll(), {});
        } else if (step == QLatin1String("RA1")) {
            b.write(requests::resetCurrentVoltage(), {});
        } else if (step == QLatin1String("RAP")) {
            b.write(requests::resetApparentPower(1, 6), {});
        } else if (step == QLatin1String("RAPB")) {
            b.write(requests::resetApparentPower(2, 6), {});
        } else if (step == QLatin1String("RPL")) {
            b.write(requests::resetPhaseLag(1, 6), {});
        } else if (step == QLatin1String("H")) {
            b.write(requests::plain('H'), {});
        } else {
            // A misspelt step fails the test instead of being skipped, which would quietly check a
            // different run.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    const Report report = buildReport(b.run, ReportSettings{}, sampleHeader());
    const ReportRow* row = rowOf(report, point);
    QVERIFY(row);
    // An empty expectation means that the row exists but has no as-left check, hence no verdict
    // either, only words that say so.
    if (asLeft.isEmpty()) {
        QVERIFY(!row->asLeft);
        QCOMPARE(row->shownVerdict, "no as-left check");
        QVERIFY(!row->verdict);
    } else {
        QVERIFY(row->asLeft);
        QCOMPARE(row->asLeft->check.errorPercent, asLeft);
        // With an intact journal the shown verdict is the one stored in the check. The two part
        // ways in the broken journal test.
        QCOMPARE(row->shownVerdict, row->asLeft->check.verdict);
    }
    // Compared both ways: a problem has to be reported where one is expected, and none anywhere
    // else.
    QCOMPARE(!report.problems.isEmpty(), problem);
}

// The order of precedence is: one failing point makes FAIL, even beside points with no check;
// otherwise a point that is unchecked or not rated makes it incomplete; only what is left can be
// PASS.
void ReportTest::theOverallVerdictNeedsARatedPassingAsLeftAtEveryPoint_data()
{
    // Each point: "<phase>:<as-left error>" (a written apparent power point at region 6, checked
    // as left), "<phase>:-" (written, never checked as left), "<phase>:r1" (written at region 1,
    // which class 1 does not rate, and checked).
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("overall");
    // The sign does not matter, and 1.0 still passes while -1.1 in the next case fails.
    QTest::newRow("every point passes") << "1:0.3 2:-0.9 3:1.0"
                                        << "PASS";
    QTest::newRow("one fails") << "1:0.3 2:-1.1 3:0.2"
                               << "FAIL";
    QTest::newRow("one without as-left") << "1:0.3 2:- 3:0.2"
                                         << "incomplete";
    QTest::newRow("one fails, one without") << "1:1.3 2:- 3:0.2"
                                            << "FAIL";
    QTest::newRow("one not rated") << "1:0.3 2:r1"
                                   << "incomplete";
    // An empty report must not pass merely because no point in it failed.
    QTest::newRow("nothing at all") << ""
                                    << "incomplete";
    QTest::newRow("written only") << "1:- 2:-"
                                  << "incomplete";
}

void ReportTest::theOverallVerdictNeedsARatedPassingAsLeftAtEveryPoint()
{
    QFETCH(QString, points);
    QFETCH(QString, overall);
    RunBuilder b;
    // Splitting an empty text would otherwise give one empty part, which would be read as phase 0.
    for (const QString& p : points.split(u' ', Qt::SkipEmptyParts)) {
        const int phase = p.section(u':', 0, 0).toInt();
        // Takes all that follows the first colon, so "2:-0.9" gives -0.9. The later test for "-"
        // compares the whole text and does not mistake a negative error for a missing check.
        const QString what = p.section(u':', 1);
        const int region = what == QLatin1String("r1") ? 1 : 6;
        // The typed 2.0 also becomes the as-found error of each point. It is over the limit, yet
        // the first case still expects PASS: the as-found state has no say in the overall verdict.
        b.calibrate(kAp, phase, region, QStringLiteral("2.0"));
        if (what == QLatin1String("r1"))
            b.check(Stage::AsLeft, kAp, phase, region, QStringLiteral("0.1"));
        else if (what != QLatin1String("-"))
            b.check(Stage::AsLeft, kAp, phase, region, what);
    }
    const Report report = buildReport(b.run, ReportSettings{}, sampleHeader());
    QCOMPARE(overallWords(report.overall), overall);
}

// When the journal cannot be trusted, no pass may be shown in any output, while a failure still
// counts.
void ReportTest::aBrokenJournalShowsNoPassAnywhere()
{
    RunBuilder b;
    // Both checks of this run, 0.5 and 0.1, would show PASS with an intact journal, so their
    // absence below means something.
    b.check(Stage::AsFound, kAp, 1, 6, QStringLiteral("0.5"));
    b.calibrate(kAp, 1, 6, QStringLiteral("0.5"));
    b.check(Stage::AsLeft, kAp, 1, 6, QStringLiteral("0.1"));
    b.run.journalIntact = false;
    b.run.journalProblem = QStringLiteral("entry 2 of db-bench-1 does not match its hash");
    const Report report = buildReport(b.run, ReportSettings{}, sampleHeader());
    QCOMPARE(report.overall, Overall::Incomplete);
    QCOMPARE(report.rows.size(), 1);
    QCOMPARE(report.rows[0].shownVerdict, "unconfirmed");
    QCOMPARE(report.rows[0].asFound->shownVerdict, "unconfirmed");
    // What the journal holds stays as it is: only what is shown changes.
    QCOMPARE(report.rows[0].asLeft->check.verdict, "PASS");
    QVERIFY(journalStatement(report).contains(b.run.journalProblem));
    QVERIFY(journalStatement(report).startsWith(QLatin1String("THE JOURNAL CHECK FAILED")));
    // Searches the whole output, not one field. The check inside the report still holds PASS, so a
    // writer that printed the stored verdict instead of the shown one would be caught here.
    QVERIFY(!reportCsv(report).contains("PASS"));
    QVERIFY(!reportJson(report).contains("PASS"));

    // A failure still shows as one.
    b.check(Stage::AsLeft, kAp, 1, 6, QStringLiteral("1.4"));
    // The journal is still marked broken here. The new check at 1.4 replaces the passing one as
    // the point's as-left, and its failure outranks incomplete.
    QCOMPARE(buildReport(b.run, ReportSettings{}, sampleHeader()).overall, Overall::Fail);
}

// Commands that change the meter without a calibration value are listed as events, in run order
// and whatever their outcome.
void ReportTest::resetsAndClearEnergyAreListedWithTheirOutcomes()
{
    RunBuilder b;
    b.write(requests::resetAll(), {});
    b.write(requests::resetPhaseLag(3, 7), {}, QStringLiteral("error"));
    b.write(requests::plain('H'), {}, QStringLiteral("time-out"));
    // Left out of the events, which is why three are expected from four writes.
    b.write(requests::workingMode(1), {}); // neither a reset nor a point
    const Report report = buildReport(b.run, ReportSettings{}, sampleHeader());
    QCOMPARE(report.events.size(), 3);
    QCOMPARE(report.events[0].parameters, "reset all calibration");
    QCOMPARE(report.events[0].outcome, "OK");
    QCOMPARE(report.events[1].parameters, "reset phase lag calibration, phase C, region 7");
    QCOMPARE(report.events[1].outcome, "error");
    QCOMPARE(report.events[2].command, "H");
    QCOMPARE(report.events[2].outcome, "time-out");
    // A reset makes no row, even when it names one phase and region as the phase lag reset does.
    QVERIFY(report.rows.isEmpty());
    QVERIFY(report.problems.isEmpty());
}

void ReportTest::csvHasOneRowPerPointWithEveryValue()
{
    RunBuilder b;
    // A reading of 101.7 against a reference of 100, which the CSV has to show as an error of
    // 1.70.
    b.check(Stage::AsFound, kV, 2, 2, QStringLiteral("101.7"));
    b.calibrate(kV, 2, 2, QStringLiteral("220"));
    b.check(Stage::AsLeft, kV, 2, 2, QStringLiteral("100.05"));
    // This point has no as-found check, so its as-found columns are filled from the typed 1.5 and
    // the source column says so.
    b.calibrate(kAp, 1, 6, QStringLiteral("1.5"));
    b.check(Stage::AsLeft, kAp, 1, 6, QStringLiteral("-1.2"));
    ReportHeader header = sampleHeader();
    // Holds an equals sign in front and quotes inside, so it tests both the formula guard and the
    // quoting of the CSV.
    header.board = QStringLiteral("=HYPERLINK(\"x\")");
    const Report report = buildReport(b.run, ReportSettings{}, header);
    // Read back by a reader written apart from the writer: RFC 4180 or nothing.
    const std::optional<QList<QStringList>> read = test::readCsv(reportCsv(report));
    // Has to stand before the dereference below: text that does not parse yields no value.
    QVERIFY(read.has_value());
    const QList<QStringList>& csv = *read;
    // The captions and two points; every record must have as many fields as the captions.
    QCOMPARE(csv.size(), 3);
    const QStringList& head = csv[0];
    for (const QStringList& record : csv)
        QCOMPARE(record.size(), head.size());
    // Finds a column by its caption, so columns may move without breaking the test. Row 0 is the
    // captions, so points start at row 1. A caption that is not there gives -1, which is no valid
    // index.
    const auto at = [&](int row, const char* column) {
        return csv[row][head.indexOf(QLatin1String(column))];
    };
    // Points in the report's order: voltage before apparent power.
    QCOMPARE(at(1, "Point"), "voltage, phase B, 100%");
    QCOMPARE(at(1, "As Found Error (%)"), "1.70");
    QCOMPARE(at(1, "As Found Verdict"), "FAIL");
    QCOMPARE(at(1, "As Found Source"), "check");
    // For voltage the typed value is the reference in volts, so it is shown as typed and not as an
    // error.
    QCOMPARE(at(1, "Last Typed"), "220");
    QCOMPARE(at(1, "Last Outcome"), "OK");
    QCOMPARE(at(1, "As Left Reference"), "100");
    QCOMPARE(at(1, "As Left Meter"), "100.05");
    QCOMPARE(at(1, "As Left Error (%)"), "0.05");
    QCOMPARE(at(1, "Limit (%)"), "1.0");
    QCOMPARE(at(1, "Verdict"), "PASS");
    QCOMPARE(at(2, "Point"), "apparent power, phase A, region 6 (100% Ib)");
    QCOMPARE(at(2, "As Found Error (%)"), "1.50");
    QCOMPARE(at(2, "As Found Source"), "calibration entry");
    // Rows count from 0 in the order added: three for voltage, so index 3 is the apparent power
    // calibration.
    QCOMPARE(at(2, "Last Encoded"), b.run.rows[3].encodedValue);
    QCOMPARE(at(2, "As Left Error (%)"), "-1.20");
    QCOMPARE(at(2, "Verdict"), "FAIL");
    QCOMPARE(at(2, "Overall"), "FAIL");
    QCOMPARE(at(2, "Report"), "17");
    // A board name that a spreadsheet would take for a formula is written as text.
    QCOMPARE(at(1, "Board"), "'=HYPERLINK(\"x\")");
}

void ReportTest::jsonHoldsTheWholeReport()
{
    // The same settings go to the builder and to buildReport, so the checks and the report agree
    // on the uncertainty.
    ReportSettings s;
    s.referenceName = QStringLiteral("Bench standard");
    s.referenceUncertainty = QStringLiteral("0.05");
    RunBuilder b(s);
    b.calibrate(kAp, 1, 6, QStringLiteral("1.5"));
    b.check(Stage::AsLeft, kAp, 1, 6, QStringLiteral("0.3"));
    // Set by hand and not worked out from the rows: the test only checks that they are carried
    // over in order.
    b.run.heads = {{QStringLiteral("db-bench-1"), 2, QStringLiteral("ab12")},
                   {QStringLiteral("db-bench-2"), 9, QStringLiteral("cd34")}};
    const Report report = buildReport(b.run, s, sampleHeader());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reportJson(report), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject root = doc.object();
    // A missing key reads as 0, false or an empty text. The values expected here are none of
    // these, so a field that was dropped or renamed fails the test.
    QCOMPARE(root[QStringLiteral("number")].toInt(), 17);
    QCOMPARE(root[QStringLiteral("board")].toString(), "BOARD-7");
    QCOMPARE(root[QStringLiteral("accuracyClass")].toString(), "1");
    QCOMPARE(root[QStringLiteral("standard")].toString(), "IEC 62053-21:2003");
    QVERIFY(root[QStringLiteral("decisionRule")].toString().startsWith(QLatin1String("Guarded")));
    QCOMPARE(root[QStringLiteral("reference")][QStringLiteral("name")].toString(),
             "Bench standard");
    QCOMPARE(root[QStringLiteral("overall")].toString(), "PASS");
    QCOMPARE(root[QStringLiteral("journalIntact")].toBool(), true);
    const QJsonArray points = root[QStringLiteral("points")].toArray();
    QCOMPARE(points.size(), 1);
    const QJsonObject point = points[0].toObject();
    QCOMPARE(point[QStringLiteral("asFound")][QStringLiteral("fromCalibration")].toBool(), true);
    // Errors are stored as text, which keeps the last zero of 0.30; a JSON number would lose it.
    QCOMPARE(point[QStringLiteral("asLeft")][QStringLiteral("errorPercent")].toString(), "0.30");
    QCOMPARE(point[QStringLiteral("asLeft")][QStringLiteral("uncertaintyPercent")].toString(),
             "0.05");
    QCOMPARE(point[QStringLiteral("written")].toArray().size(), 1);
    QCOMPARE(point[QStringLiteral("written")][0][QStringLiteral("typed")].toString(), "1.5");
    const QJsonArray heads = root[QStringLiteral("chainHeads")].toArray();
    QCOMPARE(heads.size(), 2);
    QCOMPARE(heads[1][QStringLiteral("hash")].toString(), "cd34");
    QCOMPARE(heads[1][QStringLiteral("sequence")].toInt(), 9);
}

// Neither CSV nor JSON needs fonts or a screen, so a main without a GUI is enough.
QTEST_GUILESS_MAIN(ReportTest)
#include "tst_report.moc"
