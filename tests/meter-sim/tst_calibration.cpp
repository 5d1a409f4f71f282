/*
 * Drives a simulated meter with calibration request frames and checks that its next readings
 * change as the request asks. The usual path is a poll with 'B', one or more calibration requests
 * whose fourth reply byte tells accepted from refused, and a second poll compared with the first.
 * Where polls are compared the clock is moved by hand, so readings stay put until a test advances
 * it or changes something. The later tests give the meter errors derived from a seed, read the
 * accuracy lines of its log back as numbers, and send these numbers to remove the errors.
 */
#include "link/requests.h"
#include "replies.h"
#include "simtesthelpers.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

using namespace vantrel;
using namespace vantrel::sim;
using namespace vantrel::sim::test;

namespace {

// Relative tolerance for numbers that went through the meter's four-byte format: 5 A may be off by
// 0.00005 A.
constexpr double kTolerance = 1e-5;

// The fourth byte of the reply to a calibration request holds kAccepted or kRefused, so the reply
// must have at least four bytes.
std::uint8_t byte3(const QByteArray& reply)
{
    return static_cast<std::uint8_t>(reply[3]);
}

// Each value is cut to one byte, so callers pass 0 to 255.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Both numbers count from 1 in a request, while the model's arrays count from 0; hence phase - 1
// and region - 1 in the tests.
QByteArray phaseRegion(int phase, int region)
{
    return bytes({phase, region});
}

using Angles = std::array<double, kPhases>;

// One accuracy line of the meter's log, as a user reads it.
struct Accuracy {
    int region = 0;
    std::optional<double> voltage, current, apparentPower, phaseLag; // percent
    double sourceVoltage = 0, sourceCurrent = 0, sourceAngle = 0;
};

// The caller has already matched the text against the percent pattern, so it is either none or a
// signed number with a percent sign: "-0.250%" loses its last character and gives -0.25.
std::optional<double> percentIn(const QString& text)
{
    if (text == QLatin1String("none"))
        return std::nullopt;
    return text.chopped(1).toDouble();
}

// The accuracy lines of phases A, B and C, or an empty map when any line is not as documented.
std::map<int, Accuracy> readAccuracy(const QStringList& lines)
{
    // Anchored at both ends, so an extra word or a changed unit makes the line fail instead of
    // being read in part.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^accuracy ([ABC]) region ([1-7]): voltage (\S+) current (\S+) apparent-power (\S+) )"
        R"(phase-lag (\S+) \(source (\S+) V, (\S+) A, (\S+) deg\)$)"));
    // The four error fields need a sign and exactly three decimals: +0.346% passes, 0.346% and
    // +0.35% do not.
    static const QRegularExpression percent(QStringLiteral(R"(^(none|[+-]\d+\.\d{3}%)$)"));
    std::map<int, Accuracy> found;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = pattern.match(line);
        if (!m.hasMatch())
            return {};
        for (int field = 3; field <= 6; ++field)
            if (!percent.match(m.captured(field)).hasMatch())
                return {};
        Accuracy a;
        a.region = m.captured(2).toInt();
        a.voltage = percentIn(m.captured(3));
        a.current = percentIn(m.captured(4));
        a.apparentPower = percentIn(m.captured(5));
        a.phaseLag = percentIn(m.captured(6));
        a.sourceVoltage = m.captured(7).toDouble();
        a.sourceCurrent = m.captured(8).toDouble();
        a.sourceAngle = m.captured(9).toDouble();
        // The phase letter becomes a key from 0 to 2: 'C' - 'A' is 2. A repeated letter overwrites
        // the earlier line, so two lines for A and one for B leave two entries and fail the size
        // check below.
        found[m.captured(1).at(0).toLatin1() - 'A'] = a;
    }
    return found.size() == kPhases ? found : std::map<int, Accuracy>{};
}

// The log prints three decimals, and a user types them as printed: what is left after a
// calibration with such a number is at most one step of the last digit.
bool readsZero(const std::optional<double>& percent)
{
    // A missing figure does not count as zero, because none means that nothing was compared.
    return percent && std::abs(*percent) <= 0.001;
}

} // namespace

