/*
 * Puts a LineTap over a fake serial line and checks both of its duties: handing operations and
 * notifications on unchanged, and recording the traffic as rows. A write is handed out as a row at
 * once, while a read is held back until the notification has been handled, so that an outcome
 * stated after it can join its row. Most tests set a handler on the Rig, let bytes arrive, notify,
 * and compare the rows as strings. Sequence numbers start at 1 and keep growing when rows are
 * dropped or cleared, which is what rowsAfter builds on.
 */
#include "fakeserialline.h"
#include "link/commandset.h"
#include "link/linetap.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace vantrel;
using vantrel::test::FakeSerialLine;

namespace {

using Handler = std::function<void(FakeSerialLine&, LineTap&)>;

// Lets frames be written as spaced byte pairs: "FF 00 42" gives three bytes. QByteArray::fromHex
// skips characters that are not hex digits, so a typing slip shortens the frame without an error.
QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// A row as "direction|hex|note", so that a failing comparison shows the whole row.
QString described(const TrafficRow& row)
{
    // Indexed by the value of the direction, so the order here must match the enumeration, and a
    // new direction needs an entry or the lookup runs past the end.
    static const char* const directions[] = {"sent", "received", "none"};
    return QStringLiteral("%1|%2|%3")
        .arg(QLatin1String(directions[static_cast<int>(row.direction)]),
             QString::fromLatin1(row.bytes.toHex(' ').toUpper()), row.note);
}

QStringList described(const std::deque<TrafficRow>& rows)
{
    QStringList out;
    for (const TrafficRow& r : rows)
        out.append(described(r));
    return out;
}

// Takes what a QSignalSpy on rowAdded has collected, one argument list for each signal, so that
// the rows handed out can be compared in the same form as the rows kept.
QStringList described(const QList<QList<QVariant>>& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out.append(described(args.at(0).value<TrafficRow>()));
    return out;
}

// The tap over a fake line, on a clock that moves 10 ms a reading, with a receiver of the tap's
// notifications standing in for the reply handler.
struct Rig {
    // Declared before the tap, which is built on a reference to it: members are made in this order
    // and destroyed in reverse, so the line outlives the tap.
    FakeSerialLine line;
    LineTap tap{line};
    qint64 now = 1'000'000;
    Handler handler;

    Rig()
    {
        qRegisterMetaType<TrafficRow>();
        // The clock steps before it answers, so the first reading is 1'000'010. The lambdas here
        // hold the Rig's own address, which is why a Rig has to stay where it was made.
        tap.setClock([this] { return now += 10; });
        // The handler is looked up at each notification, so a test may set it after the Rig is
        // built; with none set the notification passes without effect. The call is direct: the
        // handler has finished by the time the tap's signal returns.
        QObject::connect(&tap, &SerialLine::notified, [this](int) {
            if (handler)
                handler(line, tap);
        });
        // Opened here so that writes are accepted. The test of a refused write closes it again.
        line.open(1);
    }
};

} // namespace

// Lets a Handler be a column of test data. It has to stand outside the namespaces and ahead of the
// first use of the type in addColumn.
Q_DECLARE_METATYPE(Handler)

class LineTapTest : public QObject {
    Q_OBJECT
private slots:
    void passesEveryOperationThroughToTheLine();
    void passesEveryNotificationOn_data();
    void passesEveryNotificationOn();
    void aRequestRowCarriesItsPurposeFromTheCommandTable_data();
    void aRequestRowCarriesItsPurposeFromTheCommandTable();
    void aRefusedWriteIsRecordedAsNotWritten();
    void bytesAreMarkedByWhatTheHandlerDidWithThem_data();
    void bytesAreMarkedByWhatTheHandlerDidWithThem();
    void aReadTakesTheOutcomeStatedRightAfterIt_data();
    void aReadTakesTheOutcomeStatedRightAfterIt();
    void anOutcomeWithNoReadBeforeItIsARowOfItsOwn();
    void anEmptyOutcomeMakesNoRow();
    void aReadIsHandedOutOnceItsNotificationIsHandled();
    void theRingKeepsTheNewest2000Rows();
    void theRingKeepsOnlyTheBytesOfARead();
    void rowsAfterGivesOnlyNewerRows_data();
    void rowsAfterGivesOnlyNewerRows();
    void clearEmptiesTheRowsAndKeepsCounting();
};

