// vantrel-cli against simulated meters on pseudo-terminals, with the real serial line and the
// real reply timing: every command byte for byte, many boards at once, the journal's place.

#include "acquisition/decoders.h"
#include "acquisition/judgement.h"
#include "acquisition/pagecatalogue.h"
#include "cli/batchrun.h"
#include "cli/commandline.h"
#include "clirun.h"
#include "listgate.h"
#include "records/database.h"
#include "records/journalquery.h"
#include "simulatedmeter.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>

using namespace vantrel;
using namespace vantrel::cli;
using namespace vantrel::test;

namespace {

// Formats frame bytes the way the expected lists in these tests are written: uppercase hex, one
// space between bytes, such as "FF 00 41 00 41 E0". A change of case or separator here would break
// the comparisons with the meter's log, which are plain text comparisons.
QString hexFrame(const QByteArray& frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

// The texts the window would show for the meter's last reply, in the page's box order.
QStringList decodedTexts(std::int16_t pageId, const QByteArray& reply, CommandLetter letter)
{
    // The expected texts come from the same judgement code that the program links, so the test
    // using them checks that the right reply is shown, complete and in order, not that the
    // decoding itself is right.
    const PageTexts texts = judgeReply(reply, letter).texts;
    QStringList out;
    // The catalogue's loop is the outer one, so its order decides the result whatever order the
    // texts come in. A box without a text adds nothing, which makes the list shorter than the page
    // and a comparison with a full row fail.
    for (const catalogue::Box& b : catalogue::boxesOf(pageId)) {
        for (const BoxText& t : texts) {
            if (t.box == b.array && t.index == b.index)
                out.append(t.text);
        }
    }
    return out;
}

} // namespace

// Runs the command line against simulated meters and compares three things: the frames the meter
// logged, what was printed with the exit code, and what was journaled. Most tests call run(),
// which works in this process and can be handed a map of gates keyed by port path. Tests about the
// environment, the output streams or signals start the built program with QProcess instead, and
// one drives a BatchRun directly to interrupt it at an exact moment. Each test makes its own
// meters, so only the configuration folder and the environment variables set at the start are
// shared.
class CliEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test pairs a slot with the slot of the same name ending in _data and calls the test once
    // for each row that one adds. Renaming one of the two without the other leaves the test
    // without its rows.
    void eachCommandReachesTheMeterByteForByte_data();
    void eachCommandReachesTheMeterByteForByte();
    void readShowsWhatTheMeterSent_data();
    void readShowsWhatTheMeterSent();
    void aCalibrationShowsInTheNextRead();
    void aFailedStepStopsTheSequenceButCalibrationIsLeft_data();
    void aFailedStepStopsTheSequenceButCalibrationIsLeft();
    void aPollIsRetriedAfterATimeOutAsTheWindowRetriesIt_data();
    void aPollIsRetriedAfterATimeOutAsTheWindowRetriesIt();
    void manyBoardsAtOnceAndAFaultyOneAffectsNoOther();
    void theJournalIsWrittenBeforeTheFrameGoesOut();
    void nothingIsSentWhenTheJournalCannotBeWritten_data();
    void nothingIsSentWhenTheJournalCannotBeWritten();
    void theProgramJournalsWhatItWritesInTheSharedDatabase();
    void aPortThatDoesNotOpenIsReportedAndTheOthersGoOn();
    void theProgramSeparatesDataFromMessagesAndExitsWithTheHighestCode_data();
    void theProgramSeparatesDataFromMessagesAndExitsWithTheHighestCode();
    void pollingUntilInterruptedFinishesTheExchangeInFlight_data();
    void pollingUntilInterruptedFinishesTheExchangeInFlight();
    void anInterruptedCalibrationStillLeavesCalibration();
    void severalPortsAreNamedInTheTextLines();

private:
    // Lives as long as the test object, so the folder exists for all the tests and is deleted
    // afterwards. It also supplies a path at which no device exists.
    QTemporaryDir m_config;
};

void CliEndToEnd::initTestCase()
{
    // The settings of whoever runs the tests must not change what a COM name opens.
    QVERIFY(m_config.isValid());
    // Qt Test calls initTestCase before the other tests, so both runs in this process and programs
    // started later, which inherit the environment, see the empty folder.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_config.path().toLocal8Bit());
}

