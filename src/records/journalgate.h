#pragma once

#include "link/sendgate.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>

class QTimer;

namespace vantrel::records {

class Records;

// The send gate of one port: every meter-changing request is committed to the journal before
// it may be written. The commit runs on the records' thread; the answer comes back through the
// event loop, and when it has not come within kDeadlineMs the request is refused (so a full or
// locked disk never holds a request, or the window, for long). A record that lands after that,
// or after the request was withdrawn, gets the outcome "not sent".
//
// A program that drives several ports at once makes one gate per port, all on the same records.
class JournalGate final : public QObject, public SendGate {
    Q_OBJECT
public:
    static constexpr int kDeadlineMs = 2000;

    // `boardIdentity` nullopt: the records' own (the window's Board Identity); else this port's.
    explicit JournalGate(Records& records, std::optional<QString> boardIdentity = std::nullopt,
                         QObject* parent = nullptr);
    ~JournalGate() override;

    // How long a record may take before its request is refused; kDeadlineMs unless a test
    // shortens it.
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }

    GateTicket admit(const GatedRequest& request, Answer answer) override;
    void withdraw(GateTicket ticket) override;
    void settle(GateTicket ticket, ExchangeOutcome outcome, const QByteArray& reply) override;

    // Requests recorded or being recorded whose outcome is not written yet.
    int openTickets() const { return static_cast<int>(m_tickets.size()); }

    // Everything still open gets its outcome now: "not sent" for what was never written,
    // "unknown" for what was written and never answered. For the end of a run.
    void settleAll();

private:
    struct Ticket {
        Answer answer; // empty once answered or withdrawn
        QTimer* deadline = nullptr;
        std::optional<qint64> entryId; // once committed
        bool written = false;          // admitted and not withdrawn: the frame may have gone out
    };

    void recorded(GateTicket ticket, std::optional<qint64> entryId, const QString& problem);
    void tooLate(GateTicket ticket);
    void finish(GateTicket ticket, ExchangeOutcome outcome, const QByteArray& reply);

    Records& m_records;
    std::optional<QString> m_boardIdentity;
    std::map<GateTicket, Ticket> m_tickets;
    GateTicket m_next = 0;
    int m_deadlineMs = kDeadlineMs;
};

} // namespace vantrel::records
