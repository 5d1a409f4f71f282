/*
 * Feeds replies to a poll cycle on a fake line and checks what it makes of them: the outcome text,
 * whether a page is decoded, and whether a poll is due afterwards. The checksum is tested on its
 * own first, then whole reads go through a rig that opens the port, sends a request and hands the
 * bytes over. Outcome and poll due are tested separately because a bad or ignored read still
 * leaves poll due at the letter's own value. The last test ties the request and reply tables
 * together row by row.
 */
#include "acquisition/replyframe.h"
#include "acquisition/replytable.h"
#include "replyfixture.h"

#include <QSet>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Put in the outcome panel before a read, so a read that leaves the panel alone can be told from
// one that reports good or bad.
const QString kPrevious = QStringLiteral("previous outcome");

} // namespace

class ReplyCheckTest : public QObject {
    Q_OBJECT
private slots:
    void replyChecksumTakesInTheStartByte_data();
    void replyChecksumTakesInTheStartByte();
    void eachReadIsCheckedAndReported_data();
    void eachReadIsCheckedAndReported();
    void pollDueFollowsTheLetterHoweverTheNotificationWent_data();
    void pollDueFollowsTheLetterHoweverTheNotificationWent();
    void everyRequestLetterHasOneWholeReplyRow();
};

void ReplyCheckTest::replyChecksumTakesInTheStartByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("checksum");

    // The checksum is an XOR from index 0 through `last` inclusive: FF ^ 00 ^ 42 ^ 00 = BD.
    QTest::newRow("link check reply") << hex("FF 00 42 00 BD E0") << 3 << 0xBD;
    QTest::newRow("start byte alone") << hex("FF 00 42 00 BD E0") << 0 << 0xFF;
    // Taking in the checksum byte as well XORs BD with itself, which gives 0.
    QTest::newRow("up to the checksum cancels out") << hex("FF 00 42 00 BD E0") << 4 << 0x00;
    // Index 9 lies past these three bytes, so the XOR must end at the last one: FF ^ 00 ^ 42 = BD.
    QTest::newRow("stops at the end of the bytes") << hex("FF 00 42") << 9 << 0xBD;
}

void ReplyCheckTest::replyChecksumTakesInTheStartByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, last);
    QFETCH(int, checksum);
    QCOMPARE(int(ReplyChecksum(bytes, last)), checksum);
}

void ReplyCheckTest::eachReadIsCheckedAndReported_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("panel4");
    QTest::addColumn<bool>("decoded");

    const QByteArray link = hex("FF 00 42 00 BD E0");
    QTest::newRow("link check reply is good") << 'A' << link << ok('A') << false;
    // The command byte 42 answers 'A', one above the letter's own code 41, so a frame that is good
    // for 'A' must fail for 'B'.
    QTest::newRow("same bytes as a reply to B") << 'B' << link << error('B') << false;
    // Here 42 is the XOR of 00, 42 and 00 only; with FF taken in it would be BD.
    QTest::newRow("checksum without the start byte")
        << 'A' << hex("FF 00 42 00 42 E0") << error('A') << false;
    QTest::newRow("one more byte after the end byte")
        << 'A' << link + hex("00") << error('A') << false;
    QTest::newRow("good reply to g") << 'g' << replyTo('g', 6) << ok('g') << false;
    QTest::newRow("good reply to d") << 'd' << replyTo('d', 6) << ok('d') << false;
    QTest::newRow("good reply to H") << 'H' << replyTo('H', 6) << ok('H') << false;

    for (const PolledPage& page : kPolledPages) {
        const char l = page.letter;
        QTest::addRow("good %c reply", l) << l << goodReply(l) << ok(l) << true;
        QTest::addRow("%c reply one byte short of its layout", l)
            << l << replyTo(l, page.replyLength - 1) << error(l) << false;
        // Six bytes are a whole reply for 'g', 'd' and 'H', but a page letter needs its payload,
        // so the same length is an error here.
        QTest::addRow("%c reply with no payload", l) << l << replyTo(l, 6) << error(l) << false;
    }
    QByteArray longer = goodReply('B');
    // In the 104-byte reply the checksum sits at index 102 and the end byte at 103, so inserting
    // at 102 lengthens the payload and keeps both at the end.
    longer.insert(102, QByteArray(6, '\x11'));
    QTest::newRow("B reply longer than its layout") << 'B' << sealed(longer) << ok('B') << true;

    const QByteArray basic = goodReply('B');
    QTest::newRow("wrong start byte") << 'B' << withByte(basic, 0, 0xFE) << error('B') << false;
    QTest::newRow("wrong second byte") << 'B' << withByte(basic, 1, 0x01) << error('B') << false;
    QTest::newRow("wrong command byte") << 'B' << withByte(basic, 2, 'B') << error('B') << false;
    QByteArray badSum = basic;
    badSum[102] = byte(static_cast<std::uint8_t>(badSum[102]) ^ 0x01U);
    QTest::newRow("wrong checksum") << 'B' << badSum << error('B') << false;
    QByteArray badEnd = basic;
    badEnd[103] = byte(0xE1);
    QTest::newRow("wrong end byte") << 'B' << badEnd << error('B') << false;

    // A single byte leaves the outcome untouched, whereas an empty read counts as an error.
    QTest::newRow("one byte is ignored") << 'B' << hex("FF") << kPrevious << false;
    QTest::newRow("zero bytes") << 'B' << QByteArray() << error('B') << false;
    QTest::newRow("two bytes") << 'B' << hex("FF 00") << error('B') << false;
    QTest::newRow("three bytes") << 'A' << hex("FF 00 E0") << error('A') << false;
    QTest::newRow("four bytes") << 'A' << hex("FF 00 42 E0") << error('A') << false;
}

