// The exchange of one port without a blocking pause: the window's rules with timers. The timer
// handlers are called directly; the timers' settings are checked once.

#include "acquisition/exchange.h"
#include "acquisition/replytimings.h"
#include "fakeserialline.h"
#include "listgate.h"
#include "samplereplies.h"

#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using vantrel::test::FakeSerialLine;
using vantrel::test::ListGate;

// Lets these types be held in a QVariant, which is how the test tables carry a verdict or an
// outcome. The macro has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(vantrel::ExchangeEnd)
Q_DECLARE_METATYPE(vantrel::ReplyVerdict)
Q_DECLARE_METATYPE(vantrel::ExchangeOutcome)

namespace {

// The order of the members matters: exchange is built on line and finished listens to exchange, so
// they are made in this order and destroyed in reverse.
struct Rig {
    FakeSerialLine line;
    PortExchange exchange{line};
    QSignalSpy finished{&exchange, &PortExchange::finished};

    Rig() { line.openDevice(QStringLiteral("/dev/ttyUSB0")); }
    // Needs at least one finished signal, because last() must not be called on an empty list.
    // Compare finished.size() first, as the tests do.
    Exchange last() const { return finished.last().first().value<Exchange>(); }
};

} // namespace

// An exchange ends in one of two ways. send() returns it at once when the request cannot go ahead;
// otherwise send() returns an empty optional and the result comes later through finished. So a
// check of !send() means that the request was taken up, though not necessarily written yet, since
// a gate may still hold it.
class ExchangeTest : public QObject {
    Q_OBJECT
private slots:
    void theTimersAreTheWindowsTimeOutAndJustOver500Ms();
    void aReplyIsWhatCameByTheEndOfThePauseJudgedAsTheWindowJudgesIt_data();
    void aReplyIsWhatCameByTheEndOfThePauseJudgedAsTheWindowJudgesIt();
    void thePiecesOfAReplyWakeNobodyAndAreReadOnce();
    void noByteWithinTheTimeOutEndsTheExchange();
    void aReplyThatBeginsBeforeTheTimeOutIsReadWhateverTheTimer();
    void theNextRequestWaitsForTheReply();
    void bytesNobodyAskedForAreDropped();
    void aLostLineEndsTheExchangeAtOnce();
    void aClosedPortWritesNothing();
    void aMeterChangingRequestIsRecordedBeforeItsFrameIsWritten();
    void aRefusedRecordSendsNothing();
    void pollsPassTheGateUnrecorded();
    void aRecordThatAnswersLaterIsWrittenThenAndTheExchangeIsBusyMeanwhile();
    void aRecordRefusedLaterEndsTheExchangeAsRefused();
    void aLineLostWhileTheRecordIsWrittenWithdrawsIt();
    void theOutcomeIsWhatHappened_data();
    void theOutcomeIsWhatHappened();
};

// The two timers take turns: sending starts the reply timer, and the first byte stops it and
// starts the pause timer.
void ExchangeTest::theTimersAreTheWindowsTimeOutAndJustOver500Ms()
{
    Rig r;
    QVERIFY(!r.exchange.send(requests::plain('B')));
    QVERIFY(r.exchange.replyTimer().isActive());
    QCOMPARE(r.exchange.replyTimer().interval(), 1000);
    QVERIFY(r.exchange.replyTimer().isSingleShot());
    QVERIFY(!r.exchange.pauseTimer().isActive());

    r.line.deliver(QByteArray(1, '\xFF'));
    QVERIFY(!r.exchange.replyTimer().isActive());
    QVERIFY(r.exchange.pauseTimer().isActive());
    // It wakes at 500 ms; the pause's rule then ends it only once strictly more has passed.
    QCOMPARE(r.exchange.pauseTimer().interval(), replytiming::kPauseMs);
    QVERIFY(r.exchange.pauseTimer().isSingleShot());
    QCOMPARE(r.exchange.pauseTimer().timerType(), Qt::PreciseTimer);
    QCOMPARE(r.exchange.replyTimer().timerType(), Qt::PreciseTimer);
}

