/*
 * Drives the poll cycle through its whole life on a fake line: starting, ticking, receiving,
 * timing out and stopping. startTest makes a poll due; a Timer2 tick sends it, and writing it
 * clears PollDue and arms Timer1; a page's reply, or a time-out that is repeated, makes the next
 * poll due. Tests usually call the handlers directly and look at PollDue, both timers, the panels
 * and the written frames after each step. The later tests cover the pause between a reply's first
 * byte and its reading, blocking or timed, and what is held back until a timed one ends.
 */
#include "acquisition/replytable.h"
#include "replyfixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Put into the panels before a step, so that a panel left alone can be told from one that was
// cleared or rewritten.
const QString kPrevious = QStringLiteral("previous outcome");
const QString kActivity = QStringLiteral("previous activity");

QByteArray pollFrame(char letter)
{
    // A request repeats its letter before the end byte: 'B' gives FF 00 42 00 42 E0. Replies
    // differ there, as 42 is followed by BD in the link check's answer.
    return hex("FF 00") + QByteArray(1, letter) + hex("00") + QByteArray(1, letter) + hex("E0");
}

bool isPollLetter(char letter)
{
    // 'H' is left out because it clears energy instead of asking for a page. 'G' is a poll, though
    // one that is not repeated after a time-out.
    return QByteArray("BCDEFGI").contains(letter);
}

// A line that answers each wait from a script (true: bytes came) and closes itself once the
// script runs out, recording how long each wait was allowed to take.
class ScriptedLine final : public SerialLine {
    Q_OBJECT
public:
    ScriptedLine(bool open, QList<bool> script) : m_open(open), m_script(std::move(script)) {}

    bool open(int) override { return m_open = true; }
    bool openDevice(const QString&) override { return m_open = true; }
    OpenFailure openFailure() const override { return {}; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray&) override { return false; }
    QByteArray readAll() override { return {}; }
    void clearBuffers() override {}
    bool waitForReadyRead(int msecs) override
    {
        // Recorded before the open check, so an empty list proves that the line was not asked at
        // all, even while closed.
        waits.append(msecs);
        if (!m_open)
            return false;
        if (m_script.isEmpty()) {
            // Closing here keeps a caller that waits for as long as the line is open from looping
            // for ever.
            m_open = false;
            return false;
        }
        return m_script.takeFirst();
    }
    QString devicePath() const override { return QStringLiteral("/dev/scripted"); }

    QList<int> waits;

private:
    bool m_open;
    QList<bool> m_script;
};

} // namespace

// Qt Test pairs a test with its rows by the _data ending, so the two names have to be changed
// together. Each test builds its own objects, which leaves the tests independent of their order.
class PollCycleTest : public QObject {
    Q_OBJECT
private slots:
    void startsIdleWithBothTimersStopped();
    void startTestIsRefusedWithoutAnOpenPort_data();
    void startTestIsRefusedWithoutAnOpenPort();
    void startTestMakesAPollDueAtTheRefreshInterval_data();
    void startTestMakesAPollDueAtTheRefreshInterval();
    void aTickWithAPollDueSendsThePagesLetter_data();
    void aTickWithAPollDueSendsThePagesLetter();
    void aTickWithNoPollDueSendsNothing();
    void aTickWithThePortClosedWritesNothingAndKeepsThePollDue_data();
    void aTickWithThePortClosedWritesNothingAndKeepsThePollDue();
    void stopTestStopsPollingAndSaysSo_data();
    void stopTestStopsPollingAndSaysSo();
    void aTimeOutReportsTheLetterAndRepeatsOnlyPolls_data();
    void aTimeOutReportsTheLetterAndRepeatsOnlyPolls();
    void bytesWhileNoReplyIsAwaitedAreDroppedUnread_data();
    void bytesWhileNoReplyIsAwaitedAreDroppedUnread();
    void otherNotificationsOnlyEmptyTheBuffers_data();
    void otherNotificationsOnlyEmptyTheBuffers();
    void linkDuringATestStallsTheTest_data();
    void linkDuringATestStallsTheTest();
    void aReplyAfterStopTestIsStillReadAndShown();
    void aNewRefreshSpeedWaitsForTheNextStartTest();
    void theTimersReachTheirHandlers();
    void thePauseReturnsAtOnceOnAClosedLine();
    void thePauseSleepsPastItsTimeThenTakesWhatWaitsInOneZeroTimeWait();
    void aLineLostDuringThePauseIsToldAfterTheHandlerReturns();
    void aWrittenRequestArmsTheTimeOutAndClearsPollDue();
    void aTickWhileARequestWaitsForItsRecordSendsNothingAndKeepsPollDue();
    void aDecodedPageIsTheReplysPageNotThePageShown();
    void aDecodedPageCarriesItsLetterTheTimeOfItsReadingAndItsBoxes_data();
    void aDecodedPageCarriesItsLetterTheTimeOfItsReadingAndItsBoxes();
    void thePauseRuleEndsOnlyStrictlyPastItsTime_data();
    void thePauseRuleEndsOnlyStrictlyPastItsTime();
    void aTimedPauseHandlesTheReplyAsTheBlockingOneWithWhatCameDuringIt_data();
    void aTimedPauseHandlesTheReplyAsTheBlockingOneWithWhatCameDuringIt();
    void aTimedPauseIsEndedByItsTimerStrictlyPastItsTime();
    void aHeldTickFallsDueInsideALoopThatThePausesEndWaitsIn();
    void aLineLostDuringATimedPauseIsToldAfterThePauseEnds();
};

void PollCycleTest::startsIdleWithBothTimersStopped()
{
    Rig rig;
    // Page 1 and refresh speed 2 are the starting values, and speed 2 stands for the 1000 ms seen
    // in Timer2 below.
    QCOMPARE(rig.cycle.PageId(), std::int16_t{1});
    QCOMPARE(rig.cycle.RefreshSpeed(), std::int16_t{2});
    QVERIFY(!rig.cycle.Timer1().isActive());
    QVERIFY(!rig.cycle.Timer2().isActive());
    QCOMPARE(rig.cycle.Timer1().interval(), 1000);
    QCOMPARE(rig.cycle.Timer2().interval(), 1000);
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    // A last command of 0 means that no request has gone out yet.
    QCOMPARE(int(rig.link.LastCommand()), 0);
}

void PollCycleTest::startTestIsRefusedWithoutAnOpenPort_data()
{
    QTest::addColumn<int>("portState"); // 0 none chosen, 1 chosen but failed, 2 lost
    QTest::newRow("no port chosen") << 0;
    QTest::newRow("chosen port failed to open") << 1;
    QTest::newRow("line lost") << 2;
}