// The steps share one line and depend on their order: the port is open for the write and the
// reads, closed by the tap, then opened again by device path. Each effect is checked on the fake
// line or read back through the tap.
void LineTapTest::passesEveryOperationThroughToTheLine()
{
    FakeSerialLine line;
    LineTap tap(line);
    QVERIFY(tap.open(2));
    QCOMPARE(line.openedPort(), 2);
    QVERIFY(tap.isOpen());
    QCOMPARE(tap.devicePath(), QStringLiteral("/dev/fake2"));
    QVERIFY(tap.write(hex("FF 00 41 00 41 E0")));
    QCOMPARE(line.written(), QList<QByteArray>{hex("FF 00 41 00 41 E0")});
    // arrive() only puts bytes into the line's buffer. It sends no notification, so the tap is
    // asked for them directly.
    line.arrive(hex("FF 00 42"));
    QCOMPARE(tap.readAll(), hex("FF 00 42"));
    line.arrive(hex("01"));
    // The byte 01 is still unread at this point, so the test shows that the call reaches the line
    // and empties its buffer.
    tap.clearBuffers();
    QCOMPARE(line.clearCount(), 1);
    QVERIFY(line.pending().isEmpty());
    QVERIFY(!tap.waitForReadyRead(0));
    tap.close();
    QVERIFY(!line.isOpen());
    QVERIFY(tap.openDevice(QStringLiteral("/dev/pts/7")));
    QCOMPARE(tap.devicePath(), QStringLiteral("/dev/pts/7"));
    line.setDeviceFails(QStringLiteral("/dev/missing"));
    QVERIFY(!tap.openDevice(QStringLiteral("/dev/missing")));
    QCOMPARE(tap.openFailure().devicePath, QStringLiteral("/dev/missing"));
}

void LineTapTest::passesEveryNotificationOn_data()
{
    QTest::addColumn<int>("eventCode");
    QTest::newRow("bytes received") << SerialEvent::Received;
    QTest::newRow("line error") << SerialEvent::LineError;
    QTest::newRow("line lost") << SerialEvent::LineLost;
}

void LineTapTest::passesEveryNotificationOn()
{
    QFETCH(int, eventCode);
    Rig rig;
    // The spy listens to the tap, not to the line, so it sees only what the tap sends on: one
    // signal for each notification, with the same code.
    QSignalSpy passed(&rig.tap, &SerialLine::notified);
    rig.line.notify(eventCode);
    QCOMPARE(passed.size(), 1);
    QCOMPARE(passed.at(0).at(0).toInt(), eventCode);
}

void LineTapTest::aRequestRowCarriesItsPurposeFromTheCommandTable_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QString>("purpose");
    // The rows come from the command table itself, so a command added there is covered without a
    // change here.
    for (const CommandSpec& row : kCommandTable)
        QTest::newRow(row.purpose)
            << static_cast<char>(row.letter) << QString::fromLatin1(row.purpose);
}

void LineTapTest::aRequestRowCarriesItsPurposeFromTheCommandTable()
{
    QFETCH(char, letter);
    QFETCH(QString, purpose);
    Rig rig;
    const auto code = static_cast<CommandLetter>(letter);
    // The payload is filled up to the length the table gives for the command. findCommand cannot
    // come back empty-handed, as the letter was taken from that same table.
    const QByteArray frame =
        buildRequestFrame(code, QByteArray(findCommand(code)->payloadLength, '\x01'));
    QSignalSpy added(&rig.tap, &LineTap::rowAdded);

    QVERIFY(rig.tap.write(frame));

    QCOMPARE(rig.tap.rows().size(), std::size_t{1});
    const TrafficRow& row = rig.tap.rows().front();
    QCOMPARE(row.direction, TrafficRow::Direction::Sent);
    QCOMPARE(row.bytes, frame);
    QCOMPARE(row.note, purpose);
    // The first reading of the Rig's clock, 1'000'000 + 10: the write has asked for the time just
    // once.
    QCOMPARE(row.timeMs, qint64{1'000'010});
    QCOMPARE(added.size(), 1);
}

// A closed line makes the write fail. The tap returns that failure and still keeps the frame, with
// the refusal added after the purpose, so the record also shows requests that never went out.
void LineTapTest::aRefusedWriteIsRecordedAsNotWritten()
{
    Rig rig;
    rig.line.close();
    QVERIFY(!rig.tap.write(buildRequestFrame('B')));
    QCOMPARE(
        described(rig.tap.rows()),
        QStringList{QStringLiteral(
            "sent|FF 00 42 00 42 E0|poll basic parameters; not written: the port refused it")});
}

