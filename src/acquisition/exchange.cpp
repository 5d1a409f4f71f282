#include "exchange.h"

#include "link/serialline.h"
#include "replytimings.h"

#include <QDateTime>

namespace vantrel {

namespace {

ExchangeOutcome outcomeOf(const Exchange& e)
{
    switch (e.end) {
    case ExchangeEnd::Answered:
        return e.good() ? ExchangeOutcome::Ok : ExchangeOutcome::Error;
    case ExchangeEnd::TimedOut:
        return ExchangeOutcome::Timeout;
    case ExchangeEnd::LineLost:
        // The line went away before the reply could be read: whether the meter took it is
        // not known.
        return ExchangeOutcome::Unknown;
    case ExchangeEnd::NotWritten:
    case ExchangeEnd::Refused:
        break;
    }
    return ExchangeOutcome::Error;
}

} // namespace

PortExchange::PortExchange(SerialLine& line, QObject* parent) : QObject(parent), m_line(line)
{
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(replytiming::kTimeoutMs);
    m_replyTimer.setTimerType(Qt::PreciseTimer);
    m_pauseTimer.setSingleShot(true);
    // The pause's rule decides when it has ended; the timer only wakes it to ask.
    m_pauseTimer.setInterval(int(replytiming::pauseRemainingMs(0)));
    m_pauseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_replyTimer, &QTimer::timeout, this, &PortExchange::onReplyTimeout);
    connect(&m_pauseTimer, &QTimer::timeout, this, &PortExchange::onPauseTimer);
    connect(&m_line, &SerialLine::notified, this, &PortExchange::onNotified);
}

PortExchange::~PortExchange()
{
    // The gate outlives the exchange: it must not answer into an exchange that is gone.
    if (m_admitting && m_gate != nullptr && m_ticket)
        m_gate->withdraw(*m_ticket);
}

std::optional<Exchange> PortExchange::send(const Request& request, const RequestNote& note)
{
    Outgoing out = prepareRequest(request, note, m_portEntry, m_line.devicePath(), "PortExchange");
    Exchange e;
    e.request = request;
    e.frame = out.frame;
    if (!out.framed() || busy() || !m_line.isOpen())
        return e;

    m_current = std::move(e);
    m_ticket.reset();
    if (m_gate == nullptr || !out.record) {
        if (writeCurrent())
            return std::nullopt;
        Exchange unsent = std::move(*m_current);
        m_current.reset();
        return unsent;
    }

    const GatedRequest& record = *out.record;
    m_admitting = true;
    m_inSend = true;
    m_answerInSend.reset();
    const quint64 turn = ++m_turns;
    m_ticket = m_gate->admit(record, [this, turn](const GateVerdict& verdict) {
        if (!m_admitting || turn != m_turns)
            return;
        if (m_inSend)
            m_answerInSend = verdict;
        else
            answered(verdict);
    });
    m_inSend = false;
    if (!m_answerInSend)
        return std::nullopt; // answered() goes on
    // A gate that answered at once: refused or unwritable ends here, without finished().
    const GateVerdict verdict = *m_answerInSend;
    m_answerInSend.reset();
    m_admitting = false;
    if (verdict.admitted && writeCurrent())
        return std::nullopt;
    Exchange unsent = std::move(*m_current);
    m_current.reset();
    if (!verdict.admitted) {
        unsent.end = ExchangeEnd::Refused;
        unsent.problem = verdict.problem;
    }
    return unsent;
}

bool PortExchange::writeCurrent()
{
    if (!m_line.write(m_current->frame)) {
        if (m_ticket)
            m_gate->settle(*m_ticket, ExchangeOutcome::Error, {});
        m_ticket.reset();
        return false;
    }
    m_current->writtenAtUtcMs = QDateTime::currentMSecsSinceEpoch();
    m_replyTimer.start();
    return true;
}

void PortExchange::answered(const GateVerdict& verdict)
{
    m_admitting = false;
    if (!verdict.admitted) {
        m_ticket.reset();
        m_current->problem = verdict.problem;
        end(ExchangeEnd::Refused);
        return;
    }
    if (!writeCurrent())
        end(ExchangeEnd::NotWritten);
}

void PortExchange::onNotified(int eventCode)
{
    if (eventCode == SerialEvent::LineLost) {
        if (busy())
            end(ExchangeEnd::LineLost);
        return;
    }
    if (eventCode != SerialEvent::Received)
        return;
    if (!busy() || m_admitting) {
        // Bytes nobody asked for (a reply that came after its time-out): the window drops them.
        m_line.clearBuffers();
        return;
    }
    if (m_pauseTimer.isActive())
        return; // a line that cannot hold reception tells of every piece
    // The first byte of the reply: the reply is what has come when the pause ends.
    m_replyTimer.stop();
    m_line.setReceiving(false);
    m_pauseClock.start();
    m_pauseTimer.start(int(replytiming::pauseRemainingMs(0)));
}

void PortExchange::onPauseTimer()
{
    const long long rest = replytiming::pauseRemainingMs(m_pauseClock.nsecsElapsed());
    if (rest > 0) {
        m_pauseTimer.start(int(rest));
        return;
    }
    onPauseEnded();
}

void PortExchange::onReplyTimeout()
{
    m_replyTimer.stop();
    if (busy() && !m_pauseTimer.isActive())
        end(ExchangeEnd::TimedOut);
}

void PortExchange::onPauseEnded()
{
    m_pauseTimer.stop();
    if (!busy())
        return;
    m_current->reply = m_line.readAll();
    m_current->readAtUtcMs = QDateTime::currentMSecsSinceEpoch();
    m_line.clearBuffers();
    m_current->judgement = judgeReply(m_current->reply, m_current->request.letter);
    end(ExchangeEnd::Answered);
}

void PortExchange::end(ExchangeEnd how)
{
    m_replyTimer.stop();
    m_pauseTimer.stop();
    m_line.setReceiving(true);
    Exchange done = std::move(*m_current);
    m_current.reset();
    done.end = how;
    if (m_ticket && m_gate != nullptr) {
        if (m_admitting)
            m_gate->withdraw(*m_ticket); // the line went before the record came back
        else
            m_gate->settle(*m_ticket, outcomeOf(done), done.reply);
    }
    m_ticket.reset();
    m_admitting = false;
    emit finished(done);
}

} // namespace vantrel
