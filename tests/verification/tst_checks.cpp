/*
 * Checks how a point is accepted or refused, how typed or polled readings become a recorded check,
 * and how polled pages are averaged. The check tests fill a CheckInput, hand it with class 1
 * settings to makeCheck, and compare the record it returns, or the problem text when it returns
 * none. The averaging tests feed hand-made pages into BasicReadings and ask for a mean at a time
 * they pass in, so no clock is involved. Each test builds its own objects, so the tests share no
 * state and need no order.
 */
#include "verification/basicreadings.h"
#include "verification/check.h"
#include "verification/checkpoint.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::verification;

namespace {

// The limits expected below follow from class 1. The fields left at their defaults count too: the
// expected errors have two decimals, so another default for the decimals would change these tests.
ReportSettings classOne()
{
    ReportSettings s;
    s.accuracyClass = AccuracyClass::One;
    return s;
}

// A basic parameters page with the phases' voltages and currents (Text10(1..3), Text10(4..6)).
DecodedPage basicPage(qint64 atUtcMs, std::array<double, 3> volts, std::array<double, 3> amps)
{
    DecodedPage page;
    page.pageId = 1;
    page.letter = 'B';
    page.atUtcMs = atUtcMs;
    page.boxes.push_back({TextBox::Text10, 0, QStringLiteral("50.00"), 50.0});
    // A phase's voltage sits at the index of the phase and its current three further on, so phase
    // C (i = 2) fills boxes 3 and 6. QString::number keeps six significant digits by default, so
    // 5.000003 goes into the text as 5 while the number beside it stays whole.
    for (int i = 0; i < 3; ++i) {
        const auto at = static_cast<std::size_t>(i);
        page.boxes.push_back({TextBox::Text10, 1 + i, QString::number(volts[at]), volts[at]});
        page.boxes.push_back({TextBox::Text10, 4 + i, QString::number(amps[at]), amps[at]});
    }
    return page;
}

} // namespace

// Qt Test runs the private slots as tests, but calls one ending in _data first, to fill the rows
// for the slot of the same name. Rename the two together, or the QFETCH calls find no data.
class ChecksTest : public QObject {
    Q_OBJECT
private slots:
    void pointsAreRefusedWhereTheMeterHasNone_data();
    void pointsAreRefusedWhereTheMeterHasNone();
    void wordsReadBackAsTheyAreWritten();
    void aCheckRecordsItsErrorLimitAndVerdict_data();
    void aCheckRecordsItsErrorLimitAndVerdict();
    void badNumbersAreRefusedByTheWindowsRules_data();
    void badNumbersAreRefusedByTheWindowsRules();
    void theEntrysWordsSayEverythingTheRecordHolds();
    void theMeterReadingIsTheMeanOfFreshPolls();
    void staleOrMissingReadingsGiveNoMean();
};

// The kinds number their regions differently. For voltage and current 1 is 10% and 2 is 100%, and
// voltage takes just 2; apparent power and phase lag run from 1 to 7. The rows include the values
// just outside: phases 0 and 4, regions 0 and 8.
void ChecksTest::pointsAreRefusedWhereTheMeterHasNone_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("problemHas"); // empty: accepted
    // The kinds go into the table as plain ints and are cast back in the test, so PointKind needs
    // no meta-type declaration here.
    const int v = static_cast<int>(PointKind::Voltage);
    const int c = static_cast<int>(PointKind::Current);
    const int ap = static_cast<int>(PointKind::ApparentPower);
    const int pl = static_cast<int>(PointKind::PhaseLag);
    QTest::newRow("voltage 100%") << v << 1 << 2 << "";
    QTest::newRow("voltage 10%") << v << 1 << 1 << "100% only";
    QTest::newRow("current 10%") << c << 3 << 1 << "";
    QTest::newRow("current region 3") << c << 3 << 3 << "give 100% or 10%";
    QTest::newRow("phase 0") << ap << 0 << 1 << "give A, B or C";
    QTest::newRow("phase 4") << pl << 4 << 1 << "give A, B or C";
    QTest::newRow("region 0") << ap << 1 << 0 << "give 1 to 7";
    QTest::newRow("region 8") << pl << 2 << 8 << "give 1 to 7";
    QTest::newRow("region 7") << pl << 2 << 7 << "";
}

