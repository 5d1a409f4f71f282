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

void Context::send(const Request& request, const char* source, const QString& typed,
                   MeterLink::AfterSend after)
{
    link.SendRequest(request, {QString::fromUtf8(source), typed}, std::move(after));
}

void Context::askAndReset(const char* question, const Request& reset, const char* source)
{
    if (!prompts.askYesNo(QString::fromUtf8(text::kResetTitle), QString::fromUtf8(question)))
        return;
    if (!portOpenCheck())
        return;
    send(reset, source, {}, [this](bool written) {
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
    entry->selectAll();
}

} // namespace vantrel::calibration