// In these frames FF opens and E0 closes, the fourth byte counts the data bytes, and the byte
// before E0 is the XOR of everything between FF and itself. For the pulse constant, 1600 is
// 0x0640, sent low byte first as 40 06, and 67^02^40^06 gives 23.
void CliEndToEnd::eachCommandReachesTheMeterByteForByte_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("outcomes"); // stdout, after the port and a tab
    QTest::addColumn<QString>("journaled");    // the letters the gate recorded

    // The link check changes nothing in the meter and is not journaled, hence the empty last
    // column.
    QTest::newRow("link") << "link --port @M" << QStringList{"FF 00 41 00 41 E0"}
                          << QStringList{"Communication OK !Command:65\tlink check"} << "";
    QTest::newRow("pulse constant")
        << "calibrate setup --port @M --pulse-constant 1600"
        << QStringList{"FF 00 67 02 40 06 23 E0"}
        << QStringList{"Communication OK !Command:103\tpulse constant 1600"} << "g";
    QTest::newRow("working mode") << "calibrate setup --port @M --mode calibration"
                                  << QStringList{"FF 00 68 02 00 00 6A E0"}
                                  << QStringList{"Communication OK !Command:104\tcalibration mode"}
                                  << "h";
    // The value travels as a 32-bit float, low byte first: 220.0 is 0x435C0000, so 00 00 5C 43.
    // With the three selector bytes 01 02 01 that makes the seven data bytes announced by 07.
    QTest::newRow("voltage at 100%")
        << "calibrate current-voltage --port @M --phase A --region 100% --channel voltage "
           "--standard 220.00"
        << QStringList{"FF 00 62 07 01 02 01 00 00 5C 43 78 E0"}
        << QStringList{"Communication OK !Command:98\tphase A, region 100%, channel voltage"}
        << "b";
    // One command becomes three exchanges: enter calibration, send the error, leave calibration.
    // Enter and leave share the letter e and differ in their data, 01 01 against 00 00. The error
    // -0.25 is 0xBE800000, sent as 00 00 80 BE.
    QTest::newRow("apparent power")
        << "calibrate apparent-power --port @M --phase A --region 1 --error -0.25"
        << QStringList{"FF 00 65 02 01 01 67 E0", "FF 00 64 06 01 01 00 00 80 BE 5C E0",
                       "FF 00 65 02 00 00 67 E0"}
        << QStringList{"Communication OK !Command:101\tenter calibration, phase A, apparent power",
                       "Communication OK !Command:100\tphase A, region 1",
                       "Communication OK !Command:101\tleave calibration"}
        << "ede";
    // Unlike apparent power, this sequence has no leave request. The bytes for 0.1 are CC CC CC
    // 3D, the float just below 0.1; rounding to the nearest float would give CD CC CC 3D and fail
    // this row.
    QTest::newRow("phase lag")
        << "calibrate phase-lag --port @M --phase A --region 1 --error 0.1"
        << QStringList{"FF 00 65 02 01 00 66 E0", "FF 00 63 06 01 01 CC CC CC 3D 94 E0"}
        << QStringList{"Communication OK !Command:101\tenter calibration, phase A, phase lag",
                       "Communication OK !Command:99\tphase A, region 1"}
        << "ec";
    QTest::newRow("reset all")
        << "reset all --port @M --yes" << QStringList{"FF 00 66 04 55 00 00 00 37 E0"}
        << QStringList{"Communication OK !Command:102\treset all calibration"} << "f";
    // The enter request names phase A although the reset is for phase C: the phase lag sequences
    // enter with the same 01 00 whichever phase is asked for. The chosen phase and region appear
    // only in the second frame.
    QTest::newRow("reset phase lag, phase C, region 7")
        << "reset phase-lag --port @M --phase C --region 7 --yes"
        << QStringList{"FF 00 65 02 01 00 66 E0", "FF 00 66 04 A3 A3 A7 00 C5 E0"}
        << QStringList{"Communication OK !Command:101\tenter calibration, phase A, phase lag",
                       "Communication OK !Command:102\treset phase lag calibration, phase C, "
                       "region 7"}
        << "ef";
    QTest::newRow("clear energy") << "clear-energy --port @M --yes"
                                  << QStringList{"FF 00 48 00 48 E0"}
                                  << QStringList{"Communication OK !Command:72\tclear energy"}
                                  << "H";
}

void CliEndToEnd::eachCommandReachesTheMeterByteForByte()
{
    QFETCH(QString, line);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, journaled);
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    std::map<QString, ListGate> gates;
    // Passing the gates makes the run record its journal requests in memory, where they can be
    // inspected afterwards, instead of in a database.
    const Result r = run(withMeter(line, meter), &gates);
    // The exit code is checked first, with the messages as the failure text, because a failed run
    // would otherwise show up below only as missing frames.
    QVERIFY2(r.code == exitcode::kDone, r.err.constData());
    QCOMPARE(meter.frames(QStringLiteral("rx")), frames);
    QStringList expected;
    for (const QString& o : outcomes)
        expected.append(meter.linkPath() + QLatin1Char('\t') + o);
    // The whole output is compared, so an extra line or a wrong order fails as well as a wrong
    // text.
    QCOMPARE(r.outLines(), expected);
    QCOMPARE(r.err, QByteArray());

    QString letters;
    // If the map has no gate for this path, the lookup adds an empty one. The letters then stay
    // empty, which is what the link row expects.
    const ListGate& gate = gates[meter.linkPath()];
    for (const ListGate::Entry& e : gate.entries) {
        letters += QChar(e.request.letter);
        QCOMPARE(e.request.source, QStringLiteral("vantrel-cli"));
        // The outcome is optional, so an entry that was admitted but never completed fails here,
        // not just one that completed badly.
        QCOMPARE(e.outcome, std::optional(ExchangeOutcome::Ok));
        // This shows only that the recorded frame is among those sent. The order is covered by the
        // letters joined in the loop and compared at the end.
        QVERIFY(frames.contains(hexFrame(e.request.frame)));
        QCOMPARE(e.request.devicePath, meter.linkPath());
        QCOMPARE(e.request.portEntry, QString());
    }
    QCOMPARE(letters, journaled);
}