void PollCycleTest::startTestIsRefusedWithoutAnOpenPort()
{
    QFETCH(int, portState);
    Rig rig;
    // The failure has to be set before the port is opened, since it acts on the opening.
    if (portState == 1)
        rig.line.setPortFails(1);
    if (portState != 0)
        rig.openPort();
    if (portState == 2)
        rig.line.hangUp();
    // Empties the prompts that a failed opening or a lost line may have left, so that the one
    // found below comes from startTest.
    rig.prompts.take();
    rig.setPanels(kPrevious, kActivity);

    QVERIFY(!rig.cycle.startTest());

    QVERIFY(!rig.cycle.Timer1().isActive());
    QVERIFY(!rig.cycle.Timer2().isActive());
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    // A refusal clears panel 4 and gives the same text twice, in panel 5 and as a prompt.
    QCOMPARE(rig.panel(StatusPanels::Outcome), QString());
    QCOMPARE(rig.panel(StatusPanels::Activity), QStringLiteral("Open RS232 Port firstly!"));
    QCOMPARE(rig.prompts.texts(), QStringList{QStringLiteral("Open RS232 Port firstly!")});
    QVERIFY(rig.line.written().isEmpty());
}

void PollCycleTest::startTestMakesAPollDueAtTheRefreshInterval_data()
{
    QTest::addColumn<int>("refreshSpeed");
    QTest::addColumn<int>("interval");
    QTest::newRow("0.5S") << 1 << 500;
    QTest::newRow("1S") << 2 << 1000;
    QTest::newRow("2S") << 3 << 2000;
    QTest::newRow("5S") << 4 << 5000;
    // Outside 1 to 4 the interval falls back to 1000 ms, the same as speed 2. The last rows try a
    // negative value and the largest 16-bit one.
    QTest::newRow("0 is out of range") << 0 << 1000;
    QTest::newRow("5 is out of range") << 5 << 1000;
    QTest::newRow("-1 is out of range") << -1 << 1000;
    QTest::newRow("32767 is out of range") << 32767 << 1000;
}

void PollCycleTest::startTestMakesAPollDueAtTheRefreshInterval()
{
    QFETCH(int, refreshSpeed);
    QFETCH(int, interval);
    Rig rig;
    rig.openPort();
    rig.cycle.setRefreshSpeed(static_cast<std::int16_t>(refreshSpeed));
    rig.setPanels(kPrevious, kActivity);

    QVERIFY(rig.cycle.startTest());

    // The conversion is checked by itself as well as through Timer2, so a failure shows which of
    // the two is wrong.
    QCOMPARE(refreshIntervalMs(static_cast<std::int16_t>(refreshSpeed)), interval);
    QVERIFY(rig.cycle.Timer2().isActive());
    QCOMPARE(rig.cycle.Timer2().interval(), interval);
    // The poll is due from the start, so the first tick sends it without waiting for any reply.
    QCOMPARE(int(rig.cycle.PollDue()), 1);
    // Nothing goes out before the first tick, and no status text changes.
    QVERIFY(rig.line.written().isEmpty());
    QVERIFY(!rig.cycle.Timer1().isActive());
    QCOMPARE(rig.panel(StatusPanels::Outcome), kPrevious);
    QCOMPARE(rig.panel(StatusPanels::Activity), kActivity);
}

void PollCycleTest::aTickWithAPollDueSendsThePagesLetter_data()
{
    QTest::addColumn<int>("pageId");
    QTest::addColumn<QByteArray>("frame");
    // Page n is polled with the letter n + 0x41, so page 1 sends 42. There is no row for page 7,
    // whose sum would be 'H', the letter that clears energy.
    QTest::newRow("1 basic") << 1 << hex("FF 00 42 00 42 E0");
    QTest::newRow("2 phase A harmonics") << 2 << hex("FF 00 43 00 43 E0");
    QTest::newRow("3 phase B harmonics") << 3 << hex("FF 00 44 00 44 E0");
    QTest::newRow("4 phase C harmonics") << 4 << hex("FF 00 45 00 45 E0");
    QTest::newRow("5 distortion") << 5 << hex("FF 00 46 00 46 E0");
    QTest::newRow("6 energy") << 6 << hex("FF 00 47 00 47 E0");
    QTest::newRow("8 harmonic power") << 8 << hex("FF 00 49 00 49 E0");
}

void PollCycleTest::aTickWithAPollDueSendsThePagesLetter()
{
    QFETCH(int, pageId);
    QFETCH(QByteArray, frame);
    Rig rig;
    rig.openPort();
    rig.cycle.setPageId(static_cast<std::int16_t>(pageId));
    QVERIFY(rig.cycle.startTest());
    // Set after startTest, so that the texts found below can only come from the tick.
    rig.setPanels(kPrevious, kActivity);

    rig.cycle.onTimer2Tick();

    QCOMPARE(rig.line.written(), QList<QByteArray>{frame});
    // The link remembers the letter it sent; for page 8 that is 8 + 0x41 = 0x49, 'I'.
    QCOMPARE(int(rig.link.LastCommand()), pageId + 0x41);
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    // The reply time-out starts with the poll, while Timer2 keeps ticking beside it.
    QVERIFY(rig.cycle.Timer1().isActive());
    QCOMPARE(rig.cycle.Timer1().interval(), 1000);
    QVERIFY(rig.cycle.Timer2().isActive());
    QCOMPARE(rig.panel(StatusPanels::Activity), QStringLiteral("Sampling"));
    QCOMPARE(rig.panel(StatusPanels::Outcome), QString());
}

void PollCycleTest::aTickWithNoPollDueSendsNothing()
{
    Rig rig;
    rig.openPort();
    QVERIFY(rig.cycle.startTest());
    // Sends the first poll and so clears PollDue, which is why the second tick has nothing to
    // send.
    rig.cycle.onTimer2Tick();
    rig.line.takeWritten();
    rig.setPanels(kPrevious, kActivity);

    rig.cycle.onTimer2Tick(); // the reply is still awaited

    QVERIFY(rig.line.written().isEmpty());
    // A tick does not make a poll due by itself, so polls cannot pile up behind a slow reply.
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    QVERIFY(rig.cycle.Timer2().isActive());
    QCOMPARE(rig.panel(StatusPanels::Outcome), kPrevious);
    QCOMPARE(rig.panel(StatusPanels::Activity), kActivity);
}