void ExchangeTest::aReplyIsWhatCameByTheEndOfThePauseJudgedAsTheWindowJudgesIt_data()
{
    QTest::addColumn<int>("letter");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ReplyVerdict>("verdict");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("boxes");

    const QByteArray basic = samples::sampleReply('B');
    QByteArray badChecksum = basic;
    // This byte is the checksum. Flipping its lowest bit makes sure that it differs, whatever it
    // was, while the length and the other bytes stay right.
    badChecksum[badChecksum.size() - 2] =
        static_cast<char>(badChecksum.at(badChecksum.size() - 2) ^ 1);
    // 66 is the character code of 'B'; the 29 boxes are the frequency, five status texts and 23
    // values.
    QTest::newRow("basic parameters")
        << int('B') << basic << ReplyVerdict::Good << "Communication OK !Command:66" << 29;
    QTest::newRow("a wrong checksum")
        << int('B') << badChecksum << ReplyVerdict::Bad << "Communication Error !Command:66" << 0;
    // The number in the message is that of the request, 67 for 'C', not that of the reply that
    // came.
    QTest::newRow("another letter's reply")
        << int('C') << basic << ReplyVerdict::Bad << "Communication Error !Command:67" << 0;
    QTest::newRow("shorter than the page")
        << int('B') << samples::replyFrame('B', QByteArray(10, '\0')) << ReplyVerdict::TooShort
        << "Communication Error !Command:66" << 0;
    QTest::newRow("a stray byte after the end")
        << int('A') << samples::sampleReply('A') + '\x01' << ReplyVerdict::Bad
        << "Communication Error !Command:65" << 0;
    // A single byte counts as no reply: it gives neither the OK nor the error message, yet the
    // exchange still ends as Answered.
    QTest::newRow("one byte") << int('A') << QByteArray(1, '\xFF') << ReplyVerdict::Ignored
                              << QString() << 0;
    QTest::newRow("clear energy") << int('H') << samples::sampleReply('H') << ReplyVerdict::Good
                                  << "Communication OK !Command:72" << 0;
}

// The end tells how the exchange stopped and the verdict what the bytes were worth, so a bad reply
// also ends as Answered and is handed over whole. good() is true only for the verdict Good.
void ExchangeTest::aReplyIsWhatCameByTheEndOfThePauseJudgedAsTheWindowJudgesIt()
{
    QFETCH(int, letter);
    QFETCH(QByteArray, reply);
    QFETCH(ReplyVerdict, verdict);
    QFETCH(QString, outcome);
    QFETCH(int, boxes);
    Rig r;
    QVERIFY(!r.exchange.send(requests::plain(static_cast<CommandLetter>(letter))));
    QCOMPARE(r.line.written(),
             QList<QByteArray>{buildRequestFrame(static_cast<CommandLetter>(letter))});
    r.line.deliver(reply);
    QCOMPARE(r.finished.size(), 0);
    r.exchange.onPauseEnded();
    QCOMPARE(r.finished.size(), 1);
    const Exchange e = r.last();
    QCOMPARE(e.end, ExchangeEnd::Answered);
    QCOMPARE(e.reply, reply);
    QCOMPARE(e.judgement.verdict, verdict);
    QCOMPARE(e.judgement.outcome, outcome);
    QCOMPARE(static_cast<int>(e.judgement.texts.size()), boxes);
    QCOMPARE(e.good(), verdict == ReplyVerdict::Good);
    QVERIFY(!r.exchange.busy());
    // Reception, switched off by the first byte, must be on again, or the next reply would wake
    // nobody.
    QVERIFY(r.line.receiving());
}

void ExchangeTest::thePiecesOfAReplyWakeNobodyAndAreReadOnce()
{
    Rig r;
    // Counts the wake-ups. After the first byte the line stops notifying, so the other two pieces
    // just collect until onPauseEnded() reads everything.
    QSignalSpy notified(&r.line, &SerialLine::notified);
    const QByteArray reply = samples::sampleReply('C');
    QVERIFY(!r.exchange.send(requests::plain('C')));
    r.line.deliver(reply.left(1));
    QVERIFY(!r.line.receiving());
    r.line.deliver(reply.mid(1, 60));
    r.line.deliver(reply.mid(61));
    QCOMPARE(notified.size(), 1); // the first byte only
    r.exchange.onPauseEnded();
    QCOMPARE(r.finished.size(), 1);
    QVERIFY(r.last().good());
    QCOMPARE(r.last().reply, reply);
    QVERIFY(r.line.receiving());
}