// The letters run on from B with the page number: page 1 is B, page 6 is G and page 8 is I. There
// is no row for page 7. The letter is kept as an int because the columns need a type that Qt Test
// can store.
void CliEndToEnd::readShowsWhatTheMeterSent_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("pageId");
    QTest::addColumn<int>("letter");
    QTest::addColumn<QStringList>("meterOptions");
    QTest::newRow("basic") << "basic" << 1 << int('B') << QStringList{};
    QTest::newRow("harmonics-a") << "harmonics-a" << 2 << int('C') << QStringList{};
    QTest::newRow("harmonics-b") << "harmonics-b" << 3 << int('D') << QStringList{};
    QTest::newRow("harmonics-c") << "harmonics-c" << 4 << int('E') << QStringList{};
    QTest::newRow("distortion") << "distortion" << 5 << int('F') << QStringList{};
    // A meter just started has counted almost no energy: let it count fast.
    QTest::newRow("energy") << "energy" << 6 << int('G')
                            << QStringList{"--energy-scale", "1000000"};
    QTest::newRow("harmonic-power") << "harmonic-power" << 8 << int('I') << QStringList{};
}

void CliEndToEnd::readShowsWhatTheMeterSent()
{
    QFETCH(QString, page);
    QFETCH(int, pageId);
    QFETCH(int, letter);
    QFETCH(QStringList, meterOptions);
    SimulatedMeter meter(meterOptions);
    QVERIFY(meter.isReady());
    const Result r = run({QStringLiteral("read"), page, QStringLiteral("--port"), meter.linkPath(),
                          QStringLiteral("--format"), QStringLiteral("csv")});
    QVERIFY2(r.code == exitcode::kDone, r.err.constData());
    // A meter that answers must be asked exactly once. A second request would also replace the
    // last reply, from which the expected texts are taken below.
    const QStringList rx = meter.frames(QStringLiteral("rx"));
    QCOMPARE(rx.size(), 1);
    QCOMPARE(rx.first(), hexFrame(buildRequestFrame(static_cast<CommandLetter>(letter))));

    // The values of a live meter are not known beforehand, so they are decoded from the very bytes
    // it sent. This has to come after the run, and with a single request the last reply is the one
    // the program read.
    const QStringList expected = decodedTexts(static_cast<std::int16_t>(pageId), meter.lastReply(),
                                              static_cast<CommandLetter>(letter));
    // Without this check an empty decoding would compare equal to a row without values, and the
    // test would pass on nothing.
    QVERIFY(!expected.isEmpty());
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.size(), 3); // header, one row, the empty rest
    // A plain split at commas is enough because the path and the values hold none; a quoted field
    // with a comma in it would shift the columns. The values start at index 3, after the path, the
    // board and one more field that is not compared here.
    const QStringList row = QString::fromUtf8(lines[1]).trimmed().split(QLatin1Char(','));
    QCOMPARE(row.first(), meter.linkPath());
    QCOMPARE(row.at(1), QString()); // no board identity given
    QCOMPARE(row.mid(3), expected);
    // A page of zeros would match its own decoding just as well, so at least one text must hold a
    // digit from 1 to 9. One is enough, since single boxes may really be zero.
    int nonZero = 0;
    for (const QString& t : expected)
        nonZero += t.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? 1 : 0;
    QVERIFY2(nonZero > 0, "the meter's page should show live values, not zeros");
}

// Both runs use the same meter, because the effect of the calibration is held there and not in the
// program. Phase B and 230.5 are used so that the value can be traced back to this command.
void CliEndToEnd::aCalibrationShowsInTheNextRead()
{
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    const Result calibrated = run(withMeter(QStringLiteral("calibrate current-voltage --port @M "
                                                           "--phase B --region 100% --channel "
                                                           "voltage --standard 230.5"),
                                            meter));
    QVERIFY2(calibrated.code == exitcode::kDone, calibrated.err.constData());
    const Result read = run(withMeter(QStringLiteral("read basic --port @M"), meter));
    QVERIFY2(read.code == exitcode::kDone, read.err.constData());
    const QStringList lines = read.outLines();
    // The leading tab in the searched text ties it to the start of a field, and the line end
    // closes the value. The typed 230.5 comes back with the page's two decimals as 230.50.
    const auto shown = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.endsWith(QLatin1String("\tVoltage(V) Phase B\t230.50"));
    });
    QVERIFY2(shown != lines.end(), read.out.constData());
    // One port: the line starts with the local time, and names no port.
    QCOMPARE(shown->count(QLatin1Char('\t')), 2);
    QVERIFY2(
        QDateTime::fromString(shown->section(QLatin1Char('\t'), 0, 0), Qt::ISODateWithMs).isValid(),
        qPrintable(*shown));
}