void ChecksTest::pointsAreRefusedWhereTheMeterHasNone()
{
    QFETCH(int, kind);
    QFETCH(int, phase);
    QFETCH(int, region);
    QFETCH(QString, problemHas);
    QString problem;
    const auto point = checkPoint(static_cast<PointKind>(kind), phase, region, problem);
    // An empty expected text stands for acceptance, so one column decides both whether a point
    // must come back and what a refusal must say.
    QCOMPARE(point.has_value(), problemHas.isEmpty());
    if (!point)
        QVERIFY2(problem.contains(problemHas), qPrintable(problem));
    // makeCheck refuses the same points, whatever the numbers.
    CheckInput input;
    input.point = {static_cast<PointKind>(kind), phase, region};
    // All three numbers are filled in because the kind decides which are used: voltage and current
    // get their error from the two readings, the other kinds take the typed error. With good
    // numbers for both ways, a refusal comes from the point.
    input.reference = QStringLiteral("220");
    input.meterReading = QStringLiteral("220");
    input.error = QStringLiteral("0.1");
    QString checkProblem;
    QCOMPARE(makeCheck(input, classOne(), checkProblem).has_value(), problemHas.isEmpty());
}

void ChecksTest::wordsReadBackAsTheyAreWritten()
{
    // Both spellings of a kind must parse to the same kind. The list is written by hand, so a new
    // kind is covered only once it is added here.
    for (const PointKind kind :
         {PointKind::Voltage, PointKind::Current, PointKind::ApparentPower, PointKind::PhaseLag}) {
        QCOMPARE(parseKind(kindWords(kind)), kind);
        QCOMPARE(parseKind(kindCommandWord(kind)), kind);
    }
    QCOMPARE(kindCommandWord(PointKind::ApparentPower), "apparent-power");
    // A lower case letter is accepted, and A to C count from 1, so b gives 2. D gives no value
    // rather than 4.
    QCOMPARE(parsePhase(QStringLiteral("b")), 2);
    QCOMPARE(parsePhase(QStringLiteral("D")), std::nullopt);
    // The kind decides how a region is written. Voltage takes 100% and refuses 2, although region
    // 2 is that very point; apparent power takes 7 and refuses 100%.
    QCOMPARE(parseRegion(PointKind::Current, QStringLiteral("10%")), kRegion10);
    QCOMPARE(parseRegion(PointKind::Voltage, QStringLiteral("100%")), kRegion100);
    QCOMPARE(parseRegion(PointKind::Voltage, QStringLiteral("2")), std::nullopt);
    QCOMPARE(parseRegion(PointKind::ApparentPower, QStringLiteral("7")), 7);
    QCOMPARE(parseRegion(PointKind::ApparentPower, QStringLiteral("100%")), std::nullopt);
    QCOMPARE(regionWords(PointKind::ApparentPower, 6), "region 6 (100% Ib)");
    QCOMPARE(regionWords(PointKind::PhaseLag, 1), "region 1 (2% Ib)");
    QCOMPARE(pointWords({PointKind::Voltage, 1, 2}), "voltage, phase A, 100%");
    QCOMPARE(parseStage(stageWords(Stage::AsLeft)), Stage::AsLeft);
    QCOMPARE(parseLoad(loadWords(Load::SinglePhase)), Load::SinglePhase);
}

