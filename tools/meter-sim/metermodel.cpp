/*
 * Simulates a three-phase meter: a source with optional slow drift passes through fixed channel
 * errors and then the calibration registers to give readings. readingsAt() computes these for a
 * moment in time, and accumulateTo() integrates them into the energy registers. Energy is brought
 * up to date only on demand, so whatever changes the source, the errors, the energy scale or the
 * calibration values must call accumulateTo() first, or past time would be counted with the new
 * values. The calibrate methods solve for a register value, check its range and only then store
 * it; errorOf() compares the result with the source.
 */
#include "metermodel.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

// Harmonic content of a typical mixed office load, in percent of the fundamental, orders 2 to
// 31: odd orders dominate and decay, even orders are barely there.
constexpr std::array<double, kHarmonicOrders> kVoltageSpectrum{
    0.2, 1.8, 0.1, 2.6, 0.1, 1.4, 0.0, 0.5, 0.0, 0.9, 0.0, 0.7, 0.0, 0.2, 0.0,
    0.4, 0.0, 0.3, 0.0, 0.1, 0.0, 0.2, 0.0, 0.2, 0.0, 0.1, 0.0, 0.1, 0.0, 0.1};
constexpr std::array<double, kHarmonicOrders> kCurrentSpectrum{
    0.6, 18.0, 0.3, 11.0, 0.2, 6.5, 0.1, 3.5, 0.1, 2.8, 0.1, 2.0, 0.1, 1.1, 0.1,
    1.0, 0.1,  0.8, 0.1,  0.5, 0.1, 0.5, 0.1, 0.4, 0.0, 0.3, 0.0, 0.3, 0.0, 0.2};
// Each phase feeds a slightly different mix of loads.
constexpr std::array<double, kPhases> kSpectrumScale{1.0, 0.85, 1.15};
// Phase voltages stand at 0, -120 and +120 degrees (normal phase order).
constexpr std::array<double, kPhases> kVoltagePhasor{0.0, -120.0, 120.0};

// Below these fractions of the nominal voltage a phase is reported lost or low.
constexpr double kLostPhaseFraction = 0.10;
// The lost limit is tested first in readingsAt(), since a lost phase lies below this limit too.
constexpr double kLowVoltageFraction = 0.80;

// The period is in seconds, like t, and the phase in radians.
double wave(double t, double period, double phase)
{
    return std::sin(2.0 * kPi * t / period + phase);
}

// An angle in degrees brought into (-180, 180].
double normalizedAngle(double degrees)
{
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 270
    // becomes -90, and -180 becomes 180.
    double a = std::fmod(degrees, 360.0);
    if (a > 180.0)
        a -= 360.0;
    if (a <= -180.0)
        a += 360.0;
    return a;
}

// Phases and regions count from 1 in requests, while the arrays count from 0.
bool validPhase(int phase)
{
    return phase >= 1 && phase <= kPhases;
}
bool validRegion(int region)
{
    return region >= 1 && region <= kRegions;
}
bool validErrorPercent(double e)
{
    // Above -100 the divisor 1 + e / 100 in the calibrations stays positive, so a correction can
    // neither divide by zero nor flip a sign.
    return std::isfinite(e) && e > -100.0 && e < 100.0;
}

Outcome refused(const QString& why)
{
    return {false, why};
}
Outcome accepted(const QString& what)
{
    return {true, what};
}

QString number(double v)
{
    return QString::number(v, 'g', 7);
}

template <std::size_t N> QString numbers(const std::array<double, N>& values)
{
    QStringList parts;
    for (const double v : values)
        parts << number(v);
    return parts.join(',');
}

char phaseName(int p)
{
    return static_cast<char>('A' + p);
}

