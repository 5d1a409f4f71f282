/*
 * Checks the error limits that a meter's class gives, the verdict on an error, and the saving and
 * loading of report settings. The limit tests build settings, ask limitFor about a point and a
 * load, and compare the percentage and the text of its basis; no result means not rated. The
 * verdict is tested apart from that, with limits written by hand and passed to judge as text. The
 * settings tests go through ini files in temporary directories, so nothing passes from one test to
 * another.
 */
#include "verification/limits.h"
#include "verification/reportsettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel::verification;

namespace {

// The limits a class gives at regions 1..7 (2, 5, 10, 20, 50, 100, 200 % of Ib or In), written
// out from the published table; "-" is not rated.
struct Expected {
    // This text serves twice: settingsFor parses it and the test looks for it in the basis, so its
    // spelling must suit both.
    const char* accuracyClass;
    PointKind kind;
    Load load;
    std::array<const char*, 7> limits;
};

// Apparent power stands for power factor 1.0 and phase lag for 0.5 lagging, as the row names and
// the basis texts below show.
constexpr PointKind kPf1 = PointKind::ApparentPower;
constexpr PointKind kPf05 = PointKind::PhaseLag;
constexpr Load kBal = Load::Balanced;
constexpr Load kOne = Load::SinglePhase;

// Sixteen rows: four classes, two kinds, two loads. For example, class 1 at PF 1.0 and balanced is
// not rated at 2%, has 1.5 at 5% and 1.0 from 10% up; on one phase it starts at 10%, with 2.0.
const Expected kByRegion[] = {
    {"0.2S", kPf1, kBal, {"0.4", "0.2", "0.2", "0.2", "0.2", "0.2", "0.2"}},
    {"0.5S", kPf1, kBal, {"1.0", "0.5", "0.5", "0.5", "0.5", "0.5", "0.5"}},
    {"1", kPf1, kBal, {"-", "1.5", "1.0", "1.0", "1.0", "1.0", "1.0"}},
    {"2", kPf1, kBal, {"-", "2.5", "2.0", "2.0", "2.0", "2.0", "2.0"}},
    {"0.2S", kPf05, kBal, {"0.5", "0.5", "0.3", "0.3", "0.3", "0.3", "0.3"}},
    {"0.5S", kPf05, kBal, {"1.0", "1.0", "0.6", "0.6", "0.6", "0.6", "0.6"}},
    {"1", kPf05, kBal, {"-", "-", "1.5", "1.0", "1.0", "1.0", "1.0"}},
    {"2", kPf05, kBal, {"-", "-", "2.5", "2.0", "2.0", "2.0", "2.0"}},
    {"0.2S", kPf1, kOne, {"-", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3"}},
    {"0.5S", kPf1, kOne, {"-", "0.6", "0.6", "0.6", "0.6", "0.6", "0.6"}},
    {"1", kPf1, kOne, {"-", "-", "2.0", "2.0", "2.0", "2.0", "2.0"}},
    {"2", kPf1, kOne, {"-", "-", "3.0", "3.0", "3.0", "3.0", "3.0"}},
    {"0.2S", kPf05, kOne, {"-", "-", "0.4", "0.4", "0.4", "0.4", "0.4"}},
    {"0.5S", kPf05, kOne, {"-", "-", "1.0", "1.0", "1.0", "1.0", "1.0"}},
    {"1", kPf05, kOne, {"-", "-", "-", "2.0", "2.0", "2.0", "2.0"}},
    {"2", kPf05, kOne, {"-", "-", "-", "3.0", "3.0", "3.0", "3.0"}},
};

// With Ib 5 and Imax 60, region 7 is 10 A and well below Imax, so the class table alone decides
// unless a test passes other currents. The class text must be one that parseClass knows, because
// the result is dereferenced at once.
ReportSettings settingsFor(const QString& accuracyClass, const QString& ib = QStringLiteral("5"),
                           const QString& imax = QStringLiteral("60"))
{
    ReportSettings s;
    s.accuracyClass = *parseClass(accuracyClass);
    s.ib = ib;
    s.imax = imax;
    return s;
}

} // namespace

class LimitsTest : public QObject {
    Q_OBJECT
private slots:
    void energyLimitsFollowTheClassTableAtEveryRegion_data();
    void energyLimitsFollowTheClassTableAtEveryRegion();
    void nothingAboveImaxIsRated_data();
    void nothingAboveImaxIsRated();
    void readingsHaveTheirOwnLabelledLimits_data();
    void readingsHaveTheirOwnLabelledLimits();
    void theCustomClassTakesOneLimitPerKind();
    void theTableNamesTheEditionItComesFrom();
    void errorsAreJudgedAsShownDecimals_data();
    void errorsAreJudgedAsShownDecimals();
    void theDecisionRuleSaysWhetherAGuardBandApplies();
    void settingsSurviveASaveAndALoad();
    void aTextWithCommasTypedIntoTheFileReadsWhole();
    void unusableSettingsAreRefusedByKeyAndKeepTheirOldValue_data();
    void unusableSettingsAreRefusedByKeyAndKeepTheirOldValue();
};

void LimitsTest::energyLimitsFollowTheClassTableAtEveryRegion_data()
{
    QTest::addColumn<QString>("accuracyClass");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("load");
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("limit");
    for (const Expected& e : kByRegion) {
        // Sixteen rows by seven regions make 112 cases, each named after its place in the table,
        // so a failure points to one cell.
        for (int region = 1; region <= 7; ++region) {
            // Regions count from 1 and the array from 0. A dash goes into the row as an empty
            // text, which the test takes as no limit expected.
            const QString limit =
                QString::fromLatin1(e.limits[static_cast<std::size_t>(region - 1)]);
            QTest::addRow("class %s %s %s region %d", e.accuracyClass,
                          e.kind == kPf1 ? "PF1.0" : "PF0.5L",
                          e.load == kBal ? "balanced" : "single", region)
                << QString::fromLatin1(e.accuracyClass) << static_cast<int>(e.kind)
                << static_cast<int>(e.load) << region
                << (limit == QLatin1String("-") ? QString() : limit);
        }
    }
}

void LimitsTest::energyLimitsFollowTheClassTableAtEveryRegion()
{
    QFETCH(QString, accuracyClass);
    QFETCH(int, kind);
    QFETCH(int, load);
    QFETCH(int, region);
    QFETCH(QString, limit);
    // The limit must not depend on the phase, so each cell is asked for all three.
    for (int phase = 1; phase <= 3; ++phase) {
        const auto got = limitFor(CheckPoint{static_cast<PointKind>(kind), phase, region},
                                  static_cast<Load>(load), settingsFor(accuracyClass));
        if (limit.isEmpty()) {
            // The message has to ask first whether there is a limit, since in the passing case
            // there is no percentage to read.
            QVERIFY2(!got, qPrintable(got ? got->percent : QString()));
        } else {
            QVERIFY(got);
            // The percentage is compared as text, so 1.0 and 1 are not the same here.
            QCOMPARE(got->percent, limit);
            QVERIFY2(got->basis.contains(accuracyClass), qPrintable(got->basis));
        }
    }
}

void LimitsTest::nothingAboveImaxIsRated_data()
{
    QTest::addColumn<QString>("ib");
    QTest::addColumn<QString>("imax");
    QTest::addColumn<int>("region");
    QTest::addColumn<bool>("rated");
    // Region 7 is 200 % of Ib: rated only when Imax is at least twice Ib.
    QTest::newRow("200% at Imax = 2 Ib") << "5"
                                         << "10" << 7 << true;
    // 200% of 5 A is 10 A. A current equal to Imax is rated, as in the row before; with Imax at
    // 9.99 it is over and has no limit.
    QTest::newRow("200% just above Imax") << "5"
                                          << "9.99" << 7 << false;
    QTest::newRow("200% well within Imax") << "5"
                                           << "60" << 7 << true;
    QTest::newRow("100% at Imax = Ib") << "5"
                                       << "5" << 6 << true;
    QTest::newRow("200% at Imax = Ib") << "5"
                                       << "5" << 7 << false;
    // Region 6 is 10 A, a millionth of an ampere above Imax, and still not rated: the comparison
    // has no tolerance.
    QTest::newRow("100% just above Imax") << "10"
                                          << "9.999999" << 6 << false;
    // 50% of 10 A is 5 A, equal to Imax. An Imax below Ib therefore takes away only the regions
    // above it.
    QTest::newRow("50% within a small Imax") << "10"
                                             << "5" << 5 << true;
    // 10% of 5 A would be within almost any Imax, but one that can't be read counts as no
    // permission rather than as no restriction.
    QTest::newRow("unreadable Imax rates nothing") << "5"
                                                   << "lots" << 3 << false;
}

void LimitsTest::nothingAboveImaxIsRated()
{
    QFETCH(QString, ib);
    QFETCH(QString, imax);
    QFETCH(int, region);
    QFETCH(bool, rated);
    // Class 1 has a balanced limit for both kinds at regions 3, 5, 6 and 7, the ones in the table
    // above, so a missing result comes from the rule on Imax and not from the class.
    for (const PointKind kind : {PointKind::ApparentPower, PointKind::PhaseLag}) {
        const auto got = limitFor({kind, 1, region}, Load::Balanced, settingsFor("1", ib, imax));
        QCOMPARE(got.has_value(), rated);
    }
}

void LimitsTest::readingsHaveTheirOwnLabelledLimits_data()
{
    QTest::addColumn<QString>("accuracyClass");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("load");
    QTest::addColumn<QString>("workshop");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("basisHas");
    const int v = static_cast<int>(PointKind::Voltage);
    const int c = static_cast<int>(PointKind::Current);
    const int bal = static_cast<int>(Load::Balanced);
    const int one = static_cast<int>(Load::SinglePhase);
    // By default: the class's PF 1.0 limit at that current.
    QTest::newRow("class 1 voltage") << "1" << v << 2 << bal << ""
                                     << "1.0"
                                     << "voltage readings";
    // For readings region 1 means 10%, while for the energy kinds it means 2%. The limit here is
    // therefore the one the class table has at its region 3.
    QTest::newRow("class 1 current 10%") << "1" << c << 1 << bal << ""
                                         << "1.0"
                                         << "current";
    QTest::newRow("class 1 current 10% alone") << "1" << c << 1 << one << ""
                                               << "2.0"
                                               << "current";
    QTest::newRow("class 2 current 100%") << "2" << c << 2 << bal << ""
                                          << "2.0"
                                          << "current";
    QTest::newRow("0.2S current 10%") << "0.2S" << c << 1 << bal << ""
                                      << "0.2"
                                      << "current";
    QTest::newRow("0.5S voltage") << "0.5S" << v << 2 << bal << ""
                                  << "0.5"
                                  << "voltage";
    // The workshop's own setting wins, labelled as its own.
    QTest::newRow("workshop voltage") << "1" << v << 2 << bal << "0.5"
                                      << "0.5"
                                      << "workshop limit";
    // Class 2 would give 3.0 at 10% on one phase; the workshop's 0.25 replaces it.
    QTest::newRow("workshop current") << "2" << c << 1 << one << "0.25"
                                      << "0.25"
                                      << "workshop";
}

void LimitsTest::readingsHaveTheirOwnLabelledLimits()
{
    QFETCH(QString, accuracyClass);
    QFETCH(int, kind);
    QFETCH(int, region);
    QFETCH(int, load);
    QFETCH(QString, workshop);
    QFETCH(QString, limit);
    QFETCH(QString, basisHas);
    ReportSettings s = settingsFor(accuracyClass);
    // Both settings get the text of the row. An empty text means the workshop has set nothing, and
    // the limit then comes from the class.
    s.voltageReadingLimit = workshop;
    s.currentReadingLimit = workshop;
    const auto got =
        limitFor({static_cast<PointKind>(kind), 1, region}, static_cast<Load>(load), s);
    QVERIFY(got);
    QCOMPARE(got->percent, limit);
    QVERIFY2(got->basis.contains(basisHas), qPrintable(got->basis));
    // The word is required in every row, also where the limit is derived from the class and the
    // workshop has typed none.
    QVERIFY2(got->basis.contains(QLatin1String("workshop")), qPrintable(got->basis));
}

void LimitsTest::theCustomClassTakesOneLimitPerKind()
{
    ReportSettings s = settingsFor("custom");
    // The limits stand in the order voltage, current, apparent power, phase lag. The last is
    // empty, which the end of this test relies on.
    s.customLimits = {QStringLiteral("0.3"), QStringLiteral("0.4"), QStringLiteral("0.7"),
                      QString()};
    QCOMPARE(limitFor({PointKind::Voltage, 2, 2}, Load::Balanced, s)->percent, "0.3");
    QCOMPARE(limitFor({PointKind::Current, 2, 1}, Load::SinglePhase, s)->percent, "0.4");
    // Where the class table has no limit, the custom limit still holds...
    QCOMPARE(limitFor({PointKind::ApparentPower, 3, 1}, Load::SinglePhase, s)->percent, "0.7");
    // ...but not above Imax, and not for a kind without a limit.
    s.imax = QStringLiteral("5");
    // Ib and Imax are now both 5, so region 7 at 10 A is over Imax and the custom 0.7 does not
    // apply.
    QVERIFY(!limitFor({PointKind::ApparentPower, 3, 7}, Load::Balanced, s));
    // Region 4 is 1 A and within Imax, so here the empty limit is the cause.
    QVERIFY(!limitFor({PointKind::PhaseLag, 3, 4}, Load::Balanced, s));
    // The empty limit is also reported under its settings key, so a user can find what leaves the
    // point without a limit.
    QVERIFY(reportSettingsProblems(s).join(u' ').contains(QLatin1String("CustomLimitPhaseLag")));
}

void LimitsTest::theTableNamesTheEditionItComesFrom()
{
    QCOMPARE(classStandard(AccuracyClass::S02), "IEC 62053-22:2003");
    QCOMPARE(classStandard(AccuracyClass::S05), "IEC 62053-22:2003");
    QCOMPARE(classStandard(AccuracyClass::One), "IEC 62053-21:2003");
    QCOMPARE(classStandard(AccuracyClass::Two), "IEC 62053-21:2003");
    // A custom class comes from no standard, so the text is empty rather than the name of one.
    QVERIFY(classStandard(AccuracyClass::Custom).isEmpty());
    // Both points lie where a limit begins: class 0.5S goes from 1.0 to 0.6 at 10%, and class 1
    // starts with 1.5 at 5%. The basis names that current, as a share of In for class 0.5S and of
    // Ib for class 1.
    const auto s = limitFor({PointKind::PhaseLag, 1, 3}, Load::Balanced, settingsFor("0.5S"));
    QCOMPARE(s->basis, "IEC 62053-22:2003 class 0.5S, PF 0.5L, balanced, from 10% In");
    const auto one = limitFor({PointKind::ApparentPower, 1, 2}, Load::Balanced, settingsFor("1"));
    QCOMPARE(one->basis, "IEC 62053-21:2003 class 1, PF 1.0, balanced, from 5% Ib");
}

// The error is rounded to the given decimals, and its size is then compared with the limit less
// the uncertainty; being equal passes. Numbers travel as text, so the digits judged are the ones
// written.
void LimitsTest::errorsAreJudgedAsShownDecimals_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("uncertainty");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("exactly at the limit") << "1.00"
                                          << "1.0"
                                          << "0" << 2 << "PASS";
    QTest::newRow("exactly at minus the limit") << "-1.0"
                                                << "1.0"
                                                << "0" << 2 << "PASS";
    // A tail like those left by binary arithmetic disappears in the rounding and must not turn a
    // result at the limit into a FAIL.
    QTest::newRow("a binary-looking excess") << "1.0000000002"
                                             << "1.0"
                                             << "0" << 2 << "PASS";
    QTest::newRow("one step over") << "1.01"
                                   << "1.0"
                                   << "0" << 2 << "FAIL";
    QTest::newRow("one step under minus") << "-1.01"
                                          << "1.0"
                                          << "0" << 2 << "FAIL";
    // Rounding happens once, from the full text. Going by way of three decimals would give 1.005,
    // then 1.01 and a FAIL.
    QTest::newRow("rounds down to the limit") << "1.004999"
                                              << "1.0"
                                              << "0" << 2 << "PASS";
    // 1.005 has no exact binary form, and the nearest double lies slightly below it and would
    // round to 1.00. The half is seen only when the decimal digits are used.
    QTest::newRow("a half rounds away") << "1.005"
                                        << "1.0"
                                        << "0" << 2 << "FAIL";
    QTest::newRow("a negative half rounds away") << "-1.005"
                                                 << "1.0"
                                                 << "0" << 2 << "FAIL";
    // The number of decimals can change a verdict: 1.049 is 1.0 with one decimal and passes, but
    // would be 1.05 with two and fail.
    QTest::newRow("one decimal shown") << "1.049"
                                       << "1.0"
                                       << "0" << 1 << "PASS";
    QTest::newRow("one decimal shown, over") << "1.05"
                                             << "1.0"
                                             << "0" << 1 << "FAIL";
    // 0.4 rounds to 0, which is within 0.2.
    QTest::newRow("no decimals shown") << "0.4"
                                       << "0.2"
                                       << "0" << 0 << "PASS";
    QTest::newRow("guard band: at limit less uncertainty") << "0.90"
                                                           << "1.0"
                                                           << "0.1" << 2 << "PASS";
    QTest::newRow("guard band: within limit, outside band") << "0.91"
                                                            << "1.0"
                                                            << "0.1" << 2 << "FAIL";
    QTest::newRow("guard band: negative side") << "-0.91"
                                               << "1.0"
                                               << "0.1" << 2 << "FAIL";
    // 0.2 - 0.3 is below zero, so no error can pass, not even 0.00.
    QTest::newRow("guard band wider than the limit") << "0.00"
                                                     << "0.2"
                                                     << "0.3" << 2 << "FAIL";
    QTest::newRow("empty uncertainty is none") << "0.2"
                                               << "0.2"
                                               << "" << 2 << "PASS";
    QTest::newRow("no limit") << "0.00"
                              << ""
                              << "0" << 2 << "not rated";
    // Read as 0.001 this would be far within the limit, but the exponent form does not count as a
    // number. An error or uncertainty that can't be read gives FAIL, so bad input never ends in a
    // PASS here.
    QTest::newRow("an error that is not a number") << "1e-3"
                                                   << "1.0"
                                                   << "0" << 2 << "FAIL";
    QTest::newRow("an uncertainty that is not a number") << "0.1"
                                                         << "1.0"
                                                         << "x" << 2 << "FAIL";
}

void LimitsTest::errorsAreJudgedAsShownDecimals()
{
    QFETCH(QString, error);
    QFETCH(QString, limit);
    QFETCH(QString, uncertainty);
    QFETCH(int, decimals);
    QFETCH(QString, verdict);
    // An empty text becomes no Limit at all, the same answer limitFor gives for a point that is
    // not rated.
    const std::optional<Limit> l =
        limit.isEmpty() ? std::nullopt : std::optional<Limit>(Limit{limit, QString()});
    QCOMPARE(verdictWords(judge(error, l, uncertainty, decimals)), verdict);
}

void LimitsTest::theDecisionRuleSaysWhetherAGuardBandApplies()
{
    QVERIFY(decisionRule(QStringLiteral("0")).startsWith(QLatin1String("Simple acceptance")));
    // Zero is recognised by its value, so 0.000 does not count as a guard band.
    QVERIFY(decisionRule(QStringLiteral("0.000")).startsWith(QLatin1String("Simple acceptance")));
    const QString guarded = decisionRule(QStringLiteral("0.05"));
    QVERIFY(guarded.startsWith(QLatin1String("Guarded acceptance")));
    QVERIFY(guarded.contains(QLatin1String("0.05%")));
}

void LimitsTest::settingsSurviveASaveAndALoad()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings file(dir.filePath(QStringLiteral("v.ini")), QSettings::IniFormat);
    ReportSettings s;
    s.accuracyClass = AccuracyClass::Custom;
    // Commas and spaces must come back as one text; the comma is also the list separator of the
    // ini format.
    s.meterType = QStringLiteral("DTS-3x, 3x220/380 V");
    s.un = QStringLiteral("230");
    s.ib = QStringLiteral("1.5");
    s.imax = QStringLiteral("6");
    s.meterConstant = QStringLiteral("6400");
    s.referenceName = QStringLiteral("Bench standard");
    s.referenceSerial = QStringLiteral("SN 0042");
    s.referenceCalibrationDue = QDate(2027, 3, 31);
    s.referenceUncertainty = QStringLiteral("0.05");
    s.voltageReadingLimit = QStringLiteral("0.5");
    // All four are filled in, since reportSettingsProblems reports a kind that the custom class
    // leaves without a limit.
    s.customLimits = {QStringLiteral("0.5"), QStringLiteral("0.6"), QStringLiteral("0.7"),
                      QStringLiteral("0.8")};
    s.decimals = 3;
    saveReportSettings(file, s);
    // Writes the pending values to the file before a second QSettings opens the same path.
    file.sync();
    QSettings again(dir.filePath(QStringLiteral("v.ini")), QSettings::IniFormat);
    ReportSettings read;
    // The target starts with the defaults. A field that is lost in saving or loading keeps its
    // default, and the comparison with s then fails wherever the two differ.
    QCOMPARE(loadReportSettings(again, read), QStringList());
    QCOMPARE(read, s);
}