// Qt Test runs each private slot as a test, once for each row that its _data slot adds, or just
// once without such a slot. The class holds no state, so one test cannot influence the next.
class CalibrationTest : public QObject {
    Q_OBJECT
private slots:
    void standardValueMakesTheNextPollReadIt_data();
    void standardValueMakesTheNextPollReadIt();
    void apparentErrorScalesThePowersOfItsPhaseAndRegion_data();
    void apparentErrorScalesThePowersOfItsPhaseAndRegion();
    void phaseErrorTurnsTheAngleSoActivePowerReadsTheErrorLower_data();
    void phaseErrorTurnsTheAngleSoActivePowerReadsTheErrorLower();
    void resetsUndoTheirCalibration_data();
    void resetsUndoTheirCalibration();
    void refusedRequestsChangeNothing_data();
    void refusedRequestsChangeNothing();
    void settingsAndCalibrationStateAreKept();
    void loadCurrentPicksTheRegion_data();
    void loadCurrentPicksTheRegion();
    void seedFixesErrorsOfAFewTenthsOfAPercent_data();
    void seedFixesErrorsOfAFewTenthsOfAPercent();
    void meterReadsOffTheSourceByItsOwnErrors_data();
    void meterReadsOffTheSourceByItsOwnErrors();
    void standardValueShowsInTheNextPollWithinTheWander_data();
    void standardValueShowsInTheNextPollWithinTheWander();
    void accuracyLinesGiveWhatRemovesEveryError_data();
    void accuracyLinesGiveWhatRemovesEveryError();
    void accuracyLinesSayNoneWhereThereIsNothingToCompare();
};

// Channel 1 is voltage and 0 is current. In this request region 2 is the 100% window and sets a
// gain, and region 1 is the 10% window and sets an offset. These are not the seven load regions
// that the power requests use.
void CalibrationTest::standardValueMakesTheNextPollReadIt_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("delta"); // the standard value is the present reading plus this

    for (int phase = 1; phase <= 3; ++phase) {
        const QByteArray name = QByteArray("phase ") + char('A' + phase - 1);
        QTest::newRow(name + ", voltage at 100%") << phase << 2 << 1 << 3.25;
        QTest::newRow(name + ", current at 100%") << phase << 2 << 0 << -0.3;
        QTest::newRow(name + ", current at 10%") << phase << 1 << 0 << 0.2;
    }
    QTest::newRow("phase B, voltage at 10%") << 2 << 1 << 1 << -6.0;
}

// The clock stands still between the two polls, so the source cannot move and the fields that must
// not change can be compared for equality.
void CalibrationTest::standardValueMakesTheNextPollReadIt()
{
    QFETCH(int, phase);
    QFETCH(int, region);
    QFETCH(int, channel);
    QFETCH(double, delta);

    ManualClock clock;
    MeterModel model(clock.clock());
    clock.advanceSeconds(42);
    const QByteArray before = replyFor(model, request('B'));
    const int p = phase - 1;
    const qsizetype field = channel == 1 ? voltageOffset(p) : currentOffset(p);
    // What the user types: a short decimal, as the reference meter shows it.
    const double standard = std::round((floatAt(before, field) + delta) * 100.0) / 100.0;

    const QByteArray head = bytes({phase, region, channel});
    const QByteArray reply = replyFor(model, request('b', head, standard));
    QCOMPARE(byte3(reply), kAccepted);

    const QByteArray after = replyFor(model, request('B'));
    QVERIFY2(near(floatAt(after, field), standard, kTolerance),
             qPrintable(QString::number(floatAt(after, field), 'g', 10)));
    // The other phases and the other channel read as before.
    for (int other = 0; other < kPhases; ++other) {
        if (other != p) {
            QCOMPARE(floatAt(after, voltageOffset(other)), floatAt(before, voltageOffset(other)));
            QCOMPARE(floatAt(after, currentOffset(other)), floatAt(before, currentOffset(other)));
        }
    }
    const qsizetype otherChannel = channel == 1 ? currentOffset(p) : voltageOffset(p);
    QCOMPARE(floatAt(after, otherChannel), floatAt(before, otherChannel));
    // Powers follow the calibrated reading.
    const qsizetype apparent = powerOffset(p) + 8;
    // Apparent power is the third number of the phase's block, 8 bytes in. It must equal the
    // product of the two calibrated readings; a correction applied only to the displayed voltage
    // or current would fail here.
    QVERIFY(near(floatAt(after, apparent),
                 floatAt(after, voltageOffset(p)) * floatAt(after, currentOffset(p)), kTolerance));
}

void CalibrationTest::apparentErrorScalesThePowersOfItsPhaseAndRegion_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<double>("error");
    QTest::newRow("phase A reads 0.25% low") << 1 << -0.25;
    QTest::newRow("phase C reads 1.5% high") << 3 << 1.5;
}

