/*
 * Feeds raw request frames to a simulated meter and checks the bytes that come back. Requests are
 * built or spelled out in hex and passed with a MeterModel to replyFor, and the resulting frames
 * are checked for length, framing, checksum and contents. Number encoding is tested apart from the
 * model, by a round trip through appendMeterFloat and floatAt.
 */
#include "replies.h"
#include "simtesthelpers.h"

#include <QTest>

#include <cmath>

using namespace vantrel;
using namespace vantrel::sim;
using namespace vantrel::sim::test;

// Qt Test runs a slot once for each row made by the slot of the same name plus _data, so such a
// pair must be renamed together.
class RepliesTest : public QObject {
    Q_OBJECT
private slots:
    void answersEveryRequestWithOneFrameOfItsLayout_data();
    void answersEveryRequestWithOneFrameOfItsLayout();
    void linkCheckReplyIsTheShortestGoodReply();
    void harmonicsRepliesHoldTheFundamentalsAndTheirPhasesOwnSpectrum();
    void largeAndOddNumbersStillTravelAsMeterNumbers_data();
    void largeAndOddNumbersStillTravelAsMeterNumbers();
    void framesThatAreNoRequestGetNoReply();
};

void RepliesTest::answersEveryRequestWithOneFrameOfItsLayout_data()
{
    // Column names and types must match the QFETCH calls in the test function.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("length");

    // The lengths count the whole frame. Six bytes are four leading bytes, the checksum and the
    // closing E0, with no data between.
    QTest::newRow("A link check") << request('A') << 6;
    QTest::newRow("B basic parameters") << request('B') << 104;
    QTest::newRow("C phase A harmonics") << request('C') << 132;
    QTest::newRow("D phase B harmonics") << request('D') << 132;
    QTest::newRow("E phase C harmonics") << request('E') << 132;
    QTest::newRow("F distortion") << request('F') << 30;
    QTest::newRow("G energy") << request('G') << 42;
    QTest::newRow("H clear energy") << request('H') << 6;
    QTest::newRow("I harmonic power") << request('I') << 54;
    QTest::newRow("b standard value") << request('b', hex("01 02 01"), 220.0) << 6;
    QTest::newRow("c phase error") << request('c', hex("01 01"), 0.1) << 6;
    QTest::newRow("d apparent error") << request('d', hex("01 01"), -0.25) << 6;
    QTest::newRow("e enter apparent") << request('e', hex("01 01")) << 6;
    QTest::newRow("e leave") << request('e', hex("00 00")) << 6;
    QTest::newRow("f reset all") << request('f', hex("55 00 00 00")) << 6;
    QTest::newRow("f reset phase lag") << request('f', hex("A3 A2 A5 00")) << 6;
    QTest::newRow("g pulse constant") << request('g', hex("40 06")) << 6;
    QTest::newRow("h working mode") << request('h', hex("01 00")) << 6;
    // Refused requests are answered all the same.
    QTest::newRow("b refused") << request('b', hex("04 02 01"), 220.0) << 6;
    QTest::newRow("f refused") << request('f', hex("77 00 00 00")) << 6;
}

void RepliesTest::answersEveryRequestWithOneFrameOfItsLayout()
{
    QFETCH(QByteArray, request);
    QFETCH(int, length);
    // The fetched variable hides the request() helper in this function.
    QVERIFY(!request.isEmpty());

    MeterModel model;
    const QByteArray reply = replyFor(model, request);
    // A failed QCOMPARE leaves the function, so a reply of the wrong size is never indexed below.
    QCOMPARE(reply.size(), length);
    QCOMPARE(replyLength(static_cast<std::uint8_t>(request[2])), length);
    QCOMPARE(static_cast<std::uint8_t>(reply[0]), 0xFF);
    QCOMPARE(static_cast<std::uint8_t>(reply[1]), 0x00);
    // The reply carries the request's code plus one: 'A' (41) is answered with 42.
    QCOMPARE(static_cast<std::uint8_t>(reply[2]), static_cast<std::uint8_t>(request[2] + 1));
    std::uint8_t checksum = 0;
    // The XOR takes in the leading FF and stops before the checksum itself; in a six-byte reply it
    // covers bytes 0 to 3.
    for (qsizetype i = 0; i < reply.size() - 2; ++i)
        checksum ^= static_cast<std::uint8_t>(reply[i]);
    QCOMPARE(static_cast<std::uint8_t>(reply[reply.size() - 2]), checksum);
    QCOMPARE(static_cast<std::uint8_t>(reply[reply.size() - 1]), 0xE0);
}