// The fault hits the enter request, so the error value must not be sent in either row. Apparent
// power still sends the leave request, because a missing reply does not tell whether the meter
// entered calibration. Phase lag has no leave request, so its list ends after one frame.
void CliEndToEnd::aFailedStepStopsTheSequenceButCalibrationIsLeft_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QString>("message");

    QTest::newRow("apparent power: no reply to the enter request")
        << "--no-reply"
        << "calibrate apparent-power --port @M --phase B --region 2 --error 1"
        << QStringList{"FF 00 65 02 02 01 64 E0", "FF 00 65 02 00 00 67 E0"}
        << "Communication Error1 !Command:101 (enter calibration, phase B, apparent power)";
    QTest::newRow("phase lag: a bad reply to the enter request")
        << "--bad-checksum"
        << "calibrate phase-lag --port @M --phase C --region 2 --error 1"
        << QStringList{"FF 00 65 02 01 00 66 E0"}
        << "Communication Error !Command:101 (enter calibration, phase A, phase lag)";
}

void CliEndToEnd::aFailedStepStopsTheSequenceButCalibrationIsLeft()
{
    QFETCH(QString, fault);
    QFETCH(QString, line);
    QFETCH(QStringList, frames);
    QFETCH(QString, message);
    // The fault is limited to one reply, so in the apparent power row the leave request is
    // answered normally. The exit code must report the failure all the same: a later success does
    // not cover an earlier failed step.
    SimulatedMeter meter({fault, QStringLiteral("count:1")});
    QVERIFY(meter.isReady());
    const Result r = run(withMeter(line, meter));
    QCOMPARE(r.code, exitcode::kBoardFailed);
    QCOMPARE(meter.frames(QStringLiteral("rx")), frames);
    QVERIFY2(r.err.contains((meter.linkPath() + QStringLiteral(": ") + message).toUtf8()),
             r.err.constData());
}

// The number of polls is one more than the smaller of time-outs and retries. Two time-outs with
// two retries give three polls, the last one answered; with one retry there are two and the board
// fails. The energy page breaks this pattern and is polled once even though two retries are
// allowed.
void CliEndToEnd::aPollIsRetriedAfterATimeOutAsTheWindowRetriesIt_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("polls");
    QTest::addColumn<int>("code");
    QTest::newRow("two time-outs, two retries") << "basic" << 2 << 2 << 3 << exitcode::kDone;
    QTest::newRow("two time-outs, one retry") << "basic" << 2 << 1 << 2 << exitcode::kBoardFailed;
    QTest::newRow("no retries") << "distortion" << 1 << 0 << 1 << exitcode::kBoardFailed;
    QTest::newRow("the energy page is not retried")
        << "energy" << 1 << 2 << 1 << exitcode::kBoardFailed;
}

