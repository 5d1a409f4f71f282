/*
 * Checks the simulated meter's arithmetic through the numbers it answers with. The tests build a
 * MeterModel on a hand-driven clock, set up its source, advance the time and read values out of
 * the replies to request letters. Quantities that depend on one another are held against each
 * other: powers against voltage and current, distortion against the reported spectrum, energy
 * against power and time. Where the source may wander, replies that are compared with each other
 * are taken without moving the clock in between.
 */
#include "replies.h"
#include "simtesthelpers.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace vantrel;
using namespace vantrel::sim;
using namespace vantrel::sim::test;

using Angles = std::array<double, kPhases>;
using Currents = std::array<double, kPhases>;
// Test data columns pass through QVariant, which needs the array type declared. Currents is the
// same std::array type, so this one declaration serves both.
Q_DECLARE_METATYPE(Angles)

namespace {

// MeterFloat keeps 24 significant bits: values read back from a reply agree to about 1e-7, and
// products of three of them to well within this.
constexpr double kTolerance = 1e-5;

struct PhaseOnWire {
    double voltage, current, active, reactive, apparent, powerFactor;
};

PhaseOnWire phaseOnWire(const QByteArray& basic, int p)
{
    // The four power values follow one another as 4-byte numbers from this offset: active,
    // reactive, apparent, power factor.
    const qsizetype o = powerOffset(p);
    return {floatAt(basic, voltageOffset(p)),
            floatAt(basic, currentOffset(p)),
            floatAt(basic, o),
            floatAt(basic, o + 4),
            floatAt(basic, o + 8),
            floatAt(basic, o + 12)};
}

} // namespace

class PhysicsTest : public QObject {
    Q_OBJECT
private slots:
    void basicParametersAgreeWithEachOther_data();
    void basicParametersAgreeWithEachOther();
    void theSourceWandersWithinItsBoundsUnlessSteady_data();
    void theSourceWandersWithinItsBoundsUnlessSteady();
    void neutralCurrentIsThePhasorSumOfThePhaseCurrents_data();
    void neutralCurrentIsThePhasorSumOfThePhaseCurrents();
    void statusByteFollowsTheVoltagesUnlessItIsFixed();
    void distortionIsComputedFromTheSpectrumThatIsReported();
    void fundamentalAndHarmonicPowerAddUpToTheActivePower();
    void energyRegistersGrowWithPowerAndTime_data();
    void energyRegistersGrowWithPowerAndTime();
    void energyScaleSpeedsAccumulationUp();
    void clearEnergyZeroesEveryRegister();
};

void PhysicsTest::basicParametersAgreeWithEachOther_data()
{
    QTest::addColumn<Angles>("angles");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("reactiveSign"); // of every phase; 0 when the phases differ
    QTest::addColumn<bool>("ownErrors");   // the meter's own errors (seed 1), or none

    // Phase C has a negative angle while A and B have positive ones, so the reactive signs differ
    // and the column holds 0.
    QTest::newRow("default mixed load") << Angles{25, 18, -12} << 0.0 << 0 << false;
    QTest::newRow("default, later") << Angles{25, 18, -12} << 4321.5 << 0 << false;
    QTest::newRow("inductive import, quadrant 1") << Angles{30, 30, 30} << 17.0 << 1 << false;
    QTest::newRow("inductive export, quadrant 2") << Angles{150, 150, 150} << 17.0 << 1 << false;
    QTest::newRow("capacitive export, quadrant 3")
        << Angles{-150, -150, -150} << 17.0 << -1 << false;
    QTest::newRow("capacitive import, quadrant 4") << Angles{-40, -40, -40} << 17.0 << -1 << false;
    QTest::newRow("a meter with errors of its own") << Angles{25, 18, -12} << 99.0 << 0 << true;
    QTest::newRow("errors of its own, exporting") << Angles{150, -150, 100} << 99.0 << 0 << true;
}