// The error is how much too high the meter reads, in percent, so the powers are divided by 1 +
// error / 100: an error of 1.5 gives a factor of 0.98522, and -0.25 gives 1.00251.
void CalibrationTest::apparentErrorScalesThePowersOfItsPhaseAndRegion()
{
    QFETCH(int, phase);
    QFETCH(double, error);

    ManualClock clock;
    MeterModel model(clock.clock());
    const int p = phase - 1;
    // Taken from the model, since a request for any other region would be accepted and leave the
    // present powers as they are.
    const int region = model.readings().phase[p].region;
    const QByteArray before = replyFor(model, request('B'));

    // Another region of the same phase changes nothing that is measured now.
    const int otherRegion = region == 1 ? 2 : 1;
    QCOMPARE(byte3(replyFor(model, request('d', phaseRegion(phase, otherRegion), error))),
             kAccepted);
    QCOMPARE(replyFor(model, request('B')), before);

    QCOMPARE(byte3(replyFor(model, request('d', phaseRegion(phase, region), error))), kAccepted);
    const QByteArray after = replyFor(model, request('B'));
    // The meter receives the error rounded to its four-byte format, so the expected factor is
    // computed from the rounded number and not from the double in the table.
    const double factor = 1.0 / (1.0 + DecodeMeterFloat(*EncodeMeterFloat(error)) / 100.0);
    for (int k = 0; k < 3; ++k) { // active, reactive, apparent
        const qsizetype o = powerOffset(p) + 4 * k;
        QVERIFY(near(floatAt(after, o), floatAt(before, o) * factor, kTolerance));
    }
    // The power factor is active over apparent power; both change by the same factor, so it must
    // stay.
    QVERIFY(near(floatAt(after, powerOffset(p) + 12), floatAt(before, powerOffset(p) + 12),
                 kTolerance));
    QCOMPARE(floatAt(after, voltageOffset(p)), floatAt(before, voltageOffset(p)));
    QCOMPARE(floatAt(after, currentOffset(p)), floatAt(before, currentOffset(p)));
}

// Rows with lagging and leading loads are both needed: the cosine is the same for either sign of
// the angle, so a correction that turns the wrong way shows only when both signs are tried.
void CalibrationTest::phaseErrorTurnsTheAngleSoActivePowerReadsTheErrorLower_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("error");
    QTest::newRow("PF 0.5L, reads 0.5% high") << 1 << 60.0 << 0.5;
    QTest::newRow("PF 0.5L, reads 0.3% low") << 2 << 60.0 << -0.3;
    QTest::newRow("leading load, reads 0.4% high") << 3 << -45.0 << 0.4;
}

// The correction changes no amplitude. It turns the angle until the cosine is divided by 1 + error
// / 100: at 60 degrees an error of 0.5 takes the cosine from 0.5 to 0.497512, which is an angle of
// about 60.16 degrees.
void CalibrationTest::phaseErrorTurnsTheAngleSoActivePowerReadsTheErrorLower()
{
    QFETCH(int, phase);
    QFETCH(double, angle);
    QFETCH(double, error);

    ManualClock clock;
    MeterModel model(clock.clock());
    // The load needs an angle well away from 0, where the cosine is flat and a small turn hardly
    // moves active power.
    Source source = steadySource();
    source.angle = {angle, angle, angle};
    model.setSource(source);
    const int p = phase - 1;
    const int region = model.readings().phase[p].region;
    const QByteArray before = replyFor(model, request('B'));

    QCOMPARE(byte3(replyFor(model, request('c', phaseRegion(phase, region), error))), kAccepted);
    const QByteArray after = replyFor(model, request('B'));
    const double sent = DecodeMeterFloat(*EncodeMeterFloat(error));
    const qsizetype o = powerOffset(p);
    QVERIFY(near(floatAt(after, o) * (1.0 + sent / 100.0), floatAt(before, o), kTolerance));
    QVERIFY(near(floatAt(after, o + 8), floatAt(before, o + 8), kTolerance)); // apparent
    // The mirrored angle would give the same active power, so the sign of reactive power shows
    // that a lagging load still lags and a leading one still leads.
    QCOMPARE(floatAt(after, o + 4) > 0, floatAt(before, o + 4) > 0);          // same side
    QVERIFY(model.calibration().phaseCorrection[p][region - 1] != 0.0);
}

