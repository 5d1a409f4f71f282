#include "pollcycle.h"

#include "feedback/porttexts.h"
#include "feedback/statuspanels.h"
#include "judgement.h"
#include "link/meterlink.h"
#include "link/serialline.h"
#include "replytable.h"
#include "replytexts.h"
#include "replytimings.h"

#include <QDateTime>

#include <chrono>
#include <thread>
#include <utility>

namespace vantrel {

namespace {

ExchangeOutcome outcomeOf(ReplyVerdict verdict)
{
    return verdict == ReplyVerdict::Good ? ExchangeOutcome::Ok : ExchangeOutcome::Error;
}

} // namespace

int refreshIntervalMs(std::int16_t refreshSpeed)
{
    for (const RefreshSpeedRow& row : kRefreshSpeeds) {
        if (row.value == refreshSpeed)
            return row.intervalMs;
    }
    return 1000;
}

PollCycle::PollCycle(MeterLink& link, StatusPanels& status, QObject* parent)
    : QObject(parent), m_link(link), m_status(status),
      m_pause([](SerialLine& line) { blockingPause(line); }),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer2.setObjectName(QStringLiteral("Timer2"));
    m_timer1.setInterval(replytiming::kTimeoutMs);
    m_timer2.setInterval(1000);
    m_timer1.setTimerType(Qt::PreciseTimer);
    m_timer2.setTimerType(Qt::PreciseTimer);
    m_pauseTimer.setObjectName(QStringLiteral("ReplyPause"));
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pauseTimer, &QTimer::timeout, this, &PollCycle::onPauseTimer);
    m_heldTick.setSingleShot(true);
    connect(&m_heldTick, &QTimer::timeout, this, &PollCycle::runHeldTick);
    connect(&m_timer1, &QTimer::timeout, this, &PollCycle::onTimer1Timeout);
    connect(&m_timer2, &QTimer::timeout, this, &PollCycle::onTimer2Tick);
    connect(&m_link, &MeterLink::requestWritten, this, [this] {
        m_timer1.start();
        m_pollDue = 0;
    });
    connect(&m_link.line(), &SerialLine::notified, this, &PollCycle::OnComm);
}

bool PollCycle::startTest()
{
    if (!m_link.PortOpenCheck(QLatin1String(text::kOpenPortFirstly)))
        return false;
    m_timer2.setInterval(refreshIntervalMs(m_refreshSpeed));
    m_timer2.start();
    // A restarted QTimer drops the tick it had due; so does a tick held by the pause.
    m_tickHeld = false;
    m_pollDue = 1;
    return true;
}

void PollCycle::stopTest()
{
    m_timer1.stop();
    m_timer2.stop();
    m_tickHeld = false;
    m_pollDue = 0;
    m_status.set(StatusPanels::Activity, QLatin1String(text::kStopTest));
    m_status.set(StatusPanels::Outcome, QString());
}

void PollCycle::stopTimers()
{
    m_timer1.stop();
    m_timer2.stop();
    m_tickHeld = false;
}

void PollCycle::onTimer2Tick()
{
    if (m_pausing) {
        // As a tick that fell due while the thread was held: it runs once, after the read.
        m_tickHeld = true;
        return;
    }
    // A tick that runs takes the place of one held by the last pause.
    m_tickHeld = false;
    m_timer2.stop();
    // A port that closed during the test (lost line, failed reopen) gets no poll. The tick
    // leaves PollDue alone so that polling resumes once the port is open again.
    if (!m_link.line().isOpen()) {
        m_timer2.start();
        return;
    }
    // A request made before this tick is still waiting for its record: the poll would overtake
    // it. Nothing is sent, and PollDue stays for the tick after.
    if (m_link.hasWaiting()) {
        m_timer2.start();
        return;
    }
    const CommandLetter letter = pollLetterFor(m_pageId);
    if (m_pollDue == 1 && letter != 0) {
        m_link.SendRequest(letter);
        m_status.set(StatusPanels::Activity, QLatin1String(text::kSampling));
        m_status.set(StatusPanels::Outcome, QString());
    }
    m_pollDue = 0;
    m_timer2.start();
}

void PollCycle::onTimer1Timeout()
{
    // The reply has begun: the read stops the time-out, which is never reported.
    if (m_pausing)
        return;
    m_timer1.stop();
    const CommandLetter letter = m_link.LastCommand();
    const QString outcome = timeoutOutcome(letter);
    m_status.report(outcome, QString());
    emit replyOutcome(outcome);
    m_link.settle(ExchangeOutcome::Timeout);
    if (pollRetriesAfterTimeout(letter)) {
        m_pollDue = 1;
        if (!m_timer2.isActive()) {
            m_timer2.start();
            m_tickHeld = false;
        }
    } else {
        m_pollDue = 0;
    }
}

