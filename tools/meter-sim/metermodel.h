#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vantrel::sim {

inline constexpr int kPhases = 3;
inline constexpr int kRegions = 7;
inline constexpr int kHarmonicOrders = 30; // orders 2 to 31

inline constexpr double kNominalVoltage = 220.0;  // V
inline constexpr double kBaseCurrent = 5.0;       // Ib, A
inline constexpr double kNominalFrequency = 50.0; // Hz

// Load current of each calibration region as a fraction of Ib (regions 1 to 7).
inline constexpr std::array<double, kRegions> kRegionCurrent{0.02, 0.05, 0.10, 0.20,
                                                             0.50, 1.00, 2.00};

// The limits of the meter's calibration registers: a request that would take a register beyond
// them is refused and changes nothing.
inline constexpr double kMinGain = 0.5;
inline constexpr double kMaxGain = 2.0;
inline constexpr double kMaxOffsetFraction = 0.10;  // of the nominal voltage or of Ib
inline constexpr double kMaxPhaseCorrection = 10.0; // degrees

// The source's quantities wander around their settings by at most this fraction (voltages,
// currents, frequency, harmonic content), and its angles by at most kAngleWander degrees: enough
// for the pages to look alive, little enough that a calibrated reading shows the value typed.
inline constexpr double kWander = 0.0005;
inline constexpr double kAngleWander = 0.01;

// Milliseconds from any fixed origin, never going backwards.
using Clock = std::function<std::int64_t()>;

// One phase as the meter measures it. Angles are in degrees, positive when the current lags
// the voltage (inductive load, reactive power positive).
struct PhaseReading {
    double voltage = 0;  // RMS, harmonics included
    double current = 0;  // RMS, harmonics included
    double angle = 0;    // displacement of the fundamental current behind the voltage
    int region = 1;      // calibration region the present current falls in, 1 to 7
    double active = 0;   // fundamental + harmonic active power
    double reactive = 0; // sqrt(S^2 - P^2), signed like sin(angle)
    double apparent = 0;
    double powerFactor = 0; // active / apparent
    double fundamentalActive = 0;
    double fundamentalReactive = 0;
    double harmonicActive = 0;
    double harmonicReactive = 0;
    // Harmonic content of orders 2 to 31 in tenths of a percent of the fundamental, as sent.
    std::array<std::uint16_t, kHarmonicOrders> voltageHarmonics{};
    std::array<std::uint16_t, kHarmonicOrders> currentHarmonics{};
    double voltageDistortion = 0; // %, from the words above
    double currentDistortion = 0; // %, from the words above
};

struct Readings {
    double frequency = 0;
    std::uint8_t status = 0;
    std::array<PhaseReading, kPhases> phase{};
    double neutralCurrent = 0;
    double totalActive = 0;
    double totalReactive = 0;
    double totalApparent = 0;
    double totalPowerFactor = 0;
};

// The nine energy registers in reply order.
enum EnergyRegister {
    Quadrant1Reactive,
    Quadrant2Reactive,
    Quadrant3Reactive,
    Quadrant4Reactive,
    ForwardReactive,
    BackwardReactive,
    ForwardActive,
    BackwardActive,
    TotalActive,
    EnergyRegisterCount
};
using EnergyRegisters = std::array<double, EnergyRegisterCount>; // Wh and varh

// What the simulated network and load present at the meter's terminals, before calibration.
struct Source {
    std::array<double, kPhases> voltage{220.0, 220.0, 220.0};
    std::array<double, kPhases> current{5.0, 4.2, 3.6};
    std::array<double, kPhases> angle{25.0, 18.0, -12.0};
    bool drift = true; // slow wander of every quantity (kWander), so the pages look alive
};

// How the meter itself reads before it is calibrated, per phase: gain errors in percent
// (positive reads high) and the angle error in degrees (positive: the current seems to lag more).
// The apparent power error comes on top of the voltage and current errors: the meter's power
// channel has a gain of its own.
struct MeterErrors {
    std::array<double, kPhases> voltage{};
    std::array<double, kPhases> current{};
    std::array<double, kPhases> apparent{};
    std::array<double, kPhases> angle{};
};

// Errors of a few tenths of a percent (angles of 0.05 to 0.2 degree), each with a sign, fixed by
// `seed`: the same seed gives the same meter on every machine.
MeterErrors meterErrorsFromSeed(std::uint64_t seed);

