#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/meterlink.h"
#include "listgate.h"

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
    MeterLink link{line, prompts, status, gate};
};
} // namespace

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
    QSignalSpy checked(&f.link, &MeterLink::checkedPortChanged);
    f.link.choosePort(port);
    QCOMPARE(f.line.openedPort(), port);
    QCOMPARE(f.link.checkedPort(), port);
    QCOMPARE(checked.size(), 1);
    QCOMPARE(f.status.text(StatusPanels::Port), panel1);
    QVERIFY(f.prompts.shown().isEmpty());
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
    QCOMPARE(f.link.checkedPort(), 2);
    QCOMPARE(f.status.text(StatusPanels::Port), QStringLiteral("COM2"));
    QCOMPARE(f.prompts.shown().size(), 1);
    QCOMPARE(f.prompts.shown()[0].kind, FakePrompts::Kind::Warn);
    QCOMPARE(f.prompts.shown()[0].title, QStringLiteral("Error Message"));
    QCOMPARE(f.prompts.shown()[0].text, QStringLiteral("Serial Port Failure"));
    f.prompts.take();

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
    QCOMPARE(f.link.LastCommand(), CommandLetter{0});
    QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("Open port firstly"));
    QCOMPARE(f.prompts.texts(), QStringList{QStringLiteral("Open RS232 Port firstly!")});
}

void MeterLinkTest::linkCheckWritesItsFrameAndSaysLink()
{
    Fixture f;
    f.link.choosePort(1);
    f.status.set(StatusPanels::Outcome, QStringLiteral("Communication OK !Command:66"));
    f.link.linkCheck();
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
    QCOMPARE(f.line.written(), QList<QByteArray>{QByteArray::fromHex("FF006702400623E0")});
}

void MeterLinkTest::exitClosesAnOpenPortAndUnchecksIt()
{
    Fixture f;
    f.link.choosePort(2);
    f.link.closeForExit();
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.line.closeCount(), 1);
    QCOMPARE(f.link.checkedPort(), 0);
}

void MeterLinkTest::exitWithNoPortChosenTouchesNothing()
{
    Fixture f;
    QSignalSpy checked(&f.link, &MeterLink::checkedPortChanged);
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
    QTRY_COMPARE(f.prompts.shown().size(), 1);
    QCOMPARE(f.prompts.shown()[0].title, QStringLiteral("Serial Port Lost"));
    QVERIFY(f.prompts.shown()[0].text.contains(QStringLiteral("COM1")));
    QCOMPARE(f.link.checkedPort(), 1); // choosing it again reopens it
    QVERIFY(!f.link.PortOpenCheck(QStringLiteral("x")));
}

QTEST_GUILESS_MAIN(MeterLinkTest)
#include "tst_meterlink.moc"