void LimitsTest::aTextWithCommasTypedIntoTheFileReadsWhole()
{
    // QSettings reads an unquoted comma as a list separator; the text must not come out empty.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("v.ini"));
    QFile ini(path);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Written through QFile because QSettings puts quotes around a text with a comma, and the case
    // would not arise. Closing the file flushes it, so that has to happen before QSettings reads
    // it.
    ini.write("[Report]\nMeterType=DTS-3x, 3x220/380 V\nReferenceName=Bench standard,class 0.05\n");
    ini.close();
    QSettings file(path, QSettings::IniFormat);
    ReportSettings read;
    QCOMPARE(loadReportSettings(file, read), QStringList());
    QCOMPARE(read.meterType, QStringLiteral("DTS-3x, 3x220/380 V"));
    // The parts are put together again with a comma and a space, so a text typed without the space
    // gains one.
    QCOMPARE(read.referenceName, QStringLiteral("Bench standard, class 0.05"));
}

void LimitsTest::unusableSettingsAreRefusedByKeyAndKeepTheirOldValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("class") << "AccuracyClass"
                           << "3";
    QTest::newRow("Ib zero") << "BasicCurrent"
                             << "0";
    QTest::newRow("Ib with a comma") << "BasicCurrent"
                                     << "5,0";
    // 4.9 is a good number in itself and is refused for being below Ib. The file has no Ib, so it
    // is measured against the default one.
    QTest::newRow("Imax below Ib") << "MaximumCurrent"
                                   << "4.9";
    QTest::newRow("Un not a number") << "RatedVoltage"
                                     << "220V";
    QTest::newRow("uncertainty negative") << "ReferenceUncertainty"
                                          << "-0.1";
    // Empty is refused in the file, although judge takes an empty uncertainty as none.
    QTest::newRow("uncertainty empty") << "ReferenceUncertainty"
                                       << "";
    QTest::newRow("voltage limit") << "VoltageReadingLimit"
                                   << "half";
    QTest::newRow("calibration due") << "ReferenceCalibrationDue"
                                     << "31.03.2027";
    QTest::newRow("decimals") << "Decimals"
                              << "9";
    QTest::newRow("meter constant") << "MeterConstant"
                                    << "-3200";
}

void LimitsTest::unusableSettingsAreRefusedByKeyAndKeepTheirOldValue()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    QSettings file(dir.filePath(QStringLiteral("v.ini")), QSettings::IniFormat);
    file.setValue(QStringLiteral("Report/") + key, value);
    // Both copies start out equal, so the comparison at the end shows that the refused value did
    // not get in and that no other field moved.
    const ReportSettings before;
    ReportSettings read = before;
    const QStringList problems = loadReportSettings(file, read);
    // Keys missing from the file are not problems, so one bad value gives exactly one message. The
    // check also has to come before problems[0] is read.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems[0].contains(QStringLiteral("Report/") + key), qPrintable(problems[0]));
    // Naming the key is not enough: each message must also tell the user what to give instead.
    QVERIFY2(problems[0].contains(QLatin1String("give")), qPrintable(problems[0]));
    QCOMPARE(read, before);
}

QTEST_GUILESS_MAIN(LimitsTest)
#include "tst_limits.moc"
