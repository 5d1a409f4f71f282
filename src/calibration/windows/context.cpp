/*
 * Turns a window event into a request to the meter. A window hands its procedures and the event to
 * run, which finds the step due, tests the port, reads a typed number if the step needs one and
 * passes the finished request to the link. Resets come in through askAndReset, which puts a
 * question in front of the same path.
 */
#include "context.h"

#include "acquisition/pollcycle.h"
#include "calibrationhost.h"
#include "calibrationtexts.h"
#include "feedback/prompts.h"
#include "feedback/statuspanels.h"
#include "link/meterlink.h"

#include <QLineEdit>

namespace vantrel::calibration {

Context::Context(MeterLink& link_, PollCycle& poll_, StatusPanels& status_, Prompts& prompts_,
                 CalibrationHost& host_)
    : link(link_), poll(poll_), status(status_), prompts(prompts_), host(host_)
{
}

bool Context::portOpenCheck()
{
    return link.PortOpenCheck(QString::fromUtf8(text::kPortCheckActivity));
}

bool Context::run(std::span<const ProcedureId> procedures, Due due, QLineEdit* entry,
                  MeterLink::AfterSend after)
{
    // The step is looked up before the port is tested, so an event the window sends nothing for
    // ends here without a port check.
    const DueStep found = stepDue(procedures, due);
    if (!found || !portOpenCheck())
        return false;
    // The variables are copied now; a window must set them before it calls run.
    StepValues values{vars.CalPhase, vars.CalRegion, vars.CalChannel, vars.WorkingMode};
    QString typed;
    if (const NumberEntry* typedEntry = entryFor(found.step->input)) {
        Q_ASSERT_X(entry != nullptr, "Context::run",
                   "a step that carries a number needs its entry");
        // Covers builds in which the assertion above is compiled out.
        if (entry == nullptr)
            return false;
        if (typedEntry->accepts == EntryAccepts::WholeNumber) {
            const std::optional<std::uint16_t> v = pulseConstantFrom(entry, typedEntry->name);
            if (!v)
                return false;
            values.pulseConstant = *v;
        } else {
            const std::optional<MeterFloat> v = meterFloatFrom(entry, typedEntry->name);
            if (!v)
                return false;
            values.value = *v;
        }
        typed = entry->text();
    }
    // From here on the link holds `after`. On the false returns above it is never called, so a
    // caller that depends on it must act on the result.
    link.SendRequest(found.step->request(values),
                     {QString::fromUtf8(found.procedure->source), typed}, std::move(after));
    return true;
}

void Context::askAndReset(const char* question, std::span<const ProcedureId> procedures)
{
    if (!prompts.askYesNo(QString::fromUtf8(text::kResetTitle), QString::fromUtf8(question)))
        return;
    // No entry is passed, so a Reset step must not be one that carries a number.
    run(procedures, Due::Reset, nullptr, [this](bool written) {
        if (written)
            status.report(QString(), QString::fromUtf8(text::kLink));
    });
}

std::optional<MeterFloat> Context::meterFloatFrom(QLineEdit* entry, const char* entryName)
{
    const EntryReading<MeterFloat> reading = readMeterFloat(entry->text());
    if (!reading.value)
        reportEntry(entry, reading.problem, entryName, EntryAccepts::Decimal);
    return reading.value;
}

std::optional<std::uint16_t> Context::pulseConstantFrom(QLineEdit* entry, const char* entryName)
{
    const EntryReading<std::uint16_t> reading = readPulseConstant(entry->text());
    if (!reading.value)
        reportEntry(entry, reading.problem, entryName, EntryAccepts::WholeNumber);
    return reading.value;
}

void Context::reportEntry(QLineEdit* entry, EntryProblem problem, const char* entryName,
                          EntryAccepts accepts)
{
    prompts.inform(entryProblemText(problem, entryName, entry->text(), accepts),
                   entryProblemTitle(entryName));
    entry->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, the next key typed replaces the rejected number.
    entry->selectAll();
}

} // namespace vantrel::calibration