void CliEndToEnd::aPollIsRetriedAfterATimeOutAsTheWindowRetriesIt()
{
    QFETCH(QString, page);
    QFETCH(int, unanswered);
    QFETCH(int, retries);
    QFETCH(int, polls);
    QFETCH(int, code);
    SimulatedMeter meter(
        {QStringLiteral("--no-reply"), QStringLiteral("count:%1").arg(unanswered)});
    QVERIFY(meter.isReady());
    const Result r = run({QStringLiteral("read"), page, QStringLiteral("--port"), meter.linkPath(),
                          QStringLiteral("--retries"), QString::number(retries),
                          QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(r.code, code);
    QCOMPARE(meter.frames(QStringLiteral("rx")).size(), polls);
    // Failed attempts must leave no trace on the data stream: a poll that succeeds in the end
    // prints one JSON line, and one that runs out of retries prints none.
    QCOMPARE(r.outLines().size(), code == exitcode::kDone ? 1 : 0);
    if (code != exitcode::kDone)
        QVERIFY2(r.err.contains("Communication Error1 !Command:"), r.err.constData());
}

void CliEndToEnd::manyBoardsAtOnceAndAFaultyOneAffectsNoOther()
{
    // Each meter draws its own currents, so a reply read on the wrong board would show; accurate
    // meters read them exactly.
    SimulatedMeter a(
        {QStringLiteral("--currents"), QStringLiteral("1,1.5,2"), QStringLiteral("--accurate")});
    // Only this meter gets faults: some replies have a bad checksum, some never come, and the
    // others arrive in pieces. The other two must stay unaffected while it times out.
    SimulatedMeter b(
        {QStringLiteral("--currents"), QStringLiteral("3,3.5,4"), QStringLiteral("--bad-checksum"),
         QStringLiteral("0.5"), QStringLiteral("--no-reply"), QStringLiteral("0.3"),
         QStringLiteral("--split"), QStringLiteral("1"), QStringLiteral("--accurate")});
    SimulatedMeter c(
        {QStringLiteral("--currents"), QStringLiteral("5,5.5,6"), QStringLiteral("--accurate")});
    QVERIFY(a.isReady() && b.isReady() && c.isReady());
    constexpr int kPolls = 4;
    // With no retries a poll gives either one data line or one message, never both. The count of
    // B's failures further down depends on that.
    const Result r = run({QStringLiteral("read"), QStringLiteral("basic"), QStringLiteral("--port"),
                          a.linkPath() + QStringLiteral("=A"), QStringLiteral("--port"),
                          b.linkPath() + QStringLiteral("=B"), QStringLiteral("--port"),
                          c.linkPath() + QStringLiteral("=C"), QStringLiteral("--count"),
                          QString::number(kPolls), QStringLiteral("--interval"),
                          QStringLiteral("0.5"), QStringLiteral("--retries"), QStringLiteral("0"),
                          QStringLiteral("--format"), QStringLiteral("json")});

    // The faulty board fails on its own; the others answer every poll with their own values.
    QStringList order;
    // The fields are cut out as text: the board is the one character after its key, so the
    // identities must stay single letters, and the current runs up to the next quote.
    for (const QString& line : r.outLines()) {
        const QString board = line.section(QLatin1String("\"board\":\""), 1).left(1);
        order.append(board);
        const QString current = line.section(QLatin1String("\"Current(A) Phase A\":\""), 1)
                                    .section(QLatin1Char('"'), 0, 0);
        const QString expected = board == QLatin1String("A")   ? QStringLiteral("1.000000")
                                 : board == QLatin1String("B") ? QStringLiteral("3.000000")
                                                               : QStringLiteral("5.000000");
        QCOMPARE(current, expected);
    }
    QCOMPARE(order.count(QStringLiteral("A")), kPolls);
    QCOMPARE(order.count(QStringLiteral("C")), kPolls);
    QCOMPARE(a.frames(QStringLiteral("rx")).size(), kPolls);
    QCOMPARE(c.frames(QStringLiteral("rx")).size(), kPolls);
    // The faulty board is still polled the full number of times. A failure ends that poll, not the
    // board's turn in the run.
    QCOMPARE(b.frames(QStringLiteral("rx")).size(), kPolls);

    // The boards were polled side by side, not one after the other.
    QVERIFY2(order.indexOf(QStringLiteral("C")) < order.lastIndexOf(QStringLiteral("A")),
             qPrintable(order.join(QLatin1Char(' '))));
    QVERIFY2(order.indexOf(QStringLiteral("A")) < order.lastIndexOf(QStringLiteral("C")),
             qPrintable(order.join(QLatin1Char(' '))));

    // B's failures are B's, tagged with its port, and set the exit code.
    const qsizetype failedB = kPolls - order.count(QStringLiteral("B"));
    QVERIFY2(failedB > 0, "with these rates some of B's replies should have failed");
    const QStringList messages =
        QString::fromUtf8(r.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(messages.size(), failedB);
    for (const QString& m : messages)
        QVERIFY2(m.startsWith(QStringLiteral("vantrel-cli: ") + b.linkPath() +
                              QStringLiteral(": Communication Error")),
                 qPrintable(m));
    QCOMPARE(r.code, exitcode::kBoardFailed);
}

void CliEndToEnd::theJournalIsWrittenBeforeTheFrameGoesOut()
{
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    std::map<QString, ListGate> gates;
    // The gate is put in the map before the run so that its callback is in place for the first
    // request. A reference into a std::map stays valid when other entries are added.
    ListGate& gate = gates[meter.linkPath()];
    QStringList seenAtAdmit; // what the meter had received when each record was made
    // The callback runs while a request is being admitted and notes how many frames the meter has
    // logged by then. That makes the order of journaling and sending visible, which the final
    // lists could not show.
    gate.onAdmit = [&](const GatedRequest& request) {
        seenAtAdmit.append(QStringLiteral("%1:%2")
                               .arg(QChar(request.letter))
                               .arg(meter.frames(QStringLiteral("rx")).size()));
    };
    const Result r = run(withMeter(QStringLiteral("calibrate apparent-power --port @M --phase C "
                                                  "--region 5 --error 0.5 --board S/N-0042"),
                                   meter),
                         &gates);
    QVERIFY2(r.code == exitcode::kDone, r.err.constData());
    // The number after each letter is the count of frames sent before that record: 0 for the enter
    // request, 1 for the error, 2 for the leave request. Were a frame sent ahead of its record,
    // its number would be one higher.
    QCOMPARE(seenAtAdmit, (QStringList{"e:0", "d:1", "e:2"}));
    QCOMPARE(gate.entries.size(), 3);
    QCOMPARE(gate.entries[1].request.typedText, QStringLiteral("0.5"));
    QCOMPARE(gate.entries[1].request.parameters, QStringLiteral("phase C, region 5"));
    // Index 1 is the error request on both sides: the second journal entry must hold the meter's
    // second reply, byte for byte, and not that of a neighbouring step.
    QCOMPARE(
        gate.entries[1].reply,
        QByteArray::fromHex(meter.frames(QStringLiteral("tx"))[1].toLatin1().replace(' ', "")));
}

// What a refusal leaves behind depends on the step. If the enter request is refused, the meter
// never entered calibration and there is nothing to leave. If the error is refused, the enter
// frame has already gone out, so the leave frame must follow.
void CliEndToEnd::nothingIsSentWhenTheJournalCannotBeWritten_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("refusedLetters");
    QTest::addColumn<QStringList>("frames");

    QTest::newRow("a reset") << "reset all --port @M --yes"
                             << "f" << QStringList{};
    QTest::newRow("the enter request: no leave either")
        << "calibrate apparent-power --port @M --phase A --region 1 --error 0"
        << "e" << QStringList{};
    QTest::newRow("the error rate: calibration is still left")
        << "calibrate apparent-power --port @M --phase A --region 1 --error 0"
        << "d" << QStringList{"FF 00 65 02 01 01 67 E0", "FF 00 65 02 00 00 67 E0"};
}

void CliEndToEnd::nothingIsSentWhenTheJournalCannotBeWritten()
{
    QFETCH(QString, line);
    QFETCH(QString, refusedLetters);
    QFETCH(QStringList, frames);
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    std::map<QString, ListGate> gates;
    ListGate& gate = gates[meter.linkPath()];
    const QString problem = QStringLiteral("The journal is read-only: make it writable.");
    gate.onAdmit = [&](const GatedRequest& request) {
        // The refusal is set afresh for each request and cleared for letters not listed. Otherwise
        // a refused d would also block the leave request that has to come after it.
        gate.refusal = refusedLetters.contains(QChar(request.letter)) ? problem : QString();
    };
    const Result r = run(withMeter(line, meter), &gates);
    QCOMPARE(r.code, exitcode::kNotRecorded);
    QCOMPARE(meter.frames(QStringLiteral("rx")), frames);
    QVERIFY2(r.err.contains((meter.linkPath() + QStringLiteral(": Not Sent. ") + problem).toUtf8()),
             r.err.constData());
}

void CliEndToEnd::theProgramJournalsWhatItWritesInTheSharedDatabase()
{
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    QTemporaryDir data;
    QVERIFY(data.isValid());
    // Starts the real program with a data folder chosen per call. VANTREL_DATABASE is removed from
    // the copied environment so that a value set on the tester's machine cannot influence where
    // the journal goes.
    const auto runCli = [&](const QString& line, const QString& dataHome) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.remove(QStringLiteral("VANTREL_DATABASE"));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(VANTREL_CLI), withMeter(line, meter));
        cli.waitForFinished(kRunMs);
        return cli.exitCode();
    };

    // A read changes nothing and leaves the database alone.
    QCOMPARE(runCli(QStringLiteral("read basic --port @M"), data.path()), exitcode::kDone);
    QVERIFY(!QFile::exists(data.filePath(QStringLiteral("vantrel/vantrel.sqlite"))));

    QCOMPARE(runCli(QStringLiteral("calibrate setup --port @M --pulse-constant 1600 --board B-7"),
                    data.path()),
             exitcode::kDone);
    records::Database database(
        records::Location::sqliteFile(data.filePath(QStringLiteral("vantrel/vantrel.sqlite"))));
    QString problem;
    const auto rows = records::fetchJournalPage(database, {}, std::nullopt, 10, problem);
    QVERIFY2(rows.has_value(), qPrintable(problem));
    // One row is expected although the program ran twice, so the earlier read left no record
    // either.
    QCOMPARE(rows->size(), 1);
    const records::JournalRow& row = rows->at(0);
    QCOMPARE(row.program, QStringLiteral("vantrel-cli"));
    QCOMPARE(row.source, QStringLiteral("vantrel-cli"));
    QCOMPARE(row.boardIdentity, QStringLiteral("B-7"));
    QCOMPARE(row.typedText, QStringLiteral("1600"));
    QCOMPARE(row.devicePath, meter.linkPath());
    QCOMPARE(row.outcome, QStringLiteral("OK"));
    // The last frame is taken because the meter has also logged the earlier read. Spaces are
    // removed on both sides and the stored hex is made uppercase, so the comparison is about the
    // bytes and not the notation.
    QCOMPARE(row.frameHex.toUpper().remove(QLatin1Char(' ')),
             meter.frames(QStringLiteral("rx")).last().remove(QLatin1Char(' ')));

    // A data folder that cannot be made: nothing goes out, and the exit code says why.
    const int framesBefore = static_cast<int>(meter.frames(QStringLiteral("rx")).size());
    // An ordinary file stands where the data folder should be, so no folder can be made below it.
    // Unlike a folder without write permission, this also works when the tests run as root.
    const QString blocked = data.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(runCli(QStringLiteral("clear-energy --port @M --yes"), blocked),
             exitcode::kNotRecorded);
    QCOMPARE(meter.frames(QStringLiteral("rx")).size(), framesBefore);
}

