#include "meterlink.h"

#include "feedback/prompts.h"
#include "feedback/statuspanels.h"
#include "feedback/texts.h"
#include "portlist.h"
#include "portmap.h"
#include "serialline.h"

#include <QtDebug>

namespace vantrel {

MeterLink::MeterLink(SerialLine& line, Prompts& prompts, StatusPanels& status, QObject* parent)
    : QObject(parent), m_line(line), m_prompts(prompts), m_status(status)
{
    // Queued: the line reports its loss from inside the reply handler's wait, and a modal box
    // opened there would run a nested event loop in the middle of the handler.
    connect(
        &m_line, &SerialLine::notified, this,
        [this](int eventCode) {
            if (eventCode == SerialEvent::LineLost)
                onLineLost();
        },
        Qt::QueuedConnection);
}

void MeterLink::choosePort(int portNumber)
{
    const PortEntry* entry = findPortEntry(portNumber);
    if (entry == nullptr)
        return;
    if (m_line.isOpen())
        m_line.close();
    const PortDevice device = resolvePortDevice(portNumber);
    if (!device.usable()) {
        m_prompts.warn(text::kErrorMessageTitle, text::kSerialPortFailure,
                       explainRefusedPort(QLatin1String(entry->caption), device));
    } else if (!m_line.open(portNumber)) {
        const SystemPortLister system;
        const PortLister& lister = m_lister != nullptr ? *m_lister : system;
        const OpenFailure failure = m_line.openFailure();
        const QList<SerialPortDescription> present = failure.cause == OpenFailure::Cause::Missing
                                                         ? lister.ports()
                                                         : QList<SerialPortDescription>{};
        m_prompts.warn(text::kErrorMessageTitle, text::kSerialPortFailure,
                       explainOpenFailure(QLatin1String(entry->caption), failure, present));
    }
    m_checkedPort = portNumber;
    emit checkedPortChanged(portNumber);
    m_status.set(StatusPanels::Port, QLatin1String(entry->caption));
}

bool MeterLink::PortOpenCheck(const QString& panel5Text)
{
    if (m_checkedPort != 0 && m_line.isOpen())
        return true;
    m_status.report(QString(), panel5Text);
    m_prompts.inform(text::kOpenPortFirstly);
    return false;
}

std::optional<MeterLink::Admitted> MeterLink::admit(const Request& request, const RequestNote& note)
{
    QByteArray frame = buildRequestFrame(request.letter, request.payload);
    if (frame.isEmpty()) {
        // Only reachable through a programming error: refuse rather than put a bad frame out.
        qWarning("SendRequest: no request '%c' with %lld payload bytes", request.letter,
                 static_cast<long long>(request.payload.size()));
        return std::nullopt;
    }
    if (m_gate != nullptr) {
        const PortEntry* entry = findPortEntry(m_checkedPort);
        const GatedRequest gated{
            .letter = request.letter,
            .frame = frame,
            .source = note.source,
            .parameters = request.parameters,
            .typedText = note.typedText,
            .encodedValue = request.encodedValue,
            .portEntry = entry != nullptr ? QLatin1String(entry->caption) : QString(),
            .devicePath = m_line.devicePath(),
        };
        QString problem;
        if (!m_gate->admit(gated, problem)) {
            m_prompts.inform(problem, QLatin1String(text::kNotRecordedTitle));
            return std::nullopt;
        }
    }
    return Admitted(request.letter, std::move(frame));
}

bool MeterLink::SendRequest(const Request& request, const RequestNote& note)
{
    const CommandSpec* row = findCommand(request.letter);
    if (row != nullptr && row->changesMeter) {
        const std::optional<Admitted> admitted = admit(request, note);
        if (!admitted)
            return false;
        SendRequest(*admitted);
        return true;
    }
    const QByteArray frame = buildRequestFrame(request.letter, request.payload);
    if (frame.isEmpty()) {
        qWarning("SendRequest: no request '%c' with %lld payload bytes", request.letter,
                 static_cast<long long>(request.payload.size()));
        return false;
    }
    write(request.letter, frame, false);
    return true;
}

void MeterLink::SendRequest(const Admitted& admitted)
{
    write(admitted.m_letter, admitted.m_frame, m_gate != nullptr);
}

void MeterLink::write(CommandLetter letter, const QByteArray& frame, bool admitted)
{
    // A request still awaiting its reply is overtaken by this one.
    settle(ExchangeOutcome::Superseded);
    m_lastCommand = letter;
    m_line.write(frame);
    m_awaitingAdmitted = admitted;
    emit requestWritten(letter);
}

void MeterLink::settle(ExchangeOutcome outcome, const QByteArray& reply)
{
    if (!m_awaitingAdmitted)
        return;
    m_awaitingAdmitted = false;
    if (m_gate != nullptr)
        m_gate->settle(outcome, reply);
}

void MeterLink::linkCheck()
{
    if (!PortOpenCheck(text::kOpenPortFirstlyShort))
        return;
    SendRequest('A');
    m_status.report(QString(), text::kLink);
}

void MeterLink::closeForExit()
{
    if (m_checkedPort == 0)
        return;
    if (m_line.isOpen())
        m_line.close();
    m_checkedPort = 0;
    emit checkedPortChanged(0);
}

void MeterLink::onLineLost()
{
    // The line closed itself once; tell the user once. The entry stays checked so that choosing
    // it again reopens the same port.
    const PortEntry* entry = findPortEntry(m_checkedPort);
    const QString name = entry != nullptr ? QLatin1String(entry->caption) : QString();
    m_prompts.inform(QStringLiteral("The line of %1 (%2) was lost and the port is closed. "
                                    "Choose %1 from \"Comm Port\" to open it again.")
                         .arg(name, m_line.devicePath()),
                     text::kLineLostTitle);
    emit lineLost();
}

} // namespace vantrel