void PollCycleTest::aTickWithThePortClosedWritesNothingAndKeepsThePollDue_data()
{
    QTest::addColumn<bool>("hungUp"); // else another port was chosen and failed to open
    QTest::newRow("line hung up") << true;
    QTest::newRow("another port failed to open") << false;
}

void PollCycleTest::aTickWithThePortClosedWritesNothingAndKeepsThePollDue()
{
    QFETCH(bool, hungUp);
    Rig rig;
    rig.openPort();
    QVERIFY(rig.cycle.startTest());
    // The two ways of losing the port differ: the line itself hangs up, or the user picks port 2
    // and its opening fails.
    if (hungUp) {
        rig.line.hangUp();
    } else {
        rig.line.setPortFails(2);
        rig.link.choosePort(2);
    }
    rig.setPanels(kPrevious, kActivity);

    rig.cycle.onTimer2Tick();

    QVERIFY(rig.line.written().isEmpty());
    // Counted apart from the written frames, so an attempt to write to the closed line would show
    // even though it sent nothing.
    QCOMPARE(rig.line.writesWhileClosed(), 0);
    // The poll stays due because clearing it without a frame sent would leave no reply and no
    // time-out to set it again.
    QCOMPARE(int(rig.cycle.PollDue()), 1);
    QVERIFY(rig.cycle.Timer2().isActive());
    QVERIFY(!rig.cycle.Timer1().isActive());
    QCOMPARE(rig.panel(StatusPanels::Outcome), kPrevious);
    QCOMPARE(rig.panel(StatusPanels::Activity), kActivity);

    // Once a port opens again the test goes on polling.
    rig.line.setPortFails(2, false);
    // Only the port is chosen again. startTest is not called, since the poll still due and the
    // running Timer2 are enough to go on.
    rig.link.choosePort(2);
    rig.cycle.onTimer2Tick();
    QCOMPARE(rig.line.written(), QList<QByteArray>{pollFrame('B')});
}

void PollCycleTest::stopTestStopsPollingAndSaysSo_data()
{
    QTest::addColumn<int>("state"); // 0 no port at all, 1 poll due, 2 poll outstanding
    QTest::newRow("no port open") << 0;
    QTest::newRow("poll due") << 1;
    QTest::newRow("poll outstanding") << 2;
}

// Stopping is allowed in every state, even with no port open, and it shows no prompt.
void PollCycleTest::stopTestStopsPollingAndSaysSo()
{
    QFETCH(int, state);
    Rig rig;
    if (state >= 1) {
        rig.openPort();
        QVERIFY(rig.cycle.startTest());
    }
    if (state == 2)
        rig.cycle.onTimer2Tick();
    // Removes the poll that state 2 has sent, so that any frame found below was written by
    // stopTest.
    rig.line.takeWritten();
    rig.setPanels(kPrevious, kActivity);

    rig.cycle.stopTest();

    // The reply time-out is stopped too, so a poll still outstanding cannot report an error after
    // the test has ended.
    QVERIFY(!rig.cycle.Timer1().isActive());
    QVERIFY(!rig.cycle.Timer2().isActive());
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    QCOMPARE(rig.panel(StatusPanels::Activity), QStringLiteral("Stop test"));
    QCOMPARE(rig.panel(StatusPanels::Outcome), QString());
    QVERIFY(rig.prompts.shown().isEmpty());
    QVERIFY(rig.line.written().isEmpty());
}

void PollCycleTest::aTimeOutReportsTheLetterAndRepeatsOnlyPolls_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<bool>("duringTest");
    QTest::addColumn<bool>("repeated");

    // 'G' is missing although it is a poll: its time-out is reported, but no new poll falls due.
    const QByteArray repeatedLetters = "BCDEFI";
    for (const char l : everyCommandLetter()) {
        // Polls are sent by the running test; the other requests by a menu or a calibration
        // window with no test running.
        QTest::addRow("%c", l) << l << isPollLetter(l) << repeatedLetters.contains(l);
    }
    // Timer2 is running here, yet the link check is not repeated, so what decides is the letter
    // and not the running test.
    QTest::newRow("A during a test") << 'A' << true << false;
    // The other way round: no test runs, but the time-out of a poll letter starts Timer2 itself.
    QTest::newRow("B with the poll timer stopped") << 'B' << false << true;
}

void PollCycleTest::aTimeOutReportsTheLetterAndRepeatsOnlyPolls()
{
    QFETCH(char, letter);
    QFETCH(bool, duringTest);
    QFETCH(bool, repeated);

    QCOMPARE(pollRetriesAfterTimeout(static_cast<CommandLetter>(letter)), repeated);

    Rig rig;
    rig.openPort();
    // The repeated poll takes its letter from the page id, so the page has to match the letter for
    // the frames to be equal at the end.
    if (isPollLetter(letter))
        rig.cycle.setPageId(polledPage(letter).pageId);
    if (duringTest)
        QVERIFY(rig.cycle.startTest());
    // During a test a poll goes out through the tick, as it does in use. The other cases are
    // requested directly.
    if (isPollLetter(letter) && duringTest)
        rig.cycle.onTimer2Tick();
    else
        rig.request(letter);
    const QList<QByteArray> request = rig.line.takeWritten();
    QCOMPARE(request.size(), 1);
    QVERIFY(rig.cycle.Timer1().isActive());
    // Noted before the time-out, which may start Timer2 for a repeated poll but must not stop it
    // when it was on.
    const bool pollTimerWasOn = rig.cycle.Timer2().isActive();
    rig.setPanels(kPrevious, kActivity);

    rig.cycle.onTimer1Timeout();

    QVERIFY(!rig.cycle.Timer1().isActive());
    // The message gives the letter as a decimal number, so 'B' appears as 66.
    QCOMPARE(rig.panel(StatusPanels::Outcome),
             QStringLiteral("Communication Error1 !Command:%1").arg(int(letter)));
    QCOMPARE(rig.panel(StatusPanels::Activity), QString());
    QCOMPARE(int(rig.cycle.PollDue()), repeated ? 1 : 0);
    QCOMPARE(rig.cycle.Timer2().isActive(), pollTimerWasOn || repeated);
    // The time-out only makes the poll due; the frame itself waits for the next tick.
    QVERIFY(rig.line.written().isEmpty());

    // The next tick repeats the same poll, or sends nothing: after 'G', a link check or a
    // calibration request the test stalls.
    rig.cycle.onTimer2Tick();
    QCOMPARE(rig.line.written(), repeated ? request : QList<QByteArray>{});
}

