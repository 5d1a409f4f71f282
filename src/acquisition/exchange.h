#pragma once

#include "judgement.h"
#include "link/commandset.h"
#include "link/requests.h"
#include "link/sendgate.h"
#include "link/sendpoint.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace vantrel {

class SerialLine;

// How one exchange ended.
enum class ExchangeEnd {
    Answered,   // a reply was read and judged: see the judgement
    TimedOut,   // no byte came within the reply time-out
    LineLost,   // the line went away before the reply was read
    NotWritten, // the port is closed or refused the frame
    Refused,    // the send gate did not record the request, so nothing was written
};

// One request and what became of it.
struct Exchange {
    Request request;
    QByteArray frame; // the bytes written, or that would have been
    ExchangeEnd end = ExchangeEnd::NotWritten;
    QByteArray reply;         // everything read as the reply (Answered)
    ReplyJudgement judgement; // Answered
    QString problem;          // Refused: what the gate said
    qint64 writtenAtUtcMs = 0;
    qint64 readAtUtcMs = 0; // when the reply was read (Answered)

    // A reply that passed every check.
    bool good() const
    {
        return end == ExchangeEnd::Answered && judgement.verdict == ReplyVerdict::Good;
    }
};

// The exchanges of one port without the window's blocking pause, so that one thread can talk to
// many boards at once: one request is written, and the next only once its reply has been read
// or has not come. The rules are the window's: the reply is whatever has arrived by just over
// 500 ms after its first byte, judged by judgeReply(), and a request whose reply has not begun
// within 1 s has timed out. While a reply comes in, the line holds reception, so its pieces cost
// no wake-ups; it is read once when the pause ends.
class PortExchange : public QObject {
    Q_OBJECT
public:
    explicit PortExchange(SerialLine& line, QObject* parent = nullptr);
    ~PortExchange() override;

    SerialLine& line() const { return m_line; }
    // The record every meter-changing request passes before it is written; none: every request
    // passes unrecorded. It outlives the exchange.
    void setSendGate(SendGate* gate) { m_gate = gate; }
    // The COM entry the port was chosen by ("COM1"), for the record; empty for a device path.
    void setPortEntry(const QString& entry) { m_portEntry = entry; }

    bool busy() const { return m_current.has_value(); }

    // Writes `request`, after the gate has recorded it when it changes the meter, and collects
    // its reply; finished() reports the end. The record's answer comes through the event loop,
    // and the exchange is busy meanwhile. When nothing could be written at once (the port is
    // closed or refused the frame, an exchange is still under way, a gate that answers at once
    // refused) the ended exchange is returned instead and finished() is not emitted.
    std::optional<Exchange> send(const Request& request, const RequestNote& note = {});

    // Handlers, public so that tests call them instead of waiting for the timers.
    void onNotified(int eventCode);
    void onReplyTimeout();
    void onPauseEnded();

    QTimer& replyTimer() { return m_replyTimer; }
    QTimer& pauseTimer() { return m_pauseTimer; }

signals:
    void finished(const vantrel::Exchange& exchange);

private:
    // Writes the current exchange's frame; false (and the exchange ended, unless `atOnce`)
    // when the line refused it.
    bool writeCurrent();
    void answered(const GateVerdict& verdict);
    void end(ExchangeEnd how);
    // The pause timer fired: the reply is read once the pause's rule says its time is up.
    void onPauseTimer();

    SerialLine& m_line;
    SendGate* m_gate = nullptr;
    QString m_portEntry;
    QTimer m_replyTimer;
    QTimer m_pauseTimer;
    QElapsedTimer m_pauseClock; // from the reply's first byte
    std::optional<Exchange> m_current;
    std::optional<GateTicket> m_ticket; // the current request's record
    bool m_admitting = false;           // its record is being written
    bool m_inSend = false;              // inside send(): an answer is handled by send itself
    std::optional<GateVerdict> m_answerInSend;
    quint64 m_turns = 0;
};

} // namespace vantrel
