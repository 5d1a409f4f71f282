// The line traffic as the tap records it while the poll cycle polls a fake line: every request,
// every read with the outcome panel 4 states for it, and the bytes the handler never reads.
#include "samplereplies.h"
#include "tappedpoll.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

QByteArray badChecksum(QByteArray reply)
{
    reply[reply.size() - 2] = static_cast<char>(reply[reply.size() - 2] ^ 0x55);
    return reply;
}

// Bytes by name, joined with '+': "B" the basic-parameters reply, "C" phase A harmonics, "B!" the
// basic reply with a wrong checksum, "Bhead"/"Btail" its first 50 bytes and the rest, "req B"
// the request for 'B'; anything else is hex ("5A").
QByteArray bytesNamed(const QString& names)
{
    QByteArray out;
    for (const QString& name : names.split(QLatin1Char('+'))) {
        const QByteArray basic = samples::basicParametersReply();
        if (name == QLatin1String("B"))
            out += basic;
        else if (name == QLatin1String("C"))
            out += samples::harmonicsReply(0);
        else if (name == QLatin1String("B!"))
            out += badChecksum(basic);
        else if (name == QLatin1String("Bhead"))
            out += basic.left(50);
        else if (name == QLatin1String("Btail"))
            out += basic.mid(50);
        else if (name.startsWith(QLatin1String("req ")))
            out += buildRequestFrame(static_cast<CommandLetter>(name.at(4).toLatin1()));
        else
            out += QByteArray::fromHex(name.toLatin1());
    }
    return out;
}

// "direction|bytes by name|note" with the bytes named as in bytesNamed, turned into the row as
// the tap describes its rows.
QString expectedRow(const QString& shorthand)
{
    const QStringList parts = shorthand.split(QLatin1Char('|'));
    const QByteArray bytes = parts.at(1).isEmpty() ? QByteArray() : bytesNamed(parts.at(1));
    return parts.at(0) + QLatin1Char('|') + QString::fromLatin1(bytes.toHex(' ').toUpper()) +
           QLatin1Char('|') + parts.at(2);
}

QString described(const TrafficRow& row)
{
    static const char* const directions[] = {"sent", "received", "none"};
    return QStringLiteral("%1|%2|%3")
        .arg(QLatin1String(directions[static_cast<int>(row.direction)]),
             QString::fromLatin1(row.bytes.toHex(' ').toUpper()), row.note);
}

// Runs one step on the rig:
//   tick          a poll tick (sends the page's poll when one is due)
//   timeout       the reply time-out fires
//   reply NAMES   the bytes come in one piece, raising one notification
//   split NAMES   the first byte raises the notification, the rest comes during the pause
//   after NAMES   these bytes will come after the next good reply is read
void run(TappedPoll& rig, const QString& step)
{
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString names = step.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("tick"))
        rig.cycle.onTimer2Tick();
    else if (verb == QLatin1String("timeout"))
        rig.cycle.onTimer1Timeout();
    else if (verb == QLatin1String("reply"))
        rig.line.deliver(bytesNamed(names));
    else if (verb == QLatin1String("split"))
        rig.reply(bytesNamed(names));
    else if (verb == QLatin1String("after"))
        rig.afterRead = bytesNamed(names);
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

} // namespace

class TrafficTest : public QObject {
    Q_OBJECT
private slots:
    void eachExchangeShowsAsTheLineCarriedIt_data();
    void eachExchangeShowsAsTheLineCarriedIt();
    void aReadsOutcomeIsWhatPanel4Shows_data();
    void aReadsOutcomeIsWhatPanel4Shows();
    void anHourOfPollingKeepsTheNewest2000Rows();
    void aTextPutInPanel4ByAnyoneElseMakesNoRow();
};