void LineTapTest::bytesAreMarkedByWhatTheHandlerDidWithThem_data()
{
    QTest::addColumn<int>("eventCode");
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<QStringList>("rows");

    // The two extra bytes arrive between the read and the emptying. They must get a row of their
    // own, which means the tap collects what is pending before it lets the line drop it.
    const Handler readsThenMoreCome = [](FakeSerialLine& line, LineTap& tap) {
        tap.readAll();
        line.arrive(hex("E0 77"));
        tap.clearBuffers();
    };
    // Used with two event codes, and the note depends on which: unread bytes emptied after
    // Received are marked as not awaited, those emptied after a line error as discarded.
    const Handler onlyEmpties = [](FakeSerialLine&, LineTap& tap) { tap.clearBuffers(); };
    const Handler readsAll = [](FakeSerialLine&, LineTap& tap) {
        tap.readAll();
        tap.clearBuffers();
    };

    QTest::newRow("a read, then what came after it is emptied: discarded")
        << SerialEvent::Received << readsThenMoreCome
        << QStringList{"received|FF 00 43|", "received|E0 77|discarded"};
    QTest::newRow("emptied unread while no reply was awaited")
        << SerialEvent::Received << onlyEmpties
        << QStringList{"received|FF 00 43|no request awaited"};
    // Emptying a buffer that holds nothing adds no row.
    QTest::newRow("all read, nothing left to empty")
        << SerialEvent::Received << readsAll << QStringList{"received|FF 00 43|"};
    QTest::newRow("emptied on a line error: discarded")
        << SerialEvent::LineError << onlyEmpties << QStringList{"received|FF 00 43|discarded"};
}

void LineTapTest::bytesAreMarkedByWhatTheHandlerDidWithThem()
{
    QFETCH(int, eventCode);
    QFETCH(Handler, handler);
    QFETCH(QStringList, rows);
    Rig rig;
    rig.handler = handler;

    // Arrival and notification are separate steps here so that the row's event code can be used;
    // deliver() would not let the test choose it.
    rig.line.arrive(hex("FF 00 43"));
    rig.line.notify(eventCode);

    QCOMPARE(described(rig.tap.rows()), rows);
    QVERIFY(rig.line.pending().isEmpty());
}

void LineTapTest::aReadTakesTheOutcomeStatedRightAfterIt_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("good") << "Communication OK !Command:66";
    QTest::newRow("bad") << "Communication Error !Command:67";
}

void LineTapTest::aReadTakesTheOutcomeStatedRightAfterIt()
{
    QFETCH(QString, outcome);
    Rig rig;
    // The outcome is stated after the read and before the notification ends, while the row is
    // still held back. That is what lets it become the note of that row instead of a second one.
    rig.handler = [&](FakeSerialLine&, LineTap& tap) {
        tap.readAll();
        tap.noteOutcome(outcome);
        tap.clearBuffers();
    };
    QSignalSpy added(&rig.tap, &LineTap::rowAdded);

    rig.line.deliver(hex("FF 00 43 00 BC E0"));

    const QStringList expected{QStringLiteral("received|FF 00 43 00 BC E0|") + outcome};
    QCOMPARE(described(rig.tap.rows()), expected);
    // Handed out once, with its outcome.
    QCOMPARE(described(added), expected);
}

// No bytes came in, so there is no read for the outcome to join, and it is not added to the row of
// the request either. The new row has no direction and no bytes, hence the empty middle part in
// "none||".
void LineTapTest::anOutcomeWithNoReadBeforeItIsARowOfItsOwn()
{
    Rig rig;
    rig.tap.write(buildRequestFrame('D'));
    rig.tap.noteOutcome(QStringLiteral("Communication Error1 !Command:68"));
    QCOMPARE(described(rig.tap.rows()),
             (QStringList{"sent|FF 00 44 00 44 E0|poll phase B harmonics",
                          "none||Communication Error1 !Command:68"}));
}

void LineTapTest::anEmptyOutcomeMakesNoRow()
{
    Rig rig;
    rig.tap.noteOutcome(QString());
    QVERIFY(rig.tap.rows().empty());
}

void LineTapTest::aReadIsHandedOutOnceItsNotificationIsHandled()
{
    Rig rig;
    QSignalSpy added(&rig.tap, &LineTap::rowAdded);
    // Both start at 99, which neither check expects, so the test also fails if the handler never
    // runs.
    std::size_t handedOutDuringTheHandler = 99;
    std::size_t keptDuringTheHandler = 99;
    rig.handler = [&](FakeSerialLine&, LineTap& tap) {
        tap.readAll(); // a one-byte read: no outcome is ever stated for it
        // During the handler the row is already among rows(), but rowsAfter() leaves it out, since
        // its note could still change. Once the handler returns it is handed out, even with no
        // outcome stated.
        handedOutDuringTheHandler = tap.rowsAfter(0).size();
        keptDuringTheHandler = tap.rows().size();
    };

    rig.line.deliver(hex("FF"));

    QCOMPARE(keptDuringTheHandler, std::size_t{1});
    QCOMPARE(handedOutDuringTheHandler, std::size_t{0});
    QCOMPARE(described(added), QStringList{"received|FF|"});
    QCOMPARE(rig.tap.rowsAfter(0).size(), std::size_t{1});
}