// 0x55 resets everything, 0xA1 current and voltage, 0xA2 apparent power and 0xA3 phase lag. For
// the last two, the phase and region bytes carry bits 7 and 5 on top of the number: 0xA6 is 0xA0 +
// 6, so region 6.
void CalibrationTest::resetsUndoTheirCalibration_data()
{
    QTest::addColumn<QList<QByteArray>>("calibrations");
    QTest::addColumn<QByteArray>("reset");

    // Region 6 (100% Ib) is where the default load of every phase falls.
    const QByteArray voltageA = request('b', hex("01 02 01"), 223.0);
    const QByteArray currentB = request('b', hex("02 01 00"), 4.4);
    const QByteArray apparentA = request('d', hex("01 06"), 0.8);
    const QByteArray phaseC = request('c', hex("03 06"), 0.6);

    QTest::newRow("all, after every kind")
        << QList{voltageA, currentB, apparentA, phaseC} << request('f', hex("55 00 00 00"));
    QTest::newRow("current and voltage, after a gain and an offset")
        << QList{voltageA, currentB} << request('f', hex("A1 00 00 00"));
    QTest::newRow("apparent power of phase A region 6")
        << QList{apparentA} << request('f', hex("A2 A1 A6 00"));
    QTest::newRow("phase lag of phase C region 6")
        << QList{phaseC} << request('f', hex("A3 A3 A6 00"));
}

void CalibrationTest::resetsUndoTheirCalibration()
{
    QFETCH(QList<QByteArray>, calibrations);
    QFETCH(QByteArray, reset);

    ManualClock clock;
    MeterModel model(clock.clock());
    const QByteArray before = replyFor(model, request('B'));
    for (const QByteArray& calibration : calibrations)
        QCOMPARE(byte3(replyFor(model, calibration)), kAccepted);
    // Without this check a row whose calibrations had no effect would pass even if the reset did
    // nothing.
    QVERIFY(replyFor(model, request('B')) != before);

    QCOMPARE(byte3(replyFor(model, reset)), kAccepted);
    // The whole reply is compared, not only the calibrated field, and as spaced hex so that a
    // failure prints readable bytes.
    QCOMPARE(replyFor(model, request('B')).toHex(' '), before.toHex(' '));
}

// Each row breaks one rule and keeps the rest of the request well formed, so a wrongly accepted
// row points to the rule that is not kept.
void CalibrationTest::refusedRequestsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("voltage gain of 3") << request('b', hex("01 02 01"), 660.0);
    // Ib is 5 A, so 10% of it is 0.5 A, and 4 A is further than that from phase A's current.
    QTest::newRow("current offset beyond 10% of Ib") << request('b', hex("01 01 00"), 4.0);
    QTest::newRow("standard value of zero") << request('b', hex("01 02 01"), 0.0);
    QTest::newRow("negative standard value") << request('b', hex("01 02 00"), -5.0);
    QTest::newRow("phase 4") << request('b', hex("04 02 01"), 220.0);
    QTest::newRow("region 3 of the current/voltage window") << request('b', hex("01 03 01"), 220.0);
    QTest::newRow("channel 2") << request('b', hex("01 02 02"), 220.0);
    // Removing an error of -60% means a cosine 1 / 0.4 = 2.5 times as large; at phase A's default
    // 25 degrees that would be 2.27, and no cosine is above 1.
    QTest::newRow("phase error no angle can give") << request('c', hex("01 06"), -60.0);
    QTest::newRow("phase error of region 8") << request('c', hex("01 08"), 0.1);
    // An angle exists here but is too far away: 0.9063 / 1.3 = 0.6972 is the cosine of about 45.8
    // degrees, a turn of 20.8 degrees from 25.
    QTest::newRow("phase correction beyond 10 degrees") << request('c', hex("01 06"), 30.0);
    QTest::newRow("apparent error of -60%") << request('d', hex("01 06"), -60.0);
    QTest::newRow("apparent error of phase 0") << request('d', hex("00 06"), 0.5);
    QTest::newRow("enter for phase 4") << request('e', hex("04 01"));
    QTest::newRow("enter of kind 2") << request('e', hex("01 02"));
    QTest::newRow("reset of an unknown kind") << request('f', hex("77 00 00 00"));
    QTest::newRow("reset all with a stray byte") << request('f', hex("55 01 00 00"));
    QTest::newRow("reset apparent without bits 7 and 5") << request('f', hex("A2 01 01 00"));
    QTest::newRow("reset phase lag of region 8") << request('f', hex("A3 A1 A8 00"));
    QTest::newRow("working mode 2") << request('h', hex("02 00"));
}

// A refusal must leave no trace: describe() is compared for the stored state and the poll for the
// measured values.
void CalibrationTest::refusedRequestsChangeNothing()
{
    // This local hides the request function, which is why the polls below name test::request.
    QFETCH(QByteArray, request);
    QVERIFY(!request.isEmpty());

    ManualClock clock;
    MeterModel model(clock.clock());
    const QByteArray before = replyFor(model, test::request('B'));
    const QStringList state = model.describe();

    const Answer a = answer(model, request);
    // A refused request is still answered, with a frame of six bytes, and the note gives the
    // reason.
    QCOMPARE(a.frame.size(), 6);
    QCOMPARE(byte3(a.frame), kRefused);
    QVERIFY(a.note.startsWith(QLatin1String("refused: ")));
    QVERIFY(!a.changedState);
    QCOMPARE(model.describe(), state);
    QCOMPARE(replyFor(model, test::request('B')), before);
}

