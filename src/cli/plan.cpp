#include "plan.h"

#include "calibration/numberentry.h"

namespace vantrel::cli {

namespace {

QString explanation(EntryProblem problem, const NumberEntry& entry, const QString& typed)
{
    return entryProblemTitle(entry.name) + QLatin1Char('\n') +
           entryProblemText(problem, entry.name, typed, entry.accepts, entry.maxLength);
}

// The number given for `entry`, read exactly as the window reads what is typed into it.
std::optional<MeterFloat> meterFloat(const QString& typed, const NumberEntry& entry, Plan& plan)
{
    const EntryReading<MeterFloat> reading = readMeterFloat(typed, entry.maxLength);
    if (!reading.value)
        plan.refusal = explanation(reading.problem, entry, typed);
    return reading.value;
}

} // namespace

Plan planFor(const Invocation& inv)
{
    Plan plan;
    auto add = [&plan](Request request, const QString& typed = {}, int dueOnceSent = -1) {
        plan.steps.push_back({std::move(request), typed, dueOnceSent});
    };
    switch (inv.command) {
    case Command::Link:
        add(requests::plain('A'));
        break;
    case Command::CalibrateSetup:
        if (inv.pulseConstant) {
            const EntryReading<std::uint16_t> reading =
                readPulseConstant(*inv.pulseConstant, kPulseConstantEntry.maxLength);
            if (!reading.value) {
                plan.refusal =
                    explanation(reading.problem, kPulseConstantEntry, *inv.pulseConstant);
                break;
            }
            add(requests::pulseConstant(*reading.value), *inv.pulseConstant);
        } else if (inv.workingMode) {
            add(requests::workingMode(*inv.workingMode));
        }
        break;
    case Command::CalibrateCurrentVoltage:
        // The window sends nothing when this calibration opens: only the standard value.
        if (const auto b = meterFloat(inv.value, kStandardMeterValueEntry, plan))
            add(requests::standardValue(inv.phase, inv.region, inv.channel, *b), inv.value);
        break;
    case Command::CalibrateApparentPower:
        // As "Set Apparent" enters for the chosen phase, then the error rate, then the leave
        // that closing the window sends.
        if (const auto b = meterFloat(inv.value, kErrorRateEntry, plan)) {
            add(requests::enterCalibration(inv.phase, 1));
            add(requests::errorRate(inv.phase, inv.region, *b), inv.value);
            add(requests::leaveCalibration(), {}, 0);
        }
        break;
    case Command::CalibratePhaseLag:
        // The window enters phase lag calibration when it opens, before any phase is chosen:
        // always for phase A.
        if (const auto b = meterFloat(inv.value, kPhaseErrorEntry, plan)) {
            add(requests::enterCalibration(1, 0));
            add(requests::phaseError(inv.phase, inv.region, *b), inv.value);
        }
        break;
    case Command::Reset:
        switch (inv.reset) {
        case ResetKind::All:
            add(requests::resetAll());
            break;
        case ResetKind::CurrentVoltage:
            add(requests::resetCurrentVoltage());
            break;
        case ResetKind::ApparentPower:
            add(requests::resetApparentPower(inv.phase, inv.region));
            break;
        case ResetKind::PhaseLag:
            add(requests::resetPhaseLag(inv.phase, inv.region));
            break;
        }
        break;
    case Command::ClearEnergy:
        add(requests::plain('H'));
        break;
    default:
        break;
    }
    return plan;
}

} // namespace vantrel::cli