// The gate keeps an entry for this request, so the time-out has to reach that entry as well as the
// finished signal.
void ExchangeTest::noByteWithinTheTimeOutEndsTheExchange()
{
    Rig r;
    ListGate gate;
    r.exchange.setSendGate(&gate);
    QVERIFY(!r.exchange.send(requests::pulseConstant(1600)));
    r.exchange.onReplyTimeout();
    QCOMPARE(r.finished.size(), 1);
    QCOMPARE(r.last().end, ExchangeEnd::TimedOut);
    QVERIFY(!r.last().good());
    QVERIFY(!r.exchange.busy());
    QCOMPARE(gate.entries.size(), 1);
    QCOMPARE(gate.entries.first().outcome, std::optional(ExchangeOutcome::Timeout));
}

void ExchangeTest::aReplyThatBeginsBeforeTheTimeOutIsReadWhateverTheTimer()
{
    // As in the window, whose pause keeps Timer1 from firing: once the first byte is in, the
    // reply is read at the end of the pause even if that is after the time-out.
    Rig r;
    QVERIFY(!r.exchange.send(requests::plain('A')));
    r.line.deliver(samples::sampleReply('A'));
    // The first byte has already stopped the reply timer; a time-out handled after that must leave
    // the exchange alone.
    r.exchange.onReplyTimeout();
    QCOMPARE(r.finished.size(), 0);
    r.exchange.onPauseEnded();
    QCOMPARE(r.finished.size(), 1);
    QVERIFY(r.last().good());
}

void ExchangeTest::theNextRequestWaitsForTheReply()
{
    Rig r;
    QVERIFY(!r.exchange.send(requests::plain('B')));
    QVERIFY(r.exchange.busy());
    // A request sent while another is under way is turned down, not queued: it comes back as
    // NotWritten and the first goes on. Once the first has timed out, the same request is accepted
    // and becomes the second written frame.
    const std::optional<Exchange> second = r.exchange.send(requests::plain('C'));
    QVERIFY(second.has_value());
    QCOMPARE(second->end, ExchangeEnd::NotWritten);
    QCOMPARE(r.line.written().size(), 1);
    r.exchange.onReplyTimeout();
    QVERIFY(!r.exchange.send(requests::plain('C')));
    QCOMPARE(r.line.written().size(), 2);
}

void ExchangeTest::bytesNobodyAskedForAreDropped()
{
    Rig r;
    const int clearsBefore = r.line.clearCount();
    r.line.deliver(samples::sampleReply('B'));
    // No request is waiting, so the bytes are cleared away; left in the buffer, they could be
    // taken for the start of the next reply.
    QCOMPARE(r.line.clearCount(), clearsBefore + 1);
    QVERIFY(!r.exchange.pauseTimer().isActive());
    QCOMPARE(r.finished.size(), 0);
}

void ExchangeTest::aLostLineEndsTheExchangeAtOnce()
{
    Rig r;
    QVERIFY(!r.exchange.send(requests::plain('B')));
    // One byte puts the exchange in its pause, which the pause timer would normally end. The
    // hang-up must stop both timers so that no second end follows.
    r.line.deliver(QByteArray(1, '\xFF'));
    r.line.hangUp();
    QCOMPARE(r.finished.size(), 1);
    QCOMPARE(r.last().end, ExchangeEnd::LineLost);
    QVERIFY(!r.exchange.pauseTimer().isActive());
    QVERIFY(!r.exchange.replyTimer().isActive());
}

void ExchangeTest::aClosedPortWritesNothing()
{
    Rig r;
    r.line.close();
    const std::optional<Exchange> e = r.exchange.send(requests::plain('A'));
    QVERIFY(e.has_value());
    QCOMPARE(e->end, ExchangeEnd::NotWritten);
    QCOMPARE(r.line.written().size(), 0);
    QVERIFY(!r.exchange.busy());
}