// All steps run on one model, so each setting must survive the requests after it. The pulse
// constant goes low byte first: 80 0C is 0x0C80 = 3200. In an 'e' request the first byte is the
// phase and the second the kind, 1 for apparent power and 0 for phase lag; phase 0 leaves the
// calibration state.
void CalibrationTest::settingsAndCalibrationStateAreKept()
{
    MeterModel model;
    QCOMPARE(byte3(replyFor(model, request('g', hex("80 0C")))), kAccepted);
    QCOMPARE(model.calibration().pulseConstant, 3200);
    QCOMPARE(byte3(replyFor(model, request('h', hex("00 00")))), kAccepted);
    QCOMPARE(model.calibration().workingMode, 0);
    QCOMPARE(byte3(replyFor(model, request('e', hex("02 01")))), kAccepted);
    QCOMPARE(model.calibration().state, CalibrationState::ApparentPower);
    QCOMPARE(model.calibration().statePhase, 2);
    QCOMPARE(byte3(replyFor(model, request('e', hex("03 00")))), kAccepted);
    QCOMPARE(model.calibration().state, CalibrationState::PhaseLag);
    QCOMPARE(byte3(replyFor(model, request('e', hex("00 00")))), kAccepted);
    QCOMPARE(model.calibration().state, CalibrationState::None);
    // Resetting calibration data leaves the settings.
    QCOMPARE(byte3(replyFor(model, request('f', hex("55 00 00 00")))), kAccepted);
    QCOMPARE(model.calibration().pulseConstant, 3200);
    QVERIFY(model.describe().join('\n').contains(QLatin1String("pulse-constant=3200")));
}

// The seven regions stand for 2, 5, 10, 20, 50, 100 and 200% of Ib = 5 A. Currents below the first
// or above the last fall into that end region, and zero must work too although it has no ratio to
// any of them.
void CalibrationTest::loadCurrentPicksTheRegion_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<int>("region");
    QTest::newRow("no load") << 0.0 << 1;
    QTest::newRow("2% Ib") << 0.1 << 1;
    QTest::newRow("5% Ib") << 0.25 << 2;
    QTest::newRow("10% Ib") << 0.5 << 3;
    QTest::newRow("20% Ib") << 1.0 << 4;
    QTest::newRow("50% Ib") << 2.5 << 5;
    // Nearness goes by ratio: 5 / 3.6 = 1.39 is less than 3.6 / 2.5 = 1.44, so region 6 wins. By
    // difference 2.5 A would be nearer, 1.1 A against 1.4 A, and the answer would be region 5.
    QTest::newRow("between 50% and 100%, nearer 100%") << 3.6 << 6;
    QTest::newRow("100% Ib") << 5.0 << 6;
    QTest::newRow("200% Ib") << 10.0 << 7;
    QTest::newRow("far beyond") << 60.0 << 7;
}

void CalibrationTest::loadCurrentPicksTheRegion()
{
    QFETCH(double, current);
    QFETCH(int, region);
    QCOMPARE(regionForCurrent(current), region);
}

void CalibrationTest::seedFixesErrorsOfAFewTenthsOfAPercent_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::newRow("0") << quint64{0};
    QTest::newRow("1, the default") << quint64{1};
    QTest::newRow("2") << quint64{2};
    QTest::newRow("12345") << quint64{12345};
    // In the test seed + 1 wraps to 0 for this row, which is well defined for an unsigned type.
    QTest::newRow("largest") << std::numeric_limits<quint64>::max();
}

// Gains are in percent and angles in degrees, of either sign. The lower bounds matter as much as
// the upper ones: an error close to zero would leave the calibration tests nothing to remove.
void CalibrationTest::seedFixesErrorsOfAFewTenthsOfAPercent()
{
    QFETCH(quint64, seed);
    const MeterErrors e = meterErrorsFromSeed(seed);
    // The errors must depend on the seed alone, so a second call has to give equal numbers and not
    // just close ones.
    const MeterErrors again = meterErrorsFromSeed(seed);
    const MeterErrors next = meterErrorsFromSeed(seed + 1);
    const auto between = [](double v, double low, double high) {
        return std::abs(v) >= low && std::abs(v) <= high;
    };
    for (int p = 0; p < kPhases; ++p) {
        for (const double gain : {e.voltage[p], e.current[p], e.apparent[p]})
            QVERIFY2(between(gain, 0.15, 0.6), qPrintable(QString::number(gain)));
        QVERIFY2(between(e.angle[p], 0.05, 0.2), qPrintable(QString::number(e.angle[p])));
        QCOMPARE(again.voltage[p], e.voltage[p]);
        QCOMPARE(again.current[p], e.current[p]);
        QCOMPARE(again.apparent[p], e.apparent[p]);
        QCOMPARE(again.angle[p], e.angle[p]);
    }
    // The arrays are compared whole, so one differing phase is enough.
    QVERIFY(next.voltage != e.voltage && next.angle != e.angle);
}