// SplitMix64: fully specified, so that a seed makes the same meter with any standard library.
std::uint64_t nextRandom(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Uniform in [0, 1).
double unitRandom(std::uint64_t& state)
{
    // The top 53 bits fill a double exactly, so the result never rounds up to 1.
    return static_cast<double>(nextRandom(state) >> 11) * 0x1.0p-53;
}

// A size from `low` to `high`, either sign.
double signedRandom(std::uint64_t& state, double low, double high)
{
    // Sign and size are drawn in separate statements to fix their order; within one expression the
    // compiler could choose it, and a seed would no longer give the same meter everywhere.
    const bool negative = unitRandom(state) < 0.5;
    const double size = low + (high - low) * unitRandom(state);
    return negative ? -size : size;
}

// The gain errors of the meter's channels, and its angle error, before calibration.
constexpr double kSmallestGainError = 0.15;  // %
constexpr double kLargestGainError = 0.60;   // %
constexpr double kSmallestAngleError = 0.05; // degrees: 0.15 % of active power at PF 0.5L
constexpr double kLargestAngleError = 0.20;  // degrees: 0.6 %
// Nearer 90 degrees than this, the active power is too small for a phase lag error to mean much.
constexpr double kSmallestCosine = 0.01;

std::optional<double> percentOff(double reading, double truth)
{
    // Zero, negative and NaN truths have no percentage. A reading of 231 against 230 gives about
    // +0.435.
    if (!(truth > 0))
        return std::nullopt;
    return (reading / truth - 1.0) * 100.0;
}

QString percentText(const std::optional<double>& percent)
{
    return percent ? QString::asprintf("%+.3f%%", *percent) : QStringLiteral("none");
}

} // namespace

MeterErrors meterErrorsFromSeed(std::uint64_t seed)
{
    // Apart from the fault choices' generator, so that a new fault kind never changes the meter.
    std::uint64_t state = seed ^ 0x6D65746572ULL;
    // The order of the draws is part of what a seed means: a draw added or moved here changes the
    // errors that come after it.
    MeterErrors e;
    for (int p = 0; p < kPhases; ++p) {
        e.voltage[p] = signedRandom(state, kSmallestGainError, kLargestGainError);
        e.current[p] = signedRandom(state, kSmallestGainError, kLargestGainError);
        e.apparent[p] = signedRandom(state, kSmallestGainError, kLargestGainError);
        e.angle[p] = signedRandom(state, kSmallestAngleError, kLargestAngleError);
    }
    return e;
}

Calibration::Calibration()
{
    resetMeasurement();
}

// Puts gains at 1 and offsets and corrections at 0, so that readings show the bare channel errors.
// The calibration state, working mode and pulse constant are left as they are.
void Calibration::resetMeasurement()
{
    voltageGain.fill(1.0);
    voltageOffset.fill(0.0);
    currentGain.fill(1.0);
    currentOffset.fill(0.0);
    for (auto& row : powerGain)
        row.fill(1.0);
    for (auto& row : phaseCorrection)
        row.fill(0.0);
}

// Finds the region whose current is nearest by ratio, not by difference. Between points at 0.1 and
// 1.0 of the base current the border would lie at about 0.316, not 0.55. On a tie the lower region
// wins, and the small floor keeps the logarithm finite at zero current.
int regionForCurrent(double current)
{
    int best = 1;
    double bestDistance = INFINITY;
    const double ratio = std::max(current, 1e-9) / kBaseCurrent;
    for (int r = 0; r < kRegions; ++r) {
        const double distance = std::fabs(std::log(ratio / kRegionCurrent[r]));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = r + 1;
        }
    }
    return best;
}

// The clock gives milliseconds. Without one, a monotonic timer is used, which the lambda keeps
// alive through its shared pointer. The first reading becomes time zero of the drift and the start
// of the energy count.
MeterModel::MeterModel(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->elapsed(); };
    }
    m_origin = m_clock();
    m_energyTime = m_origin;
}

void MeterModel::setSource(const Source& source)
{
    // Charges the time up to now to the old source before it is replaced.
    accumulateTo(m_clock());
    m_source = source;
}

void MeterModel::setErrors(const MeterErrors& errors)
{
    accumulateTo(m_clock());
    m_errors = errors;
}

void MeterModel::setEnergyScale(double scale)
{
    accumulateTo(m_clock());
    // A zero, negative or non-finite scale is ignored and the old one stays in force.
    if (std::isfinite(scale) && scale > 0)
        m_energyScale = scale;
}

