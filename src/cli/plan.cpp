#include "plan.h"

#include "calibration/numberentry.h"
#include "calibration/procedures.h"
#include "subcommand.h"

#include <optional>

namespace vantrel::cli {

namespace {

using calibration::Input;

// Whether the command line gives what a step needs: calibrate setup takes one of its two steps.
bool given(Input input, const Invocation& inv)
{
    switch (input) {
    case Input::PulseConstant:
        return inv.pulseConstant.has_value();
    case Input::WorkingMode:
        return inv.workingMode.has_value();
    default:
        return true;
    }
}

QString explanation(EntryProblem problem, const NumberEntry& entry, const QString& typed)
{
    // One line on stderr: the window's title and its text, which give the value, why it is
    // refused and what the entry takes.
    return entryProblemTitle(entry.name) + QStringLiteral(": ") +
           entryProblemText(problem, entry.name, typed, entry.accepts, entry.maxLength);
}

// The number given for a step into `values`, read exactly as the window reads what is typed into
// its entry; false, with the window's explanation in the plan, when the window would refuse it.
bool readTyped(const NumberEntry& entry, const QString& typed, calibration::StepValues& values,
               Plan& plan)
{
    if (entry.accepts == EntryAccepts::WholeNumber) {
        const EntryReading<std::uint16_t> reading = readPulseConstant(typed, entry.maxLength);
        if (reading.value)
            values.pulseConstant = *reading.value;
        else
            plan.refusal = explanation(reading.problem, entry, typed);
        return reading.value.has_value();
    }
    const EntryReading<MeterFloat> reading = readMeterFloat(typed, entry.maxLength);
    if (reading.value)
        values.value = *reading.value;
    else
        plan.refusal = explanation(reading.problem, entry, typed);
    return reading.value.has_value();
}

} // namespace

Plan planFor(const Invocation& inv)
{
    if (inv.command != nullptr && inv.command->plan != nullptr)
        return inv.command->plan(inv);
    Plan plan;
    if (!inv.procedure)
        return plan;
    calibration::StepValues values{inv.phase, inv.region, inv.channel, inv.workingMode.value_or(0)};
    for (const calibration::Step& step : calibration::procedure(*inv.procedure).steps) {
        if (!given(step.input, inv))
            continue;
        QString typed;
        if (const NumberEntry* entry = calibration::entryFor(step.input)) {
            typed = step.input == Input::PulseConstant ? *inv.pulseConstant : inv.value;
            if (!readTyped(*entry, typed, values, plan)) {
                plan.steps.clear(); // nothing is sent of a procedure the window would refuse
                return plan;
            }
        }
        const int dueOnceSent = step.afterFailure && !plan.steps.empty() ? 0 : -1;
        plan.steps.push_back({step.request(values), typed, dueOnceSent});
    }
    return plan;
}

} // namespace vantrel::cli
