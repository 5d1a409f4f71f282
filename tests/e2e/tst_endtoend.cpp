// The real window, the real serial line and the simulated meter on a pseudo-terminal.

#include "acquisition/decoders.h"
#include "fakeprompts.h"
#include "link/qserialportline.h"
#include "records/journalgate.h"
#include "records/records.h"
#include "simulatedmeter.h"
#include "ui/mainwindow.h"
#include "windowsession.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using vantrel::test::FakePrompts;
using vantrel::test::kExchangeMs;
using vantrel::test::Session;
using vantrel::test::SimulatedMeter;
using vantrel::test::waitForOutcome;

// Checks the path from a click in the window to a request frame at the meter, and from the meter's
// reply through the decoders to the text boxes. Each test builds its own Session, which holds the
// window, the line, the prompts and the meter, so no state passes from one test or data row to the
// next. A test confirms that the meter is ready, sets off a poll or a calibration step, and then
// waits for the outcome text before it looks at results. That text gives the request code in
// decimal, while the meter's frame log gives it in hex: 68 in one is 44 in the other. Signal spies
// are attached ahead of the step they observe, since a spy records only what is emitted after it
// exists.
class EndToEnd : public QObject {
    Q_OBJECT
private slots:
    void everyPageShowsWhatTheMeterSent_data();
    void everyPageShowsWhatTheMeterSent();
    void aMissingReplyIsReportedAndThePollRepeated();
    void aFaultyReplyIsReportedAndPollingGoesOn_data();
    void aFaultyReplyIsReportedAndPollingGoesOn();
    void aReplySplitWithinThePauseIsOneReply();
    void aReplyAfterStopTestIsStillShown();
    void aHungUpLineClosesThePortReportsOnceAndReopens();
    void aCalibrationSessionReachesTheMeterByteForByte();
};

// The letter is stored as an int so that arg() prints its code, not the character: 'B' appears in
// the outcome text as 66.
void EndToEnd::everyPageShowsWhatTheMeterSent_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("letter");
    QTest::newRow("basic parameters") << QByteArray("SX") << int('B');
    QTest::newRow("phase A harmonics") << QByteArray("AX") << int('C');
    QTest::newRow("phase B harmonics") << QByteArray("BX") << int('D');
    QTest::newRow("phase C harmonics") << QByteArray("CX") << int('E');
    QTest::newRow("distortion") << QByteArray("JB") << int('F');
    QTest::newRow("energy") << QByteArray("DN") << int('G');
    QTest::newRow("harmonic power") << QByteArray("XBGL") << int('I');
}

void EndToEnd::everyPageShowsWhatTheMeterSent()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, letter);
    Session s;
    QVERIFY(s.meter.isReady());
    QSignalSpy decoded(&s.window->poll(), &PollCycle::pageDecoded);
    s.startTest(entry.constData());
    QVERIFY(waitForOutcome(s, QStringLiteral("Communication OK !Command:%1").arg(letter)));
    QCOMPARE(decoded.size(), 1);
    // Stopping before the comparison keeps further polls from replacing lastReply() or the boxes
    // while the two are being matched.
    s.click("Command2");

    // What the meter put on the line, decoded independently, is what the boxes show.
    const QByteArray sent = s.meter.lastReply();
    // A reply carries the request's code plus one in its third byte, so a request 'B' (66) is
    // answered with 67. The cast through uint8_t keeps codes above 127 from turning negative.
    QCOMPARE(static_cast<int>(static_cast<std::uint8_t>(sent.at(2))), letter + 1);
    PageTexts expected;
    switch (letter) {
    case 'B':
        expected = decodeBasicParameters(sent);
        break;
    case 'F':
        expected = decodeDistortion(sent);
        break;
    case 'G':
        expected = decodeEnergy(sent);
        break;
    case 'I':
        expected = decodeHarmonicPower(sent);
        break;
    default:
        // The letters C, D and E become phase index 0, 1 and 2, so 'D' selects phase B.
        expected = decodeHarmonics(sent, letter - 'C');
    }
    // Window and decoder would also agree on a page of zeros, so at least one text must hold a
    // digit from 1 to 9.
    int nonZero = 0;
    for (const BoxText& t : expected) {
        QCOMPARE(s.box(t.box, t.index), t.text);
        nonZero += t.text.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? 1 : 0;
    }
    QVERIFY2(nonZero > 0, "the meter's page should show live values, not zeros");
}