double MeterModel::secondsAt(std::int64_t ms) const
{
    return static_cast<double>(ms - m_origin) / 1000.0;
}

// The weights 0.8 and 0.2 add up to 1, so the voltage never strays from its setting by more than
// kWander. The phase shifts grow with p, which keeps the three phases from drifting in step.
double MeterModel::sourceVoltage(int p, double t) const
{
    double u = m_source.voltage[p];
    if (m_source.drift)
        u *= 1.0 + kWander * (0.8 * wave(t, 61.0, 2.1 * p) + 0.2 * wave(t, 13.7, 0.7 * p));
    return u;
}

double MeterModel::sourceCurrent(int p, double t) const
{
    double i = m_source.current[p];
    if (m_source.drift)
        i *= 1.0 + kWander * (0.8 * wave(t, 29.0, 1.3 * p) + 0.2 * wave(t, 5.3, 1.0 * p));
    return std::max(0.0, i);
}

double MeterModel::sourceAngle(int p, double t) const
{
    double a = m_source.angle[p];
    // The angle drifts by an amount added in degrees, not by a fraction, so an angle of 0 moves as
    // well.
    if (m_source.drift)
        a += kAngleWander * wave(t, 83.0, 1.0 * p);
    return a;
}

// The channel's own error comes before the registers: at +0.5 % a source of 230 is measured as
// 231.15. calibrateStandardValue() solves against this value.
double MeterModel::uncalibratedVoltage(int p, double source) const
{
    return (1.0 + m_errors.voltage[p] / 100.0) * source;
}

double MeterModel::uncalibratedCurrent(int p, double source) const
{
    return (1.0 + m_errors.current[p] / 100.0) * source;
}

// Gain acts first, then the offset. An offset can push a small signal below zero, hence the floor.
double MeterModel::voltageReading(int p, double source) const
{
    return std::max(0.0,
                    m_cal.voltageGain[p] * uncalibratedVoltage(p, source) + m_cal.voltageOffset[p]);
}

double MeterModel::currentReading(int p, double source) const
{
    return std::max(0.0,
                    m_cal.currentGain[p] * uncalibratedCurrent(p, source) + m_cal.currentOffset[p]);
}

// The region is 1-based and must be valid, as it indexes the corrections directly.
double MeterModel::angleReading(int p, int region, double source) const
{
    return normalizedAngle(source + m_errors.angle[p] + m_cal.phaseCorrection[p][region - 1]);
}

// The apparent error belongs to the powers alone: it scales active, reactive and apparent power,
// and leaves the voltage and current readings untouched.
double MeterModel::powerGain(int p, int region) const
{
    return m_cal.powerGain[p][region - 1] * (1.0 + m_errors.apparent[p] / 100.0);
}