void PollCycleTest::bytesWhileNoReplyIsAwaitedAreDroppedUnread_data()
{
    QTest::addColumn<bool>("timer1On");
    QTest::newRow("reply time-out running") << true;
    QTest::newRow("reply time-out stopped") << false;
}

void PollCycleTest::bytesWhileNoReplyIsAwaitedAreDroppedUnread()
{
    QFETCH(bool, timer1On);
    Rig rig;
    rig.openPort();
    rig.request('B');
    // This first exchange fills the receive buffer, so that the end of the test can show that the
    // dropped bytes did not replace it.
    rig.receive(goodReply('B'));
    rig.request('B');
    if (!timer1On)
        rig.cycle.Timer1().stop();
    // A PollDue of 1 is what makes the bytes unawaited. The two rows show that a running Timer1
    // does not change that.
    rig.cycle.setPollDue(1); // "Start Test" pressed again while the reply is out
    rig.setPanels(kPrevious, kActivity);
    const int pauses = rig.pauses;
    const int clears = rig.line.clearCount();
    const qsizetype decoded = rig.decoded.size();

    rig.line.deliver(goodReply('B'));

    QCOMPARE(rig.pauses, pauses);
    QCOMPARE(rig.panel(StatusPanels::Outcome), kPrevious);
    QCOMPARE(rig.panel(StatusPanels::Activity), kActivity);
    QCOMPARE(rig.cycle.Timer1().isActive(), timer1On);
    QCOMPARE(rig.decoded.size(), decoded);
    QCOMPARE(rig.cycle.ReceiveBuffer(), goodReply('B')); // the earlier read
    // The dropped reply is emptied from the line in one clearing, so none of it can run into the
    // next reply.
    QCOMPARE(rig.line.clearCount(), clears + 1);
    QVERIFY(rig.line.pending().isEmpty());
    QCOMPARE(int(rig.cycle.PollDue()), 1);
}

void PollCycleTest::otherNotificationsOnlyEmptyTheBuffers_data()
{
    QTest::addColumn<int>("eventCode");
    // None of these codes says that bytes were received, so the cycle must not start reading, even
    // though a reply is awaited.
    QTest::newRow("line error") << SerialEvent::LineError;
    QTest::newRow("code 1") << 1;
    QTest::newRow("code 3") << 3;
    QTest::newRow("code 0") << 0;
}

void PollCycleTest::otherNotificationsOnlyEmptyTheBuffers()
{
    QFETCH(int, eventCode);
    Rig rig;
    rig.openPort();
    rig.request('B');
    // Part of a reply waits in the line, so that the clearing has something to remove.
    rig.line.arrive(hex("FF 00 43"));
    rig.setPanels(kPrevious, kActivity);
    const int clears = rig.line.clearCount();

    rig.line.notify(eventCode);

    QCOMPARE(rig.line.clearCount(), clears + 1);
    QVERIFY(rig.line.pending().isEmpty());
    QCOMPARE(rig.pauses, 0);
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    // The time-out goes on running, so a reply lost in this way is still reported later.
    QVERIFY(rig.cycle.Timer1().isActive());
    QCOMPARE(rig.panel(StatusPanels::Outcome), kPrevious);
    QCOMPARE(rig.panel(StatusPanels::Activity), kActivity);
    QVERIFY(rig.cycle.ReceiveBuffer().isEmpty());
    QCOMPARE(rig.decoded.size(), 0);
}

void PollCycleTest::linkDuringATestStallsTheTest_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("link check answered") << true;
    QTest::newRow("link check unanswered") << false;
}

void PollCycleTest::linkDuringATestStallsTheTest()
{
    QFETCH(bool, answered);
    Rig rig;
    rig.openPort();
    QVERIFY(rig.cycle.startTest());
    rig.cycle.onTimer2Tick();
    rig.receive(goodReply('B'));
    QCOMPARE(int(rig.cycle.PollDue()), 1);
    rig.line.takeWritten();

    // Sent while a poll is due. Writing the link check clears PollDue, just as writing a poll
    // would.
    rig.link.linkCheck();
    QCOMPARE(rig.line.takeWritten(), QList<QByteArray>{hex("FF 00 41 00 41 E0")});
    QCOMPARE(rig.panel(StatusPanels::Activity), QStringLiteral("Link"));
    rig.cycle.onTimer2Tick(); // the link check took the place of this poll
    if (answered) {
        // A good answer to 'A': the command byte is 42, one above the letter, and BD is its
        // complement.
        rig.receive(hex("FF 00 42 00 BD E0"));
        QCOMPARE(rig.panel(StatusPanels::Outcome), QStringLiteral("Communication OK !Command:65"));
    } else {
        rig.cycle.onTimer1Timeout();
        QCOMPARE(rig.panel(StatusPanels::Outcome),
                 QStringLiteral("Communication Error1 !Command:65"));
    }
    // Several ticks show that the test does not recover by itself, although Timer2 keeps running.
    for (int i = 0; i < 3; ++i)
        rig.cycle.onTimer2Tick();

    QVERIFY(rig.line.written().isEmpty());
    // Neither an answer nor a time-out of the link check makes a poll due, so the test stands
    // still until something else does.
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    QVERIFY(rig.cycle.Timer2().isActive());
    QVERIFY(!rig.cycle.Timer1().isActive());
}

void PollCycleTest::aReplyAfterStopTestIsStillReadAndShown()
{
    Rig rig;
    rig.openPort();
    QVERIFY(rig.cycle.startTest());
    rig.cycle.onTimer2Tick();
    rig.line.takeWritten();
    rig.cycle.stopTest();

    // stopTest left PollDue at 0, so the cycle still takes these bytes for an awaited reply and
    // reads them.
    rig.receive(goodReply('B'));

    QCOMPARE(rig.pauses, 1);
    QCOMPARE(rig.panel(StatusPanels::Outcome), QStringLiteral("Communication OK !Command:66"));
    QCOMPARE(rig.decoded.size(), 1);
    QCOMPARE(rig.lastShown().first(), goodReplyFirstText('B'));
    // Reading the reply makes a poll due again even though the test has stopped, so it is the
    // stopped Timer2 that prevents another poll.
    QCOMPARE(int(rig.cycle.PollDue()), 1);
    // The poll timer is off, so nothing more goes out.
    QVERIFY(!rig.cycle.Timer2().isActive());
    QVERIFY(!rig.cycle.Timer1().isActive());
    QVERIFY(rig.line.written().isEmpty());
}

