#pragma once

#include "decoders.h"
#include "link/commandset.h"
#include "replytimings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace vantrel {

class MeterLink;
class SerialLine;
class StatusPanels;

struct RefreshSpeedRow {
    std::int16_t value;
    const char* objectName; // "Refresh Speed" menu entry
    const char* caption;
    const char* text; // shown in Text6
    int intervalMs;
};

inline constexpr RefreshSpeedRow kRefreshSpeeds[] = {
    {1, "S0", "0.5S", "0.5 second", 500},
    {2, "S1", "1S", "1 second", 1000},
    {3, "S2", "2S", "2 seconds", 2000},
    {4, "S5", "5S", "5 seconds", 5000},
};

// Poll interval of a refresh speed; any value outside the table gives 1000 ms.
int refreshIntervalMs(std::int16_t refreshSpeed);

// The poll cycle of a running test and the reception of every reply: Timer2 sends polls,
// Timer1 is the reply time-out of every request, OnComm reads, checks and dispatches replies.
// Holds PollDue and no widgets: a decoded page leaves through pageDecoded, whole (its page, letter,
// time and boxes); status texts through the status panels, and each exchange's outcome also
// through replyOutcome, for the traffic view.
//
// The reply pause (a reply is every byte that has come once strictly more than 500 ms have passed
// since its first) runs in one of two ways. Timed, the default: the first byte starts a timer and
// the thread goes back to the event loop; while the pause runs a reply time-out is dropped, a
// poll tick is held and runs once after the read and what pauseEnded brings, further receive
// notifications do nothing, other line events are kept for after the read, and the link holds back
// every frame. startTest, stopTest and stopTimers drop a held tick, as a stopped or restarted timer
// drops its due one. pauseStarted and pauseEnded let the window hold the user's input for as long.
// Blocking: the handler waits inside itself, as a function given to setPause does.
class PollCycle : public QObject {
    Q_OBJECT
public:
    // Waits for the rest of a reply after its first byte, inside the handler. blockingPause()
    // sleeps for just over 500 ms; unit tests pass a shorter one (which may deliver more bytes).
    using Pause = std::function<void(SerialLine&)>;
    enum class PauseMode { Timed, Blocking };

    PollCycle(MeterLink& link, StatusPanels& status, QObject* parent = nullptr);

    std::int16_t PageId() const { return m_pageId; }
    void setPageId(std::int16_t pageId) { m_pageId = pageId; }
    std::int16_t RefreshSpeed() const { return m_refreshSpeed; }
    // Click of a "Refresh Speed" entry: takes effect at the next Start Test.
    void setRefreshSpeed(std::int16_t refreshSpeed) { m_refreshSpeed = refreshSpeed; }

    // "Start Test": false when PortOpenCheck refused (then nothing changed).
    bool startTest();
    // "Stop Test".
    void stopTest();
    // Clear energy stops both timers before it sends.
    void stopTimers();

    // 1 while a poll may be sent at the next tick; 0 while a reply is awaited or polling has
    // ended. A written request clears it.
    std::int16_t PollDue() const { return m_pollDue; }
    void setPollDue(std::int16_t value) { m_pollDue = value; }

    QTimer& Timer1() { return m_timer1; }
    QTimer& Timer2() { return m_timer2; }

    // Handlers, public so tests drive them instead of waiting for ticks.
    void onTimer2Tick();
    void onTimer1Timeout();
    void OnComm(int eventCode);

    const QByteArray& ReceiveBuffer() const { return m_receiveBuffer; }
    // A blocking pause: the function runs inside the handler (and the mode becomes Blocking).
    void setPause(Pause pause)
    {
        m_pause = std::move(pause);
        m_mode = PauseMode::Blocking;
    }
    // Timed, or Blocking with the last pause given (blockingPause() unless one was).
    void setPauseMode(PauseMode mode) { m_mode = mode; }
    PauseMode pauseMode() const { return m_mode; }
    // Timed only: how long the pause lasts (strictly more than this, in ms). Tests shorten it.
    void setPauseMs(int ms) { m_pauseMs = ms; }
    // A timed pause is running: the first byte has come and the reply is not read yet.
    bool pausing() const { return m_pausing; }
    // A tick that fell due during a timed pause has yet to run (or be dropped).
    bool tickHeld() const { return m_tickHeld; }
    // Ends a timed pause now: what follows the wait, in the order the blocking pause does it.
    // The pause timer calls it once the rule says the time is up; tests may call it directly.
    void endPause();
    QTimer& pauseTimer() { return m_pauseTimer; }
    // When a reply was read, ms since the epoch; the system clock unless a test gives another.
    // Read once for each decoded page.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // The real pause: sleeps until strictly more than `ms` milliseconds have passed, then takes
    // what waits on the line with one zero-time wait. Returns at once on a closed line.
    static void blockingPause(SerialLine& line, int ms = replytiming::kPauseMs);

signals:
    // A good reply to a poll, decoded. Its page is the one its letter polls, which is not always
    // the page shown by the time the reply is read.
    void pageDecoded(const vantrel::DecodedPage& page);
    // What panel 4 now says of the exchange ("Communication OK !Command:66", a time-out), stated
    // right after the read and before the line's buffers are emptied.
    void replyOutcome(const QString& outcome);
    // A timed pause began (the first byte of a reply came) and ended (the reply was read and
    // handled and the link wrote what waited). A poll tick that fell due during the pause stays
    // due and runs from the event loop afterwards, once, unless the poll timer is stopped or
    // restarted first: input held for the pause is given back from pauseEnded and goes first,
    // as a blocked thread handles waiting input before a due timer.
    void pauseStarted();
    void pauseEnded();

private:
    void startPause(CommandLetter letter);
    void onPauseTimer();
    void runHeldTick();
    // What follows the wait: read, check, report, decode, PollDue, empty the buffers.
    void readReply(CommandLetter letter);

    MeterLink& m_link;
    StatusPanels& m_status;
    QTimer m_timer1;
    QTimer m_timer2;
    std::int16_t m_pageId = 1;
    std::int16_t m_refreshSpeed = 2;
    std::int16_t m_pollDue = 0;
    QByteArray m_receiveBuffer;
    Pause m_pause;
    PauseMode m_mode = PauseMode::Timed;
    int m_pauseMs = replytiming::kPauseMs;
    bool m_pausing = false;
    CommandLetter m_pauseLetter = 0;
    bool m_tickHeld = false;
    QList<int> m_eventsHeld; // line events other than bytes, kept for after the read
    QElapsedTimer m_pauseClock;
    QTimer m_pauseTimer;
    QTimer m_heldTick; // the held tick, due at once when the pause ends
    std::function<qint64()> m_clock;
};

} // namespace vantrel