// Computes a full set of readings from the settings and t alone, without touching the energy, so
// accumulateTo() can call it for moments in the past. Within a phase the order matters: the
// current selects the region, and the region selects the phase correction and the power gain.
Readings MeterModel::readingsAt(double t) const
{
    Readings r;
    r.frequency = kNominalFrequency * (1.0 + (m_source.drift ? kWander * wave(t, 47.0, 0.0) : 0.0));

    double neutralRe = 0;
    double neutralIm = 0;
    std::uint8_t status = 0;
    for (int p = 0; p < kPhases; ++p) {
        PhaseReading& ph = r.phase[p];
        ph.voltage = voltageReading(p, sourceVoltage(p, t));
        ph.current = currentReading(p, sourceCurrent(p, t));
        // Chosen by the calibrated reading, not by the source current, so a current calibration
        // can move a phase near a border into the other region.
        ph.region = regionForCurrent(ph.current);
        ph.angle = angleReading(p, ph.region, sourceAngle(p, t));

        const double spectrumScale =
            kSpectrumScale[p] * (m_source.drift ? 1.0 + kWander * wave(t, 41.0, 1.7 * p) : 1.0);
        double sumV = 0;
        double sumI = 0;
        double cross = 0;
        for (int n = 0; n < kHarmonicOrders; ++n) {
            // Kept in tenths of a percent: 1.8 % becomes 18 at scale 1. The sums below use these
            // rounded values, so the distortion agrees with the harmonics reported.
            ph.voltageHarmonics[n] =
                static_cast<std::uint16_t>(std::lround(kVoltageSpectrum[n] * spectrumScale * 10));
            ph.currentHarmonics[n] =
                static_cast<std::uint16_t>(std::lround(kCurrentSpectrum[n] * spectrumScale * 10));
            // Tenths of a percent to a fraction of the fundamental.
            const double v = ph.voltageHarmonics[n] / 1000.0;
            const double i = ph.currentHarmonics[n] / 1000.0;
            sumV += v * v;
            sumI += i * i;
            cross += v * i;
        }
        ph.voltageDistortion = std::sqrt(sumV) * 100.0;
        ph.currentDistortion = std::sqrt(sumI) * 100.0;

        // The RMS values hold the harmonics; the fundamental is what remains of them.
        const double u1 = ph.voltage / std::sqrt(1.0 + sumV);
        const double i1 = ph.current / std::sqrt(1.0 + sumI);
        const double gain = powerGain(p, ph.region);
        // A positive angle is a lagging current and gives positive reactive power; beyond 90
        // degrees either way the active power turns negative.
        const double c = std::cos(ph.angle * kDegree);
        const double s = std::sin(ph.angle * kDegree);
        ph.fundamentalActive = gain * u1 * i1 * c;
        ph.fundamentalReactive = gain * u1 * i1 * s;
        // Harmonic currents are taken at the fundamental's displacement angle.
        ph.harmonicActive = gain * u1 * i1 * cross * c;
        ph.harmonicReactive = gain * u1 * i1 * cross * s;

        ph.active = ph.fundamentalActive + ph.harmonicActive;
        ph.apparent = gain * ph.voltage * ph.current;
        // With no apparent power there is nothing to divide by, and the factor is reported as 1.
        ph.powerFactor = ph.apparent > 0 ? ph.active / ph.apparent : 1.0;
        // What is left of the apparent power once the active part is taken out, distortion
        // included: 100 apparent and 80 active leave 60. The floor at zero guards against
        // rounding. The root has no sign, so the sine supplies it.
        const double reactive =
            std::sqrt(std::max(0.0, ph.apparent * ph.apparent - ph.active * ph.active));
        ph.reactive = s < 0 ? -reactive : reactive;

        r.totalActive += ph.active;
        r.totalReactive += ph.reactive;
        r.totalApparent += ph.apparent;

        // The current lags its voltage by the angle, so the angle is subtracted. Three equal
        // currents at equal angles cancel out, and the neutral carries only the imbalance.
        const double currentPhasor = (kVoltagePhasor[p] - ph.angle) * kDegree;
        neutralRe += ph.current * std::cos(currentPhasor);
        neutralIm += ph.current * std::sin(currentPhasor);

        // Two bits per phase, phase A lowest: phase B lost sets 0x08, phase C low sets 0x10.
        const int shift = 2 * p;
        if (ph.voltage < kLostPhaseFraction * kNominalVoltage)
            status |= static_cast<std::uint8_t>(0x2 << shift);
        else if (ph.voltage < kLowVoltageFraction * kNominalVoltage)
            status |= static_cast<std::uint8_t>(0x1 << shift);
    }
    r.neutralCurrent = std::hypot(neutralRe, neutralIm);
    // The phase powers are summed with their signs, so a phase feeding back lowers the total
    // active power and this factor.
    r.totalPowerFactor = r.totalApparent > 0 ? r.totalActive / r.totalApparent : 1.0;
    // An override replaces the whole status byte, not single phases.
    r.status = m_statusOverride.value_or(status);
    return r;
}

Readings MeterModel::readings()
{
    return readingsAt(secondsAt(m_clock()));
}

