/*
 * Holds the steps the calibration windows share: the port test, the confirmed reset, reading typed
 * numbers, and option buttons whose effects run for user and code alike. Context keeps references
 * to the link, poll cycle and host, so they must outlive it.
 */
#include "context.h"

#include "acquisition/pollcycle.h"
#include "calibrationhost.h"
#include "link/meterlink.h"
#include "link/prompts.h"
#include "link/statuspanels.h"
#include "texts.h"

#include <QLineEdit>
#include <QRadioButton>

namespace vantrel::calibration {

Context::Context(MeterLink& link_, PollCycle& poll_, CalibrationHost& host_)
    : link(link_), poll(poll_), host(host_)
{
}

bool Context::portOpenCheck()
{
    return link.PortOpenCheck(QString::fromUtf8(text::kPortCheckActivity));
}

void Context::askAndReset(const char* question, const QByteArray& payload)
{
    // The question comes first, so after a No neither the port test nor the request happens.
    if (!link.prompts().askYesNo(QString::fromUtf8(text::kResetTitle), QString::fromUtf8(question)))
        return;
    if (!portOpenCheck())
        return;
    link.SendRequest('f', payload);
    link.status().set(StatusPanels::Outcome, QString());
    link.status().set(StatusPanels::Activity, QString::fromUtf8(text::kLink));
}

std::optional<MeterFloat> Context::meterFloatFrom(QLineEdit* entry, const char* entryName)
{
    const EntryReading<MeterFloat> reading = readMeterFloat(entry->text());
    if (!reading.value)
        reportEntry(entry, reading.problem, entryName, EntryAccepts::Decimal);
    // Empty here means the user has already been told, so the caller only has to stop.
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
    link.prompts().inform(entryProblemText(problem, entryName, entry->text(), accepts),
                          entryProblemTitle(entryName));
    entry->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, the next key typed replaces it.
    entry->selectAll();
}

void OptionEffects::on(QRadioButton* option, std::function<void()> effect)
{
    // Register a button once: a second call replaces the effect kept here but adds another
    // connection, so a toggle would run both.
    m_effects.insert(option, effect);
    QObject::connect(option, &QRadioButton::toggled, m_owner, [effect](bool checked) {
        // Qt also signals toggled(false) for the button that loses the selection; its effect must
        // not run then.
        if (checked)
            effect();
    });
}

void OptionEffects::select(QRadioButton* option)
{
    if (!option->isChecked()) {
        option->setChecked(true); // toggled(true) runs the effect
        return;
    }
    // constFind adds no entry for an unregistered button, so nothing is called; an empty
    // std::function would throw.
    const auto it = m_effects.constFind(option);
    if (it != m_effects.constEnd())
        (*it)();
}

} // namespace vantrel::calibration