void CalibrationTest::meterReadsOffTheSourceByItsOwnErrors_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<Angles>("angles");
    QTest::newRow("seed 1, default load") << quint64{1} << Angles{25, 18, -12};
    QTest::newRow("seed 7, PF 0.5L") << quint64{7} << Angles{60, 60, 60};
    // Beyond 90 degrees the cosine is negative, so active power flows the other way; the errors
    // must apply just the same.
    QTest::newRow("seed 2024, exporting") << quint64{2024} << Angles{150, -150, 120};
}

// Before any calibration each reading is the source's (an accurate meter's) times the error.
void CalibrationTest::meterReadsOffTheSourceByItsOwnErrors()
{
    QFETCH(quint64, seed);
    QFETCH(Angles, angles);

    ManualClock clock;
    Source source = steadySource();
    source.angle = angles;
    MeterModel meter(clock.clock());
    meter.setSource(source);
    meter.setErrors(meterErrorsFromSeed(seed));
    // This model is given no errors and serves as the truth. It shares the clock and the source
    // settings with the other, so both measure the same load at the same moment.
    MeterModel accurate(clock.clock());
    accurate.setSource(source);
    clock.advanceSeconds(30);

    const Readings off = meter.readings();
    const Readings truth = accurate.readings();
    const MeterErrors& e = meter.errors();
    for (int p = 0; p < kPhases; ++p) {
        const PhaseReading& m = off.phase[p];
        const PhaseReading& t = truth.phase[p];
        const double u = 1 + e.voltage[p] / 100;
        const double i = 1 + e.current[p] / 100;
        const double s = 1 + e.apparent[p] / 100;
        // These are doubles straight from the model, not decoded from a reply, so the tolerance
        // can be this tight. For values below 1000 the absolute 1e-9 of near() is the larger one
        // and decides.
        QVERIFY(near(m.voltage, t.voltage * u, 1e-12));
        QVERIFY(near(m.current, t.current * i, 1e-12));
        // The errors multiply: 0.3, -0.2 and 0.5 percent would give 1.003 * 0.998 * 1.005 =
        // 1.0060.
        QVERIFY(near(m.apparent, t.apparent * u * i * s, 1e-12));
        // The angle error is added in degrees and does not scale with the angle.
        QVERIFY(near(m.angle, t.angle + e.angle[p], 1e-12));
        QVERIFY(std::abs(m.angle - t.angle) >= 0.05);
        // Every reading is off by more than the source could wander.
        for (const double ratio : {m.voltage / t.voltage, m.current / t.current})
            QVERIFY2(std::abs(ratio - 1) > 2 * kWander, qPrintable(QString::number(ratio)));
    }
}

void CalibrationTest::standardValueShowsInTheNextPollWithinTheWander_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("channel");     // 1 voltage, 0 current
    QTest::addColumn<double>("standard"); // 0: the source's setting, as a reference reads it
    QTest::addColumn<double>("later");    // seconds from the calibration to the poll

    QTest::newRow("phase A voltage at the source's 220 V, a second later") << 1 << 1 << 0.0 << 1.0;
    QTest::newRow("phase B voltage at 231.5 V") << 2 << 1 << 231.5 << 1.0;
    QTest::newRow("phase C current at the source's, 40 s later") << 3 << 0 << 0.0 << 40.0;
    QTest::newRow("phase A current at 5.1 A, ten minutes later") << 1 << 0 << 5.1 << 600.0;
    QTest::newRow("phase B voltage at the source's, an hour later") << 2 << 1 << 0.0 << 3600.0;
}