void MeterModel::accumulateTo(std::int64_t ms)
{
    // No time has passed, or the clock stands behind the last count; either way nothing is added
    // and the registers never run backwards.
    if (ms <= m_energyTime)
        return;
    // Steps of a second at most, so a long quiet spell still follows the drift; very long gaps
    // take at most 100000 steps.
    const std::int64_t step = std::max<std::int64_t>(1000, (ms - m_energyTime) / 100000);
    // A gap of 2500 ms is taken as steps of 1000, 1000 and 500 ms; one of 300000 s is taken in
    // steps of 3 s.
    while (m_energyTime < ms) {
        const std::int64_t next = std::min(ms, m_energyTime + step);
        // 3.6e6 ms make an hour. At scale 1, a power of 3600 held for one second adds 1 to its
        // register; a larger scale makes energy run faster without changing the power readings.
        const double hours = static_cast<double>(next - m_energyTime) / 3.6e6 * m_energyScale;
        // Sampled in the middle of the step, which follows a drifting value more closely than
        // either end.
        const Readings r = readingsAt(secondsAt(m_energyTime + (next - m_energyTime) / 2));
        for (const PhaseReading& ph : r.phase) {
            const double active = ph.active * hours;
            const double reactive = ph.reactive * hours;
            if (active >= 0)
                m_energy[ForwardActive] += active;
            else
                m_energy[BackwardActive] -= active;
            // Active and reactive signs pick the quadrant: +/+ is 1, -/+ is 2, -/- is 3 and +/- is
            // 4. Negative amounts are subtracted, so the registers only grow.
            if (reactive >= 0) {
                m_energy[active >= 0 ? Quadrant1Reactive : Quadrant2Reactive] += reactive;
                m_energy[ForwardReactive] += reactive;
            } else {
                m_energy[active < 0 ? Quadrant3Reactive : Quadrant4Reactive] -= reactive;
                m_energy[BackwardReactive] -= reactive;
            }
        }
        // Both directions add up here: 5 forward and 2 backward make 7, not 3.
        m_energy[TotalActive] = m_energy[ForwardActive] + m_energy[BackwardActive];
        m_energyTime = next;
    }
}

EnergyRegisters MeterModel::energy()
{
    accumulateTo(m_clock());
    return m_energy;
}

void MeterModel::clearEnergy()
{
    // Moves the energy time to now before the registers are emptied; otherwise the next count
    // would bring back the time before the clearing.
    accumulateTo(m_clock());
    m_energy.fill(0.0);
}

// Sets one register so that the present reading equals the standard value: region 2 solves for the
// gain, region 1 for the offset, each with the other register held as it is. Channel 1 is voltage
// and 0 is current. With a source of 230, an error of +0.5 % and no offset, the raw value is
// 231.15 and the gain becomes 230 / 231.15, about 0.99502.
Outcome MeterModel::calibrateStandardValue(int phase, int region, int channel, double value)
{
    if (!validPhase(phase) || (region != 1 && region != 2) || (channel != 0 && channel != 1))
        return refused(QStringLiteral("standard value: phase %1, region %2, channel %3 unknown")
                           .arg(phase)
                           .arg(region)
                           .arg(channel));
    if (!std::isfinite(value) || value <= 0)
        return refused(QStringLiteral("standard value %1 is not a positive reading").arg(value));

    // One clock reading serves both the energy and the drifting source, so the two refer to the
    // same moment.
    const std::int64_t now = m_clock();
    accumulateTo(now);
    const double t = secondsAt(now);
    const int p = phase - 1;
    const bool voltage = channel == 1;
    // What the meter measures before its registers act, its own error included: the gain and
    // offset are set against that, so the reading becomes the standard value whatever the error.
    const double raw = voltage ? uncalibratedVoltage(p, sourceVoltage(p, t))
                               : uncalibratedCurrent(p, sourceCurrent(p, t));
    // References into the registers. They are written only after the range checks, so a refused
    // request changes nothing.
    double& gain = voltage ? m_cal.voltageGain[p] : m_cal.currentGain[p];
    double& offset = voltage ? m_cal.voltageOffset[p] : m_cal.currentOffset[p];
    const double nominal = voltage ? kNominalVoltage : kBaseCurrent;
    const QString what = QStringLiteral("%1 %2 phase %3")
                             .arg(voltage ? "voltage" : "current")
                             .arg(region == 2 ? "gain" : "offset")
                             .arg(phaseName(p));
    // The raw value is the divisor of the gain, and with no signal an offset would say nothing
    // about the channel.
    if (raw <= 0)
        return refused(what + QStringLiteral(": no signal to calibrate against"));

    if (region == 2) {
        // 100% point: the gain that makes the present reading equal the standard value.
        const double newGain = (value - offset) / raw;
        if (!(newGain >= kMinGain && newGain <= kMaxGain))
            return refused(what + QStringLiteral(" %1 out of range").arg(number(newGain)));
        gain = newGain;
        return accepted(what + QStringLiteral(" := %1").arg(number(gain)));
    }
    // 10% point: an offset, so the line through both points meets the standard value.
    const double newOffset = value - gain * raw;
    // The limit is relative to the nominal value, so one fraction serves both volts and amperes. A
    // raw 5 with gain 1.01 and standard value 5 needs an offset of -0.05.
    if (std::fabs(newOffset) > kMaxOffsetFraction * nominal)
        return refused(what + QStringLiteral(" %1 out of range").arg(number(newOffset)));
    offset = newOffset;
    return accepted(what + QStringLiteral(" := %1").arg(number(offset)));
}

