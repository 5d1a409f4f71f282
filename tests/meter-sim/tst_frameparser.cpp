/*
 * Checks how a request parser cuts complete frames out of a byte stream, keeps rejected bytes
 * apart and holds back an unfinished tail. The tests feed bytes, call next() for finished frames,
 * then compare those frames and what takeDiscarded() returns. One table-driven test covers arrival
 * patterns and damaged frames; two more cover a frame that is still incomplete and a false start
 * that has to be abandoned with resynchronise().
 */
#include "frameparser.h"
#include "simtesthelpers.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::sim;
using namespace vantrel::sim::test;

class FrameParserTest : public QObject {
    Q_OBJECT
private slots:
    void cutsRequestFramesOutOfWhatArrives_data();
    void cutsRequestFramesOutOfWhatArrives();
    void waitsForTheRestOfAPartialFrame();
    void givesUpAStalledFalseStartWhenResynchronised();
};

void FrameParserTest::cutsRequestFramesOutOfWhatArrives_data()
{
    QTest::addColumn<QList<QByteArray>>("feeds");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<QByteArray>("discarded");

    const QByteArray poll = hex("FF 00 42 00 42 E0");
    const QByteArray link = hex("FF 00 41 00 41 E0");
    // Four head bytes, seven payload bytes as the length byte 07 says, a checksum and the end byte
    // make 13. The checksum is the XOR of what lies between FF and it: 62^07^01^02^01^00^00^5C^43
    // = 78.
    const QByteArray value = hex("FF 00 62 07 01 02 01 00 00 5C 43 78 E0");

    QTest::newRow("one poll") << QList{poll} << QList{poll} << QByteArray();
    QTest::newRow("calibration value with payload") << QList{value} << QList{value} << QByteArray();
    QTest::newRow("garbage before")
        << QList{hex("12 34 E0") + poll} << QList{poll} << hex("12 34 E0");
    QTest::newRow("a start byte too many") << QList{hex("FF") + poll} << QList{poll} << hex("FF");
    QTest::newRow("a false start before")
        << QList{hex("FF 00") + poll} << QList{poll} << hex("FF 00");
    // Letter 42 with length 00 is a good head, so the fault shows only at the checksum, where 00
    // stands instead of 42.
    QTest::newRow("a false start with a valid head")
        << QList{hex("FF 00 42 00 00") + poll} << QList{poll} << hex("FF 00 42 00 00");

    QList<QByteArray> bytewise;
    for (const char b : value)
        bytewise << QByteArray(1, b);
    QTest::newRow("one byte at a time") << bytewise << QList{value} << QByteArray();
    QTest::newRow("split inside the payload")
        << QList{value.left(7), value.mid(7)} << QList{value} << QByteArray();
    QTest::newRow("two frames in one read")
        << QList{link + poll} << QList{link, poll} << QByteArray();

    QByteArray badChecksum = poll;
    // Index 4 is the checksum of a frame without payload.
    badChecksum[4] = 0x43;
    QTest::newRow("bad checksum, then a good frame")
        << QList{badChecksum + link} << QList{link} << badChecksum;
    const QByteArray unknown = hex("FF 00 5A 00 5A E0");
    QTest::newRow("unknown letter") << QList{unknown + link} << QList{link} << unknown;
    // The checksum 42^01^00 = 43 is right for these bytes, so the length alone is at fault.
    const QByteArray wrongLength = hex("FF 00 42 01 00 43 E0");
    QTest::newRow("payload length not the table's")
        << QList{wrongLength + link} << QList{link} << wrongLength;
    const QByteArray wrongEnd = hex("FF 00 42 00 42 E1");
    QTest::newRow("wrong end byte") << QList{wrongEnd + link} << QList{link} << wrongEnd;
    const QByteArray wrongSecond = hex("FF 01 42 00 43 E0");
    QTest::newRow("wrong second byte") << QList{wrongSecond + link} << QList{link} << wrongSecond;
    // A reply's checksum takes in the FF as well: FF^42 = BD, where the request has 42.
    const QByteArray replyEcho = hex("FF 00 42 00 BD E0");
    QTest::newRow("a reply is no request") << QList{replyEcho} << QList<QByteArray>() << replyEcho;

    QList<QByteArray> all;
    QByteArray joined;
    for (const CommandSpec& c : kCommandTable) {
        // The payload is filled to the length the table gives, so a new table entry is tested
        // without a change here.
        const QByteArray frame = buildRequestFrame(c.letter, QByteArray(c.payloadLength, '\x01'));
        all << frame;
        joined += frame;
    }
    QTest::newRow("every letter of the table") << QList{joined} << all << QByteArray();
}

void FrameParserTest::cutsRequestFramesOutOfWhatArrives()
{
    QFETCH(QList<QByteArray>, feeds);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QByteArray, discarded);

    FrameParser parser;
    QList<QByteArray> got;
    for (const QByteArray& feed : feeds) {
        parser.feed(feed);
        // One feed may complete several frames, so next() is called until it comes back empty.
        while (const auto frame = parser.next())
            got << *frame;
    }
    QCOMPARE(got, frames);
    QCOMPARE(parser.takeDiscarded().toHex(' '), discarded.toHex(' '));
    QVERIFY(!parser.hasPartialFrame());
}

void FrameParserTest::waitsForTheRestOfAPartialFrame()
{
    FrameParser parser;
    parser.feed(hex("FF 00 62 07 01 02"));
    QVERIFY(!parser.next());
    QVERIFY(parser.hasPartialFrame());
    parser.feed(hex("01 00 00 5C 43 78 E0"));
    QCOMPARE(parser.next().value_or(QByteArray()), hex("FF 00 62 07 01 02 01 00 00 5C 43 78 E0"));
    QVERIFY(parser.takeDiscarded().isEmpty());
}

void FrameParserTest::givesUpAStalledFalseStartWhenResynchronised()
{
    // A head that promises 13 bytes, with a whole link check inside its length.
    FrameParser parser;
    parser.feed(hex("FF 00 62 07") + hex("FF 00 41 00 41 E0"));
    QVERIFY(!parser.next());
    // Ten of the 13 promised bytes are there, so without this call next() would go on waiting for
    // three more.
    parser.resynchronise();
    QCOMPARE(parser.next().value_or(QByteArray()), hex("FF 00 41 00 41 E0"));
    QCOMPARE(parser.takeDiscarded(), hex("FF 00 62 07"));
    QVERIFY(!parser.hasPartialFrame());
}

QTEST_GUILESS_MAIN(FrameParserTest)
#include "tst_frameparser.moc"
