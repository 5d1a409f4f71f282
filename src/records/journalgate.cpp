/*
 * Holds each request back until its journal entry is committed, and keeps a ticket for it until
 * its outcome is handed to the records. admit() starts the record and a timer; recorded() and
 * tooLate() compete for the one stored answer, so the caller is answered at most once. After that
 * settle(), withdraw() or settleAll() closes the ticket, normally through finish(). Every step
 * looks the ticket up by number again, because an earlier step may have removed it.
 */
#include "journalgate.h"

#include "journal.h"
#include "records.h"
#include "recordstexts.h"

#include <QTimer>

namespace vantrel::records {

JournalGate::JournalGate(Records& records, std::optional<QString> boardIdentity, QObject* parent)
    : QObject(parent), m_records(records), m_boardIdentity(std::move(boardIdentity))
{
}

JournalGate::~JournalGate()
{
    settleAll();
}

GateTicket JournalGate::admit(const GatedRequest& request, Answer answer)
{
    // Counting up before use makes the first ticket 1, so 0 is not handed out at the start.
    const GateTicket ticket = ++m_next;
    Ticket& t = m_tickets[ticket];
    t.answer = std::move(answer);
    t.deadline = new QTimer(this);
    t.deadline->setSingleShot(true);
    connect(t.deadline, &QTimer::timeout, this, [this, ticket] { tooLate(ticket); });
    t.deadline->start(m_deadlineMs);
    m_records.record(request, m_boardIdentity.value_or(m_records.boardIdentity()), this,
                     [this, ticket](std::optional<qint64> entryId, const QString& problem) {
                         recorded(ticket, entryId, problem);
                     });
    return ticket;
}

void JournalGate::recorded(GateTicket ticket, std::optional<qint64> entryId, const QString& problem)
{
    const auto found = m_tickets.find(ticket);
    if (found == m_tickets.end())
        return;
    Ticket& t = found->second;
    delete t.deadline;
    t.deadline = nullptr;
    t.entryId = entryId;
    if (!t.answer) {
        // Withdrawn or refused for lateness: its frame never went out.
        finish(ticket, ExchangeOutcome::NotSent, {});
        return;
    }
    // The answer is moved out and the ticket brought up to date before the call, because the
    // callback may come straight back into the gate and settle, and so erase, this very ticket.
    // Nothing of the ticket is touched afterwards.
    Answer answer = std::move(t.answer);
    t.answer = nullptr;
    if (!entryId) {
        m_tickets.erase(found);
        answer({false, problem});
        return;
    }
    t.written = true;
    answer({true, {}});
}

void JournalGate::tooLate(GateTicket ticket)
{
    const auto found = m_tickets.find(ticket);
    if (found == m_tickets.end() || !found->second.answer)
        return;
    // The ticket stays in the map without its answer; that empty answer is what tells recorded()
    // to give a late entry "not sent".
    Answer answer = std::move(found->second.answer);
    found->second.answer = nullptr;
    // The limit is shown in seconds: 2000 ms becomes "2", 1500 ms becomes "1.5".
    const Fault fault{
        Failure::Busy,
        QString::fromUtf8(text::kCauseRecordTooSlow).arg(QString::number(m_deadlineMs / 1000.0))};
    answer({false, problemText(text::kJournalNotWritten, m_records.localLocation(), fault)});
}

void JournalGate::withdraw(GateTicket ticket)
{
    const auto found = m_tickets.find(ticket);
    if (found == m_tickets.end())
        return;
    Ticket& t = found->second;
    t.answer = nullptr;
    if (t.entryId)
        finish(ticket, ExchangeOutcome::NotSent, {});
    // Otherwise the record is still being written: recorded() settles it.
}

void JournalGate::settle(GateTicket ticket, ExchangeOutcome outcome, const QByteArray& reply)
{
    const auto found = m_tickets.find(ticket);
    if (found == m_tickets.end() || !found->second.entryId)
        return;
    finish(ticket, outcome, reply);
}

void JournalGate::settleAll()
{
    while (!m_tickets.empty()) {
        const auto& [ticket, t] = *m_tickets.begin();
        if (!t.entryId) {
            // Its commit is still under way: nothing can be settled, the next run's start
            // gives the entry "unknown" if it landed.
            delete t.deadline;
            m_tickets.erase(m_tickets.begin());
            continue;
        }
        finish(ticket, t.written ? ExchangeOutcome::Unknown : ExchangeOutcome::NotSent, {});
    }
}

void JournalGate::finish(GateTicket ticket, ExchangeOutcome outcome, const QByteArray& reply)
{
    const auto found = m_tickets.find(ticket);
    if (found == m_tickets.end())
        return;
    // When the late record failed there is no entry to give an outcome, and the ticket is simply
    // dropped.
    if (found->second.entryId)
        m_records.settle(*found->second.entryId, outcomeText(outcome), reply);
    delete found->second.deadline;
    m_tickets.erase(found);
}

} // namespace vantrel::records