void PollCycle::OnComm(int eventCode)
{
    SerialLine& line = m_link.line();
    if (m_pausing) {
        // The read at the end takes every byte waiting; anything else is handled after it.
        if (eventCode != SerialEvent::Received)
            m_eventsHeld.append(eventCode);
        return;
    }
    if (eventCode == SerialEvent::Received) {
        const CommandLetter letter = m_link.LastCommand();
        if (m_pollDue == 0) {
            // The reply is delimited by time: wait, then take everything that came as one reply.
            if (m_mode == PauseMode::Timed) {
                startPause(letter);
                return;
            }
            m_pause(line);
            readReply(letter);
            return;
        }
        m_pollDue = pollDueAfterReply(letter);
    }
    line.clearBuffers();
}

void PollCycle::readReply(CommandLetter letter)
{
    SerialLine& line = m_link.line();
    m_receiveBuffer = line.readAll();
    m_timer1.stop();
    m_status.set(StatusPanels::Activity, QLatin1String(text::kCommunicate));
    ReplyJudgement judged = judgeReply(m_receiveBuffer, letter);
    if (judged.verdict != ReplyVerdict::Ignored) {
        m_status.set(StatusPanels::Outcome, judged.outcome);
        emit replyOutcome(judged.outcome);
    }
    m_link.settle(outcomeOf(judged.verdict), m_receiveBuffer);
    if (judged.verdict == ReplyVerdict::Good && !judged.texts.empty()) {
        // The page the reply belongs to: the page shown may have changed since its poll.
        const ReplyRow* row = findReply(letter);
        emit pageDecoded(DecodedPage{row != nullptr ? row->pageId : std::int16_t{0}, letter,
                                     m_clock(), std::move(judged.texts)});
    }
    m_pollDue = pollDueAfterReply(letter);
    line.clearBuffers();
}

void PollCycle::startPause(CommandLetter letter)
{
    m_pausing = true;
    m_pauseLetter = letter;
    m_eventsHeld.clear();
    m_pauseClock.start();
    // Nothing goes out mid-reply: a frame made meanwhile (a record that answers) waits.
    m_link.holdWrites(true);
    // The pieces of the reply stay with the device and wake nobody; the read takes them.
    m_link.line().setReceiving(false);
    m_pauseTimer.start(int(replytiming::pauseRemainingMs(0, m_pauseMs)));
    emit pauseStarted();
}

void PollCycle::onPauseTimer()
{
    if (!m_pausing)
        return;
    const long long rest = replytiming::pauseRemainingMs(m_pauseClock.nsecsElapsed(), m_pauseMs);
    if (rest > 0) {
        m_pauseTimer.start(int(rest));
        return;
    }
    endPause();
}

void PollCycle::endPause()
{
    if (!m_pausing)
        return;
    m_pauseTimer.stop();
    m_pausing = false;
    SerialLine& line = m_link.line();
    line.setReceiving(true);
    // One zero-time wait moves what arrived into the port's buffer, as the blocking pause does.
    if (line.isOpen())
        line.waitForReadyRead(0);
    readReply(m_pauseLetter);
    // Line events that came during the pause, in order, as the event loop would have handed
    // them over once the blocked thread returned.
    const QList<int> held = std::exchange(m_eventsHeld, {});
    for (const int eventCode : held)
        OnComm(eventCode);
    m_link.holdWrites(false);
    // The tick that fell due during the pause stays due, as a timer: it runs from the event
    // loop, after the input the window gives back from pauseEnded (a blocked thread, once it
    // returns, handles waiting input before a due timer), and inside a modal dialog's loop that
    // input may open.
    if (m_tickHeld)
        m_heldTick.start(0);
    emit pauseEnded();
}

void PollCycle::runHeldTick()
{
    // It runs once, unless the poll timer was stopped or restarted since (which drops a due
    // tick) or a tick ran meanwhile. Should another reply have begun, it waits for that one too.
    if (m_pausing)
        return;
    if (std::exchange(m_tickHeld, false) && m_timer2.isActive())
        onTimer2Tick();
}

void PollCycle::blockingPause(SerialLine& line, int ms)
{
    if (!line.isOpen())
        return;
    // One sleep on the monotonic clock, never a wait on the port: the wait's remaining time,
    // worked out from two readings of a clock, could come out negative, which Qt takes as "no
    // time-out". Then one zero-time wait moves what arrived into the port's buffer.
    // Whole milliseconds: one more than `ms` is the first moment strictly past it.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms + 1));
    line.waitForReadyRead(0);
}

} // namespace vantrel
