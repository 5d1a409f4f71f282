#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/meterfloat.h"
#include "link/meterlink.h"
#include "listgate.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using vantrel::test::FakePrompts;
using vantrel::test::FakeSerialLine;
using vantrel::test::ListGate;

namespace {
struct Fixture {
    FakeSerialLine line;
    FakePrompts prompts;
    StatusPanels status;
    ListGate gate;
    // Declared last because it is given references to the four members above: it is built after
    // them and destroyed before them.
    MeterLink link{line, prompts, status, gate};
};
} // namespace

// Each test builds its own Fixture, so no queue, port or prompt carries over from one test or row
// to the next.
class MeterLinkTest : public QObject {
    Q_OBJECT
private slots:
    void opensTheChosenPortAndNamesItInPanel1_data();
    void opensTheChosenPortAndNamesItInPanel1();
    void aPortThatFailsStaysCheckedButEverySendIsRefused();
    void choosingThePortAgainReopensIt();
    void linkCheckIsRefusedWithoutAPort();
    void linkCheckWritesItsFrameAndSaysLink();
    void sendRequestSetsLastCommandWritesOneFrameAndAnnouncesIt();
    void exitClosesAnOpenPortAndUnchecksIt();
    void exitWithNoPortChosenTouchesNothing();
    void aLostLineIsReportedOnce();
    void aMeterChangingRequestWaitsForItsRecordAndWhatCameAfterItWaitsBehindIt();
    void aRefusedRequestIsToldAndWhatWaitsBehindItStillGoesOut();
    void whenThePortGoesAwayWhatWaitsIsDroppedAndNeverWritten_data();
    void whenThePortGoesAwayWhatWaitsIsDroppedAndNeverWritten();
    void eachOutcomeGoesToTheEntryOfItsOwnRequest();
    void aFrameTheLineRefusesIsAnError();
    void whileWritesAreHeldNothingGoesOutAndWhatWaitsGoesOutInOrderOnRelease_data();
    void whileWritesAreHeldNothingGoesOutAndWhatWaitsGoesOutInOrderOnRelease();
    void aLineLostWhileWritesAreHeldIsToldAfterTheReleaseAndDropsWhatWaits();
};

void MeterLinkTest::opensTheChosenPortAndNamesItInPanel1_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("panel1");
    QTest::newRow("COM1") << 1 << "COM1";
    QTest::newRow("COM2") << 2 << "COM2";
    QTest::newRow("COM6") << 6 << "COM6";
}

void MeterLinkTest::opensTheChosenPortAndNamesItInPanel1()
{
    QFETCH(int, port);
    QFETCH(QString, panel1);
    Fixture f;
    // Set up before the port is chosen, as a spy sees only signals sent after its creation.
    QSignalSpy checked(&f.link, &MeterLink::checkedPortChanged);
    f.link.choosePort(port);
    QCOMPARE(f.line.openedPort(), port);
    QCOMPARE(f.link.checkedPort(), port);
    QCOMPARE(checked.size(), 1);
    QCOMPARE(f.status.text(StatusPanels::Port), panel1);
    QVERIFY(f.prompts.shown().isEmpty());
    // The text is meant for a refusal, so with an open port its wording has no effect.
    QVERIFY(f.link.PortOpenCheck(QStringLiteral("unused")));
}

void MeterLinkTest::aPortThatFailsStaysCheckedButEverySendIsRefused()
{
    Fixture f;
    f.link.choosePort(1);
    f.line.setPortFails(2);
    f.link.choosePort(2);

    QCOMPARE(f.line.closeCount(), 1); // COM1 closed first
    QVERIFY(!f.line.isOpen());
    // The check mark and the panel name the port that was chosen, not one that is open; whether
    // requests can go out is for PortOpenCheck to say.
    QCOMPARE(f.link.checkedPort(), 2);
    QCOMPARE(f.status.text(StatusPanels::Port), QStringLiteral("COM2"));
    QCOMPARE(f.prompts.shown().size(), 1);
    QCOMPARE(f.prompts.shown()[0].kind, FakePrompts::Kind::Warn);
    QCOMPARE(f.prompts.shown()[0].title, QStringLiteral("Error Message"));
    QCOMPARE(f.prompts.shown()[0].text, QStringLiteral("Serial Port Failure"));
    // Empties the list, so that the prompts compared below come from the refusal alone.
    f.prompts.take();

    // An old text is planted to show that a refusal clears this panel instead of leaving an
    // earlier result on view.
    f.status.set(StatusPanels::Outcome, QStringLiteral("old"));
    QVERIFY(!f.link.PortOpenCheck(QStringLiteral("Open RS232 Port firstly!")));
    QCOMPARE(f.status.text(StatusPanels::Outcome), QString());
    QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("Open RS232 Port firstly!"));
    QCOMPARE(f.prompts.texts(), QStringList{QStringLiteral("Open RS232 Port firstly!")});
    QCOMPARE(f.prompts.shown()[0].title, QString());
    QVERIFY(f.line.written().isEmpty());
}