void RepliesTest::linkCheckReplyIsTheShortestGoodReply()
{
    MeterModel model;
    // The reply's checksum is FF ^ 00 ^ 42 ^ 00 = BD. The request's 41 leaves the leading FF out.
    QCOMPARE(replyFor(model, hex("FF 00 41 00 41 E0")).toHex(' '), QByteArray("ff 00 42 00 bd e0"));
}

void RepliesTest::harmonicsRepliesHoldTheFundamentalsAndTheirPhasesOwnSpectrum()
{
    ManualClock clock;
    MeterModel model(clock.clock());
    // Read once and compared exactly with every reply below, so the model's readings must not
    // change in between.
    const Readings readings = model.readings();
    for (int p = 0; p < kPhases; ++p) {
        // Phase indexes 0, 1 and 2 ask with 'C', 'D' and 'E'.
        const QByteArray reply = replyFor(model, request(static_cast<char>('C' + p)));
        QCOMPARE(wordAt(reply, 4), 1000);
        QCOMPARE(wordAt(reply, 66), 0);
        QCOMPARE(wordAt(reply, 68), 1000);
        for (int n = 2; n <= 31; ++n) {
            // Orders 2 to 31 fill offsets 6 to 64 for voltage and 70 to 128 for current; the
            // checksum and E0 then end the frame at 132 bytes.
            QCOMPARE(wordAt(reply, 6 + 2 * (n - 2)), readings.phase[p].voltageHarmonics[n - 2]);
            QCOMPARE(wordAt(reply, 70 + 2 * (n - 2)), readings.phase[p].currentHarmonics[n - 2]);
        }
    }
    // Odd orders dominate and decay: the 3rd current harmonic is the largest, the 31st small.
    const auto& a = readings.phase[0].currentHarmonics;
    // The index is the order minus 2: a[1] is the 3rd harmonic and a[29] the 31st.
    QVERIFY(*std::max_element(a.begin(), a.end()) == a[1]);
    QVERIFY(a[29] < a[1] / 10);
    // If the phases had equal spectra, the loop above could not notice a reply holding the wrong
    // phase.
    QVERIFY(readings.phase[0].currentHarmonics != readings.phase[1].currentHarmonics);
}

void RepliesTest::largeAndOddNumbersStillTravelAsMeterNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("ordinary") << 220.0 << 220.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("beyond the meter's own encoding") << 1.0e9 << 1.0e9;
    QTest::newRow("negative beyond it") << -5.0e7 << -5.0e7;
    QTest::newRow("too small for it") << 1.0e-40 << 0.0;
    QTest::newRow("not a number") << std::nan("") << 0.0;
}

void RepliesTest::largeAndOddNumbersStillTravelAsMeterNumbers()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QByteArray out;
    appendMeterFloat(out, value);
    QCOMPARE(out.size(), 4);
    const double decoded = floatAt(out, 0);
    QVERIFY2(near(decoded, expected, 1e-7), qPrintable(QString::number(decoded, 'g', 17)));
    // Rounded toward zero, like the meter's own encoding.
    QVERIFY(std::abs(decoded) <= std::abs(value) || std::isnan(value));
}

void RepliesTest::framesThatAreNoRequestGetNoReply()
{
    MeterModel model;
    // Cut off right after the command byte.
    QVERIFY(replyFor(model, hex("FF 00 42")).isEmpty());
    QVERIFY(replyFor(model, hex("FF 00 5A 00 5A E0")).isEmpty());
    // 62 is 'b', a known command, but here without its parameters. Unlike the refused 'b' row
    // above, it gets no reply at all.
    QVERIFY(replyFor(model, hex("FF 00 62 00 62 E0")).isEmpty());
}

QTEST_GUILESS_MAIN(RepliesTest)
#include "tst_replies.moc"