// The fault is limited to one exchange, so the same session shows first the error and then the
// recovery. The two outcomes differ in wording: "Error1" stands for no reply, "Error" for a reply
// that was rejected.
void EndToEnd::aMissingReplyIsReportedAndThePollRepeated()
{
    Session s({QStringLiteral("--no-reply"), QStringLiteral("count:1")});
    QVERIFY(s.meter.isReady());
    s.startTest("BX");
    QVERIFY(waitForOutcome(s, QStringLiteral("Communication Error1 !Command:68")));
    QVERIFY(waitForOutcome(s, QStringLiteral("Communication OK !Command:68")));
    s.click("Command2");
    const QStringList rx = s.meter.frames(QStringLiteral("rx"));
    // Only the first two frames are compared, because another poll may already have gone out
    // before the stop click took effect.
    QCOMPARE(rx.mid(0, 2), (QStringList{QStringLiteral("FF 00 44 00 44 E0"),
                                        QStringLiteral("FF 00 44 00 44 E0")}));
}

void EndToEnd::aFaultyReplyIsReportedAndPollingGoesOn_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("wrong checksum") << QStringLiteral("--bad-checksum");
    QTest::newRow("stray byte after the end byte") << QStringLiteral("--stray-byte");
}

void EndToEnd::aFaultyReplyIsReportedAndPollingGoesOn()
{
    QFETCH(QString, fault);
    Session s({fault, QStringLiteral("count:1")});
    QVERIFY(s.meter.isReady());
    QSignalSpy decoded(&s.window->poll(), &PollCycle::pageDecoded);
    s.startTest("SX");
    QVERIFY(waitForOutcome(s, QStringLiteral("Communication Error !Command:66")));
    // A rejected reply must leave no trace: nothing is decoded and the box still shows its initial
    // "0". Both checks have to come before the wait for the good reply, which changes them.
    QCOMPARE(decoded.size(), 0);
    QCOMPARE(s.box(TextBox::Text10, 1), QStringLiteral("0"));
    QVERIFY(waitForOutcome(s, QStringLiteral("Communication OK !Command:66")));
    QCOMPARE(decoded.size(), 1);
    s.click("Command2");
}

void EndToEnd::aReplySplitWithinThePauseIsOneReply()
{
    Session s({QStringLiteral("--split"), QStringLiteral("count:1")});
    QVERIFY(s.meter.isReady());
    QSignalSpy decoded(&s.window->poll(), &PollCycle::pageDecoded);
    s.startTest("AX");
    QVERIFY(waitForOutcome(s, QStringLiteral("Communication OK !Command:67")));
    s.click("Command2");
    QCOMPARE(decoded.size(), 1);
    // The buffer must hold the whole 132-byte page, which shows that the second part was appended
    // to the first and did not start a new reply.
    QCOMPARE(s.window->poll().ReceiveBuffer().size(), 132);
}

void EndToEnd::aReplyAfterStopTestIsStillShown()
{
    Session s({QStringLiteral("--late"), QStringLiteral("count:1")});
    QVERIFY(s.meter.isReady());
    QSignalSpy requests(&s.window->link(), &MeterLink::requestWritten);
    s.startTest("SX");
    QVERIFY(requests.wait(kExchangeMs));
    s.click("Command2"); // before the late reply: no time-out is reported for it
    QVERIFY(waitForOutcome(s, QStringLiteral("Communication OK !Command:66")));
    QCOMPARE(s.window->status().text(StatusPanels::Activity), QStringLiteral("communicate"));
    // The box starts at "0", so any other text proves that the late reply got as far as the
    // display.
    QVERIFY(s.box(TextBox::Text10, 1) != QStringLiteral("0"));
    QCOMPARE(requests.size(), 1); // and nothing more is sent
}

void EndToEnd::aHungUpLineClosesThePortReportsOnceAndReopens()
{
    Session s({QStringLiteral("--hangup-after"), QStringLiteral("2"),
               QStringLiteral("--after-hangup"), QStringLiteral("new-pty")});
    QVERIFY(s.meter.isReady());
    s.startTest("SX");
    QTRY_VERIFY_WITH_TIMEOUT(!s.line.isOpen(), 4 * kExchangeMs);
    // The box comes from a queued call: the line may be seen closed before it runs.
    QTRY_COMPARE_WITH_TIMEOUT(s.prompts.shown().size(), 1, kExchangeMs);
    QVERIFY(s.prompts.shown().first().text.contains(QStringLiteral("COM1")));

    // The test goes on ticking, but no poll is written to the closed port.
    QSignalSpy requests(&s.window->link(), &MeterLink::requestWritten);
    QSignalSpy ticks(&s.window->poll().Timer2(), &QTimer::timeout);
    // Two further ticks give the poll two chances to write or to raise a second message before the
    // counts are checked.
    QVERIFY(ticks.wait(kExchangeMs));
    QVERIFY(ticks.wait(kExchangeMs));
    QCOMPARE(requests.size(), 0);
    QCOMPARE(s.prompts.shown().size(), 1);

    // Choosing the port again opens the meter's new device and polling resumes.
    s.trigger("CO1");
    QVERIFY(s.line.isOpen());
    // No new start is needed: the test was never stopped, so the next ticks poll through the
    // reopened port.
    QVERIFY(waitForOutcome(s, QStringLiteral("Communication OK !Command:66"), 3 * kExchangeMs));
    s.click("Command2");
}