void CliEndToEnd::aPortThatDoesNotOpenIsReportedAndTheOthersGoOn()
{
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    const QString missing = m_config.filePath(QStringLiteral("no-such-device"));
    // The missing port comes first, so a run that stopped at the first failure would never reach
    // the meter and the checks on its output and frames would fail.
    const Result r = run({QStringLiteral("link"), QStringLiteral("--port"), missing,
                          QStringLiteral("--port"), meter.linkPath()});
    QCOMPARE(r.code, exitcode::kPortNotOpened);
    QCOMPARE(r.outLines(),
             QStringList{meter.linkPath() +
                         QStringLiteral("\tCommunication OK !Command:65\tlink check")});
    // The port once, the device not again when it is the port itself, on one line.
    QVERIFY2(r.err.startsWith(
                 QStringLiteral("vantrel-cli: %1: could not be opened: the device does not exist")
                     .arg(missing)
                     .toUtf8()),
             r.err.constData());
    QCOMPARE(r.err.count('\n'), 1);
    QCOMPARE(meter.frames(QStringLiteral("rx")), QStringList{"FF 00 41 00 41 E0"});
}

// The rows ending in 0 frames show that help, version and usage errors are settled before anything
// is sent. The usage rows leave stdout empty, so a script reading the data gets nothing in place
// of a message.
void CliEndToEnd::theProgramSeparatesDataFromMessagesAndExitsWithTheHighestCode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");    // a piece of stdout; empty: nothing at all
    QTest::addColumn<QString>("err");    // a piece of stderr; empty: nothing at all
    QTest::addColumn<int>("framesSent"); // at the meter

    QTest::newRow("link") << "link --port @M" << exitcode::kDone << "\tCommunication OK !Command:65"
                          << "" << 1;
    // The meter's path is put in for @M inside the word as well, so the second port becomes that
    // path with "-missing" added, at which there is no device.
    QTest::newRow("a missing port and a good one")
        << "link --port @M --port @M-missing" << exitcode::kPortNotOpened
        << "\tCommunication OK !Command:65"
        << "-missing: could not be opened: the device does not exist" << 1;
    QTest::newRow("usage") << "link" << exitcode::kUsage << ""
                           << "vantrel-cli: 'link' needs --port or --ports-from. Try 'vantrel-cli "
                              "help link'.\n"
                           << 0;
    QTest::newRow("usage before any subcommand")
        << "--frobnicate" << exitcode::kUsage << ""
        << "vantrel-cli: unknown option '--frobnicate'. Try 'vantrel-cli --help'.\n"
        << 0;
    QTest::newRow("a COM name the window has not")
        << "link --port COM7" << exitcode::kUsage << ""
        << "vantrel-cli: the port 'COM7' is not one of the window's entries: give COM1, COM2 or "
           "COM6"
        << 0;
    QTest::newRow("reset without --yes") << "reset all --port @M" << exitcode::kUsage << ""
                                         << "Nothing was sent." << 0;
    // The text 220.001 has seven characters, one more than the entry takes, while 220.00 just
    // fits. The limit is on the typed text and not on the size of the number.
    QTest::newRow("a standard value too long")
        << "calibrate current-voltage --port @M --phase A --region 100% --channel voltage "
           "--standard 220.001"
        << exitcode::kUsage << ""
        << "vantrel-cli: Invalid Standard Meter Value: The entry \"Standard Meter Value\" holds "
           "\"220.001\", which is longer than the 6 characters the entry takes. Type a decimal "
           "number"
        << 0;
    QTest::newRow("a link as JSON") << "link --port @M --format json --board B-9" << exitcode::kDone
                                    << "\",\"board\":\"B-9\",\"time_utc\":\""
                                    << "" << 1;
    QTest::newRow("help of a command") << "help read" << exitcode::kDone << "  --interval 0.5|1|2|5"
                                       << "" << 0;
    QTest::newRow("a command's --help")
        << "calibrate current-voltage --help" << exitcode::kDone << "  --standard VALUE"
        << "" << 0;
    QTest::newRow("short version") << "-V" << exitcode::kDone << "vantrel-cli "
                                   << "" << 0;
    QTest::newRow("help") << "--help" << exitcode::kDone << "Usage:"
                          << "" << 0;
    QTest::newRow("version") << "--version" << exitcode::kDone << "vantrel-cli "
                             << "" << 0;
}