void ExchangeTest::aMeterChangingRequestIsRecordedBeforeItsFrameIsWritten()
{
    Rig r;
    ListGate gate;
    r.exchange.setSendGate(&gate);
    r.exchange.setPortEntry(QStringLiteral("COM2"));
    // -1 tells a gate that was never asked from one asked while nothing was written. The hook runs
    // inside send(), so 0 there and 1 afterwards prove that the record comes before the frame.
    qsizetype writtenAtAdmit = -1;
    gate.onAdmit = [&](const GatedRequest&) { writtenAtAdmit = r.line.written().size(); };

    // The arguments 2, 1, 0 appear in the record as phase B, region 10% and channel current. The
    // value 0.5 is 0x3F000000, which low byte first reads 00 00 00 3F.
    const Request request = requests::standardValue(2, 1, 0, *EncodeMeterFloat(0.5));
    QVERIFY(!r.exchange.send(request, {QStringLiteral("vantrel-cli"), QStringLiteral("0.5000")}));
    QCOMPARE(writtenAtAdmit, 0);
    QCOMPARE(r.line.written().size(), 1);
    QCOMPARE(gate.entries.size(), 1);
    const GatedRequest& g = gate.entries.first().request;
    QCOMPARE(g.letter, CommandLetter('b'));
    QCOMPARE(g.frame, r.line.written().first());
    QCOMPARE(g.source, QStringLiteral("vantrel-cli"));
    QCOMPARE(g.parameters, QStringLiteral("phase B, region 10%, channel current"));
    QCOMPARE(g.typedText, QStringLiteral("0.5000"));
    QCOMPARE(g.encodedValue, QStringLiteral("00 00 00 3F"));
    QCOMPARE(g.portEntry, QStringLiteral("COM2"));
    QCOMPARE(g.devicePath, QStringLiteral("/dev/ttyUSB0"));
    // The entry has no outcome while the reply is awaited; the outcome and the reply bytes are
    // added to the same entry afterwards.
    QVERIFY(!gate.entries.first().outcome);

    const QByteArray reply = samples::sampleReply('b');
    r.line.deliver(reply);
    r.exchange.onPauseEnded();
    QCOMPARE(gate.entries.first().outcome, std::optional(ExchangeOutcome::Ok));
    QCOMPARE(gate.entries.first().reply, reply);
}

// A refusal given at once comes back as the return value alone, with no frame, timer or finished
// signal. When the gate refuses later, send() has already returned, so the signal has to carry the
// refusal instead.
void ExchangeTest::aRefusedRecordSendsNothing()
{
    Rig r;
    ListGate gate;
    gate.refusal = QStringLiteral("The journal's disk is full.");
    r.exchange.setSendGate(&gate);
    const std::optional<Exchange> e = r.exchange.send(requests::resetAll());
    QVERIFY(e.has_value());
    QCOMPARE(e->end, ExchangeEnd::Refused);
    QCOMPARE(e->problem, gate.refusal);
    QCOMPARE(r.line.written().size(), 0);
    QVERIFY(!r.exchange.busy());
    QVERIFY(!r.exchange.replyTimer().isActive());
    QCOMPARE(r.finished.size(), 0);
}

void ExchangeTest::pollsPassTheGateUnrecorded()
{
    Rig r;
    ListGate gate;
    // If a poll needed the gate's consent, this refusal would stop it; the written frame shows
    // that it does not.
    gate.refusal = QStringLiteral("refuses everything");
    r.exchange.setSendGate(&gate);
    QVERIFY(!r.exchange.send(requests::plain('B')));
    QCOMPARE(r.line.written().size(), 1);
    QVERIFY(gate.entries.isEmpty());
}