void EndToEnd::aCalibrationSessionReachesTheMeterByteForByte()
{
    Session s;
    QVERIFY(s.meter.isReady());
    // Selects the port without starting a poll, so the meter's log holds calibration frames only.
    s.trigger("CO1");

    const auto type = [&](const char* entry, const char* text) {
        auto* e = s.named<QLineEdit>(QLatin1String(entry));
        QVERIFY(e);
        // Selecting the old text makes the typed characters replace it instead of being added to
        // it.
        e->selectAll();
        QTest::keyClicks(e, QLatin1String(text));
    };
    const auto expectOk = [&](int code) {
        // Waiting for each answer before the next step keeps the requests in the order the final
        // list expects.
        QVERIFY(waitForOutcome(s, QStringLiteral("Communication OK !Command:%1").arg(code)));
    };

    s.trigger("PULSE_CONST");
    type("Text4", "1600");
    s.click("PLS_CNST");
    expectOk(103);
    s.click("Opt_mode2");
    s.click("WORKING_MODE");
    expectOk(104);
    s.click("PLS_CNST_CLOS");

    s.trigger("SETX_CAL"); // 100%, phase A, voltage, 220.00
    s.click("Command5");
    expectOk(98);
    s.click("Command4");

    s.trigger("PWR_CAL"); // sends the enter request for phase A
    expectOk(101);
    type("Text3", "-0.25");
    s.click("Command3");
    expectOk(100);
    s.click("Command6"); // leave
    expectOk(101);

    s.trigger("SETX_SENSOR"); // enter, phase lag
    expectOk(101);
    type("Text2", "0.1");
    s.click("SET_PHASE_COMP");
    expectOk(99);
    s.click("SENSOR_ADJ_CLOS");

    s.trigger("DN");
    s.click("Clear_Energy");
    expectOk(72);

    // Each frame is FF 00, code, payload length, payload, checksum, E0. The checksum is the XOR of
    // everything from the code to the end of the payload: 67^02^40^06 = 23. Numbers travel low
    // byte first, so 1600 (0x0640) is 40 06 and 220.0 as a float is 00 00 5C 43. The value 0.1 is
    // expected as CC CC CC 3D, cut off rather than rounded up to CD CC CC 3D.
    const QStringList expected{
        QStringLiteral("FF 00 67 02 40 06 23 E0"),
        QStringLiteral("FF 00 68 02 00 00 6A E0"),
        QStringLiteral("FF 00 62 07 01 02 01 00 00 5C 43 78 E0"),
        QStringLiteral("FF 00 65 02 01 01 67 E0"),
        QStringLiteral("FF 00 64 06 01 01 00 00 80 BE 5C E0"),
        QStringLiteral("FF 00 65 02 00 00 67 E0"),
        QStringLiteral("FF 00 65 02 01 00 66 E0"),
        QStringLiteral("FF 00 63 06 01 01 CC CC CC 3D 94 E0"),
        QStringLiteral("FF 00 48 00 48 E0"),
    };
    // The full log is compared, so an extra or repeated request fails too. This has to happen
    // before the polling below adds its own frames.
    QCOMPARE(s.meter.frames(QStringLiteral("rx")), expected);
    QVERIFY(s.prompts.shown().isEmpty());

    // The meter applied the voltage calibration: phase A now reads the standard value.
    s.trigger("SX");
    s.trigger("S0");
    s.click("Command1");
    QVERIFY(waitForOutcome(s, QStringLiteral("Communication OK !Command:66")));
    s.click("Command2");
    QCOMPARE(s.box(TextBox::Text10, 1), QStringLiteral("220.00"));
}

QTEST_MAIN(EndToEnd)
#include "tst_endtoend.moc"
