#pragma once

#include "commandset.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace vantrel {

// What a request that changes a meter says about itself, for the record made before it is sent.
struct GatedRequest {
    CommandLetter letter = 0;
    QByteArray frame;     // exactly the bytes that will be written
    QString source;       // the window or program: "Calibration Setup", "vantrel-cli"
    QString parameters;   // in words: "phase B, region 10%, channel current"
    QString typedText;    // what the user typed; empty when nothing was typed
    QString encodedValue; // the typed value as the frame carries it, in hex; empty when none
    QString portEntry;    // "COM1", "COM2", "COM6"; empty for a device given by its path
    QString devicePath;
};

// How an admitted request ended, once known.
enum class ExchangeOutcome {
    Ok,         // a good reply
    Error,      // a reply that failed its checks, or a frame the line refused to write
    Timeout,    // no reply within the reply time-out
    Superseded, // another request went out before its reply
    Unknown,    // written, but the port went away before its reply could come
    NotSent,    // recorded, but never written (the port changed, or the record came too late)
};

// Names one admitted request from its admission to its outcome.
using GateTicket = quint64;

// The gate's answer to one request: admitted (recorded durably, so it may be written), or
// refused with a problem text for a box (nothing may be written).
struct GateVerdict {
    bool admitted = false;
    QString problem;
};

// Every request that changes a meter passes here before its frame is written; the calibration
// journal implements it. Recording takes a disk commit, so the answer comes later, on the
// caller's thread, through an event: nothing waits for it.
class SendGate {
public:
    using Answer = std::function<void(const GateVerdict&)>;

    virtual ~SendGate() = default;
    // Records the request and calls `answer` once with the verdict: later from the event loop,
    // or at once, before admit() returns, for a gate that records nothing. The ticket names
    // the request from here on.
    virtual GateTicket admit(const GatedRequest& request, Answer answer) = 0;
    // The request will not be written after all (the port changed, the program ends): its
    // answer is not called any more, and once recorded its record says "not sent".
    virtual void withdraw(GateTicket ticket) = 0;
    // How the written request ended. `reply` holds what was read for Ok and Error.
    virtual void settle(GateTicket ticket, ExchangeOutcome outcome, const QByteArray& reply) = 0;
};

// The gate of a program, test or benchmark that keeps no journal, said so explicitly: admits
// every request at once and records nothing.
class NoJournalGate final : public SendGate {
public:
    GateTicket admit(const GatedRequest&, Answer answer) override
    {
        answer({true, {}});
        return ++m_tickets;
    }
    void withdraw(GateTicket) override {}
    void settle(GateTicket, ExchangeOutcome, const QByteArray&) override {}

private:
    GateTicket m_tickets = 0;
};

} // namespace vantrel