// Voltage and current rows leave the typed error empty and expect (meter - reference) / reference:
// 2.20 / 220 is 1.00%. Apparent power and phase lag rows leave both readings empty and give the
// error. The values in a row must keep the order of the columns.
void ChecksTest::aCheckRecordsItsErrorLimitAndVerdict_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("load");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("meter");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("uncertainty");
    QTest::addColumn<QString>("shownError");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("verdict");
    const int v = static_cast<int>(PointKind::Voltage);
    const int c = static_cast<int>(PointKind::Current);
    const int ap = static_cast<int>(PointKind::ApparentPower);
    const int pl = static_cast<int>(PointKind::PhaseLag);
    const int bal = static_cast<int>(Load::Balanced);
    const int one = static_cast<int>(Load::SinglePhase);
    QTest::newRow("voltage at the limit") << v << 2 << bal << "220.00"
                                          << "222.20" << 0 << ""
                                          << "0"
                                          << "1.00"
                                          << "1.0"
                                          << "PASS";
    // 2.21 / 220 is 1.0045%, which is rounded to 1.00 before it meets the limit. Judging the
    // unrounded error would put a FAIL beside a shown 1.00.
    QTest::newRow("voltage just within once rounded") << v << 2 << bal << "220"
                                                      << "222.21" << 0 << ""
                                                      << "0"
                                                      << "1.00"
                                                      << "1.0"
                                                      << "PASS";
    // 2.01 / 200 is 1.005 exactly: a half, which goes away from zero.
    QTest::newRow("voltage an exact half over") << v << 2 << bal << "200"
                                                << "202.01" << 0 << ""
                                                << "0"
                                                << "1.01"
                                                << "1.0"
                                                << "FAIL";
    // -2.876544 / 220 is -1.3075%, shown as -1.31. The size of the error counts, so a low reading
    // fails like a high one.
    QTest::newRow("voltage mean of polls below") << v << 2 << bal << "220.0"
                                                 << "217.123456" << 3 << ""
                                                 << "0"
                                                 << "-1.31"
                                                 << "1.0"
                                                 << "FAIL";
    QTest::newRow("current 10% low") << c << 1 << bal << "0.5"
                                     << "0.4950" << 0 << ""
                                     << "0"
                                     << "-1.00"
                                     << "1.0"
                                     << "PASS";
    // With the load on one phase class 1 allows 2.0 instead of 1.0, so -0.0095 / 0.5 = -1.90%
    // passes here and would fail with a balanced load.
    QTest::newRow("current 10% alone") << c << 1 << one << "0.5"
                                       << "0.4905" << 0 << ""
                                       << "0"
                                       << "-1.90"
                                       << "2.0"
                                       << "PASS";
    // The uncertainty of the reference is taken off the limit: 1.0 - 0.1 leaves 0.9, and 0.046 / 5
    // = 0.92% is over that. The recorded limit stays 1.0, so this FAIL can be understood only with
    // the uncertainty recorded beside it.
    QTest::newRow("current guard band") << c << 2 << bal << "5"
                                        << "5.046" << 0 << ""
                                        << "0.1"
                                        << "0.92"
                                        << "1.0"
                                        << "FAIL";
    QTest::newRow("apparent power at 100%") << ap << 6 << bal << ""
                                            << "" << 0 << "-0.4"
                                            << "0"
                                            << "-0.40"
                                            << "1.0"
                                            << "PASS";
    QTest::newRow("apparent power a tiny excess") << ap << 2 << bal << ""
                                                  << "" << 0 << "1.5001"
                                                  << "0"
                                                  << "1.50"
                                                  << "1.5"
                                                  << "PASS";
    // Class 1 has no limit at region 1, so even 9% is neither PASS nor FAIL. The check is still
    // recorded, with an empty limit.
    QTest::newRow("apparent power not rated") << ap << 1 << bal << ""
                                              << "" << 0 << "9"
                                              << "0"
                                              << "9.00"
                                              << ""
                                              << "not rated";
    QTest::newRow("phase lag over") << pl << 3 << bal << ""
                                    << "" << 0 << "1.6"
                                    << "0"
                                    << "1.60"
                                    << "1.5"
                                    << "FAIL";
    // Eleven characters are accepted for a phase lag error, whereas an apparent power error of
    // seven is refused in the next table.
    QTest::newRow("phase lag, a long typed error") << pl << 5 << bal << ""
                                                   << "" << 0 << "0.123456789"
                                                   << "0"
                                                   << "0.12"
                                                   << "1.0"
                                                   << "PASS";
}