void MeterLinkTest::choosingThePortAgainReopensIt()
{
    Fixture f;
    f.link.choosePort(6);
    // These bytes belong to the first opening; if they survived the second, they could be taken
    // for the start of a reply.
    f.line.arrive("stale");
    f.link.choosePort(6);
    QCOMPARE(f.line.openCount(), 2);
    QCOMPARE(f.line.closeCount(), 1);
    QVERIFY(f.line.pending().isEmpty());
    QVERIFY(f.line.isOpen());
}

void MeterLinkTest::linkCheckIsRefusedWithoutAPort()
{
    Fixture f;
    QSignalSpy armed(&f.link, &MeterLink::requestWritten);
    f.link.linkCheck();
    QVERIFY(f.line.written().isEmpty());
    QCOMPARE(armed.size(), 0);
    // 0 means that no request has been written yet; a refused one must not change it.
    QCOMPARE(f.link.LastCommand(), CommandLetter{0});
    // The panel and the prompt use different wordings on purpose of the check, so both are
    // compared.
    QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("Open port firstly"));
    QCOMPARE(f.prompts.texts(), QStringList{QStringLiteral("Open RS232 Port firstly!")});
}

void MeterLinkTest::linkCheckWritesItsFrameAndSaysLink()
{
    Fixture f;
    f.link.choosePort(1);
    f.status.set(StatusPanels::Outcome, QStringLiteral("Communication OK !Command:66"));
    f.link.linkCheck();
    // The letter 'A' is 0x41 and the request carries no data, so the byte before E0 is 41 again.
    QCOMPARE(f.line.written(), QList<QByteArray>{QByteArray::fromHex("FF00410041E0")});
    QCOMPARE(f.status.text(StatusPanels::Outcome), QString());
    QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("Link"));
}

void MeterLinkTest::sendRequestSetsLastCommandWritesOneFrameAndAnnouncesIt()
{
    Fixture f;
    f.link.choosePort(1);
    QSignalSpy armed(&f.link, &MeterLink::requestWritten);
    QVERIFY(f.link.SendRequest(requests::pulseConstant(1600)));
    QCOMPARE(f.link.LastCommand(), CommandLetter{'g'});
    QCOMPARE(armed.size(), 1);
    QCOMPARE(armed.first().first().value<CommandLetter>(), CommandLetter{'g'});
    // 1600 is 0x0640 and travels low byte first as 40 06, after the letter 'g' (67) and the data
    // length 02. The byte before E0 is the exclusive or of these: 67 ^ 02 ^ 40 ^ 06 = 23.
    QCOMPARE(f.line.written(), QList<QByteArray>{QByteArray::fromHex("FF006702400623E0")});
}

void MeterLinkTest::exitClosesAnOpenPortAndUnchecksIt()
{
    Fixture f;
    f.link.choosePort(2);
    f.link.closeForExit();
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.line.closeCount(), 1);
    // 0 stands for no port checked.
    QCOMPARE(f.link.checkedPort(), 0);
}

void MeterLinkTest::exitWithNoPortChosenTouchesNothing()
{
    Fixture f;
    QSignalSpy checked(&f.link, &MeterLink::checkedPortChanged);
    // With nothing chosen there is neither a line to close nor a check mark to change, so exit
    // sends no signal.
    f.link.closeForExit();
    QCOMPARE(f.line.closeCount(), 0);
    QCOMPARE(checked.size(), 0);
}

