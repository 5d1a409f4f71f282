#include "link/commandset.h"
#include "link/meterfloat.h"
#include "link/requests.h"

#include <QTest>

using namespace vantrel;

Q_DECLARE_METATYPE(vantrel::Request)

namespace {
QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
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
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("words");

    using namespace requests;
    const auto f = [](double v) { return EncodeMeterFloat(v).value(); };
    QTest::newRow("link check") << plain('A') << hex("FF 00 41 00 41 E0") << "";
    QTest::newRow("poll basic") << plain('B') << hex("FF 00 42 00 42 E0") << "";
    QTest::newRow("poll harmonic power") << plain('I') << hex("FF 00 49 00 49 E0") << "";
    QTest::newRow("clear energy") << plain('H') << hex("FF 00 48 00 48 E0") << "";
    QTest::newRow("mode normal") << workingMode(1) << hex("FF 00 68 02 01 00 6B E0")
                                 << "normal measurement mode";
    QTest::newRow("mode calibration")
        << workingMode(0) << hex("FF 00 68 02 00 00 6A E0") << "calibration mode";
    QTest::newRow("pulse 1600") << pulseConstant(1600) << hex("FF 00 67 02 40 06 23 E0")
                                << "pulse constant 1600";
    QTest::newRow("pulse 3200") << pulseConstant(3200) << hex("FF 00 67 02 80 0C E9 E0")
                                << "pulse constant 3200";
    QTest::newRow("pulse 1200") << pulseConstant(1200) << hex("FF 00 67 02 B0 04 D1 E0")
                                << "pulse constant 1200";
    QTest::newRow("enter apparent A") << enterCalibration(1, 1) << hex("FF 00 65 02 01 01 67 E0")
                                      << "enter calibration, phase A, apparent power";
    QTest::newRow("enter apparent B") << enterCalibration(2, 1) << hex("FF 00 65 02 02 01 64 E0")
                                      << "enter calibration, phase B, apparent power";
    QTest::newRow("enter apparent C") << enterCalibration(3, 1) << hex("FF 00 65 02 03 01 65 E0")
                                      << "enter calibration, phase C, apparent power";
    QTest::newRow("enter phase lag A") << enterCalibration(1, 0) << hex("FF 00 65 02 01 00 66 E0")
                                       << "enter calibration, phase A, phase lag";
    QTest::newRow("leave apparent")
        << leaveCalibration() << hex("FF 00 65 02 00 00 67 E0") << "leave calibration";
    QTest::newRow("reset all") << resetAll() << hex("FF 00 66 04 55 00 00 00 37 E0")
                               << "reset all calibration";
    QTest::newRow("reset current/voltage")
        << resetCurrentVoltage() << hex("FF 00 66 04 A1 00 00 00 C3 E0")
        << "reset current / voltage calibration";
    QTest::newRow("reset apparent A r1")
        << resetApparentPower(1, 1) << hex("FF 00 66 04 A2 A1 A1 00 C0 E0")
        << "reset apparent power calibration, phase A, region 1";
    QTest::newRow("reset apparent C r7")
        << resetApparentPower(3, 7) << hex("FF 00 66 04 A2 A3 A7 00 C4 E0")
        << "reset apparent power calibration, phase C, region 7";
    QTest::newRow("reset phase lag A r1")
        << resetPhaseLag(1, 1) << hex("FF 00 66 04 A3 A1 A1 00 C1 E0")
        << "reset phase lag calibration, phase A, region 1";
    QTest::newRow("reset phase lag B r5")
        << resetPhaseLag(2, 5) << hex("FF 00 66 04 A3 A2 A5 00 C6 E0")
        << "reset phase lag calibration, phase B, region 5";
    QTest::newRow("current 5 A r2")
        << standardValue(1, 2, 0, f(5)) << hex("FF 00 62 07 01 02 00 00 00 A0 40 86 E0")
        << "phase A, region 100%, channel current";
    QTest::newRow("voltage 220 A r2")
        << standardValue(1, 2, 1, f(220)) << hex("FF 00 62 07 01 02 01 00 00 5C 43 78 E0")
        << "phase A, region 100%, channel voltage";
    QTest::newRow("current 5 B r2")
        << standardValue(2, 2, 0, f(5)) << hex("FF 00 62 07 02 02 00 00 00 A0 40 85 E0")
        << "phase B, region 100%, channel current";
    QTest::newRow("current 0.5 C r1")
        << standardValue(3, 1, 0, f(0.5)) << hex("FF 00 62 07 03 01 00 00 00 00 3F 58 E0")
        << "phase C, region 10%, channel current";
    QTest::newRow("apparent 0 A r1")
        << errorRate(1, 1, f(0)) << hex("FF 00 64 06 01 01 00 00 00 00 62 E0")
        << "phase A, region 1";
    QTest::newRow("apparent -0.25 A r1")
        << errorRate(1, 1, f(-0.25)) << hex("FF 00 64 06 01 01 00 00 80 BE 5C E0")
        << "phase A, region 1";
    QTest::newRow("apparent 1 A r1")
        << errorRate(1, 1, f(1)) << hex("FF 00 64 06 01 01 00 00 80 3F DD E0")
        << "phase A, region 1";
    QTest::newRow("apparent -2.5 B r3")
        << errorRate(2, 3, f(-2.5)) << hex("FF 00 64 06 02 03 00 00 20 C0 83 E0")
        << "phase B, region 3";
    QTest::newRow("phase lag 0.1 A r1")
        << phaseError(1, 1, f(0.1)) << hex("FF 00 63 06 01 01 CC CC CC 3D 94 E0")
        << "phase A, region 1";
    QTest::newRow("phase lag 0 A r1")
        << phaseError(1, 1, f(0)) << hex("FF 00 63 06 01 01 00 00 00 00 65 E0")
        << "phase A, region 1";
    QTest::newRow("phase lag 0.5 A r1")
        << phaseError(1, 1, f(0.5)) << hex("FF 00 63 06 01 01 00 00 00 3F 5A E0")
        << "phase A, region 1";
    QTest::newRow("phase lag -2.5 C r2")
        << phaseError(3, 2, f(-2.5)) << hex("FF 00 63 06 03 02 00 00 20 C0 84 E0")
        << "phase C, region 2";
}

void RequestFrames::buildsEveryDocumentedFrame()
{
    QFETCH(Request, request);
    QFETCH(QByteArray, frame);
    QFETCH(QString, words);
    QCOMPARE(buildRequestFrame(request.letter, request.payload).toHex(' '), frame.toHex(' '));
    QCOMPARE(request.parameters, words);
    // A number's four bytes, as the record shows them, are the ones the frame carries.
    if (!request.encodedValue.isEmpty()) {
        const QByteArray value = QByteArray::fromHex(request.encodedValue.toLatin1());
        QVERIFY(frame.contains(value));
    }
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