void ExchangeTest::aRecordThatAnswersLaterIsWrittenThenAndTheExchangeIsBusyMeanwhile()
{
    Rig r;
    ListGate gate;
    gate.hold = true;
    r.exchange.setSendGate(&gate);
    QVERIFY(!r.exchange.send(requests::pulseConstant(1600)));
    QVERIFY(r.exchange.busy());
    QVERIFY(r.line.written().isEmpty());
    // The time-out counts from the written frame, not from the call to send(), so a slow record
    // does not use up the meter's time to answer.
    QVERIFY(!r.exchange.replyTimer().isActive());
    // Nothing else goes out meanwhile, and stray bytes are not taken for its reply.
    QCOMPARE(r.exchange.send(requests::plain('B'))->end, ExchangeEnd::NotWritten);
    // The right bytes, but too early: no frame has been written, so they cannot be an answer and
    // must not start the pause.
    r.line.deliver(samples::sampleReply('g'));
    QVERIFY(!r.exchange.pauseTimer().isActive());

    gate.release();
    QCOMPARE(r.line.written().size(), 1);
    QVERIFY(r.exchange.replyTimer().isActive());
    r.line.deliver(samples::sampleReply('g'));
    r.exchange.onPauseEnded();
    QCOMPARE(r.finished.size(), 1);
    QVERIFY(r.last().good());
    QCOMPARE(gate.entries.first().outcome, std::optional(ExchangeOutcome::Ok));
}

void ExchangeTest::aRecordRefusedLaterEndsTheExchangeAsRefused()
{
    Rig r;
    ListGate gate;
    gate.hold = true;
    gate.refusal = QStringLiteral("The journal's disk is full.");
    r.exchange.setSendGate(&gate);
    QVERIFY(!r.exchange.send(requests::resetAll()));
    gate.release();
    QCOMPARE(r.finished.size(), 1);
    QCOMPARE(r.last().end, ExchangeEnd::Refused);
    QCOMPARE(r.last().problem, gate.refusal);
    QVERIFY(r.line.written().isEmpty());
    QVERIFY(!r.exchange.busy());
}

void ExchangeTest::aLineLostWhileTheRecordIsWrittenWithdrawsIt()
{
    Rig r;
    ListGate gate;
    gate.hold = true;
    r.exchange.setSendGate(&gate);
    QVERIFY(!r.exchange.send(requests::resetAll()));
    const GateTicket ticket = gate.held.front().ticket;
    r.line.hangUp();
    QCOMPARE(r.finished.size(), 1);
    QCOMPARE(r.last().end, ExchangeEnd::LineLost);
    QCOMPARE(gate.withdrawn, QList<GateTicket>{ticket});
    // The gate's answer now comes after the exchange is over. It must not write the frame, or a
    // reset would go out that has already been reported as lost.
    gate.release();
    QVERIFY(r.line.written().isEmpty());
}

// A line lost after the frame was written gives Unknown, because the meter may or may not have
// acted on it. A refused write gives Error, as the frame did not go out.
void ExchangeTest::theOutcomeIsWhatHappened_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<ExchangeOutcome>("outcome");
    QTest::newRow("no reply in time") << "time-out" << ExchangeOutcome::Timeout;
    QTest::newRow("the line lost before the reply") << "lost" << ExchangeOutcome::Unknown;
    QTest::newRow("the line refused the frame") << "refused" << ExchangeOutcome::Error;
}

void ExchangeTest::theOutcomeIsWhatHappened()
{
    QFETCH(QString, what);
    QFETCH(ExchangeOutcome, outcome);
    Rig r;
    ListGate gate;
    r.exchange.setSendGate(&gate);
    if (what == QLatin1String("refused"))
        r.line.setWriteFails(true);
    // Holds a value just in the refused case, so it is read only in the last branch below.
    const std::optional<Exchange> unsent = r.exchange.send(requests::pulseConstant(1600));
    if (what == QLatin1String("time-out"))
        r.exchange.onReplyTimeout();
    else if (what == QLatin1String("lost"))
        r.line.hangUp();
    else
        QCOMPARE(unsent->end, ExchangeEnd::NotWritten);
    // One entry in all three cases, the failed write included, because the record is made before
    // the frame is written.
    QCOMPARE(gate.entries.size(), 1);
    QCOMPARE(gate.entries.first().outcome, std::optional(outcome));
}

QTEST_GUILESS_MAIN(ExchangeTest)
#include "tst_exchange.moc"