void PollCycleTest::aNewRefreshSpeedWaitsForTheNextStartTest()
{
    Rig rig;
    rig.openPort();
    rig.cycle.setRefreshSpeed(3);
    QVERIFY(rig.cycle.startTest());
    QCOMPARE(rig.cycle.Timer2().interval(), 2000);

    // Changed in the middle of a test: the property reads 4 at once, but Timer2 keeps the 2000 ms
    // it was started with.
    rig.cycle.setRefreshSpeed(4);
    rig.cycle.onTimer2Tick();
    rig.receive(goodReply('B'));
    // Neither the reply nor this next poll takes over the new speed.
    rig.cycle.onTimer2Tick();
    QCOMPARE(rig.cycle.RefreshSpeed(), std::int16_t{4});
    QCOMPARE(rig.cycle.Timer2().interval(), 2000);
    QVERIFY(rig.cycle.Timer2().isActive());

    // Pressed again during the test: the new interval, and a poll due at once.
    QVERIFY(rig.cycle.startTest());
    QCOMPARE(rig.cycle.Timer2().interval(), 5000);
    QCOMPARE(int(rig.cycle.PollDue()), 1);
}

void PollCycleTest::theTimersReachTheirHandlers()
{
    // Every other test calls the handlers directly; this one lets the timers fire, shortened,
    // and waits for what their handlers do.
    Rig rig;
    rig.openPort();
    // The spy is made before the test starts, so it misses no change of the panels.
    QSignalSpy panels(&rig.status, &StatusPanels::changed);
    QVERIFY(rig.cycle.startTest());
    // startTest sets Timer2's interval, so it can be shortened only afterwards.
    rig.cycle.Timer2().setInterval(1);
    rig.cycle.Timer1().setInterval(1);
    // The spy keeps each change as its panel and text, so the whole pair has to match: panel 4
    // with the message for 'B', 66.
    const QList<QVariant> timedOut{StatusPanels::Outcome,
                                   QStringLiteral("Communication Error1 !Command:66")};
    // The event loop has to run here. Timer2 must fire to send the poll, and Timer1 must then fire
    // to report it unanswered.
    QTRY_VERIFY(panels.contains(timedOut));
    QVERIFY(!rig.line.written().isEmpty());
    QCOMPARE(rig.line.written().first(), pollFrame('B'));
    // The time-out made the poll due again, so the timers would go on sending and failing if they
    // were not stopped.
    rig.cycle.stopTest();
}

void PollCycleTest::thePauseReturnsAtOnceOnAClosedLine()
{
    FakeSerialLine fake;
    QVERIFY(!fake.isOpen());
    PollCycle::blockingPause(fake); // returns rather than waiting out the pause

    ScriptedLine closed(false, {});
    PollCycle::blockingPause(closed);
    // An empty list shows that the pause saw the closed line before asking it for anything.
    QVERIFY(closed.waits.isEmpty());
}