void MeterLinkTest::aLostLineIsReportedOnce()
{
    Fixture f;
    f.link.choosePort(1);
    f.line.hangUp();
    // Told once the notification's handlers have returned, never from inside them.
    QCOMPARE(f.prompts.shown().size(), 0);
    // Runs the event loop until the queued report arrives; a plain comparison would still see an
    // empty list.
    QTRY_COMPARE(f.prompts.shown().size(), 1);
    QCOMPARE(f.prompts.shown()[0].title, QStringLiteral("Serial Port Lost"));
    QVERIFY(f.prompts.shown()[0].text.contains(QStringLiteral("COM1")));
    QCOMPARE(f.link.checkedPort(), 1); // choosing it again reopens it
    QVERIFY(!f.link.PortOpenCheck(QStringLiteral("x")));
}

void MeterLinkTest::aMeterChangingRequestWaitsForItsRecordAndWhatCameAfterItWaitsBehindIt()
{
    Fixture f;
    f.link.choosePort(1);
    // While this is set the gate keeps its answers back until release(), which stands for a record
    // that takes time to write.
    f.gate.hold = true;
    QStringList steps;
    connect(&f.link, &MeterLink::requestWritten, &f.link, [&](CommandLetter letter) {
        steps.append(QStringLiteral("written %1").arg(QChar(letter)));
    });
    // True means only that the request was accepted. Whether it was written comes later, through
    // the callback's argument.
    QVERIFY(f.link.SendRequest(requests::pulseConstant(1600), {}, [&](bool written) {
        steps.append(QStringLiteral("after g %1").arg(written));
    }));
    f.link.linkCheck(); // made while the record is being written

    QVERIFY(f.line.written().isEmpty());
    QVERIFY(f.link.hasWaiting());
    // The last command changes when a frame is written, not when a request is queued; otherwise a
    // reply could be matched to a letter the meter has not been sent.
    QCOMPARE(f.link.LastCommand(), CommandLetter{0});
    QVERIFY(steps.isEmpty());
    QCOMPARE(f.gate.held.size(), 1u); // only the head is being recorded

    f.gate.release();
    // One release sends both: the signal for 'g' comes before its callback, and the next request
    // starts only after that callback has returned.
    QCOMPARE(steps, (QStringList{QStringLiteral("written g"), QStringLiteral("after g 1"),
                                 QStringLiteral("written A")}));
    QCOMPARE(f.line.written(), (QList<QByteArray>{QByteArray::fromHex("FF006702400623E0"),
                                                  QByteArray::fromHex("FF00410041E0")}));
    QCOMPARE(f.link.LastCommand(), CommandLetter{'A'});
    QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("Link"));
    QVERIFY(!f.link.hasWaiting());
    // The link check leaves no entry, since it changes nothing in the meter.
    QCOMPARE(f.gate.entries.size(), 1);
}

void MeterLinkTest::aRefusedRequestIsToldAndWhatWaitsBehindItStillGoesOut()
{
    Fixture f;
    f.link.choosePort(1);
    f.gate.hold = true;
    f.gate.refusal = QStringLiteral("The journal's disk is full.");
    std::optional<bool> setWritten;
    f.link.SendRequest(requests::errorRate(1, 3, *EncodeMeterFloat(-0.25)), {},
                       [&](bool written) { setWritten = written; });
    // The gate has already noted the refusal for the first request, so clearing it here lets the
    // second one through without changing the first answer.
    f.gate.refusal.clear();
    f.link.SendRequest(requests::leaveCalibration());

    f.gate.release();
    QCOMPARE(setWritten, std::optional<bool>(false));
    QCOMPARE(f.prompts.shown().size(), 1);
    QCOMPARE(f.prompts.shown()[0].title, QStringLiteral("Not Sent"));
    // The prompt joins the gate's reason with a description of the request, in which errorRate's
    // arguments 1 and 3 appear as phase A and region 3.
    QCOMPARE(f.prompts.shown()[0].text,
             QStringLiteral("The journal's disk is full.\nRequest: apparent power error rate: "
                            "phase A, region 3"));
    // The refusal moves the queue on, but the next request needs a record of its own and waits for
    // that answer.
    QVERIFY(f.line.written().isEmpty());

    f.gate.release(); // the leave request's record
    QCOMPARE(f.line.written(), QList<QByteArray>{QByteArray::fromHex("FF006502000067E0")});
    // Only the leave request has an entry; a refused request leaves none.
    QCOMPARE(f.gate.entries.size(), 1);
    QCOMPARE(f.gate.entries[0].request.parameters, QStringLiteral("leave calibration"));
}