void ChecksTest::aCheckRecordsItsErrorLimitAndVerdict()
{
    QFETCH(int, kind);
    QFETCH(int, region);
    QFETCH(int, load);
    QFETCH(QString, reference);
    QFETCH(QString, meter);
    QFETCH(int, polls);
    QFETCH(QString, error);
    QFETCH(QString, uncertainty);
    QFETCH(QString, shownError);
    QFETCH(QString, limit);
    QFETCH(QString, verdict);
    CheckInput input;
    input.point = {static_cast<PointKind>(kind), 2, region};
    input.stage = Stage::AsLeft;
    input.load = static_cast<Load>(load);
    input.reference = reference;
    input.meterReading = meter;
    input.meterPolls = polls;
    input.error = error;
    ReportSettings s = classOne();
    s.referenceUncertainty = uncertainty;
    QString problem;
    const auto record = makeCheck(input, s, problem);
    // QVERIFY2 leaves the test when there is no record, so the lines that dereference it are
    // reached only with a value.
    QVERIFY2(record, qPrintable(problem));
    QCOMPARE(record->stage, "as left");
    QCOMPARE(record->pointKind, kindWords(static_cast<PointKind>(kind)));
    QCOMPARE(record->phase, 2);
    QCOMPARE(record->region, region);
    QCOMPARE(record->load, loadWords(static_cast<Load>(load)));
    // The readings and the poll count are recorded as given: 220 does not become 220.00, and an
    // apparent power check keeps both readings empty.
    QCOMPARE(record->reference, reference);
    QCOMPARE(record->meterReading, meter);
    QCOMPARE(record->meterPolls, polls);
    QCOMPARE(record->errorPercent, shownError);
    QCOMPARE(record->limitPercent, limit);
    QCOMPARE(record->uncertaintyPercent, uncertainty);
    QCOMPARE(record->verdict, verdict);
    // The record holds the kind as words, so this also catches a change of wording that pointOf
    // can't turn back into the kind.
    QCOMPARE(pointOf(*record), input.point);
}

// Each row has one thing wrong, so the text found in the problem shows which rule refused it.
// Numbers must be plain decimals with a point; a letter, an exponent or a comma is not a number
// here.
void ChecksTest::badNumbersAreRefusedByTheWindowsRules_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("meter");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("problemHas");
    const int v = static_cast<int>(PointKind::Voltage);
    const int ap = static_cast<int>(PointKind::ApparentPower);
    // Blanks count as empty, so the message is the one for an empty entry and not the one for a
    // bad number.
    QTest::newRow("no reference") << v << "  "
                                  << "220" << 0 << ""
                                  << "\"Reference Reading\" is empty";
    QTest::newRow("reference letter O") << v << "22O"
                                        << "220" << 0 << ""
                                        << "not a number";
    QTest::newRow("reference exponent") << v << "2e2"
                                        << "220" << 0 << ""
                                        << "not a number";
    QTest::newRow("reference comma") << v << "220,5"
                                     << "220" << 0 << ""
                                     << "not a number";
    // The point counts as a character: 220.001 has seven.
    QTest::newRow("reference longer than its entry") << v << "220.001"
                                                     << "220" << 0 << ""
                                                     << "longer than the 6 characters";
    QTest::newRow("reference 0") << v << "0"
                                 << "220" << 0 << ""
                                 << "must be above 0";
    // Zero is recognised by its value, not its spelling. The error is divided by the reference, so
    // a zero would leave it without a result.
    QTest::newRow("reference 0.000") << v << "0.000"
                                     << "220" << 0 << ""
                                     << "must be above 0";
    QTest::newRow("reference negative") << v << "-220"
                                        << "220" << 0 << ""
                                        << "must be above 0";
    QTest::newRow("typed meter reading") << v << "220"
                                         << "abc" << 0 << ""
                                         << "\"Meter Reading\"";
    // A poll count of 0 marks a typed reading, which is held to the six characters of its entry. A
    // mean of polls is not: 217.123456 with three polls is accepted above.
    QTest::newRow("typed meter reading too long") << v << "220"
                                                  << "220.1234" << 0 << ""
                                                  << "longer than the 6 characters";
    QTest::newRow("no meter reading") << v << "220"
                                      << "" << 2 << ""
                                      << "is empty";
    QTest::newRow("eleven polls") << v << "220"
                                  << "220" << 11 << ""
                                  << "1 to 10 polls";
    // Counting as polled gets the long reading past the length rule, so it meets the rule on
    // distance instead: it is about ten trillion times the reference.
    QTest::newRow("wildly apart") << v << "0.0001"
                                  << "999999999.999" << 1 << ""
                                  << "too far from the reference";
    QTest::newRow("no error") << ap << ""
                              << "" << 0 << ""
                              << "\"Error (%)\" is empty";
    QTest::newRow("error inf") << ap << ""
                               << "" << 0 << "inf"
                               << "not a number";
    QTest::newRow("error longer than the error rate's entry") << ap << ""
                                                              << "" << 0 << "0.12345"
                                                              << "longer than the 6 characters";
}