void PhysicsTest::basicParametersAgreeWithEachOther()
{
    QFETCH(Angles, angles);
    QFETCH(double, seconds);
    QFETCH(int, reactiveSign);
    QFETCH(bool, ownErrors);

    ManualClock clock;
    MeterModel model(clock.clock());
    Source source; // drifting: the identities hold at every moment
    source.angle = angles;
    model.setSource(source);
    if (ownErrors)
        model.setErrors(meterErrorsFromSeed(1));
    clock.advanceSeconds(seconds);
    const QByteArray basic = replyFor(model, request('B'));

    double sumP = 0, sumQ = 0, sumS = 0;
    for (int p = 0; p < kPhases; ++p) {
        const PhaseOnWire ph = phaseOnWire(basic, p);
        // The power channel's own error comes on top of what U and I read.
        const double powerError = 1.0 + model.errors().apparent[p] / 100.0;
        // The error is in percent: at 0.5 the apparent power must be 1.005 times voltage times
        // current.
        QVERIFY(near(ph.apparent, ph.voltage * ph.current * powerError, kTolerance));
        QVERIFY(near(ph.active, ph.apparent * ph.powerFactor, kTolerance));
        QVERIFY(near(ph.apparent * ph.apparent, ph.active * ph.active + ph.reactive * ph.reactive,
                     kTolerance));
        QVERIFY(std::abs(ph.powerFactor) <= 1.0);
        if (reactiveSign != 0)
            QCOMPARE(ph.reactive > 0 ? 1 : -1, reactiveSign);
        // Active power is exported (negative) beyond 90 degrees either way.
        QCOMPARE(ph.active<0, std::abs(angles[p])> 90);
        sumP += ph.active;
        sumQ += ph.reactive;
        sumS += ph.apparent;
    }
    // Active and reactive totals are signed sums in which phases can nearly cancel, so these two
    // checks carry an extra 1e-3 beside the relative tolerance.
    QVERIFY(near(floatAt(basic, kTotals), sumP, kTolerance, 1e-3));
    QVERIFY(near(floatAt(basic, kTotals + 4), sumQ, kTolerance, 1e-3));
    QVERIFY(near(floatAt(basic, kTotals + 8), sumS, kTolerance));
    // The total power factor is the ratio of the sums, not the mean of the phases. With 300 VA at
    // 1.0 and 100 VA at 0.5 it is 350 / 400 = 0.875, not 0.75.
    QVERIFY(near(floatAt(basic, kTotals + 12), sumP / sumS, kTolerance));
}

void PhysicsTest::theSourceWandersWithinItsBoundsUnlessSteady_data()
{
    QTest::addColumn<bool>("drift");
    QTest::addColumn<Angles>("angles");
    QTest::newRow("wandering, default load") << true << Angles{25, 18, -12};
    // At 60 degrees the sine is 0.87, so the same wander of the angle moves the power factor about
    // four times as far as at 12 degrees, where it is 0.21.
    QTest::newRow("wandering, PF 0.5L") << true << Angles{60, 60, 60};
    QTest::newRow("steady") << false << Angles{25, 18, -12};
}