void TrafficTest::eachExchangeShowsAsTheLineCarriedIt_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("rows");

    const QString pollB = QStringLiteral("sent|req B|poll basic parameters");
    const QString okB = QStringLiteral("received|B|Communication OK !Command:66");
    const QString timeoutB = QStringLiteral("none||Communication Error1 !Command:66");

    QTest::newRow("a good reply") << 1 << QStringList{"tick", "split B"} << QStringList{pollB, okB};
    QTest::newRow("a 132-byte harmonics reply is one read")
        << 2 << QStringList{"tick", "split C"}
        << QStringList{"sent|req C|poll phase A harmonics",
                       "received|C|Communication OK !Command:67"};
    QTest::newRow("a reply in one piece")
        << 1 << QStringList{"tick", "reply B"} << QStringList{pollB, okB};
    QTest::newRow("a wrong checksum")
        << 1 << QStringList{"tick", "split B!"}
        << QStringList{pollB, "received|B!|Communication Error !Command:66"};
    QTest::newRow("a stray byte after the end byte")
        << 1 << QStringList{"tick", "split B+5A"}
        << QStringList{pollB, "received|B+5A|Communication Error !Command:66"};
    QTest::newRow("stray bytes while no reply is awaited")
        << 1 << QStringList{"tick", "split B", "reply 5A"}
        << QStringList{pollB, okB, "received|5A|no request awaited"};
    QTest::newRow("stray bytes after Start Test, before the first poll")
        << 1 << QStringList{"reply 5A 5B"} << QStringList{"received|5A5B|no request awaited"};
    QTest::newRow("no reply") << 1 << QStringList{"tick", "timeout"}
                              << QStringList{pollB, timeoutB};
    QTest::newRow("a late reply after the time-out")
        << 1 << QStringList{"tick", "timeout", "reply B"}
        << QStringList{pollB, timeoutB, "received|B|no request awaited"};
    QTest::newRow("a late reply read together with the next poll's")
        << 1 << QStringList{"tick", "timeout", "tick", "split B+B"}
        << QStringList{pollB, timeoutB, pollB, "received|B+B|Communication Error !Command:66"};
    QTest::newRow("bytes that come after the read are discarded")
        << 1 << QStringList{"after 5A", "tick", "split B"}
        << QStringList{pollB, okB, "received|5A|discarded"};
    QTest::newRow("a split reply whose tail misses the pause")
        << 1 << QStringList{"tick", "split Bhead", "reply Btail"}
        << QStringList{pollB, "received|Bhead|Communication Error !Command:66",
                       "received|Btail|no request awaited"};
    QTest::newRow("a single byte is read and shown without an outcome")
        << 1 << QStringList{"tick", "reply FF"} << QStringList{pollB, "received|FF|"};
}

void TrafficTest::eachExchangeShowsAsTheLineCarriedIt()
{
    QFETCH(int, page);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    TappedPoll rig;
    rig.start(static_cast<std::int16_t>(page));

    for (const QString& step : steps)
        run(rig, step);

    QStringList expected;
    for (const QString& row : rows)
        expected.append(expectedRow(row));
    QStringList got;
    for (const TrafficRow& row : rig.tap.rows())
        got.append(described(row));
    QCOMPARE(got, expected);
    // Every row is stamped when the program wrote or read, in order.
    for (std::size_t i = 1; i < rig.tap.rows().size(); ++i)
        QVERIFY(rig.tap.rows()[i].timeMs > rig.tap.rows()[i - 1].timeMs);
}

void TrafficTest::aReadsOutcomeIsWhatPanel4Shows_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("reply");
    QTest::newRow("good basic parameters") << 1 << "B";
    QTest::newRow("good harmonics") << 2 << "C";
    QTest::newRow("wrong checksum") << 1 << "B!";
    QTest::newRow("too short") << 1 << "Bhead";
}

void TrafficTest::aReadsOutcomeIsWhatPanel4Shows()
{
    QFETCH(int, page);
    QFETCH(QString, reply);
    TappedPoll rig;
    rig.start(static_cast<std::int16_t>(page));
    rig.cycle.onTimer2Tick();
    rig.reply(bytesNamed(reply));

    QVERIFY(!rig.status.text(StatusPanels::Outcome).isEmpty());
    QCOMPARE(rig.tap.rows().back().note, rig.status.text(StatusPanels::Outcome));
    QCOMPARE(rig.tap.rows().back().bytes, bytesNamed(reply));
}

void TrafficTest::anHourOfPollingKeepsTheNewest2000Rows()
{
    TappedPoll rig;
    rig.start(1);
    const int polls = 7200; // an hour at "0.5S"
    for (int i = 0; i < polls; ++i)
        rig.pollAndAnswer();

    QCOMPARE(rig.line.written().size(), polls);
    QCOMPARE(rig.tap.rows().size(), LineTap::kCapacity);
    QCOMPARE(rig.tap.rows().back().sequence, qint64{2 * polls});
    QCOMPARE(described(rig.tap.rows().back()),
             expectedRow(QStringLiteral("received|B|Communication OK !Command:66")));
    QCOMPARE(rig.tap.rows().front().direction, TrafficRow::Direction::Sent);
}

void TrafficTest::aTextPutInPanel4ByAnyoneElseMakesNoRow()
{
    TappedPoll rig;
    rig.start(1);
    rig.status.set(StatusPanels::Outcome, QStringLiteral("Communication OK !Command:66"));
    QVERIFY(rig.tap.rows().empty());
    // The reply handler's own outcome does make one.
    rig.pollAndAnswer();
    QCOMPARE(rig.tap.rows().back().note, QStringLiteral("Communication OK !Command:66"));
}

QTEST_GUILESS_MAIN(TrafficTest)
#include "tst_traffic.moc"