// Turns one region's angle so that an active power reading errorPercent too high comes out right.
// At 60 degrees and +1 % the cosine must fall from 0.5 to 0.49505, which is 60.327 degrees, so the
// correction grows by 0.327.
Outcome MeterModel::calibratePhaseError(int phase, int region, double errorPercent)
{
    if (!validPhase(phase) || !validRegion(region))
        return refused(
            QStringLiteral("phase error: phase %1, region %2 unknown").arg(phase).arg(region));
    if (!validErrorPercent(errorPercent))
        return refused(QStringLiteral("phase error %1% out of range").arg(errorPercent));

    const std::int64_t now = m_clock();
    accumulateTo(now);
    const int p = phase - 1;
    const int r = region - 1;
    double& correction = m_cal.phaseCorrection[p][r];
    // The angle this region shows now; turn it so the active power reads errorPercent lower,
    // keeping the side (lagging or leading) it is on.
    const double oldAngle = angleReading(p, region, sourceAngle(p, secondsAt(now)));
    const double cosine = std::cos(oldAngle * kDegree) / (1.0 + errorPercent / 100.0);
    // No angle has such a cosine. Near 0 degrees even a small negative error ends here: -1 % asks
    // for a cosine of about 1.01.
    if (std::fabs(cosine) > 1.0)
        return refused(QStringLiteral("phase error %1% impossible at angle %2")
                           .arg(errorPercent)
                           .arg(number(oldAngle)));
    // acos returns 0 to 180 degrees and loses the sign, so the side is taken from the old angle.
    const double newAngle = std::copysign(std::acos(cosine) / kDegree, oldAngle);
    // The old angle already contains the present correction, so only the change is added to it.
    const double newCorrection = correction + (newAngle - oldAngle);
    const QString what =
        QStringLiteral("phase correction %1 region %2").arg(phaseName(p)).arg(region);
    if (std::fabs(newCorrection) > kMaxPhaseCorrection)
        return refused(what + QStringLiteral(" %1 out of range").arg(number(newCorrection)));
    correction = newCorrection;
    return accepted(what + QStringLiteral(" := %1").arg(number(correction)));
}

Outcome MeterModel::calibrateApparentError(int phase, int region, double errorPercent)
{
    if (!validPhase(phase) || !validRegion(region))
        return refused(
            QStringLiteral("apparent error: phase %1, region %2 unknown").arg(phase).arg(region));
    if (!validErrorPercent(errorPercent))
        return refused(QStringLiteral("apparent error %1% out of range").arg(errorPercent));

    accumulateTo(m_clock());
    // One gain per phase and region. With gain 1 and an error of +2 % the new gain is about
    // 0.98039; repeated corrections multiply up, and the range check applies to the product.
    double& gain = m_cal.powerGain[phase - 1][region - 1];
    // The meter reads errorPercent high: scale its powers down by that much.
    const double newGain = gain / (1.0 + errorPercent / 100.0);
    const QString what =
        QStringLiteral("power gain %1 region %2").arg(phaseName(phase - 1)).arg(region);
    if (!(newGain >= kMinGain && newGain <= kMaxGain))
        return refused(what + QStringLiteral(" %1 out of range").arg(number(newGain)));
    gain = newGain;
    return accepted(what + QStringLiteral(" := %1").arg(number(gain)));
}