void ChecksTest::badNumbersAreRefusedByTheWindowsRules()
{
    QFETCH(int, kind);
    QFETCH(QString, reference);
    QFETCH(QString, meter);
    QFETCH(int, polls);
    QFETCH(QString, error);
    QFETCH(QString, problemHas);
    CheckInput input;
    // Region 2 exists for both kinds in the table, so the point is accepted and the refusal has to
    // come from the numbers.
    input.point = {static_cast<PointKind>(kind), 1, 2};
    input.reference = reference;
    input.meterReading = meter;
    input.meterPolls = polls;
    input.error = error;
    QString problem;
    QVERIFY(!makeCheck(input, classOne(), problem));
    QVERIFY2(problem.contains(problemHas), qPrintable(problem));
    QVERIFY2(problem.contains(QLatin1String("Nothing was recorded")), qPrintable(problem));
}

void ChecksTest::theEntrysWordsSayEverythingTheRecordHolds()
{
    CheckInput input;
    // Stage and load are left at their defaults and must still appear in the words, as "as found"
    // and "balanced".
    input.point = {PointKind::Current, 3, kRegion10};
    input.reference = QStringLiteral("0.5");
    input.meterReading = QStringLiteral("0.505123");
    input.meterPolls = 4;
    ReportSettings s = classOne();
    s.referenceUncertainty = QStringLiteral("0.05");
    QString problem;
    const auto record = makeCheck(input, s, problem);
    QVERIFY2(record, qPrintable(problem));
    // 0.005123 / 0.5 is 1.0246%, shown as 1.02, which is over the limit even before the
    // uncertainty is taken off. The mean itself is printed with all its digits.
    QCOMPARE(checkWords(*record),
             QStringLiteral("as found, current, phase C, 10%, balanced: reference 0.5, meter "
                            "0.505123 (mean of 4 polls), error 1.02%, limit \u00b11.0%, "
                            "uncertainty 0.05%, FAIL"));
}

