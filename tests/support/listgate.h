#pragma once

#include "link/sendgate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace vantrel::test {

// A send gate that keeps its record in memory: every admitted request, then its outcome. Told to
// refuse, it records nothing and says why, as a journal that cannot be written does. Told to
// hold, it answers only when the test says so, as a journal whose commit is still under way.
class ListGate final : public SendGate {
public:
    struct Entry {
        GatedRequest request;
        GateTicket ticket = 0;
        std::optional<ExchangeOutcome> outcome;
        QByteArray reply;
    };

    GateTicket admit(const GatedRequest& request, Answer answer) override
    {
        const GateTicket ticket = ++m_tickets;
        if (onAdmit)
            onAdmit(request);
        if (hold) {
            held.push_back({ticket, request, std::move(answer), refusal});
            return ticket;
        }
        decide(ticket, request, answer, refusal);
        return ticket;
    }
    void withdraw(GateTicket ticket) override
    {
        withdrawn.append(ticket);
        std::erase_if(held, [ticket](const Held& h) { return h.ticket == ticket; });
        // A withdrawn request that was recorded is on record as not sent.
        if (Entry* e = find(ticket); e != nullptr && !e->outcome)
            e->outcome = ExchangeOutcome::NotSent;
    }
    void settle(GateTicket ticket, ExchangeOutcome outcome, const QByteArray& reply) override
    {
        Entry* e = find(ticket);
        if (e == nullptr || e->outcome)
            return;
        e->outcome = outcome;
        e->reply = reply;
    }

    // Answers the oldest held request, as its commit coming back through the event loop.
    void release()
    {
        if (held.empty())
            return;
        Held next = std::move(held.front());
        held.pop_front();
        decide(next.ticket, next.request, next.answer, next.refusal);
    }

    QString refusal;                                  // not empty: refuse with this problem
    bool hold = false;                                // answer only on release()
    std::function<void(const GatedRequest&)> onAdmit; // called before the decision
    QList<Entry> entries;
    QList<GateTicket> withdrawn;

    struct Held {
        GateTicket ticket;
        GatedRequest request;
        Answer answer;
        QString refusal;
    };
    std::deque<Held> held;

private:
    void decide(GateTicket ticket, const GatedRequest& request, const Answer& answer,
                const QString& refusedWith)
    {
        if (!refusedWith.isEmpty()) {
            answer({false, refusedWith});
            return;
        }
        entries.append({request, ticket, std::nullopt, {}});
        answer({true, {}});
    }
    Entry* find(GateTicket ticket)
    {
        for (Entry& e : entries) {
            if (e.ticket == ticket)
                return &e;
        }
        return nullptr;
    }

    GateTicket m_tickets = 0;
};

} // namespace vantrel::test
