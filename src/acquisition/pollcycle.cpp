#include "pollcycle.h"

#include "link/meterlink.h"
#include "link/serialline.h"
#include "link/statuspanels.h"
#include "link/texts.h"
#include "replyframe.h"
#include "texts.h"

#include <QElapsedTimer>

namespace vantrel {

namespace {

constexpr int kReplyTimeoutMs = 1000;
constexpr int kReplyPauseMs = 500;

QString withCommand(const char* outcome, CommandLetter letter)
{
    return QLatin1String(outcome) + QLatin1String(text::kCommand) + QString::number(letter);
}

// The poll letter of a page: PageId + 'A' for the pages that exist, 0 otherwise ('H', which
// PageId 7 would give, is clear energy and never a poll).
CommandLetter pollLetterFor(std::int16_t pageId)
{
    switch (pageId) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
        return static_cast<CommandLetter>(pageId + 'A');
    default:
        return 0;
    }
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

PollCycle::PollCycle(MeterLink& link, QObject* parent)
    : QObject(parent), m_link(link),
      m_pause([](SerialLine& line) { blockingPause(line, kReplyPauseMs); })
{
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer2.setObjectName(QStringLiteral("Timer2"));
    m_timer1.setInterval(kReplyTimeoutMs);
    m_timer2.setInterval(1000);
    m_timer1.setTimerType(Qt::PreciseTimer);
    m_timer2.setTimerType(Qt::PreciseTimer);
    connect(&m_timer1, &QTimer::timeout, this, &PollCycle::onTimer1Timeout);
    connect(&m_timer2, &QTimer::timeout, this, &PollCycle::onTimer2Tick);
    connect(&m_link, &MeterLink::requestWritten, this, [this] { m_timer1.start(); });
    connect(&m_link.line(), &SerialLine::notified, this, &PollCycle::OnComm);
}

bool PollCycle::startTest()
{
    if (!m_link.PortOpenCheck(QLatin1String(text::kOpenPortFirstly)))
        return false;
    m_timer2.setInterval(refreshIntervalMs(m_refreshSpeed));
    m_timer2.start();
    m_link.setPollDue(1);
    return true;
}

void PollCycle::stopTest()
{
    m_timer1.stop();
    m_timer2.stop();
    m_link.setPollDue(0);
    m_link.status().set(StatusPanels::Activity, QLatin1String(text::kStopTest));
    m_link.status().set(StatusPanels::Outcome, QString());
}

void PollCycle::stopTimers()
{
    m_timer1.stop();
    m_timer2.stop();
}

void PollCycle::onTimer2Tick()
{
    m_timer2.stop();
    // A port that closed during the test (lost line, failed reopen) gets no poll. The tick
    // leaves PollDue alone so that polling resumes once the port is open again.
    if (!m_link.line().isOpen()) {
        m_timer2.start();
        return;
    }
    const CommandLetter letter = pollLetterFor(m_pageId);
    if (m_link.PollDue() == 1 && letter != 0) {
        m_link.SendRequest(letter);
        m_link.status().set(StatusPanels::Activity, QLatin1String(text::kSampling));
        m_link.status().set(StatusPanels::Outcome, QString());
    }
    m_link.setPollDue(0);
    m_timer2.start();
}

void PollCycle::onTimer1Timeout()
{
    m_timer1.stop();
    const CommandLetter letter = m_link.LastCommand();
    m_link.status().set(StatusPanels::Outcome, withCommand(text::kCommunicationTimeout, letter));
    m_link.status().set(StatusPanels::Activity, QString());
    if (pollRetriesAfterTimeout(letter)) {
        m_link.setPollDue(1);
        if (!m_timer2.isActive())
            m_timer2.start();
    } else {
        m_link.setPollDue(0);
    }
}

void PollCycle::OnComm(int eventCode)
{
    SerialLine& line = m_link.line();
    if (eventCode == SerialEvent::Received) {
        const CommandLetter letter = m_link.LastCommand();
        if (m_link.PollDue() == 0) {
            // The reply is delimited by time: wait, then take everything that came as one reply.
            m_pause(line);
            m_receiveBuffer = line.readAll();
            m_timer1.stop();
            m_link.status().set(StatusPanels::Activity, QLatin1String(text::kCommunicate));
            dispatch(checkReply(m_receiveBuffer, letter), letter);
        }
        m_link.setPollDue(pollDueAfterReply(letter));
    }
    line.clearBuffers();
}

void PollCycle::dispatch(ReplyVerdict verdict, CommandLetter letter)
{
    switch (verdict) {
    case ReplyVerdict::Ignored:
        return;
    case ReplyVerdict::Bad:
    case ReplyVerdict::TooShort:
        // A reply too short for its page is refused whole, so no box ever shows bytes that
        // were not received.
        m_link.status().set(StatusPanels::Outcome, withCommand(text::kCommunicationError, letter));
        return;
    case ReplyVerdict::Good:
        break;
    }
    m_link.status().set(StatusPanels::Outcome, withCommand(text::kCommunicationOk, letter));
    const QByteArrayView reply(m_receiveBuffer);
    switch (letter) {
    case 'B':
        emit pageDecoded(decodeBasicParameters(reply));
        break;
    case 'C':
    case 'D':
    case 'E':
        emit pageDecoded(decodeHarmonics(reply, letter - 'C'));
        break;
    case 'F':
        emit pageDecoded(decodeDistortion(reply));
        break;
    case 'G':
        emit pageDecoded(decodeEnergy(reply));
        break;
    case 'I':
        emit pageDecoded(decodeHarmonicPower(reply));
        break;
    default: // link check, clear energy and calibration replies show nothing
        break;
    }
}

void PollCycle::blockingPause(SerialLine& line, int ms)
{
    // Waits on the port, never spinning: each wait blocks until bytes come or the rest of the
    // pause has passed. Strictly more than `ms` milliseconds.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() <= ms) {
        const auto remaining = static_cast<int>(ms + 1 - clock.elapsed());
        if (!line.waitForReadyRead(remaining) && !line.isOpen())
            return;
    }
}

} // namespace vantrel