void ReplyCheckTest::eachReadIsCheckedAndReported()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, panel4);
    QFETCH(bool, decoded);

    Rig rig;
    rig.openPort();
    rig.request(letter);
    // Drops the request from the written bytes, so the final check proves that reading the reply
    // sent nothing.
    rig.line.takeWritten();
    QVERIFY(rig.cycle.Timer1().isActive());
    rig.setPanels(kPrevious, QStringLiteral("Sampling"));
    // Taken after the request, so only clears made while handling the reply are counted.
    const int clears = rig.line.clearCount();

    rig.receive(bytes);

    QCOMPARE(rig.pauses, 1);
    QCOMPARE(rig.cycle.ReceiveBuffer(), bytes);
    QVERIFY(!rig.cycle.Timer1().isActive());
    QCOMPARE(rig.panel(StatusPanels::Activity), QStringLiteral("communicate"));
    QCOMPARE(rig.panel(StatusPanels::Outcome), panel4);
    QCOMPARE(rig.decoded.size(), decoded ? 1 : 0);
    if (decoded) {
        // Pins one text to a known value; the next comparison alone would pass if the decoder were
        // wrong in both places.
        QCOMPARE(rig.lastShown().first(), goodReplyFirstText(letter));
        QCOMPARE(rig.lastShown(), shown(decodedDirectly(letter, bytes)));
    }
    QCOMPARE(rig.line.clearCount(), clears + 1);
    QVERIFY(rig.line.pending().isEmpty());
    QVERIFY(rig.line.written().isEmpty());
}

void ReplyCheckTest::pollDueFollowsTheLetterHoweverTheNotificationWent_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("awaited");
    QTest::addColumn<int>("pollDue");

    const QByteArray noPollAfter = "AHbcg";
    for (const char l : everyCommandLetter()) {
        // The page letters are B to G and I; H lies within the range but its reply has no payload.
        const bool page = l >= 'B' && l <= 'I' && l != 'H';
        const QByteArray good = page ? goodReply(l) : replyTo(l, 6);
        QByteArray bad = good;
        // The second-last byte is the checksum at any reply length, and XOR with FF is certain to
        // change it.
        bad[bad.size() - 2] = byte(static_cast<std::uint8_t>(bad[bad.size() - 2]) ^ 0xFFU);
        const int due = noPollAfter.contains(l) ? 0 : 1;
        QTest::addRow("%c good reply", l) << l << good << true << due;
        QTest::addRow("%c bad reply", l) << l << bad << true << due;
        QTest::addRow("%c one byte", l) << l << hex("FF") << true << due;
        QTest::addRow("%c bytes while none awaited", l) << l << good << false << due;
    }
}

void ReplyCheckTest::pollDueFollowsTheLetterHoweverTheNotificationWent()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, awaited);
    QFETCH(int, pollDue);

    QCOMPARE(int(pollDueAfterReply(static_cast<CommandLetter>(letter))), pollDue);

    Rig rig;
    rig.openPort();
    rig.request(letter);
    if (awaited) {
        rig.receive(bytes);
    } else {
        // With poll due preset to 1, the bytes must cause no pause yet still set the letter's own
        // value: for 'A' the 1 has to become 0, for 'B' it stays 1.
        rig.cycle.setPollDue(1);
        rig.line.deliver(bytes);
    }
    QCOMPARE(rig.pauses, awaited ? 1 : 0);
    QCOMPARE(int(rig.cycle.PollDue()), pollDue);
}

void ReplyCheckTest::everyRequestLetterHasOneWholeReplyRow()
{
    // Walks the product's two tables against each other, so that a letter cannot be half-added.
    QCOMPARE(kReplyTable.size(), kCommandTable.size());
    QSet<int> pageIds;
    for (std::size_t i = 0; i < kCommandTable.size(); ++i) {
        const CommandSpec& request = kCommandTable[i];
        const ReplyRow& reply = kReplyTable[i];
        const QByteArray row(1, char(request.letter));
        QVERIFY2(reply.letter == request.letter, row.constData());
        // Compares addresses, so the lookup must land on this very row and not on another with the
        // same letter.
        QVERIFY2(findReply(request.letter) == &reply, row.constData());
        const bool isPoll = reply.pageId != 0;
        // A poll shows a page: it has a decoder and a layout, changes nothing and carries no
        // payload. Anything else shows nothing and is never retried.
        QVERIFY2(isPoll == (reply.decode != nullptr), row.constData());
        // Six is the length of a reply without payload, so a page layout has to be longer.
        QVERIFY2(isPoll == (reply.layoutLength > 6), row.constData());
        QVERIFY2(!isPoll || (!request.changesMeter && request.payloadLength == 0), row.constData());
        QVERIFY2(isPoll || (!reply.retriesAfterTimeout && reply.layoutLength == 0),
                 row.constData());
        QVERIFY2(reply.pollDueAfterReply == 0 || reply.pollDueAfterReply == 1, row.constData());
        if (isPoll) {
            QVERIFY2(!pageIds.contains(reply.pageId), row.constData());
            pageIds.insert(reply.pageId);
            QCOMPARE(pollLetterFor(reply.pageId), request.letter);
            QCOMPARE(reply.pollDueAfterReply, std::int16_t{1});
        }
    }
    // Rows that are not polls carry page id 0, so looking up 0 must not return one of their
    // letters; 7 belongs to no page.
    QCOMPARE(pollLetterFor(0), CommandLetter{0});
    QCOMPARE(pollLetterFor(7), CommandLetter{0});
}

QTEST_GUILESS_MAIN(ReplyCheckTest)
#include "tst_replycheck.moc"