void CliEndToEnd::theProgramSeparatesDataFromMessagesAndExitsWithTheHighestCode()
{
    QFETCH(QString, line);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(int, framesSent);
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    QProcess cli;
    cli.start(QStringLiteral(VANTREL_CLI), withMeter(line, meter));
    QVERIFY(cli.waitForFinished(kRunMs));
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is ruled out
    // before the code is compared.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), code);
    const QByteArray stdoutBytes = cli.readAllStandardOutput();
    const QByteArray stderrBytes = cli.readAllStandardError();
    if (out.isEmpty())
        QCOMPARE(stdoutBytes, QByteArray());
    else
        QVERIFY2(stdoutBytes.contains(out.toUtf8()), stdoutBytes.constData());
    if (err.isEmpty())
        QCOMPARE(stderrBytes, QByteArray());
    else
        QVERIFY2(stderrBytes.contains(err.toUtf8()), stderrBytes.constData());
    // Every message is one line of its own, and says whose it is.
    for (const QByteArray& message : stderrBytes.split('\n')) {
        if (!message.isEmpty())
            QVERIFY2(message.startsWith("vantrel-cli: "), message.constData());
    }
    QCOMPARE(meter.frames(QStringLiteral("rx")).size(), framesSent);
}

// The codes follow the shell convention of 128 plus the signal number: SIGINT is 2 and gives 130,
// SIGTERM is 15 and gives 143.
void CliEndToEnd::pollingUntilInterruptedFinishesTheExchangeInFlight_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::newRow("Ctrl-C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

void CliEndToEnd::pollingUntilInterruptedFinishesTheExchangeInFlight()
{
    QFETCH(int, signal);
    QFETCH(int, code);
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    QProcess cli;
    // A count of 0 means polling without end, so nothing but the signal can finish this program.
    cli.start(QStringLiteral(VANTREL_CLI),
              {QStringLiteral("read"), QStringLiteral("basic"), QStringLiteral("--port"),
               meter.linkPath(), QStringLiteral("--count"), QStringLiteral("0"),
               QStringLiteral("--interval"), QStringLiteral("0.5"), QStringLiteral("--format"),
               QStringLiteral("json")});
    QVERIFY(cli.waitForStarted());
    // Polls go on past the old limit of a count: wait for three of them, then interrupt.
    QByteArray out;
    // Output arrives in pieces that need not end at a line, so the pieces are collected and the
    // line ends counted. Counting the reads could send the signal before three polls were
    // complete.
    while (out.count('\n') < 3) {
        QVERIFY2(cli.waitForReadyRead(kRunMs), "no poll came");
        out += cli.readAllStandardOutput();
    }
    QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), signal), 0);
    QVERIFY(cli.waitForFinished(kRunMs));
    // Picks up what was written after the loop's last read, including the poll that was in flight
    // when the signal came.
    out += cli.readAllStandardOutput();
    // A process ended by the signal itself would be reported as a crash. A normal exit shows that
    // the program caught the signal and finished by its own path.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), code);
    QCOMPARE(cli.readAllStandardError(), QByteArray());
    // Every poll sent was answered and printed whole: none was cut off by the signal.
    const QList<QByteArray> lines = out.split('\n');
    // An empty last piece means that the output ends with a line end, so the final record is not
    // cut off. Four polls give five pieces, and the last check expects four frames at the meter.
    QCOMPARE(lines.last(), QByteArray());
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(QJsonDocument::fromJson(lines[i]).isObject(), lines[i].constData());
    QCOMPARE(meter.frames(QStringLiteral("rx")).size(), lines.size() - 1);
}