void MeterLinkTest::whenThePortGoesAwayWhatWaitsIsDroppedAndNeverWritten_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("another port") << "COM2";
    QTest::newRow("exit") << "exit";
    QTest::newRow("lost line") << "lost";
}

void MeterLinkTest::whenThePortGoesAwayWhatWaitsIsDroppedAndNeverWritten()
{
    QFETCH(QString, how);
    Fixture f;
    f.link.choosePort(1);
    f.gate.hold = true;
    QList<bool> after;
    f.link.SendRequest(requests::pulseConstant(1600), {}, [&](bool w) { after.append(w); });
    f.link.SendRequest(requests::plain('B'), {}, [&](bool w) { after.append(w); });
    // Copied beforehand, since the gate's list of held requests may change once the port goes
    // away.
    const GateTicket recording = f.gate.held.front().ticket;

    if (how == QLatin1String("COM2"))
        f.link.choosePort(2);
    else if (how == QLatin1String("exit"))
        f.link.closeForExit();
    else
        f.line.hangUp();
    // The lost line is handled only in the event loop, while the other two ways may have emptied
    // the queue already.
    QTRY_VERIFY(!f.link.hasWaiting());

    // Each caller is told exactly once that its request was not written, the one that never got to
    // the front included.
    QCOMPARE(after, (QList<bool>{false, false}));
    // Only the head had been handed to the gate, so there is only one ticket to withdraw.
    QCOMPARE(f.gate.withdrawn, QList<GateTicket>{recording});
    f.gate.release(); // an answer that comes after all changes nothing
    QVERIFY(f.line.written().isEmpty());
    QCOMPARE(f.link.LastCommand(), CommandLetter{0});
}

void MeterLinkTest::eachOutcomeGoesToTheEntryOfItsOwnRequest()
{
    Fixture f;
    f.link.choosePort(1);
    const QByteArray reply = QByteArray::fromHex("ff0068009be0");
    // Left without a verdict when the next request is written, which closes its entry as
    // Superseded.
    f.link.SendRequest(requests::workingMode(0)); // overtaken by the next
    f.link.SendRequest(requests::workingMode(1)); // answered
    f.link.settle(ExchangeOutcome::Ok, reply);
    f.link.settle(ExchangeOutcome::Timeout);           // a second verdict changes nothing
    f.link.SendRequest(requests::pulseConstant(1600)); // its port goes away
    // The request before this was written but not answered, so nobody can tell whether the meter
    // acted on it; its entry becomes Unknown.
    f.link.choosePort(2);
    f.link.SendRequest(requests::workingMode(1)); // on the new port, answered
    f.link.settle(ExchangeOutcome::Ok, reply);

    // All four requests need a record, so the entries stand in the order of sending and the index
    // picks the request.
    QCOMPARE(f.gate.entries.size(), 4);
    const QList<std::optional<ExchangeOutcome>> outcomes{
        f.gate.entries[0].outcome, f.gate.entries[1].outcome, f.gate.entries[2].outcome,
        f.gate.entries[3].outcome};
    QCOMPARE(outcomes, (QList<std::optional<ExchangeOutcome>>{
                           ExchangeOutcome::Superseded, ExchangeOutcome::Ok,
                           ExchangeOutcome::Unknown, ExchangeOutcome::Ok}));
    QCOMPARE(f.gate.entries[1].reply, reply);
    QCOMPARE(f.gate.entries[3].reply, reply);
}

void MeterLinkTest::aFrameTheLineRefusesIsAnError()
{
    Fixture f;
    f.link.choosePort(1);
    f.line.setWriteFails(true);
    QSignalSpy armed(&f.link, &MeterLink::requestWritten);
    f.link.SendRequest(requests::pulseConstant(1600));
    // The window goes on as after any write (its reply time-out comes); the record says error.
    QCOMPARE(armed.size(), 1);
    QCOMPARE(f.gate.entries.size(), 1);
    QCOMPARE(f.gate.entries[0].outcome, std::optional<ExchangeOutcome>(ExchangeOutcome::Error));
    // The time-out that follows must not replace the first outcome, which says more exactly what
    // went wrong.
    f.link.settle(ExchangeOutcome::Timeout);
    QCOMPARE(f.gate.entries[0].outcome, std::optional<ExchangeOutcome>(ExchangeOutcome::Error));
}

