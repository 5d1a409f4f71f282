#pragma once

#include "link/meterfloat.h"
#include "link/requests.h"
#include "numberentry.h"

#include <array>
#include <cstdint>
#include <span>

// The calibration procedures as data: each one the requests it sends, in order, and what makes
// each due. The calibration windows send a step when its event happens (a button, the window's
// opening or closing); vantrel-cli sends a procedure's steps one after the other, as if each
// event had happened in turn. Widget-free.
namespace vantrel::calibration {

// Where a request came from, for its record: the window's caption, or the entry or button that
// sends it without a window.
namespace text {
inline constexpr char kFrameCurrentVoltage[] = "Current / Voltage Calibration";
inline constexpr char kFramePhaseLag[] = "Phase Lag Calibration";
inline constexpr char kFrameApparentPower[] = "Apparent Power Calibration";
inline constexpr char kFrameSetup[] = "Calibration Setup";
inline constexpr char kSourceResetAll[] = "Reset All Calibration";
inline constexpr char kSourceClearEnergy[] = "Clear Energy Cumulation";
} // namespace text

// What makes a step due: an event of the window that sends it.
enum class Due {
    Opening,        // "on opening": the window's "Calibration" menu entry
    SetApparent,    // "on Set Apparent"
    Set,            // "on Set" beside the value typed (Pulse Constant, Standard Meter Value, Error)
    SetWorkingMode, // "on Set" under "Working Mode"
    Reset,          // "on Reset Initial Value", or "Reset All Calibration", once answered Yes
    Clear,          // "on Clear cumulation"
    Close,          // "on close": "Close Window"
};

// What a step's request is made of: the window's variables and the number typed for it.
struct StepValues {
    std::int16_t phase = 0;   // CalPhase, 1-3 for A-C
    std::int16_t region = 0;  // CalRegion
    std::int16_t channel = 0; // CalChannel
    std::int16_t mode = 0;    // WorkingMode
    MeterFloat value{};
    std::uint16_t pulseConstant = 0;
};

// What a step needs besides the window's phase, region and channel.
enum class Input {
    None,
    WorkingMode,
    PulseConstant,      // typed into Text4
    StandardMeterValue, // typed into Text1
    ErrorRate,          // typed into Text3
    PhaseError,         // typed into Text2
};

struct Step {
    Due due;
    Request (*request)(const StepValues& values);
    Input input = Input::None;
    // Due even after an earlier step failed, once the first step of its procedure went out: the
    // leave that follows an enter.
    bool afterFailure = false;
};

enum class ProcedureId {
    Setup,
    CurrentVoltage,
    ApparentPower,
    PhaseLag,
    ResetAll,
    ResetCurrentVoltage,
    ResetApparentPower,
    ResetPhaseLag,
    ClearEnergy,
};

struct Procedure {
    ProcedureId id;
    const char* source; // the window or entry that sends it, for the record
    std::span<const Step> steps;
};

// ---- the steps ---------------------------------------------------------------------------------

// The apparent power and the phase lag windows enter the meter's calibration when they open,
// before any phase is chosen: always for phase A.
inline constexpr Step kEnterApparentPowerOnOpening{
    Due::Opening, [](const StepValues&) { return requests::enterCalibration(1, 1); }};
inline constexpr Step kEnterPhaseLagOnOpening{
    Due::Opening, [](const StepValues&) { return requests::enterCalibration(1, 0); }};
inline constexpr Step kLeaveOnClose{
    Due::Close, [](const StepValues&) { return requests::leaveCalibration(); }, Input::None, true};

inline constexpr std::array kSetupSteps{
    Step{Due::Set, [](const StepValues& v) { return requests::pulseConstant(v.pulseConstant); },
         Input::PulseConstant},
    Step{Due::SetWorkingMode, [](const StepValues& v) { return requests::workingMode(v.mode); },
         Input::WorkingMode},
};

inline constexpr std::array kCurrentVoltageSteps{
    Step{Due::Set,
         [](const StepValues& v) {
             return requests::standardValue(v.phase, v.region, v.channel, v.value);
         },
         Input::StandardMeterValue},
};

inline constexpr std::array kApparentPowerSteps{
    Step{Due::SetApparent,
         [](const StepValues& v) { return requests::enterCalibration(v.phase, 1); }},
    Step{Due::Set,
         [](const StepValues& v) { return requests::errorRate(v.phase, v.region, v.value); },
         Input::ErrorRate},
    kLeaveOnClose,
};

inline constexpr std::array kPhaseLagSteps{
    kEnterPhaseLagOnOpening,
    Step{Due::Set,
         [](const StepValues& v) { return requests::phaseError(v.phase, v.region, v.value); },
         Input::PhaseError},
};

inline constexpr std::array kResetAllSteps{
    Step{Due::Reset, [](const StepValues&) { return requests::resetAll(); }},
};

inline constexpr std::array kResetCurrentVoltageSteps{
    Step{Due::Reset, [](const StepValues&) { return requests::resetCurrentVoltage(); }},
};

inline constexpr std::array kResetApparentPowerSteps{
    kEnterApparentPowerOnOpening,
    Step{Due::Reset,
         [](const StepValues& v) { return requests::resetApparentPower(v.phase, v.region); }},
    kLeaveOnClose,
};

inline constexpr std::array kResetPhaseLagSteps{
    kEnterPhaseLagOnOpening,
    Step{Due::Reset,
         [](const StepValues& v) { return requests::resetPhaseLag(v.phase, v.region); }},
};

inline constexpr std::array kClearEnergySteps{
    Step{Due::Clear, [](const StepValues&) { return requests::plain('H'); }},
};

// ---- the procedures ----------------------------------------------------------------------------

inline constexpr std::array kProcedures{
    Procedure{ProcedureId::Setup, text::kFrameSetup, kSetupSteps},
    Procedure{ProcedureId::CurrentVoltage, text::kFrameCurrentVoltage, kCurrentVoltageSteps},
    Procedure{ProcedureId::ApparentPower, text::kFrameApparentPower, kApparentPowerSteps},
    Procedure{ProcedureId::PhaseLag, text::kFramePhaseLag, kPhaseLagSteps},
    Procedure{ProcedureId::ResetAll, text::kSourceResetAll, kResetAllSteps},
    Procedure{ProcedureId::ResetCurrentVoltage, text::kFrameCurrentVoltage,
              kResetCurrentVoltageSteps},
    Procedure{ProcedureId::ResetApparentPower, text::kFrameApparentPower, kResetApparentPowerSteps},
    Procedure{ProcedureId::ResetPhaseLag, text::kFramePhaseLag, kResetPhaseLagSteps},
    Procedure{ProcedureId::ClearEnergy, text::kSourceClearEnergy, kClearEnergySteps},
};

constexpr const Procedure& procedure(ProcedureId id)
{
    for (const Procedure& p : kProcedures) {
        if (p.id == id)
            return p;
    }
    return kProcedures.front(); // unreachable: every id has its row (checked below)
}

// ---- the windows' procedures -------------------------------------------------------------------

// What each window and entry sends. One window serves several procedures; on each event it sends
// the step its procedures give that event.
inline constexpr std::array kSetupWindow{ProcedureId::Setup};
inline constexpr std::array kCurrentVoltageWindow{ProcedureId::CurrentVoltage,
                                                  ProcedureId::ResetCurrentVoltage};
inline constexpr std::array kApparentPowerWindow{ProcedureId::ApparentPower,
                                                 ProcedureId::ResetApparentPower};
inline constexpr std::array kPhaseLagWindow{ProcedureId::PhaseLag, ProcedureId::ResetPhaseLag};
inline constexpr std::array kResetAllEntry{ProcedureId::ResetAll};
inline constexpr std::array kClearEnergyButton{ProcedureId::ClearEnergy};

// A step found for an event, and the procedure it belongs to.
struct DueStep {
    const Procedure* procedure = nullptr;
    const Step* step = nullptr;
    explicit operator bool() const { return step != nullptr; }
};

// The step `procedures` give the event `due`, the first that has one; none when none does.
constexpr DueStep stepDue(std::span<const ProcedureId> procedures, Due due)
{
    for (const ProcedureId id : procedures) {
        const Procedure& p = procedure(id);
        for (const Step& step : p.steps) {
            if (step.due == due)
                return {&p, &step};
        }
    }
    return {};
}

// The entry a step's number is typed into; nullptr for a step that carries no typed number.
constexpr const NumberEntry* entryFor(Input input)
{
    switch (input) {
    case Input::PulseConstant:
        return &kPulseConstantEntry;
    case Input::StandardMeterValue:
        return &kStandardMeterValueEntry;
    case Input::ErrorRate:
        return &kErrorRateEntry;
    case Input::PhaseError:
        return &kPhaseErrorEntry;
    case Input::None:
    case Input::WorkingMode:
        break;
    }
    return nullptr;
}

namespace check {

// Every procedure has one row, and its steps are in the order of their events.
constexpr bool everyProcedureOnce()
{
    for (std::size_t i = 0; i < kProcedures.size(); ++i) {
        if (static_cast<std::size_t>(kProcedures[i].id) != i || kProcedures[i].steps.empty())
            return false;
    }
    return true;
}

// A window sends one request on each event: where two of its procedures give the same event a
// step, it is the same step.
constexpr bool agreeOnEveryEvent(std::span<const ProcedureId> procedures)
{
    for (const ProcedureId a : procedures) {
        for (const Step& one : procedure(a).steps) {
            const DueStep first = stepDue(procedures, one.due);
            if (first.step->request != one.request || first.step->input != one.input)
                return false;
        }
    }
    return true;
}

} // namespace check

static_assert(check::everyProcedureOnce(), "a procedure has no row, or a row out of place");
// The plain build checks these; under the sanitizers comparing addresses is no constant.
#ifndef VANTREL_SANITIZED
static_assert(check::agreeOnEveryEvent(kCurrentVoltageWindow) &&
                  check::agreeOnEveryEvent(kApparentPowerWindow) &&
                  check::agreeOnEveryEvent(kPhaseLagWindow),
              "two procedures of one window send different requests on the same event");
#endif

} // namespace vantrel::calibration