// An accurate meter shows the source: every quantity stays within the wander of its setting for
// an hour, and moves only when the source is not steady.
void PhysicsTest::theSourceWandersWithinItsBoundsUnlessSteady()
{
    QFETCH(bool, drift);
    QFETCH(Angles, angles);

    ManualClock clock;
    MeterModel model(clock.clock());
    Source source;
    source.drift = drift;
    source.angle = angles;
    model.setSource(source);
    // The same load held steady: what the wandering one moves around.
    MeterModel still(clock.clock());
    Source steady = source;
    steady.drift = false;
    still.setSource(steady);
    // One reply is enough for the whole run, because this model's source is held steady.
    const QByteArray held = replyFor(still, request('B'));
    // The reply's numbers keep 24 significant bits.
    const auto within = [](double value, double setting, double fraction) {
        // The added millionth of the setting leaves room for the rounding to 24 bits, which is
        // about 1e-7 of the value.
        return std::abs(value - setting) <= fraction * std::abs(setting) + 1e-6 * std::abs(setting);
    };
    QByteArray first;
    double largestVoltageWander = 0;
    // 720 polls 5 seconds apart; the clock moves after each one, so they run from 0 to 3595 s.
    for (int i = 0; i < 720; ++i, clock.advanceSeconds(5)) {
        const QByteArray basic = replyFor(model, request('B'));
        if (first.isEmpty())
            first = basic;
        // Steady means identical bytes, not just close values: a change in the last bit of a field
        // fails here.
        if (!drift)
            QCOMPARE(basic, first);
        const double f = floatAt(basic, kFrequency);
        QVERIFY2(within(f, kNominalFrequency, kWander), qPrintable(QString::number(f, 'g', 9)));
        // The wander must not be large enough for the status to report a voltage as low or lost.
        QCOMPARE(static_cast<int>(basic[kStatus]), 0);
        for (int p = 0; p < kPhases; ++p) {
            const PhaseOnWire ph = phaseOnWire(basic, p);
            QVERIFY2(within(ph.voltage, source.voltage[p], kWander),
                     qPrintable(QString::number(ph.voltage, 'g', 9)));
            QVERIFY2(within(ph.current, source.current[p], kWander),
                     qPrintable(QString::number(ph.current, 'g', 9)));
            // The angle wanders by a few hundredths of a degree: the power factor moves by its
            // sine times that, plus what the harmonic content's wander does.
            const double heldFactor = phaseOnWire(held, p).powerFactor;
            const double sine = std::abs(std::sin(angles[p] * std::numbers::pi / 180.0));
            // The slope of a cosine is its sine per radian, so the wander in degrees is converted
            // before it is multiplied.
            const double bound = sine * kAngleWander * std::numbers::pi / 180.0 + kWander;
            QVERIFY2(std::abs(ph.powerFactor - heldFactor) <= bound,
                     qPrintable(QStringLiteral("%1 against %2")
                                    .arg(ph.powerFactor, 0, 'g', 9)
                                    .arg(heldFactor, 0, 'g', 9)));
            // The phases share one maximum, so a single phase coming close to the bound satisfies
            // the check after the loop.
            largestVoltageWander =
                std::max(largestVoltageWander, std::abs(ph.voltage / source.voltage[p] - 1.0));
        }
    }
    // Alive when it wanders: most of the bound is reached within the hour.
    if (drift)
        QVERIFY2(largestVoltageWander > 0.8 * kWander,
                 qPrintable(QString::number(largestVoltageWander)));
    else
        QCOMPARE(largestVoltageWander, 0.0);
}

void PhysicsTest::neutralCurrentIsThePhasorSumOfThePhaseCurrents_data()
{
    QTest::addColumn<Currents>("currents");
    QTest::addColumn<double>("neutral");

    // Equal currents 120 degrees apart cancel out.
    QTest::newRow("balanced") << Currents{5, 5, 5} << 0.0;
    QTest::newRow("one phase loaded") << Currents{5, 0, 0} << 5.0;
    // Two equal phasors 120 degrees apart add up to one of the same length: 2 * 4 * cos 60 = 4.
    QTest::newRow("two equal phases") << Currents{4, 4, 0} << 4.0;
    // 5 at 0 degrees and 2 at -120 and +120: 5 - 2 = 3.
    QTest::newRow("one heavier phase") << Currents{5, 2, 2} << 3.0;
}

void PhysicsTest::neutralCurrentIsThePhasorSumOfThePhaseCurrents()
{
    QFETCH(Currents, currents);
    QFETCH(double, neutral);

    ManualClock clock;
    MeterModel model(clock.clock());
    Source source = steadySource();
    source.current = currents;
    // A common angle turns the three currents together and leaves the length of their sum as it
    // was, so the expected values need not consider it.
    source.angle = {20, 20, 20};
    model.setSource(source);
    const QByteArray basic = replyFor(model, request('B'));
    // The balanced row expects 0, where a relative tolerance alone would allow no deviation; the
    // second 1e-5 covers that.
    QVERIFY2(near(floatAt(basic, kNeutral), neutral, 1e-5, 1e-5),
             qPrintable(QString::number(floatAt(basic, kNeutral))));
}

void PhysicsTest::statusByteFollowsTheVoltagesUnlessItIsFixed()
{
    ManualClock clock;
    MeterModel model(clock.clock());
    Source source = steadySource();
    source.voltage = {220, 150, 5}; // B low, C lost
    model.setSource(source);
    QCOMPARE(static_cast<std::uint8_t>(replyFor(model, request('B'))[kStatus]), 0x24);
    model.setStatusOverride(0xC1);
    // The voltages are still those that gave 0x24. The override must replace the byte, not add
    // bits to it: 0x24 | 0xC1 would be 0xE5.
    QCOMPARE(static_cast<std::uint8_t>(replyFor(model, request('B'))[kStatus]), 0xC1);
}