// What a reference standard on the bench would say about one phase of the meter now, at the
// source's settings: how far each reading is off, in percent, and the region the load falls in.
// phaseLag is the part of the active power error that comes from the angle alone, which is what
// a phase lag calibration takes; apparentPower is what an apparent power calibration takes.
struct PhaseError {
    // Each is none when the source gives nothing to compare with: no voltage, no current, or for
    // the phase lag an angle near 90 degrees (no active power).
    int region = 1;
    std::optional<double> voltage;
    std::optional<double> current;
    std::optional<double> apparentPower;
    std::optional<double> phaseLag;
};

enum class CalibrationState { None, ApparentPower, PhaseLag };

struct Calibration {
    std::array<double, kPhases> voltageGain{1.0, 1.0, 1.0};
    std::array<double, kPhases> voltageOffset{};
    std::array<double, kPhases> currentGain{1.0, 1.0, 1.0};
    std::array<double, kPhases> currentOffset{};
    // Per phase and region: scales every power reading ('d'), and turns the measured angle ('c').
    std::array<std::array<double, kRegions>, kPhases> powerGain{};
    std::array<std::array<double, kRegions>, kPhases> phaseCorrection{};
    CalibrationState state = CalibrationState::None;
    int statePhase = 0; // 1 to 3 while in a calibration state
    std::uint16_t pulseConstant = 1600;
    std::uint8_t workingMode = 1; // 1 normal measurement, 0 calibration

    Calibration();
    void resetMeasurement(); // gains, offsets, power gains, phase corrections
};

// A calibration or setting request's effect: accepted (state changed) or refused with a reason.
struct Outcome {
    bool accepted = false;
    QString message;
};

// The simulated meter: its measurement, calibration registers and energy registers. Every
// reading is a function of the clock and the calibration, so tests drive it with a clock of
// their own and never wait.
class MeterModel {
public:
    explicit MeterModel(Clock clock = {});

    void setSource(const Source& source);
    const Source& source() const { return m_source; }
    // The meter's own errors before calibration; a model starts without any.
    void setErrors(const MeterErrors& errors);
    const MeterErrors& errors() const { return m_errors; }
    // A fixed status byte instead of the one derived from the voltages.
    void setStatusOverride(std::optional<std::uint8_t> status) { m_statusOverride = status; }
    // Energy accumulates this many times faster than real time (for demonstrations).
    void setEnergyScale(double scale);

    Readings readings();
    EnergyRegisters energy();
    void clearEnergy();

    // The calibration requests, with the values as they travel (phase 1 to 3, region 1 to 7).
    Outcome calibrateStandardValue(int phase, int region, int channel, double value);
    Outcome calibratePhaseError(int phase, int region, double errorPercent);
    Outcome calibrateApparentError(int phase, int region, double errorPercent);
    Outcome enterCalibration(std::uint8_t phase, std::uint8_t kind);
    Outcome resetCalibration(std::uint8_t kind, std::uint8_t phase, std::uint8_t region,
                             std::uint8_t last);
    Outcome setPulseConstant(std::uint16_t value);
    Outcome setWorkingMode(std::uint8_t mode, std::uint8_t second);

    const Calibration& calibration() const { return m_cal; }
    // One line per group of registers, for the log.
    QStringList describe() const;

    // The errors a reference standard would find now (phase 0 to 2).
    PhaseError errorOf(int p) const;
    // One line per phase: the errors above and the source they are measured against, with the
    // numbers a user types into the calibration windows to remove them.
    QStringList describeErrors() const;

private:
    double secondsAt(std::int64_t ms) const;
    Readings readingsAt(double t) const;
    // Uncalibrated source values of one phase at time t.
    double sourceVoltage(int p, double t) const;
    double sourceCurrent(int p, double t) const;
    double sourceAngle(int p, double t) const;
    // What the meter makes of a source value: its own error, then its calibration registers
    // (region 1 to 7 for the angle and the power).
    double uncalibratedVoltage(int p, double source) const;
    double uncalibratedCurrent(int p, double source) const;
    double voltageReading(int p, double source) const;
    double currentReading(int p, double source) const;
    double angleReading(int p, int region, double source) const;
    double powerGain(int p, int region) const;
    void accumulateTo(std::int64_t ms);

    Clock m_clock;
    std::int64_t m_origin = 0;
    std::int64_t m_energyTime = 0;
    Source m_source;
    MeterErrors m_errors;
    Calibration m_cal;
    std::optional<std::uint8_t> m_statusOverride;
    double m_energyScale = 1.0;
    EnergyRegisters m_energy{};
};

// The region whose nominal current is nearest (on a log scale) to `current`.
int regionForCurrent(double current);

} // namespace vantrel::sim