Outcome MeterModel::enterCalibration(std::uint8_t phase, std::uint8_t kind)
{
    // Has to come before the phase check, which would refuse phase 0.
    if (phase == 0 && kind == 0) {
        m_cal.state = CalibrationState::None;
        m_cal.statePhase = 0;
        return accepted(QStringLiteral("calibration state left"));
    }
    if (!validPhase(phase) || kind > 1)
        return refused(QStringLiteral("enter calibration %1 %2 unknown").arg(phase).arg(kind));
    // State and phase are set together, so describe() can rely on a valid phase whenever the state
    // is not None.
    m_cal.state = kind == 1 ? CalibrationState::ApparentPower : CalibrationState::PhaseLag;
    m_cal.statePhase = phase;
    return accepted(QStringLiteral("%1 calibration of phase %2 entered")
                        .arg(kind == 1 ? "apparent power" : "phase lag")
                        .arg(phaseName(phase - 1)));
}

// The kind byte selects what is reset: 0x55 the gains, offsets, power gains and phase corrections
// together, 0xA1 only voltage and current, 0xA2 one power gain and 0xA3 one phase correction. The
// first two demand zeros in the other bytes, the last two a marked phase and region.
Outcome MeterModel::resetCalibration(std::uint8_t kind, std::uint8_t phase, std::uint8_t region,
                                     std::uint8_t last)
{
    const QString request = QStringLiteral("reset %1 %2 %3 %4")
                                .arg(kind, 2, 16, QChar('0'))
                                .arg(phase, 2, 16, QChar('0'))
                                .arg(region, 2, 16, QChar('0'))
                                .arg(last, 2, 16, QChar('0'))
                                .toUpper();
    accumulateTo(m_clock());
    if ((kind == 0x55 || kind == 0xA1) && phase == 0 && region == 0 && last == 0) {
        if (kind == 0x55) {
            m_cal.resetMeasurement();
            return accepted(QStringLiteral("all calibration reset"));
        }
        m_cal.voltageGain.fill(1.0);
        m_cal.voltageOffset.fill(0.0);
        m_cal.currentGain.fill(1.0);
        m_cal.currentOffset.fill(0.0);
        return accepted(QStringLiteral("current and voltage calibration reset"));
    }
    // The phase and region travel with bits 7 and 5 set.
    const int p = (phase & 0xA0) == 0xA0 ? (phase & 0x1F) : 0;
    // 0xA3 gives region 3. A byte without both marker bits becomes 0, which the checks below
    // refuse.
    const int r = (region & 0xA0) == 0xA0 ? (region & 0x1F) : 0;
    if ((kind == 0xA2 || kind == 0xA3) && validPhase(p) && validRegion(r) && last == 0) {
        if (kind == 0xA2) {
            m_cal.powerGain[p - 1][r - 1] = 1.0;
            return accepted(
                QStringLiteral("power gain %1 region %2 reset").arg(phaseName(p - 1)).arg(r));
        }
        m_cal.phaseCorrection[p - 1][r - 1] = 0.0;
        return accepted(
            QStringLiteral("phase correction %1 region %2 reset").arg(phaseName(p - 1)).arg(r));
    }
    return refused(request + QStringLiteral(" unknown"));
}

// Takes every 16-bit value, 0 included. The energy count does not depend on it.
Outcome MeterModel::setPulseConstant(std::uint16_t value)
{
    m_cal.pulseConstant = value;
    return accepted(QStringLiteral("pulse constant := %1").arg(value));
}

