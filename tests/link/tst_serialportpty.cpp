#include "fakeprompts.h"
#include "feedback/statuspanels.h"
#include "link/meterlink.h"
#include "link/qserialportline.h"
#include "pty.h"

#include <QSignalSpy>
#include <QTest>

using namespace vantrel;

// The real QSerialPort line against a pseudo-terminal, as the simulated meter uses it.
class SerialPortPty : public QObject {
    Q_OBJECT
private slots:
    void linkCheckReachesTheFarEnd();
    void repliesRaiseOneReceivedNotification();
    void closesPortWhenTheLineIsHungUp();
    void opensADeviceByItsPathAsGiven();
    void aLineHoldingReceptionStaysSilentAndReadsEverythingAtTheEnd();
    void aReadIsSizedToItsBytes_data();
    void aReadIsSizedToItsBytes();
};

void SerialPortPty::linkCheckReachesTheFarEnd()
{
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    qputenv("VANTREL_COM6", pty.slavePath().toLocal8Bit());
    QSerialPortLine line;
    test::FakePrompts prompts;
    StatusPanels status;
    NoJournalGate gate;
    MeterLink link(line, prompts, status, gate);

    link.choosePort(6);
    QVERIFY2(line.isOpen(), qPrintable(prompts.texts().join('|')));
    QCOMPARE(line.devicePath(), pty.slavePath());
    link.linkCheck();
    QCOMPARE(pty.read(6).toHex(' '), QByteArray("ff 00 41 00 41 e0"));
}

void SerialPortPty::repliesRaiseOneReceivedNotification()
{
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    qputenv("VANTREL_COM1", pty.slavePath().toLocal8Bit());
    QSerialPortLine line;
    QVERIFY(line.open(1));
    QSignalSpy notified(&line, &SerialLine::notified);
    QVERIFY(pty.write(QByteArray::fromHex("FF004200BDE0")));
    QVERIFY(notified.wait(2000));
    QCOMPARE(notified.first().first().toInt(), SerialEvent::Received);
    QCOMPARE(line.readAll(), QByteArray::fromHex("FF004200BDE0"));
}

void SerialPortPty::closesPortWhenTheLineIsHungUp()
{
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    qputenv("VANTREL_COM2", pty.slavePath().toLocal8Bit());
    QSerialPortLine line;
    QVERIFY(line.open(2));
    QSignalSpy notified(&line, &SerialLine::notified);
    pty.closeMaster();
    QTRY_VERIFY_WITH_TIMEOUT(!line.isOpen(), 3000);
    // One LineLost, not a flood of errors: the closed port raises nothing more.
    int lost = 0;
    for (const auto& args : notified)
        lost += args.first().toInt() == SerialEvent::LineLost ? 1 : 0;
    QCOMPARE(lost, 1);
    QVERIFY(!line.write(QByteArray::fromHex("FF00410041E0")));
}

void SerialPortPty::opensADeviceByItsPathAsGiven()
{
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    QSerialPortLine line;
    QVERIFY(line.openDevice(pty.slavePath()));
    QCOMPARE(line.devicePath(), pty.slavePath());
    QVERIFY(line.write(QByteArray::fromHex("FF00410041E0")));
    QCOMPARE(pty.read(6).toHex(' '), QByteArray("ff 00 41 00 41 e0"));

    const QString missing = pty.slavePath() + QStringLiteral("-missing");
    QVERIFY(!line.openDevice(missing));
    QVERIFY(!line.isOpen());
    QCOMPARE(line.devicePath(), missing);
}

void SerialPortPty::aLineHoldingReceptionStaysSilentAndReadsEverythingAtTheEnd()
{
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    QSerialPortLine line;
    QVERIFY(line.openDevice(pty.slavePath()));
    QSignalSpy notified(&line, &SerialLine::notified);

    QVERIFY(pty.write(QByteArray::fromHex("FF0043")));
    QVERIFY(notified.wait(2000));
    QCOMPARE(notified.size(), 1);
    line.setReceiving(false);
    QVERIFY(pty.write(QByteArray::fromHex("0102")));
    QVERIFY(pty.write(QByteArray::fromHex("03BDE0")));
    // The pieces that come while the line holds reception raise nothing.
    QVERIFY(!notified.wait(300));
    QCOMPARE(notified.size(), 1);
    QCOMPARE(line.readAll().toHex(' '), QByteArray("ff 00 43 01 02 03 bd e0"));

    // Reading resumed reception: the next bytes notify again.
    QVERIFY(pty.write(QByteArray::fromHex("FF")));
    QVERIFY(notified.wait(2000));
    QCOMPARE(line.readAll().toHex(' '), QByteArray("ff"));
}

QTEST_GUILESS_MAIN(SerialPortPty)
#include "tst_serialportpty.moc"

void SerialPortPty::aReadIsSizedToItsBytes_data()
{
    QTest::addColumn<bool>("holding");
    QTest::newRow("receiving") << false;
    QTest::newRow("holding reception") << true;
}

void SerialPortPty::aReadIsSizedToItsBytes()
{
    // The port reads into a whole chunk; a reply handed on in it would keep the chunk alive
    // wherever the reply is kept.
    QFETCH(bool, holding);
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    QSerialPortLine line;
    QVERIFY(line.openDevice(pty.slavePath()));
    QSignalSpy notified(&line, &SerialLine::notified);
    QVERIFY(pty.write(QByteArray::fromHex("FF0043")));
    QVERIFY(notified.wait(2000));
    if (holding) {
        line.setReceiving(false);
        QVERIFY(pty.write(QByteArray::fromHex("01BDE0")));
    }

    const QByteArray reply = line.readAll();

    QVERIFY(reply.startsWith(QByteArray::fromHex("FF0043")));
    QVERIFY2(
        reply.capacity() < 64,
        qPrintable(QStringLiteral("%1 bytes kept for %2").arg(reply.capacity()).arg(reply.size())));
}