void PhysicsTest::distortionIsComputedFromTheSpectrumThatIsReported()
{
    ManualClock clock;
    MeterModel model(clock.clock());
    clock.advanceSeconds(77);
    // The clock stays put from here on, so the distortion and the three spectra describe the same
    // moment.
    const QByteArray distortion = replyFor(model, request('F'));
    for (int p = 0; p < kPhases; ++p) {
        // 'C' + p gives the letters C, D and E for phases A, B and C.
        const QByteArray harmonics = replyFor(model, request(static_cast<char>('C' + p)));
        double sumV = 0, sumI = 0;
        for (int n = 2; n <= 31; ++n) {
            // Orders 2 to 31 are 30 two-byte words in tenths: voltage at offsets 6 to 64, current
            // at 70 to 128. A word of 25 counts as 2.5.
            const double v = wordAt(harmonics, 6 + 2 * (n - 2)) / 10.0;
            const double i = wordAt(harmonics, 70 + 2 * (n - 2)) / 10.0;
            sumV += v * v;
            sumI += i * i;
        }
        // The distortion must be the root of the summed squares of the tenths as sent; harmonics
        // of 3.0 and 4.0 alone give 5.0. A result taken from unrounded harmonics would miss a
        // tolerance this tight.
        QVERIFY(near(floatAt(distortion, 4 + 4 * p), std::sqrt(sumV), 1e-6));
        QVERIFY(near(floatAt(distortion, 16 + 4 * p), std::sqrt(sumI), 1e-6));
        // A spectrum of zeros would pass the comparison above as 0 = 0; these ranges rule that
        // out.
        QVERIFY(std::sqrt(sumV) > 1 && std::sqrt(sumV) < 8);
        QVERIFY(std::sqrt(sumI) > 10 && std::sqrt(sumI) < 40);
    }
}

void PhysicsTest::fundamentalAndHarmonicPowerAddUpToTheActivePower()
{
    ManualClock clock;
    MeterModel model(clock.clock());
    clock.advanceSeconds(12.5);
    const QByteArray basic = replyFor(model, request('B'));
    const QByteArray power = replyFor(model, request('I'));
    for (int p = 0; p < kPhases; ++p) {
        const PhaseOnWire ph = phaseOnWire(basic, p);
        // The reply holds four groups of three 4-byte numbers, one number per phase: fundamental
        // active and reactive power at 4 and 16, harmonic active and reactive power at 28 and 40.
        const double p1 = floatAt(power, 4 + 4 * p);
        const double q1 = floatAt(power, 16 + 4 * p);
        const double ph1 = floatAt(power, 28 + 4 * p);
        const double qh = floatAt(power, 40 + 4 * p);
        QVERIFY(near(p1 + ph1, ph.active, kTolerance));
        // Harmonic power may have either sign, so its size is what is limited to 5 percent of the
        // fundamental.
        QVERIFY(std::abs(ph1) < 0.05 * std::abs(p1));
        QVERIFY(std::abs(qh) < 0.05 * std::abs(q1));
        QCOMPARE(q1 > 0, ph.reactive > 0);
    }
}

void PhysicsTest::energyRegistersGrowWithPowerAndTime_data()
{
    QTest::addColumn<Angles>("angles");
    QTest::newRow("default mixed load") << Angles{25, 18, -12};
    QTest::newRow("quadrant 1") << Angles{30, 30, 30};
    QTest::newRow("quadrant 2") << Angles{150, 120, 100};
    QTest::newRow("quadrant 3") << Angles{-150, -120, -100};
    QTest::newRow("quadrant 4") << Angles{-40, -10, -80};
    // 30 degrees falls in quadrant 1, 150 in quadrant 2 and -150 in quadrant 3, so the register of
    // quadrant 4 must stay at zero.
    QTest::newRow("one phase in each") << Angles{30, 150, -150};
}