void CalibrationTest::standardValueShowsInTheNextPollWithinTheWander()
{
    QFETCH(int, phase);
    QFETCH(int, channel);
    QFETCH(double, standard);
    QFETCH(double, later);

    ManualClock clock;
    MeterModel model(clock.clock()); // the source wanders
    model.setErrors(meterErrorsFromSeed(1));
    const int p = phase - 1;
    const qsizetype field = channel == 1 ? voltageOffset(p) : currentOffset(p);
    // Zero in the table stands for the source's setting, the middle of the wander, and not for its
    // momentary value.
    if (standard == 0)
        standard = channel == 1 ? model.source().voltage[p] : model.source().current[p];
    // The wander moves the source between two polls by at most twice its bound.
    const double wander = 2.01 * kWander * standard;

    // The calibration may meet the source at any point of its wander. If it stands kWander high
    // now and kWander low at the later poll, the reading moves by 2 * kWander; the extra 0.01 in
    // the bound leaves room for rounding.
    clock.advanceSeconds(1234.5);
    const double before = floatAt(replyFor(model, request('B')), field);
    // The reading must first be wrong by more than the wander, or the last check would pass
    // without any calibration.
    QVERIFY2(std::abs(before - standard) > wander, qPrintable(QString::number(before, 'g', 9)));

    const auto typed = EncodeMeterFloat(standard);
    QVERIFY(typed);
    // The payload comes from the link code's own builder instead of hand-written bytes, so the
    // test also shows that the simulated meter accepts its layout. The 2 is the 100% window.
    const Request r = requests::standardValue(static_cast<std::int16_t>(phase), 2,
                                              static_cast<std::int16_t>(channel), *typed);
    QCOMPARE(byte3(replyFor(model, buildRequestFrame(r.letter, r.payload))), kAccepted);

    clock.advanceSeconds(later);
    const double after = floatAt(replyFor(model, request('B')), field);
    QVERIFY2(std::abs(after - standard) <= wander,
             qPrintable(QStringLiteral("%1 shows %2").arg(standard).arg(after, 0, 'g', 9)));
}

// Together the angles lie in all four quadrants, so the signs of the printed errors are tried for
// lagging and leading loads in both directions of power.
void CalibrationTest::accuracyLinesGiveWhatRemovesEveryError_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<Angles>("angles");
    QTest::newRow("seed 1, default load") << quint64{1} << Angles{25, 18, -12};
    QTest::newRow("seed 3, PF 0.5L") << quint64{3} << Angles{60, 60, 60};
    QTest::newRow("seed 99, leading") << quint64{99} << Angles{-45, -30, -60};
    QTest::newRow("seed 5, exporting") << quint64{5} << Angles{150, 120, -150};
}

