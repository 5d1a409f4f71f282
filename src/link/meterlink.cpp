#include "meterlink.h"

#include "feedback/porttexts.h"
#include "feedback/prompts.h"
#include "feedback/statuspanels.h"
#include "portlist.h"
#include "serialline.h"
#include "settings/portmap.h"

#include <utility>

namespace vantrel {

namespace {

// The request in words for the "Not Sent" box: what it is for, and its parameters.
QString requestWords(const GatedRequest& request)
{
    const CommandSpec* row = findCommand(request.letter);
    const QString purpose = row != nullptr ? QLatin1String(row->purpose) : QString();
    if (request.parameters.isEmpty() || request.parameters == purpose)
        return purpose;
    return purpose + QStringLiteral(": ") + request.parameters;
}

} // namespace

MeterLink::MeterLink(SerialLine& line, Prompts& prompts, StatusPanels& status, SendGate& gate,
                     QObject* parent)
    : QObject(parent), m_line(line), m_prompts(prompts), m_status(status), m_gate(gate)
{
    // Queued: the line reports its loss from inside the reply handler's wait, and a modal box
    // opened there would run a nested event loop in the middle of the handler.
    connect(
        &m_line, &SerialLine::notified, this,
        [this](int eventCode) {
            if (eventCode != SerialEvent::LineLost)
                return;
            if (m_held)
                m_lostWhileHeld = true;
            else
                onLineLost();
        },
        Qt::QueuedConnection);
}

MeterLink::~MeterLink()
{
    // The gate outlives the link: it must not answer into a link that is gone.
    if (m_head.active)
        m_gate.withdraw(m_head.ticket);
}

void MeterLink::choosePort(int portNumber)
{
    const PortEntry* entry = findPortEntry(portNumber);
    if (entry == nullptr)
        return;
    letGo();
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

bool MeterLink::SendRequest(const Request& request, const RequestNote& note, AfterSend after)
{
    const PortEntry* entry = findPortEntry(m_checkedPort);
    Outgoing out =
        prepareRequest(request, note, entry != nullptr ? QLatin1String(entry->caption) : QString(),
                       m_line.devicePath(), "SendRequest");
    if (!out.framed())
        return false;
    m_queue.push_back(
        {request.letter, std::move(out.frame), std::move(out.record), std::move(after)});
    pump();
    return true;
}

void MeterLink::pump()
{
    // One loop at a time: a gate that answers at once, a box or a sender's own step may ask to
    // send again; what they add is taken by the loop already running.
    if (m_pumping)
        return;
    m_pumping = true;
    while (!m_queue.empty()) {
        // Held: the records are still asked for, but no frame goes out.
        if (m_held && !m_queue.front().record)
            break;
        if (!m_queue.front().record) {
            Waiting next = std::move(m_queue.front());
            m_queue.pop_front();
            write(next, std::nullopt);
            if (next.after)
                next.after(true);
            continue;
        }
        if (!m_head.active) {
            m_head = Head{true, ++m_turns, 0, std::nullopt};
            const quint64 turn = m_head.turn;
            m_head.ticket =
                m_gate.admit(*m_queue.front().record, [this, turn](const GateVerdict& verdict) {
                    if (!m_head.active || m_head.turn != turn)
                        return; // dropped meanwhile
                    m_head.verdict = verdict;
                    pump();
                });
        }
        if (!m_head.verdict || m_held)
            break; // the record is being written; its answer comes through the event loop
        const GateVerdict verdict = *m_head.verdict;
        const GateTicket ticket = m_head.ticket;
        m_head = {};
        Waiting next = std::move(m_queue.front());
        m_queue.pop_front();
        if (verdict.admitted) {
            write(next, ticket);
        } else {
            m_prompts.inform(
                verdict.problem + QLatin1Char('\n') +
                    QString::fromUtf8(text::kNotSentRequest).arg(requestWords(*next.record)),
                QLatin1String(text::kNotRecordedTitle));
        }
        if (next.after)
            next.after(verdict.admitted);
    }
    m_pumping = false;
}

void MeterLink::write(const Waiting& waiting, std::optional<GateTicket> ticket)
{
    // A request still awaiting its reply is overtaken by this one.
    settle(ExchangeOutcome::Superseded);
    m_lastCommand = waiting.letter;
    const bool written = m_line.write(waiting.frame);
    if (ticket) {
        if (written)
            m_awaited = ticket;
        else
            m_gate.settle(*ticket, ExchangeOutcome::Error, {});
    }
    emit requestWritten(waiting.letter);
}

void MeterLink::settle(ExchangeOutcome outcome, const QByteArray& reply)
{
    if (!m_awaited)
        return;
    const GateTicket ticket = *m_awaited;
    m_awaited.reset();
    const bool withReply = outcome == ExchangeOutcome::Ok || outcome == ExchangeOutcome::Error;
    m_gate.settle(ticket, outcome, withReply ? reply : QByteArray());
}

void MeterLink::letGo()
{
    if (m_head.active) {
        const GateTicket ticket = m_head.ticket;
        m_head = {};
        m_gate.withdraw(ticket);
    }
    std::deque<Waiting> dropped;
    dropped.swap(m_queue);
    for (Waiting& waiting : dropped) {
        if (waiting.after)
            waiting.after(false);
    }
    settle(ExchangeOutcome::Unknown);
}

void MeterLink::holdWrites(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    if (held)
        return;
    if (std::exchange(m_lostWhileHeld, false)) {
        // Told from the event loop, never from inside the reply handler that releases the hold;
        // letGo() drops what waited for a line that is gone.
        QMetaObject::invokeMethod(this, &MeterLink::onLineLost, Qt::QueuedConnection);
        return;
    }
    pump();
}

void MeterLink::linkCheck()
{
    if (!PortOpenCheck(text::kOpenPortFirstlyShort))
        return;
    SendRequest('A', {}, [this](bool) { m_status.report(QString(), text::kLink); });
}

void MeterLink::closeForExit()
{
    letGo();
    if (m_checkedPort == 0)
        return;
    if (m_line.isOpen())
        m_line.close();
    m_checkedPort = 0;
    emit checkedPortChanged(0);
}

void MeterLink::onLineLost()
{
    letGo();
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