void PhysicsTest::energyRegistersGrowWithPowerAndTime()
{
    QFETCH(Angles, angles);

    ManualClock clock;
    MeterModel model(clock.clock());
    Source source = steadySource();
    source.angle = angles;
    model.setSource(source);
    // Request H clears the registers, so the hour measured below starts from zero.
    replyFor(model, request('H'));
    const QByteArray basic = replyFor(model, request('B'));

    // What an hour of these powers must add to each register.
    EnergyRegisters expected{};
    for (int p = 0; p < kPhases; ++p) {
        const PhaseOnWire ph = phaseOnWire(basic, p);
        const bool exported = ph.active < 0;
        // Registers hold magnitudes, so a negative reactive power is subtracted to make its
        // register grow. A phase that exports with a reactive power of -300 adds 300 to quadrant 3
        // and 300 to backward reactive.
        if (ph.reactive >= 0) {
            expected[exported ? Quadrant2Reactive : Quadrant1Reactive] += ph.reactive;
            expected[ForwardReactive] += ph.reactive;
        } else {
            expected[exported ? Quadrant3Reactive : Quadrant4Reactive] -= ph.reactive;
            expected[BackwardReactive] -= ph.reactive;
        }
        expected[exported ? BackwardActive : ForwardActive] += std::abs(ph.active);
        // Both directions count upwards here: 100 imported and 40 exported give 140, not 60.
        expected[TotalActive] += std::abs(ph.active);
    }

    // Over exactly one hour the energy is the same number as the power, so expected needs no
    // conversion. This relies on the steady source, whose power at the start holds for the whole
    // hour.
    clock.advanceSeconds(3600);
    const QByteArray energy = replyFor(model, request('G'));
    // The reply lists the registers in the order of their enum values, four bytes each from offset
    // 4.
    for (int r = 0; r < EnergyRegisterCount; ++r)
        QVERIFY2(near(floatAt(energy, 4 + 4 * r), expected[r], kTolerance, 1e-3),
                 qPrintable(QStringLiteral("register %1: %2, expected %3")
                                .arg(r)
                                .arg(floatAt(energy, 4 + 4 * r))
                                .arg(expected[r])));
}

void PhysicsTest::energyScaleSpeedsAccumulationUp()
{
    ManualClock slowClock;
    MeterModel slow(slowClock.clock());
    slow.setSource(steadySource());
    slowClock.advanceSeconds(3600);

    ManualClock fastClock;
    MeterModel fast(fastClock.clock());
    fast.setSource(steadySource());
    // The scale is set before any time passes: 60 s at 60 times the speed must match the 3600 s of
    // the slow model.
    fast.setEnergyScale(60);
    fastClock.advanceSeconds(60);

    // The registers are read from the models and not from a reply, so they can be compared to
    // 1e-9, which is finer than a reply's 24 bits resolve.
    const EnergyRegisters a = slow.energy();
    const EnergyRegisters b = fast.energy();
    // Two models that accumulate nothing would also agree, so real energy is demanded first.
    QVERIFY(a[TotalActive] > 1000);
    for (int r = 0; r < EnergyRegisterCount; ++r)
        QVERIFY(near(b[r], a[r], 1e-9, 1e-9));
}

void PhysicsTest::clearEnergyZeroesEveryRegister()
{
    ManualClock clock;
    MeterModel model(clock.clock());
    clock.advanceSeconds(600);
    // The register must hold something before the clear, or the zeros below would prove nothing.
    QVERIFY(floatAt(replyFor(model, request('G')), 4 + 4 * TotalActive) > 0);

    QCOMPARE(replyFor(model, request('H')).size(), 6);
    const QByteArray cleared = replyFor(model, request('G'));
    // Exact zero is expected, because the clock has not moved since the clear.
    for (int r = 0; r < EnergyRegisterCount; ++r)
        QCOMPARE(floatAt(cleared, 4 + 4 * r), 0.0);

    // Clearing must not stop the accumulation, so the total has to grow again.
    clock.advanceSeconds(10);
    QVERIFY(floatAt(replyFor(model, request('G')), 4 + 4 * TotalActive) > 0);
}

QTEST_GUILESS_MAIN(PhysicsTest)
#include "tst_physics.moc"
