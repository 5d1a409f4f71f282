#include "exchange.h"

#include "link/serialline.h"

#include <QDateTime>

namespace vantrel {

namespace {

ExchangeOutcome outcomeOf(const Exchange& e)
{
    switch (e.end) {
    case ExchangeEnd::Answered:
        return e.good() ? ExchangeOutcome::Ok : ExchangeOutcome::Error;
    case ExchangeEnd::TimedOut:
    case ExchangeEnd::LineLost:
        // No reply came: for the record the same as a reply that never began.
        return ExchangeOutcome::Timeout;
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
    m_replyTimer.setInterval(kReplyTimeoutMs);
    m_replyTimer.setTimerType(Qt::PreciseTimer);
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setInterval(kReplyPauseMs);
    m_pauseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_replyTimer, &QTimer::timeout, this, &PortExchange::onReplyTimeout);
    connect(&m_pauseTimer, &QTimer::timeout, this, &PortExchange::onPauseEnded);
    connect(&m_line, &SerialLine::notified, this, &PortExchange::onNotified);
}

std::optional<Exchange> PortExchange::send(const Request& request, const RequestNote& note)
{
    Exchange e;
    e.request = request;
    e.frame = buildRequestFrame(request.letter, request.payload);
    if (e.frame.isEmpty()) {
        qWarning("PortExchange: no request '%c' with %lld payload bytes", request.letter,
                 static_cast<long long>(request.payload.size()));
        return e;
    }
    if (busy() || !m_line.isOpen())
        return e;

    const CommandSpec* row = findCommand(request.letter);
    const bool gated = m_gate != nullptr && row != nullptr && row->changesMeter;
    if (gated) {
        const GatedRequest record{
            .letter = request.letter,
            .frame = e.frame,
            .source = note.source,
            .parameters = request.parameters,
            .typedText = note.typedText,
            .encodedValue = request.encodedValue,
            .portEntry = m_portEntry,
            .devicePath = m_line.devicePath(),
        };
        if (!m_gate->admit(record, e.problem)) {
            e.end = ExchangeEnd::Refused;
            return e;
        }
    }
    if (!m_line.write(e.frame)) {
        if (gated)
            m_gate->settle(ExchangeOutcome::Error, {});
        return e;
    }
    e.writtenAtUtcMs = QDateTime::currentMSecsSinceEpoch();
    m_current = std::move(e);
    m_admitted = gated;
    m_replyTimer.start();
    return std::nullopt;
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
    if (!busy()) {
        // Bytes nobody asked for (a reply that came after its time-out): the window drops them.
        m_line.clearBuffers();
        return;
    }
    if (m_pauseTimer.isActive())
        return; // a line that cannot hold reception tells of every piece
    // The first byte of the reply: the reply is what has come when the pause ends.
    m_replyTimer.stop();
    m_line.setReceiving(false);
    m_pauseTimer.start();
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
    if (m_admitted) {
        m_admitted = false;
        if (m_gate != nullptr)
            m_gate->settle(outcomeOf(done), done.reply);
    }
    emit finished(done);
}

} // namespace vantrel