// A user who types what the log's accuracy lines give (the source's values as standard values,
// then the apparent power and phase lag errors) ends with a meter that reads like an accurate
// one, and the lines then read zero.
void CalibrationTest::accuracyLinesGiveWhatRemovesEveryError()
{
    QFETCH(quint64, seed);
    QFETCH(Angles, angles);

    ManualClock clock;
    Source source = steadySource();
    source.angle = angles;
    MeterModel meter(clock.clock());
    meter.setSource(source);
    meter.setErrors(meterErrorsFromSeed(seed));
    MeterModel accurate(clock.clock());
    accurate.setSource(source);
    const MeterErrors& e = meter.errors();
    const auto send = [&meter](char letter, const QByteArray& head, double value) {
        return byte3(replyFor(meter, request(letter, head, value))) == kAccepted;
    };

    // A map that is not empty holds all three phases, so log[p] in the loops finds an entry and
    // does not create a blank one.
    std::map<int, Accuracy> log = readAccuracy(meter.describeErrors());
    QVERIFY2(!log.empty(), qPrintable(meter.describeErrors().join('\n')));
    for (int p = 0; p < kPhases; ++p) {
        const Accuracy& a = log[p];
        QCOMPARE(a.region, meter.readings().phase[p].region);
        // Three printed decimals are at most half a step away from the true error: 0.3456 prints
        // as +0.346, which is 0.0004 off.
        QVERIFY(a.voltage && std::abs(*a.voltage - e.voltage[p]) < 0.0005);
        QVERIFY(a.current && std::abs(*a.current - e.current[p]) < 0.0005);
        QCOMPARE(a.sourceVoltage, source.voltage[p]);
        QCOMPARE(a.sourceCurrent, source.current[p]);
        QCOMPARE(a.sourceAngle, angles[p]);
        const int phase = p + 1;
        // Voltage and current go first. The apparent power error in this log still contains
        // theirs, so it must not be sent until the log has been read again.
        QVERIFY(send('b', bytes({phase, 2, 1}), a.sourceVoltage));
        QVERIFY(send('b', bytes({phase, 2, 0}), a.sourceCurrent));
    }

    // With U and I right, what is left of the apparent power error is the power channel's own.
    log = readAccuracy(meter.describeErrors());
    QVERIFY(!log.empty());
    for (int p = 0; p < kPhases; ++p) {
        const Accuracy& a = log[p];
        QVERIFY(readsZero(a.voltage) && readsZero(a.current));
        QVERIFY(a.apparentPower && std::abs(*a.apparentPower - e.apparent[p]) < 0.001);
        // The gains for voltage and current turn no angle, so the phase lag must still be off at
        // this point.
        QVERIFY(a.phaseLag && !readsZero(a.phaseLag));
        const int phase = p + 1;
        QVERIFY(send('d', phaseRegion(phase, a.region), *a.apparentPower));
        // This figure was printed before the 'd' request above took effect. It can still be sent
        // because the phase lag does not contain the apparent power error.
        QVERIFY(send('c', phaseRegion(phase, a.region), *a.phaseLag));
    }

    log = readAccuracy(meter.describeErrors());
    QVERIFY(!log.empty());
    const QByteArray calibrated = replyFor(meter, request('B'));
    const QByteArray truth = replyFor(accurate, request('B'));
    for (int p = 0; p < kPhases; ++p) {
        const Accuracy& a = log[p];
        QVERIFY2(readsZero(a.voltage) && readsZero(a.current) && readsZero(a.apparentPower) &&
                     readsZero(a.phaseLag),
                 qPrintable(meter.describeErrors().at(p)));
        // The typed errors have three decimals: what is left is a few millionths.
        const qsizetype o = powerOffset(p);
        QVERIFY(
            near(floatAt(calibrated, voltageOffset(p)), floatAt(truth, voltageOffset(p)), 1e-5));
        QVERIFY(
            near(floatAt(calibrated, currentOffset(p)), floatAt(truth, currentOffset(p)), 1e-5));
        // The apparent power and phase lag errors are each typed to within 0.0005%, which is 5e-6,
        // and both end up in active power; so it gets twice the tolerance of apparent power.
        QVERIFY(near(floatAt(calibrated, o), floatAt(truth, o), 2e-5));           // active
        // At small angles reactive power reacts much more: 5e-6 left in active power at 12 degrees
        // means 5e-6 / 0.0452 = 1.1e-4 in reactive power, where 0.0452 is the squared tangent.
        QVERIFY(near(floatAt(calibrated, o + 4), floatAt(truth, o + 4), 2e-4));   // reactive
        QVERIFY(near(floatAt(calibrated, o + 8), floatAt(truth, o + 8), 1e-5));   // apparent
        QVERIFY(near(floatAt(calibrated, o + 12), floatAt(truth, o + 12), 2e-5)); // PF
    }

    // The power and angle registers are per load region: in another one the power channel's
    // own errors show again, while U and I stay right.
    source.current[0] = 0.5; // region 3
    meter.setSource(source);
    log = readAccuracy(meter.describeErrors());
    QVERIFY(!log.empty());
    QCOMPARE(log[0].region, 3);
    QVERIFY(readsZero(log[0].voltage) && readsZero(log[0].current));
    // The errors themselves are still those from the seed; calibration only counters them, so the
    // original figure comes back in a region that was not calibrated.
    QVERIFY(log[0].apparentPower && std::abs(*log[0].apparentPower - e.apparent[0]) < 0.001);
    QVERIFY(log[0].phaseLag && !readsZero(log[0].phaseLag));
}

// A relative error needs something to divide by. Where the source gives zero, the line must say
// none for that figure only and still print the others.
void CalibrationTest::accuracyLinesSayNoneWhereThereIsNothingToCompare()
{
    ManualClock clock;
    MeterModel model(clock.clock());
    Source source = steadySource();
    source.voltage = {0, 220, 220};
    source.current = {5, 0, 5};
    source.angle = {25, 25, 90};
    model.setSource(source);
    model.setErrors(meterErrorsFromSeed(1));

    const std::map<int, Accuracy> log = readAccuracy(model.describeErrors());
    QVERIFY2(!log.empty(), qPrintable(model.describeErrors().join('\n')));
    // A: no voltage. B: no current. C: no active power at 90 degrees.
    QVERIFY(!log.at(0).voltage && log.at(0).current && !log.at(0).apparentPower);
    QVERIFY(log.at(1).voltage && !log.at(1).current && !log.at(1).apparentPower);
    // Phase lag is given even without power, since A and B still have an angle of 25 degrees whose
    // cosine can be compared.
    QVERIFY(log.at(0).phaseLag && log.at(1).phaseLag);
    QVERIFY(log.at(2).voltage && log.at(2).current && log.at(2).apparentPower);
    // In doubles the cosine of 90 degrees comes out at about 6e-17, so a plain comparison with 0
    // would not be enough to get none here.
    QVERIFY(!log.at(2).phaseLag);
}

QTEST_GUILESS_MAIN(CalibrationTest)
#include "tst_calibration.moc"
