#include "replies.h"
#include "simtesthelpers.h"

#include <QTest>

#include <cmath>

using namespace vantrel;
using namespace vantrel::sim;
using namespace vantrel::sim::test;

namespace {

constexpr double kTolerance = 1e-5;

std::uint8_t byte3(const QByteArray& reply)
{
    return static_cast<std::uint8_t>(reply[3]);
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

QByteArray phaseRegion(int phase, int region)
{
    return bytes({phase, region});
}

} // namespace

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
};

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

void CalibrationTest::apparentErrorScalesThePowersOfItsPhaseAndRegion()
{
    QFETCH(int, phase);
    QFETCH(double, error);

    ManualClock clock;
    MeterModel model(clock.clock());
    const int p = phase - 1;
    const int region = model.readings().phase[p].region;
    const QByteArray before = replyFor(model, request('B'));

    // Another region of the same phase changes nothing that is measured now.
    const int otherRegion = region == 1 ? 2 : 1;
    QCOMPARE(byte3(replyFor(model, request('d', phaseRegion(phase, otherRegion), error))),
             kAccepted);
    QCOMPARE(replyFor(model, request('B')), before);

    QCOMPARE(byte3(replyFor(model, request('d', phaseRegion(phase, region), error))), kAccepted);
    const QByteArray after = replyFor(model, request('B'));
    const double factor = 1.0 / (1.0 + DecodeMeterFloat(*EncodeMeterFloat(error)) / 100.0);
    for (int k = 0; k < 3; ++k) { // active, reactive, apparent
        const qsizetype o = powerOffset(p) + 4 * k;
        QVERIFY(near(floatAt(after, o), floatAt(before, o) * factor, kTolerance));
    }
    QVERIFY(near(floatAt(after, powerOffset(p) + 12), floatAt(before, powerOffset(p) + 12),
                 kTolerance));
    QCOMPARE(floatAt(after, voltageOffset(p)), floatAt(before, voltageOffset(p)));
    QCOMPARE(floatAt(after, currentOffset(p)), floatAt(before, currentOffset(p)));
}

void CalibrationTest::phaseErrorTurnsTheAngleSoActivePowerReadsTheErrorLower_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("error");
    QTest::newRow("PF 0.5L, reads 0.5% high") << 1 << 60.0 << 0.5;
    QTest::newRow("PF 0.5L, reads 0.3% low") << 2 << 60.0 << -0.3;
    QTest::newRow("leading load, reads 0.4% high") << 3 << -45.0 << 0.4;
}

void CalibrationTest::phaseErrorTurnsTheAngleSoActivePowerReadsTheErrorLower()
{
    QFETCH(int, phase);
    QFETCH(double, angle);
    QFETCH(double, error);

    ManualClock clock;
    MeterModel model(clock.clock());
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
    QCOMPARE(floatAt(after, o + 4) > 0, floatAt(before, o + 4) > 0);          // same side
    QVERIFY(model.calibration().phaseCorrection[p][region - 1] != 0.0);
}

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
    QVERIFY(replyFor(model, request('B')) != before);

    QCOMPARE(byte3(replyFor(model, reset)), kAccepted);
    QCOMPARE(replyFor(model, request('B')).toHex(' '), before.toHex(' '));
}

void CalibrationTest::refusedRequestsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("voltage gain of 3") << request('b', hex("01 02 01"), 660.0);
    QTest::newRow("current offset beyond 10% of Ib") << request('b', hex("01 01 00"), 4.0);
    QTest::newRow("standard value of zero") << request('b', hex("01 02 01"), 0.0);
    QTest::newRow("negative standard value") << request('b', hex("01 02 00"), -5.0);
    QTest::newRow("phase 4") << request('b', hex("04 02 01"), 220.0);
    QTest::newRow("region 3 of the current/voltage window") << request('b', hex("01 03 01"), 220.0);
    QTest::newRow("channel 2") << request('b', hex("01 02 02"), 220.0);
    QTest::newRow("phase error no angle can give") << request('c', hex("01 06"), -60.0);
    QTest::newRow("phase error of region 8") << request('c', hex("01 08"), 0.1);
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

void CalibrationTest::refusedRequestsChangeNothing()
{
    QFETCH(QByteArray, request);
    QVERIFY(!request.isEmpty());

    ManualClock clock;
    MeterModel model(clock.clock());
    const QByteArray before = replyFor(model, test::request('B'));
    const QStringList state = model.describe();

    const Answer a = answer(model, request);
    QCOMPARE(a.frame.size(), 6);
    QCOMPARE(byte3(a.frame), kRefused);
    QVERIFY(a.note.startsWith(QLatin1String("refused: ")));
    QVERIFY(!a.changedState);
    QCOMPARE(model.describe(), state);
    QCOMPARE(replyFor(model, test::request('B')), before);
}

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

QTEST_GUILESS_MAIN(CalibrationTest)
#include "tst_calibration.moc"