void CliEndToEnd::anInterruptedCalibrationStillLeavesCalibration()
{
    // Interrupted while the enter request is journaled: that exchange is finished, the error
    // rate is not sent, and calibration is left as after a failure.
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    const ParsedCommandLine parsed = parseCommandLine(
        QStringList{QStringLiteral("vantrel-cli")} +
        withMeter(QStringLiteral("calibrate apparent-power --port @M --phase A --region 1 "
                                 "--error 0.5"),
                  meter));
    QVERIFY2(parsed.invocation, qPrintable(parsed.error));
    QByteArray outBytes;
    QByteArray errBytes;
    QBuffer out(&outBytes);
    QBuffer err(&errBytes);
    // The buffers write into the byte arrays above them and the run writes into the buffers. With
    // this order of declaration the run is destroyed first, then what it uses.
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    ListGate gate;
    // The callback needs the run and the run needs the gate, so the pointer starts as null and is
    // set once the run exists.
    BatchRun* running = nullptr;
    gate.onAdmit = [&](const GatedRequest&) {
        // The gate has no entries only while the first request is being admitted, so the interrupt
        // comes once, during the enter request, and is not repeated for the leave request.
        if (gate.entries.empty() && running != nullptr)
            running->interrupt(SIGINT);
    };
    Environment env;
    env.out = &out;
    env.err = &err;
    // The run takes ownership of the gate it is given, so it gets a wrapper while the gate itself
    // stays with the test.
    env.makeGate = [&gate](const BoardPort&) { return std::make_unique<LentGate>(gate); };
    BatchRun batch(*parsed.invocation, std::move(env));
    running = &batch;
    QSignalSpy finished(&batch, &BatchRun::finished);
    batch.start();
    // The wait runs the event loop in which the batch does its work, and it counts only signals
    // that arrive during the wait. The batch therefore has to finish from the event loop and not
    // inside start().
    QVERIFY(finished.wait(kRunMs));
    QCOMPARE(finished.first().first().toInt(), 130);
    // The first frame enters calibration and the second leaves it; a frame with 64 between them
    // would mean that the error value was still sent after the interrupt.
    QCOMPARE(meter.frames(QStringLiteral("rx")),
             (QStringList{"FF 00 65 02 01 01 67 E0", "FF 00 65 02 00 00 67 E0"}));
    QCOMPARE(errBytes, QByteArray());
}

void CliEndToEnd::severalPortsAreNamedInTheTextLines()
{
    SimulatedMeter a;
    SimulatedMeter b;
    QVERIFY(a.isReady() && b.isReady());
    const Result r =
        run({QStringLiteral("read"), QStringLiteral("distortion"), QStringLiteral("--port"),
             a.linkPath(), QStringLiteral("--port"), b.linkPath()});
    QVERIFY2(r.code == exitcode::kDone, r.err.constData());
    const QStringList lines = r.outLines();
    // Without a count each board is polled once, giving one line per box of page 5, the distortion
    // page, for each of the two boards.
    QCOMPARE(lines.size(), 2 * int(catalogue::boxesOf(5).size()));
    int ofA = 0;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // The port adds a field after the time, so a line has four fields where a run with one
        // port has three.
        QCOMPARE(fields.size(), 4);
        QVERIFY2(QDateTime::fromString(fields[0], Qt::ISODateWithMs).isValid(), qPrintable(line));
        QVERIFY2(fields[1] == a.linkPath() || fields[1] == b.linkPath(), qPrintable(line));
        ofA += fields[1] == a.linkPath() ? 1 : 0;
    }
    // Together with the total above, this gives both boards a full page. Which board's lines come
    // first is left open, because that depends on which one answers first.
    QCOMPARE(ofA, int(catalogue::boxesOf(5).size()));
}

// Creates a QCoreApplication, so the serial line, timers and processes have an event loop but no
// display is needed. The moc file is included below because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(CliEndToEnd)
#include "tst_cli.moc"