void MeterLinkTest::whileWritesAreHeldNothingGoesOutAndWhatWaitsGoesOutInOrderOnRelease_data()
{
    QTest::addColumn<bool>("gated");             // the first request changes the meter
    QTest::addColumn<bool>("recordedWhileHeld"); // its record answers before the release
    // A plain request has no record that could answer early, so the fourth combination of the two
    // columns has no row.
    QTest::newRow("plain requests") << false << false;
    QTest::newRow("a record that answers while held") << true << true;
    QTest::newRow("a record that answers after the release") << true << false;
}

void MeterLinkTest::whileWritesAreHeldNothingGoesOutAndWhatWaitsGoesOutInOrderOnRelease()
{
    QFETCH(bool, gated);
    QFETCH(bool, recordedWhileHeld);
    Fixture f;
    f.link.choosePort(1);
    f.gate.hold = true;
    QStringList steps;
    connect(&f.link, &MeterLink::requestWritten, &f.link, [&](CommandLetter letter) {
        steps.append(QStringLiteral("written %1").arg(QChar(letter)));
    });
    const QByteArray first =
        gated ? QByteArray::fromHex("FF006702400623E0") : QByteArray::fromHex("FF00420042E0");

    // Separate from the gate's hold: this one stops frames, the other stops records, and a request
    // needs both lifted.
    f.link.holdWrites(true);
    QVERIFY(f.link.writesHeld());
    if (gated)
        QVERIFY(f.link.SendRequest(requests::pulseConstant(1600)));
    else
        QVERIFY(f.link.SendRequest('B'));
    f.link.linkCheck();
    // The record is now answered, yet the request stays in the queue until writes are allowed
    // again.
    if (recordedWhileHeld)
        f.gate.release();
    // The record is made while held; no frame goes out.
    QCOMPARE(f.gate.entries.size(), recordedWhileHeld ? 1 : 0);
    QVERIFY(f.line.written().isEmpty());
    QVERIFY(steps.isEmpty());
    QVERIFY(f.link.hasWaiting());
    QCOMPARE(f.link.LastCommand(), CommandLetter{0});

    f.link.holdWrites(false);
    // Lifting the hold on writes is not enough by itself while the head's record is still open.
    // The link check behind it waits too, although it needs no record.
    if (gated && !recordedWhileHeld) {
        QVERIFY(f.line.written().isEmpty());
        f.gate.release();
    }

    QCOMPARE(f.line.written(), (QList<QByteArray>{first, QByteArray::fromHex("FF00410041E0")}));
    // Byte 2 of a frame is its command letter, here 67 for 'g' or 42 for 'B', so the expected step
    // follows from the expected frame.
    QCOMPARE(steps, (QStringList{QStringLiteral("written %1").arg(QChar(first.at(2))),
                                 QStringLiteral("written A")}));
    QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("Link"));
    QVERIFY(!f.link.hasWaiting());
    QCOMPARE(f.gate.entries.size(), gated ? 1 : 0);
}

void MeterLinkTest::aLineLostWhileWritesAreHeldIsToldAfterTheReleaseAndDropsWhatWaits()
{
    Fixture f;
    f.link.choosePort(1);
    QSignalSpy lost(&f.link, &MeterLink::lineLost);
    f.link.holdWrites(true);
    bool droppedUnsent = false;
    // The callback sets the flag only when it is told false, so the flag staying false would mean
    // either a write or no call at all.
    QVERIFY(f.link.SendRequest('B', {}, [&](bool written) { droppedUnsent = !written; }));
    f.line.hangUp();
    // The line's queued notification is handled now: the loss is kept while held.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(lost.size(), 0);
    QVERIFY(f.prompts.shown().isEmpty());

    f.link.holdWrites(false);
    QVERIFY(f.prompts.shown().isEmpty()); // never from inside the caller that releases
    // The report is queued by the release and needs the event loop; the wait ends with the signal
    // or fails after five seconds.
    QVERIFY(lost.wait(5000));
    QCOMPARE(f.prompts.shown().size(), 1);
    QCOMPARE(f.prompts.shown().first().title, QStringLiteral("Serial Port Lost"));
    QVERIFY(droppedUnsent);
    QVERIFY(!f.link.hasWaiting());
    // The release finds a request waiting on a dead line, and this count shows that it was dropped
    // without a write being tried.
    QCOMPARE(f.line.writesWhileClosed(), 0);
}

// The queued reports of a lost line need an application object and its event loop, but no display.
QTEST_GUILESS_MAIN(MeterLinkTest)
#include "tst_meterlink.moc"