Outcome MeterModel::setWorkingMode(std::uint8_t mode, std::uint8_t second)
{
    // Only modes 0 (calibration) and 1 (normal) exist, and the second byte must be zero.
    if (mode > 1 || second != 0)
        return refused(QStringLiteral("working mode %1 %2 unknown").arg(mode).arg(second));
    m_cal.workingMode = mode;
    return accepted(
        QStringLiteral("working mode := %1").arg(mode == 1 ? "normal measurement" : "calibration"));
}

QStringList MeterModel::describe() const
{
    QString state = QStringLiteral("none");
    // The stored phase counts from 1, the letter from 0.
    if (m_cal.state != CalibrationState::None)
        state = QStringLiteral("%1/%2")
                    .arg(m_cal.state == CalibrationState::ApparentPower ? "apparent" : "phase-lag")
                    .arg(phaseName(m_cal.statePhase - 1));
    QStringList lines;
    lines << QStringLiteral("mode=%1 calibrating=%2 pulse-constant=%3")
                 .arg(m_cal.workingMode == 1 ? "normal" : "calibration", state)
                 .arg(m_cal.pulseConstant);
    lines << QStringLiteral("voltage gain=%1 offset=%2")
                 .arg(numbers(m_cal.voltageGain), numbers(m_cal.voltageOffset));
    lines << QStringLiteral("current gain=%1 offset=%2")
                 .arg(numbers(m_cal.currentGain), numbers(m_cal.currentOffset));
    QStringList power;
    QStringList phase;
    for (int p = 0; p < kPhases; ++p) {
        power << QStringLiteral("%1=%2").arg(phaseName(p)).arg(numbers(m_cal.powerGain[p]));
        phase << QStringLiteral("%1=%2").arg(phaseName(p)).arg(numbers(m_cal.phaseCorrection[p]));
    }
    lines << QStringLiteral("power gain by region ") + power.join(' ');
    lines << QStringLiteral("phase correction by region (deg) ") + phase.join(' ');
    return lines;
}

// Measures the steady source, without its drift, so the same settings always give the same errors.
// The readings pass through the same functions as in readingsAt(), so the calibration registers
// are included.
PhaseError MeterModel::errorOf(int p) const
{
    const double u = m_source.voltage[p];
    const double i = std::max(0.0, m_source.current[p]);
    const double voltage = voltageReading(p, u);
    const double current = currentReading(p, i);
    PhaseError e;
    // Taken from the calibrated current, as in readingsAt(), so the gain and correction are those
    // the meter really applies.
    e.region = regionForCurrent(current);
    e.voltage = percentOff(voltage, u);
    e.current = percentOff(current, i);
    // Voltage and current errors multiply into this one, on top of the power gain. A phase without
    // voltage or current has no true power and gives no figure.
    e.apparentPower = percentOff(powerGain(p, e.region) * voltage * current, u * i);
    // Harmonics change the active power of the meter and of the source alike: only the angle's
    // cosine differs.
    const double trueCosine = std::cos(normalizedAngle(m_source.angle[p]) * kDegree);
    const double cosine = std::cos(angleReading(p, e.region, m_source.angle[p]) * kDegree);
    // The sign of the cosine does not matter here, only its size. An angle of 60 degrees read as
    // 60.1 gives about -0.30 %.
    if (std::fabs(trueCosine) >= kSmallestCosine)
        e.phaseLag = (cosine / trueCosine - 1.0) * 100.0;
    return e;
}

QStringList MeterModel::describeErrors() const
{
    QStringList lines;
    for (int p = 0; p < kPhases; ++p) {
        const PhaseError e = errorOf(p);
        lines << QStringLiteral("accuracy %1 region %2: voltage %3 current %4 apparent-power %5 "
                                "phase-lag %6 (source %7 V, %8 A, %9 deg)")
                     .arg(QChar::fromLatin1(phaseName(p)))
                     .arg(e.region)
                     .arg(percentText(e.voltage), percentText(e.current),
                          percentText(e.apparentPower), percentText(e.phaseLag),
                          number(m_source.voltage[p]), number(m_source.current[p]),
                          number(m_source.angle[p]));
    }
    return lines;
}

} // namespace vantrel::sim