void PollCycleTest::thePauseSleepsPastItsTimeThenTakesWhatWaitsInOneZeroTimeWait()
{
    // Bytes keep arriving: the pause still ends once its time is up, having asked the line only
    // once and without a time-out that Qt could take as "wait for ever".
    ScriptedLine line(true, {true, true, true});
    QElapsedTimer clock;
    clock.start();
    PollCycle::blockingPause(line, 500);
    // The test is strict: a pause measured at exactly 500 ms would not count as past its time.
    QVERIFY2(clock.elapsed() > 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(line.waits, QList<int>{0});
}

void PollCycleTest::aLineLostDuringThePauseIsToldAfterTheHandlerReturns()
{
    Rig rig;
    rig.openPort();
    rig.request('B');
    QSignalSpy panels(&rig.status, &StatusPanels::changed);
    // -1 tells a lambda that did not run from one that ran and found no prompt.
    int shownDuringHandler = -1;
    // Stands in for the pause, so the line goes down after the first byte was noticed and before
    // anything is read.
    rig.cycle.setPause([&](SerialLine&) { rig.line.hangUp(); });
    // Slots on a direct connection run in the order they were connected, so this one looks at the
    // prompts after those connected earlier have returned.
    connect(&rig.line, &SerialLine::notified, &rig.cycle, [&](int code) {
        if (code == SerialEvent::Received)
            shownDuringHandler = int(rig.prompts.shown().size());
    });
    rig.line.deliver(hex("FF"));
    QCOMPARE(shownDuringHandler, 0);
    // The loss is not told from inside the delivery. It needs the event loop, which the next line
    // runs.
    QCOMPARE(rig.prompts.shown().size(), 0);
    QTRY_COMPARE(rig.prompts.shown().size(), 1);
    QCOMPARE(rig.prompts.shown().first().title, QStringLiteral("Serial Port Lost"));
    // Panel 4 was written once, by the handler: nothing could be read from the closed line.
    QStringList outcomes;
    // Each recorded change holds the panel first and its text last; only the changes of panel 4
    // are collected.
    for (const QList<QVariant>& change : panels) {
        if (change.first().toInt() == StatusPanels::Outcome)
            outcomes.append(change.last().toString());
    }
    QCOMPARE(outcomes, QStringList{error('B')});
}

void PollCycleTest::aWrittenRequestArmsTheTimeOutAndClearsPollDue()
{
    Rig rig;
    rig.openPort();
    QVERIFY(rig.cycle.startTest());
    QCOMPARE(int(rig.cycle.PollDue()), 1);
    // The link check goes out while a poll is due and takes its place: one frame, PollDue cleared
    // and the time-out armed.
    rig.request('A');
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    QVERIFY(rig.cycle.Timer1().isActive());
    QCOMPARE(rig.cycle.Timer1().interval(), 1000);
}

void PollCycleTest::aTickWhileARequestWaitsForItsRecordSendsNothingAndKeepsPollDue()
{
    Rig rig;
    rig.openPort();
    QVERIFY(rig.cycle.startTest());
    // The gate keeps the request back until its record is made, so the frame is accepted by the
    // link but not yet written.
    rig.gate.hold = true;
    rig.request('e'); // "Close Window" of apparent power, then at once "Start Test"
    // A poll sent now would overtake the waiting request. The tick leaves PollDue at 1 instead, so
    // the poll is put off and not lost.
    rig.cycle.onTimer2Tick();
    QVERIFY(rig.line.written().isEmpty());
    QCOMPARE(int(rig.cycle.PollDue()), 1);
    QVERIFY(rig.cycle.Timer2().isActive());

    rig.gate.release();
    QCOMPARE(rig.line.written().size(), 1);
    // The letter is the third byte of a frame, at index 2.
    QCOMPARE(rig.line.written().first().at(2), 'e');
    // Only the writing of the held request clears PollDue, not the asking for it.
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    // The answer to 'e' is 66, one above the letter, with 99 as its complement. Unlike a link
    // check's answer it makes a poll due, so the next tick can send 'B'.
    rig.receive(hex("FF 00 66 00 99 E0"));
    rig.cycle.onTimer2Tick();
    QCOMPARE(rig.line.written().size(), 2);
    QCOMPARE(rig.line.written().last().at(2), 'B'); // the poll comes after the leave
}

void PollCycleTest::aDecodedPageIsTheReplysPageNotThePageShown()
{
    Rig rig;
    rig.openPort();
    rig.cycle.setPageId(5);
    QVERIFY(rig.cycle.startTest());
    rig.cycle.onTimer2Tick(); // polls the distortion page
    rig.cycle.setPageId(1);   // the user chose another page before the reply came
    rig.receive(goodReply('F'));
    QCOMPARE(rig.decoded.size(), 1);
    // The page id has to follow from the reply itself. Taken from the cycle, it would be 1 here,
    // and distortion values would be filed under the basic page.
    QCOMPARE(int(rig.decoded.first().first().value<DecodedPage>().pageId), 5);
}

void PollCycleTest::aDecodedPageCarriesItsLetterTheTimeOfItsReadingAndItsBoxes_data()
{
    QTest::addColumn<int>("pageId");
    QTest::addColumn<char>("letter");
    for (const PolledPage& page : kPolledPages)
        QTest::addRow("page %d", page.pageId) << int(page.pageId) << page.letter;
}

void PollCycleTest::aDecodedPageCarriesItsLetterTheTimeOfItsReadingAndItsBoxes()
{
    QFETCH(int, pageId);
    QFETCH(char, letter);
    Rig rig;
    rig.openPort();
    // A fixed start time makes the expected time exact, whatever the real clock says.
    qint64 now = 1'750'000'000'000;
    // Each call moves the clock on by 250 ms, so a second reading would end in 500 and not in 250.
    rig.cycle.setClock([&now] { return now += 250; });
    rig.cycle.setPageId(static_cast<std::int16_t>(pageId));
    QVERIFY(rig.cycle.startTest());
    rig.cycle.onTimer2Tick();
    rig.receive(goodReply(letter));

    QCOMPARE(rig.decoded.size(), 1);
    const auto page = rig.decoded.first().first().value<DecodedPage>();
    QCOMPARE(int(page.pageId), pageId);
    QCOMPARE(page.letter, static_cast<CommandLetter>(letter));
    QCOMPARE(page.atUtcMs, qint64{1'750'000'000'250}); // the clock is read once, at the reading
    // The boxes must equal what the decoder gives for the same bytes, so the cycle adds, drops and
    // changes nothing on the way.
    QCOMPARE(page.boxes, decodedDirectly(letter, goodReply(letter)));
}

void PollCycleTest::thePauseRuleEndsOnlyStrictlyPastItsTime_data()
{
    QTest::addColumn<qlonglong>("elapsedNs");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<qlonglong>("remainingMs");
    // Nanoseconds in a millisecond: the time elapsed is given in the finer unit, the pause and the
    // result in milliseconds.
    constexpr qlonglong ms = 1'000'000;
    QTest::newRow("first byte") << 0LL << 500 << 500LL;
    QTest::newRow("1 ms in") << ms << 500 << 499LL;
    // 500 less 499.4 leaves 0.6 ms, rounded up to 1. Rounded down it would be 0, which means that
    // the pause is over.
    QTest::newRow("a part of a ms is waited whole") << 499 * ms + 400'000 << 500 << 1LL;
    // Nothing is left by plain subtraction, but 0 would end the pause at its time and not past it,
    // so one more millisecond is asked for.
    QTest::newRow("exactly 500 ms is not past it") << 500 * ms << 500 << 1LL;
    QTest::newRow("one ns past it") << 500 * ms + 1 << 500 << 0LL;
    QTest::newRow("a late timer") << 10'000 * ms << 500 << 0LL;
    // The subtraction would give 505. The result is held to the length of the pause, so a clock
    // that steps back cannot lengthen it.
    QTest::newRow("a clock that went back") << -5 * ms << 500 << 500LL;
    QTest::newRow("a shortened pause") << 20 * ms << 20 << 1LL;
}

void PollCycleTest::thePauseRuleEndsOnlyStrictlyPastItsTime()
{
    QFETCH(qlonglong, elapsedNs);
    QFETCH(int, pauseMs);
    QFETCH(qlonglong, remainingMs);
    QCOMPARE(replytiming::pauseRemainingMs(elapsedNs, pauseMs), remainingMs);
}

void PollCycleTest::aTimedPauseHandlesTheReplyAsTheBlockingOneWithWhatCameDuringIt_data()
{
    // What happens while the reply comes in, and the frames written once the pause ends.
    QTest::addColumn<QString>("during");
    // One letter for each frame expected after the pause, in order; an empty value means that
    // nothing is written.
    QTest::addColumn<QByteArray>("lettersAfter");
    QTest::addColumn<int>("pollDue");
    QTest::addColumn<QString>("outcome");  // panel 4 at the end
    QTest::addColumn<QString>("activity"); // panel 5 at the end
    const QString communicate = QStringLiteral("communicate");
    // The plain case: the reply is read and shown, and the next poll is left due for a later tick.
    QTest::newRow("nothing") << "nothing" << QByteArray() << 1 << ok('B') << communicate;
    QTest::newRow("the reply time-out falls due")
        << "timeout" << QByteArray() << 1 << ok('B') << communicate;
    // The held tick runs after the reply has made a poll due, so it sends 'B', which clears
    // PollDue and replaces the texts of the reply.
    QTest::newRow("a poll tick") << "tick" << QByteArray("B") << 0 << QString() << "Sampling";
    QTest::newRow("two poll ticks run once")
        << "tick tick" << QByteArray("B") << 0 << QString() << "Sampling";
    // A tick is kept only while Timer2 runs, so the poll stays due and unsent.
    QTest::newRow("a tick, then the poll timer stopped")
        << "tick stop" << QByteArray() << 1 << ok('B') << communicate;
    // What the window hands back at the pause's end goes before the held tick, and a stopped or
    // restarted poll timer drops it.
    QTest::newRow("a tick, then Stop Test at the end")
        << "tick stopTestAtEnd" << QByteArray() << 0 << QString() << "Stop test";
    // startTest restarts Timer2, which drops the held tick; the new test's poll then waits for a
    // tick of its own.
    QTest::newRow("a tick, then Start Test at the end")
        << "tick startTestAtEnd" << QByteArray() << 1 << ok('B') << communicate;
    QTest::newRow("a tick, then the timers stopped at the end")
        << "tick stopTimersAtEnd" << QByteArray() << 1 << ok('B') << communicate;
    // The link check is written first and clears PollDue, so the held tick that follows finds
    // nothing to send.
    QTest::newRow("a tick, then a link check at the end")
        << "tick linkAtEnd" << QByteArray("A") << 0 << QString() << "Link";
    QTest::newRow("more bytes with a notification")
        << "bytes" << QByteArray() << 1 << ok('B') << communicate;
    QTest::newRow("a line error") << "error" << QByteArray() << 1 << ok('B') << communicate;
    // Asked for during the pause, the link check is held by the link and goes out once the reply
    // has been handled.
    QTest::newRow("a link check") << "link" << QByteArray("A") << 0 << QString() << "Link";
    QTest::newRow("a link check and a poll tick")
        << "link tick" << QByteArray("A") << 0 << QString() << "Link";
}

void PollCycleTest::aTimedPauseHandlesTheReplyAsTheBlockingOneWithWhatCameDuringIt()
{
    QFETCH(QString, during);
    QFETCH(QByteArray, lettersAfter);
    QFETCH(int, pollDue);
    QFETCH(QString, outcome);
    QFETCH(QString, activity);
    // A row may name several steps separated by spaces. Those ending in AtEnd are not run in the
    // loop below but when pauseEnded is emitted.
    const QStringList steps = during.split(QLatin1Char(' '));
    const QByteArray reply = goodReply('B');

    Rig rig;
    // Set before any byte comes, so that the first one starts a timed pause and control returns to
    // the test.
    rig.cycle.setPauseMode(PollCycle::PauseMode::Timed);
    rig.openPort();
    QVERIFY(rig.cycle.startTest());
    rig.cycle.onTimer2Tick();
    // Taken out of the list here, so that the frames compared at the end are only those written
    // after the pause.
    QCOMPARE(rig.line.takeWritten(), QList<QByteArray>{pollFrame('B')});
    rig.setPanels(kPrevious, kActivity);
    QSignalSpy started(&rig.cycle, &PollCycle::pauseStarted);
    QSignalSpy ended(&rig.cycle, &PollCycle::pauseEnded);
    // One log for three signals, because the order between them is what has to be proved, not just
    // that each was emitted.
    QStringList order;
    connect(&rig.cycle, &PollCycle::pageDecoded, &rig.cycle, [&] { order.append("decoded"); });
    connect(&rig.link, &MeterLink::requestWritten, &rig.cycle,
            [&](CommandLetter l) { order.append(QString(QLatin1Char(char(l)))); });
    connect(&rig.cycle, &PollCycle::pauseEnded, &rig.cycle, [&] {
        order.append("ended");
        // As the window's input, handed back at the pause's end.
        if (steps.contains(QLatin1String("stopTestAtEnd")))
            rig.cycle.stopTest();
        if (steps.contains(QLatin1String("startTestAtEnd")))
            QVERIFY(rig.cycle.startTest());
        if (steps.contains(QLatin1String("stopTimersAtEnd")))
            rig.cycle.stopTimers();
        if (steps.contains(QLatin1String("linkAtEnd")))
            rig.link.linkCheck();
    });

    // One byte is enough to start the pause. The rest comes in pieces of bytes 1 to 40, 41 to 50
    // and 51 to the end.
    rig.line.deliver(reply.left(1));
    QVERIFY(rig.cycle.pausing());
    QCOMPARE(started.size(), 1);
    QVERIFY(rig.cycle.pauseTimer().isActive());
    QVERIFY(!rig.line.receiving()); // its pieces wake nobody
    // Noted once the pause has begun: a clearing after this point would throw away part of the
    // reply.
    const int clears = rig.line.clearCount();

    rig.line.arrive(reply.mid(1, 40));
    for (const QString& step : steps) {
        if (step == QLatin1String("timeout"))
            rig.cycle.onTimer1Timeout();
        else if (step == QLatin1String("tick"))
            rig.cycle.onTimer2Tick();
        else if (step == QLatin1String("stop"))
            rig.cycle.Timer2().stop();
        else if (step == QLatin1String("bytes")) {
            // A line that cannot hold reception back tells of every piece.
            rig.line.arrive(reply.mid(41, 10));
            // The cycle is already pausing, so this notice must neither start a second pause nor
            // clear what has arrived.
            rig.line.notify(SerialEvent::Received);
        } else if (step == QLatin1String("error"))
            rig.line.notify(SerialEvent::LineError);
        else if (step == QLatin1String("link"))
            rig.link.linkCheck();
    }
    // Only the bytes step has already sent this middle piece. Skipping it there keeps it from
    // arriving twice.
    if (!steps.contains(QLatin1String("bytes")))
        rig.line.arrive(reply.mid(41, 10));
    rig.line.arrive(reply.mid(51));

    // Nothing of the reply was handled yet, nothing was written and no byte was thrown away.
    QVERIFY(rig.cycle.pausing());
    QVERIFY(rig.line.written().isEmpty());
    QCOMPARE(rig.line.pending(), reply);
    QCOMPARE(rig.line.clearCount(), clears);
    QCOMPARE(rig.panel(StatusPanels::Outcome), kPrevious);
    QCOMPARE(rig.panel(StatusPanels::Activity), kActivity);
    QCOMPARE(rig.decoded.size(), 0);
    // Still 0, since the reply has not been read and so cannot have made the next poll due.
    QCOMPARE(int(rig.cycle.PollDue()), 0);
    QCOMPARE(ended.size(), 0);

    // Called by hand in place of the pause timer, so the rows need not wait out the real time.
    rig.cycle.endPause();
    // A held tick runs from the event loop, as a due timer.
    QTRY_VERIFY(!rig.cycle.tickHeld());

    QVERIFY(!rig.cycle.pausing());
    QVERIFY(!rig.cycle.pauseTimer().isActive());
    // The whole reply was read in one go, whatever came between its pieces.
    QCOMPARE(rig.cycle.ReceiveBuffer(), reply);
    QCOMPARE(rig.panel(StatusPanels::Outcome), outcome);
    QCOMPARE(rig.panel(StatusPanels::Activity), activity);
    QCOMPARE(rig.decoded.size(), 1);
    QCOMPARE(rig.lastShown().first(), goodReplyFirstText('B'));
    // Reception, held back during the pause, is on again, so the next reply can be noticed.
    QVERIFY(rig.line.receiving());
    // The link's held frames go out before the pause ends; polls come from ticks, after it.
    QStringList expected{"decoded"};
    for (const char l : lettersAfter) {
        // A link check asked for during the pause belongs before the end; one made by the
        // pauseEnded handler can only come after it.
        if (l == 'A' && !steps.contains(QLatin1String("linkAtEnd")))
            expected.append(QString(QLatin1Char(l)));
    }
    expected.append("ended");
    for (const char l : lettersAfter) {
        // Polls are the letters other than 'A'. Sent by the held tick, they come after the end in
        // every row.
        if (l != 'A' || steps.contains(QLatin1String("linkAtEnd")))
            expected.append(QString(QLatin1Char(l)));
    }
    QCOMPARE(order, expected);
    QList<QByteArray> frames;
    for (const char l : lettersAfter)
        frames.append(l == 'A' ? hex("FF 00 41 00 41 E0") : pollFrame(l));
    QCOMPARE(rig.line.written(), frames);
    QCOMPARE(int(rig.cycle.PollDue()), pollDue);
    // A written frame restarts the time-out; otherwise the read stopped it.
    QCOMPARE(rig.cycle.Timer1().isActive(), !lettersAfter.isEmpty());
    QVERIFY(rig.line.pending().isEmpty());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(rig.pauses, 0); // the blocking pause never ran
}

void PollCycleTest::aTimedPauseIsEndedByItsTimerStrictlyPastItsTime()
{
    Rig rig;
    rig.cycle.setPauseMode(PollCycle::PauseMode::Timed);
    rig.openPort();
    rig.request('B');
    QSignalSpy ended(&rig.cycle, &PollCycle::pauseEnded);
    QElapsedTimer clock;
    // Started before the first byte, so the time measured cannot be shorter than the pause itself.
    clock.start();
    rig.line.deliver(goodReply('B').left(1));
    rig.line.arrive(goodReply('B').mid(1));
    QVERIFY(ended.wait(5000));
    // Measured in nanoseconds, so that a pause over its time by a fraction of a millisecond still
    // counts as past it.
    QVERIFY2(clock.nsecsElapsed() > qint64{replytiming::kPauseMs} * 1'000'000,
             qPrintable(QString::number(clock.nsecsElapsed())));
    QCOMPARE(rig.panel(StatusPanels::Outcome), ok('B'));
    QCOMPARE(rig.cycle.ReceiveBuffer(), goodReply('B'));
}

void PollCycleTest::aHeldTickFallsDueInsideALoopThatThePausesEndWaitsIn()
{
    // As input handed back at the pause's end that opens a modal dialog: the tick that fell due
    // during the pause runs in the dialog's loop, not once the dialog is gone.
    Rig rig;
    rig.cycle.setPauseMode(PollCycle::PauseMode::Timed);
    rig.openPort();
    rig.cycle.setRefreshSpeed(4); // 5 s: no tick of the timer's own comes while this runs
    QVERIFY(rig.cycle.startTest());
    rig.cycle.onTimer2Tick();
    rig.line.takeWritten();
    // Made after the first poll was sent, so it counts only what the held tick writes.
    QSignalSpy written(&rig.link, &MeterLink::requestWritten);
    bool ranInside = false;
    connect(&rig.cycle, &PollCycle::pauseEnded, &rig.cycle, [&] {
        QSignalSpy inside(&rig.link, &MeterLink::requestWritten);
        // wait runs an event loop inside the handler, as a modal dialog would. It can succeed only
        // if the held tick was queued before pauseEnded was emitted.
        ranInside = inside.wait(2000);
    });
    rig.line.deliver(goodReply('B').left(1));
    rig.line.arrive(goodReply('B').mid(1));
    rig.cycle.onTimer2Tick(); // held
    rig.cycle.endPause();
    QVERIFY(ranInside);
    // One frame in all: the tick that ran inside the nested loop is not run again after it.
    QCOMPARE(written.size(), 1);
    QCOMPARE(rig.line.written(), QList<QByteArray>{pollFrame('B')});
    rig.cycle.stopTimers();
}

void PollCycleTest::aLineLostDuringATimedPauseIsToldAfterThePauseEnds()
{
    Rig rig;
    rig.cycle.setPauseMode(PollCycle::PauseMode::Timed);
    // Shortened because this test waits for the real pause timer to end the pause.
    rig.cycle.setPauseMs(30);
    rig.openPort();
    rig.request('B');
    QSignalSpy panels(&rig.status, &StatusPanels::changed);
    QSignalSpy ended(&rig.cycle, &PollCycle::pauseEnded);
    // -1 would show that pauseEnded was not seen at all, while 0 shows that no prompt was up at
    // that moment.
    qsizetype shownWhenEnded = -1;
    connect(&rig.cycle, &PollCycle::pauseEnded, &rig.cycle,
            [&] { shownWhenEnded = rig.prompts.shown().size(); });
    rig.line.deliver(hex("FF 00"));
    rig.link.SendRequest('A'); // waits for the pause's end, then for a line that is gone
    // The line goes while two bytes of a reply and a waiting request are both pending, so the end
    // of the pause has to deal with each.
    rig.line.hangUp();
    QVERIFY(ended.wait(5000));
    // The loss was not told during the pause or at its end; the prompt comes from the event loop
    // afterwards.
    QCOMPARE(shownWhenEnded, 0);
    QTRY_COMPARE(rig.prompts.shown().size(), 1);
    QCOMPARE(rig.prompts.shown().first().title, QStringLiteral("Serial Port Lost"));
    // The frame that waited was dropped, never written to the closed line.
    QCOMPARE(rig.line.writesWhileClosed(), 0);
    // Nothing may be left waiting, or the old request would go out when a port is opened again.
    QVERIFY(!rig.link.hasWaiting());
    QStringList outcomes;
    for (const QList<QVariant>& change : panels) {
        if (change.first().toInt() == StatusPanels::Outcome)
            outcomes.append(change.last().toString());
    }
    // A single entry shows that the reply was judged once, as an error, and that the dropped
    // request changed nothing in panel 4.
    QCOMPARE(outcomes, QStringList{error('B')});
}

// Several tests wait for real timers and queued calls, so an application object is needed, but
// none of them shows a window.
QTEST_GUILESS_MAIN(PollCycleTest)
#include "tst_pollcycle.moc"
