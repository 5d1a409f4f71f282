#include "link/commandset.h"
#include "link/meterfloat.h"

#include <QTest>

using namespace vantrel;

namespace {
QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}
QByteArray withFloat(QByteArray head, double value)
{
    const auto bytes = EncodeMeterFloat(value);
    Q_ASSERT(bytes);
    for (const std::uint8_t b : *bytes)
        head.append(static_cast<char>(b));
    return head;
}
} // namespace

class RequestFrames : public QObject {
    Q_OBJECT
private slots:
    void buildsEveryDocumentedFrame_data();
    void buildsEveryDocumentedFrame();
    void refusesUnknownLettersAndWrongPayloadLengths_data();
    void refusesUnknownLettersAndWrongPayloadLengths();
    void everyTableRowBuildsAFrameOfItsLength();
};

void RequestFrames::buildsEveryDocumentedFrame_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("link check") << 'A' << QByteArray() << hex("FF 00 41 00 41 E0");
    QTest::newRow("poll basic") << 'B' << QByteArray() << hex("FF 00 42 00 42 E0");
    QTest::newRow("poll harmonic power") << 'I' << QByteArray() << hex("FF 00 49 00 49 E0");
    QTest::newRow("clear energy") << 'H' << QByteArray() << hex("FF 00 48 00 48 E0");
    QTest::newRow("mode normal") << 'h' << hex("01 00") << hex("FF 00 68 02 01 00 6B E0");
    QTest::newRow("mode calibration") << 'h' << hex("00 00") << hex("FF 00 68 02 00 00 6A E0");
    QTest::newRow("pulse 1600") << 'g' << hex("40 06") << hex("FF 00 67 02 40 06 23 E0");
    QTest::newRow("pulse 3200") << 'g' << hex("80 0C") << hex("FF 00 67 02 80 0C E9 E0");
    QTest::newRow("pulse 1200") << 'g' << hex("B0 04") << hex("FF 00 67 02 B0 04 D1 E0");
    QTest::newRow("enter apparent A") << 'e' << hex("01 01") << hex("FF 00 65 02 01 01 67 E0");
    QTest::newRow("enter apparent B") << 'e' << hex("02 01") << hex("FF 00 65 02 02 01 64 E0");
    QTest::newRow("enter apparent C") << 'e' << hex("03 01") << hex("FF 00 65 02 03 01 65 E0");
    QTest::newRow("enter phase lag A") << 'e' << hex("01 00") << hex("FF 00 65 02 01 00 66 E0");
    QTest::newRow("leave apparent") << 'e' << hex("00 00") << hex("FF 00 65 02 00 00 67 E0");
    QTest::newRow("reset all") << 'f' << hex("55 00 00 00") << hex("FF 00 66 04 55 00 00 00 37 E0");
    QTest::newRow("reset current/voltage")
        << 'f' << hex("A1 00 00 00") << hex("FF 00 66 04 A1 00 00 00 C3 E0");
    QTest::newRow("reset apparent A r1")
        << 'f' << hex("A2 A1 A1 00") << hex("FF 00 66 04 A2 A1 A1 00 C0 E0");
    QTest::newRow("reset apparent C r7")
        << 'f' << hex("A2 A3 A7 00") << hex("FF 00 66 04 A2 A3 A7 00 C4 E0");
    QTest::newRow("reset phase lag A r1")
        << 'f' << hex("A3 A1 A1 00") << hex("FF 00 66 04 A3 A1 A1 00 C1 E0");
    QTest::newRow("reset phase lag B r5")
        << 'f' << hex("A3 A2 A5 00") << hex("FF 00 66 04 A3 A2 A5 00 C6 E0");
    QTest::newRow("current 5 A r2")
        << 'b' << withFloat(hex("01 02 00"), 5) << hex("FF 00 62 07 01 02 00 00 00 A0 40 86 E0");
    QTest::newRow("voltage 220 A r2")
        << 'b' << withFloat(hex("01 02 01"), 220) << hex("FF 00 62 07 01 02 01 00 00 5C 43 78 E0");
    QTest::newRow("current 5 B r2")
        << 'b' << withFloat(hex("02 02 00"), 5) << hex("FF 00 62 07 02 02 00 00 00 A0 40 85 E0");
    QTest::newRow("current 0.5 C r1")
        << 'b' << withFloat(hex("03 01 00"), 0.5) << hex("FF 00 62 07 03 01 00 00 00 00 3F 58 E0");
    QTest::newRow("apparent 0 A r1")
        << 'd' << withFloat(hex("01 01"), 0) << hex("FF 00 64 06 01 01 00 00 00 00 62 E0");
    QTest::newRow("apparent -0.25 A r1")
        << 'd' << withFloat(hex("01 01"), -0.25) << hex("FF 00 64 06 01 01 00 00 80 BE 5C E0");
    QTest::newRow("apparent 1 A r1")
        << 'd' << withFloat(hex("01 01"), 1) << hex("FF 00 64 06 01 01 00 00 80 3F DD E0");
    QTest::newRow("apparent -2.5 B r3")
        << 'd' << withFloat(hex("02 03"), -2.5) << hex("FF 00 64 06 02 03 00 00 20 C0 83 E0");
    QTest::newRow("phase lag 0.1 A r1")
        << 'c' << withFloat(hex("01 01"), 0.1) << hex("FF 00 63 06 01 01 CC CC CC 3D 94 E0");
    QTest::newRow("phase lag 0 A r1")
        << 'c' << withFloat(hex("01 01"), 0) << hex("FF 00 63 06 01 01 00 00 00 00 65 E0");
    QTest::newRow("phase lag 0.5 A r1")
        << 'c' << withFloat(hex("01 01"), 0.5) << hex("FF 00 63 06 01 01 00 00 00 3F 5A E0");
    QTest::newRow("phase lag -2.5 C r2")
        << 'c' << withFloat(hex("03 02"), -2.5) << hex("FF 00 63 06 03 02 00 00 20 C0 84 E0");
}

void RequestFrames::buildsEveryDocumentedFrame()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    QCOMPARE(buildRequestFrame(static_cast<CommandLetter>(letter), payload).toHex(' '),
             frame.toHex(' '));
}

void RequestFrames::refusesUnknownLettersAndWrongPayloadLengths_data()
{
    QTest::addColumn<int>("letter");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("unknown letter 'J'") << int('J') << QByteArray();
    QTest::newRow("no letter") << 0 << QByteArray();
    QTest::newRow("poll with payload") << int('B') << hex("01");
    QTest::newRow("pulse constant one byte short") << int('g') << hex("40");
    QTest::newRow("value frame without its number") << int('b') << hex("01 02 00");
}

void RequestFrames::refusesUnknownLettersAndWrongPayloadLengths()
{
    QFETCH(int, letter);
    QFETCH(QByteArray, payload);
    QVERIFY(buildRequestFrame(static_cast<CommandLetter>(letter), payload).isEmpty());
}

void RequestFrames::everyTableRowBuildsAFrameOfItsLength()
{
    for (const CommandSpec& c : kCommandTable) {
        const QByteArray frame = buildRequestFrame(c.letter, QByteArray(c.payloadLength, '\x5A'));
        QCOMPARE(frame.size(), c.payloadLength + 6);
        QCOMPARE(static_cast<std::uint8_t>(frame.at(2)), c.letter);
        QCOMPARE(static_cast<std::uint8_t>(frame.back()), kFrameEnd);
    }
}

QTEST_APPLESS_MAIN(RequestFrames)
#include "tst_requestframes.moc"