void LineTapTest::theRingKeepsTheNewest2000Rows()
{
    Rig rig;
    QSignalSpy added(&rig.tap, &LineTap::rowAdded);
    // 150 rows more than fit: with room for 2000, 2150 are written, 1 to 150 drop out, and the
    // ring holds 151 to 2150. Every row was still announced when it was made.
    const int written = static_cast<int>(LineTap::kCapacity) + 150;
    for (int i = 0; i < written; ++i)
        rig.tap.write(buildRequestFrame('B'));

    QCOMPARE(rig.tap.rows().size(), LineTap::kCapacity);
    QCOMPARE(rig.tap.rows().front().sequence, qint64{151});
    QCOMPARE(rig.tap.rows().back().sequence, qint64{written});
    QCOMPARE(added.size(), written);
}

void LineTapTest::theRingKeepsOnlyTheBytesOfARead()
{
    // A serial port reads into a whole chunk: 2,000 rows keeping their chunks would pin about
    // 128 MB for a few kilobytes of replies.
    Rig rig;
    rig.handler = [](FakeSerialLine&, LineTap& tap) { tap.readAll(); };
    QByteArray chunk;
    chunk.reserve(64 * 1024);
    chunk.append(hex("FF 00 43 01 BD E0"));
    rig.line.arrive(chunk);
    // Makes sure the large buffer really reached the line. If the fake had copied only the six
    // bytes, the check at the end would prove nothing.
    QVERIFY(rig.line.pending().capacity() >= 64 * 1024);
    // Gives up the test's own share of the buffer. QByteArray shares its memory between copies, so
    // from here on only the line and whatever the tap keeps can hold on to it.
    chunk = QByteArray();

    rig.line.notify(SerialEvent::Received);

    QCOMPARE(described(rig.tap.rows()), QStringList{"received|FF 00 43 01 BD E0|"});
    const QByteArray& kept = rig.tap.rows().back().bytes;
    // Six bytes need far less than 64, which leaves room for rounding by the allocator. A row
    // still sharing the chunk would show its 64 KiB.
    QVERIFY2(
        kept.capacity() < 64,
        qPrintable(QStringLiteral("%1 bytes kept for %2").arg(kept.capacity()).arg(kept.size())));
}

// The number given is the last one the caller already has, so the comparison is strict: after 1
// come 2 and 3. A number beyond the newest gives an empty list.
void LineTapTest::rowsAfterGivesOnlyNewerRows_data()
{
    QTest::addColumn<qint64>("after");
    QTest::addColumn<QList<qint64>>("sequences");
    QTest::newRow("from the start") << qint64{0} << QList<qint64>{1, 2, 3};
    QTest::newRow("after the first") << qint64{1} << QList<qint64>{2, 3};
    QTest::newRow("after the newest") << qint64{3} << QList<qint64>{};
    QTest::newRow("after one not made yet") << qint64{50} << QList<qint64>{};
}

void LineTapTest::rowsAfterGivesOnlyNewerRows()
{
    QFETCH(qint64, after);
    QFETCH(QList<qint64>, sequences);
    Rig rig;
    for (int i = 0; i < 3; ++i)
        rig.tap.write(buildRequestFrame('B'));
    QList<qint64> got;
    for (const TrafficRow& row : rig.tap.rowsAfter(after))
        got.append(row.sequence);
    QCOMPARE(got, sequences);
}

// Two rows are written and cleared, and the next one is number 3, not 1. A caller that last saw
// row 2 therefore still gets it from rowsAfter(2); if counting began again, new rows would be
// passed over as old ones.
void LineTapTest::clearEmptiesTheRowsAndKeepsCounting()
{
    Rig rig;
    rig.tap.write(buildRequestFrame('B'));
    rig.tap.write(buildRequestFrame('B'));
    rig.tap.clear();
    QVERIFY(rig.tap.rows().empty());
    rig.tap.write(buildRequestFrame('C'));
    QCOMPARE(rig.tap.rows().size(), std::size_t{1});
    QCOMPARE(rig.tap.rows().front().sequence, qint64{3});
}

QTEST_GUILESS_MAIN(LineTapTest)
#include "tst_linetap.moc"