void ChecksTest::theMeterReadingIsTheMeanOfFreshPolls()
{
    BasicReadings readings;
    const qint64 t = 1'800'000'000'000;
    // Only phase 1 changes from poll to poll, so a mean taken from the wrong phase shows up.
    readings.add(basicPage(t, {220.0, 221.0, 222.0}, {5.0, 5.1, 5.2}));
    readings.add(basicPage(t + 1000, {220.2, 221.0, 222.0}, {5.000003, 5.1, 5.2}));
    readings.add(basicPage(t + 2000, {220.7, 221.0, 222.0}, {5.000006, 5.1, 5.2}));
    // Another page is not a reading of the voltages.
    DecodedPage energy = basicPage(t + 2500, {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0});
    // This page has the same boxes and a later time, so the page number is what tells it apart. If
    // it were taken in, its values of 1.0 would pull the current means below far under 5.
    energy.pageId = 8;
    readings.add(energy);

    // The last two arguments are how many of the newest polls to use and the time to measure their
    // age from. One poll gives 220.70; three give (220.0 + 220.2 + 220.7) / 3 = 220.30.
    const auto one = readings.mean(PointKind::Voltage, 1, 1, t + 2000);
    QVERIFY(one);
    QCOMPARE(one->text, "220.70");
    QCOMPARE(one->polls, 1);
    const auto three = readings.mean(PointKind::Voltage, 1, 3, t + 2000);
    QVERIFY(three);
    QCOMPARE(three->text, "220.30");
    QCOMPARE(three->newestUtcMs, t + 2000);
    const auto amps = readings.mean(PointKind::Current, 1, 3, t + 3000);
    QVERIFY(amps);
    // Voltages come out with two decimals and currents with six, enough to show the mean of 5,
    // 5.000003 and 5.000006.
    QCOMPARE(amps->text, "5.000003");
    QCOMPARE(readings.mean(PointKind::Current, 3, 2, t + 3000)->text, "5.200000");

    // Only the last ten are kept: the mean of ten after twelve is of the newest ten.
    BasicReadings many;
    // The polls carry 200 to 211 V. The newest ten are 202 to 211, with a mean of 206.5; all
    // twelve would give 205.5.
    for (int i = 0; i < 12; ++i)
        many.add(basicPage(t + i * 100, {200.0 + i, 0, 0}, {0, 0, 0}));
    QCOMPARE(many.mean(PointKind::Voltage, 1, 10, t + 1200)->text, "206.50");
}

void ChecksTest::staleOrMissingReadingsGiveNoMean()
{
    BasicReadings readings;
    const qint64 t = 1'800'000'000'000;
    QVERIFY(!readings.mean(PointKind::Voltage, 1, 1, t));
    readings.add(basicPage(t, {220.0, 221.0, 222.0}, {5.0, 5.1, 5.2}));
    readings.add(basicPage(t + 1000, {220.0, 221.0, 222.0}, {5.0, 5.1, 5.2}));
    // A reading of exactly the maximum age still counts. The oldest poll used decides, here the
    // one at t.
    QVERIFY(readings.mean(PointKind::Voltage, 2, 2, t + BasicReadings::kMaxAgeMs));
    // The older of the two is one millisecond past five seconds.
    QVERIFY(!readings.mean(PointKind::Voltage, 2, 2, t + BasicReadings::kMaxAgeMs + 1));
    // One poll needs just the newest reading, 4001 ms old by then, so the stale one behind it does
    // not matter.
    QVERIFY(readings.mean(PointKind::Voltage, 2, 1, t + BasicReadings::kMaxAgeMs + 1));
    QVERIFY(!readings.mean(PointKind::Voltage, 2, 3, t + 1000)); // fewer than asked
    QVERIFY(!readings.mean(PointKind::Voltage, 2, 0, t + 1000));
    QVERIFY(!readings.mean(PointKind::Voltage, 2, 11, t + 1000));
    QVERIFY(!readings.mean(PointKind::Voltage, 4, 1, t + 1000));
    QVERIFY(!readings.mean(PointKind::ApparentPower, 1, 1, t + 1000));
    // The reading at t is only 999 ms old, but the mean does not fall back on it: a newest reading
    // later than the given time means no result.
    QVERIFY(!readings.mean(PointKind::Voltage, 1, 1, t + 999)); // from the future
    readings.clear();
    QVERIFY(!readings.mean(PointKind::Voltage, 1, 1, t + 1000));
}

// This main starts a QCoreApplication, so the tests run without a display. The moc output is
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(ChecksTest)
#include "tst_checks.moc"
