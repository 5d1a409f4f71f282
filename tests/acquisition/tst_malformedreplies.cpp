/*
 * Feeds damaged, cut, joined and valid replies to a running meter test and checks that each is
 * judged rightly and that polling recovers. pollOnce opens the port, starts the test and sends one
 * poll; then the bytes under test arrive, and the status panels, receive buffer and decoded pages
 * are compared. nextGoodReplyIsShown ends both tests by sending the following poll and answering
 * it well. It reads the poll that pollOnce left in the line's written list, so the order of the
 * two helpers matters. A fresh Rig for each row keeps state from passing between rows.
 */
#include "replyfixture.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A good harmonics reply with every shown word set to `word`.
QByteArray harmonicsWith(char letter, unsigned word)
{
    // Starting from a good reply keeps the other bytes right. The two blocks hold 30 words each,
    // for n from 2 to 31, at bytes 6 to 65 and 70 to 129.
    QByteArray reply = goodReply(letter);
    for (int n = 2; n <= 31; ++n) {
        putWord(reply, 6 + 2 * (n - 2), word);
        putWord(reply, 70 + 2 * (n - 2), word);
    }
    // Sealing comes last because the new words change the frame's contents, and the rows that use
    // it expect the frame to be accepted.
    return sealed(reply);
}

// A running test on `page`'s poll with the poll just written.
void pollOnce(Rig& rig, const PolledPage& page)
{
    // The port must be open first, or startTest refuses. A QVERIFY that fails in here leaves only
    // this helper, so callers have to check currentTestFailed before they go on.
    rig.openPort();
    rig.cycle.setPageId(page.pageId);
    QVERIFY(rig.cycle.startTest());
    rig.cycle.onTimer2Tick();
}

// The next poll goes out, its good reply arrives and is shown as the decoder has it.
void nextGoodReplyIsShown(Rig& rig, char letter)
{
    // The poll is copied before takeWritten empties the list, and the list must not be empty when
    // first() is called.
    const QByteArray poll = rig.line.written().first();
    rig.line.takeWritten();
    // A tick sends only when a poll is due, so the comparison below also shows that the earlier
    // bytes did not stall the test.
    rig.cycle.onTimer2Tick();
    QCOMPARE(rig.line.written(), QList<QByteArray>{poll});

    // Counted from here, because a valid reply earlier in the test may already have been decoded.
    const qsizetype shownBefore = rig.decoded.size();
    const QByteArray good = goodReply(letter);
    rig.receive(good);
    QCOMPARE(rig.panel(StatusPanels::Outcome), ok(letter));
    QCOMPARE(rig.cycle.ReceiveBuffer(), good);
    QCOMPARE(rig.decoded.size(), shownBefore + 1);
    QCOMPARE(rig.lastShown().first(), goodReplyFirstText(letter));
    QCOMPARE(rig.lastShown(), shown(decodedDirectly(letter, good)));
}

} // namespace

class MalformedRepliesTest : public QObject {
    Q_OBJECT
private slots:
    void eachReplyIsJudgedAndTheNextGoodOneShown_data();
    void eachReplyIsJudgedAndTheNextGoodOneShown();
    void aStrayByteWhileNoReplyIsAwaitedIsDropped_data();
    void aStrayByteWhileNoReplyIsAwaitedIsDropped();
};

void MalformedRepliesTest::eachReplyIsJudgedAndTheNextGoodOneShown_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("panel4");
    QTest::addColumn<QString>("firstShown"); // empty: nothing may be decoded

    for (const PolledPage& page : kPolledPages) {
        const char l = page.letter;
        const QByteArray good = goodReply(l);
        // Rows made here expect the error text in panel 4 and, through the empty last column, no
        // decoded page.
        const auto bad = [&](const char* what, const QByteArray& bytes) {
            QTest::addRow("%c %s", l, what) << l << bytes << error(l) << QString();
        };

        bad("wrong start byte", withByte(good, 0, 0xFE));
        bad("wrong second byte", withByte(good, 1, 0x01));
        bad("request letter as command byte", withByte(good, 2, static_cast<unsigned>(l)));
        // A reply's command byte is the poll letter plus one. 'C' is therefore right for page 'B',
        // which gets 'J' instead, and wrong for the other pages.
        bad("another page's command byte", withByte(good, 2, l == 'B' ? 'J' : 'C'));
        QByteArray badSum = good;
        // The checksum stands just before the end byte. Flipping its top bit changes it whatever
        // it was, as from BD to 3D.
        badSum[badSum.size() - 2] =
            byte(static_cast<std::uint8_t>(badSum[badSum.size() - 2]) ^ 0x80U);
        bad("wrong checksum", badSum);
        bad("missing end byte", good.chopped(1));
        QByteArray badEnd = good;
        badEnd[badEnd.size() - 1] = byte(0xE1);
        bad("wrong end byte", badEnd);
        bad("stray 00 after the end byte", good + hex("00"));
        bad("stray E0 after the end byte", good + hex("E0"));
        bad("junk 55 before the start byte", hex("55") + good);
        bad("junk FF before the start byte", hex("FF") + good);
        bad("two replies joined", good + good);

        // Every prefix: the empty read, one byte (ignored: panel 4 stays as the poll left it),
        // two bytes, and every cut after that.
        for (qsizetype n = 0; n < good.size(); ++n) {
            QTest::addRow("%c cut to %lld bytes", l, static_cast<long long>(n))
                << l << good.left(n) << (n == 1 ? QString() : error(l)) << QString();
        }
        // Frames that pass every check but end before the page's layout does.
        for (qsizetype n = 6; n < page.replyLength; ++n) {
            QTest::addRow("%c valid frame of %lld bytes", l, static_cast<long long>(n))
                << l << replyTo(l, n) << error(l) << QString();
        }

        QTest::addRow("%c good", l) << l << good << ok(l) << goodReplyFirstText(l);
        if (l >= 'C' && l <= 'E') {
            // The three harmonics pages share the Text7 boxes, starting at index 0 for 'C', 30 for
            // 'D' and 60 for 'E'.
            const int base = 30 * (l - 'C');
            // The words are unsigned tenths: 0x8000 is 32768 and shows as 3276.8, where a signed
            // reading would turn negative.
            QTest::addRow("%c words of 0x8000", l) << l << harmonicsWith(l, 0x8000) << ok(l)
                                                   << QStringLiteral("Text7(%1)=3276.8").arg(base);
            QTest::addRow("%c words of 0xFFFF", l) << l << harmonicsWith(l, 0xFFFF) << ok(l)
                                                   << QStringLiteral("Text7(%1)=6553.5").arg(base);
        }
    }
}

void MalformedRepliesTest::eachReplyIsJudgedAndTheNextGoodOneShown()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, panel4);
    QFETCH(QString, firstShown);

    Rig rig;
    pollOnce(rig, polledPage(letter));
    if (QTest::currentTestFailed())
        return;
    rig.receive(bytes);

    QCOMPARE(rig.panel(StatusPanels::Outcome), panel4);
    // Panel 5 reads the same for accepted and refused bytes; only panel 4 tells them apart.
    QCOMPARE(rig.panel(StatusPanels::Activity), QStringLiteral("communicate"));
    QVERIFY(!rig.cycle.Timer1().isActive());
    // Refused bytes stay in the receive buffer exactly as they were read.
    QCOMPARE(rig.cycle.ReceiveBuffer(), bytes);
    QVERIFY(rig.line.pending().isEmpty());
    // A poll is due again even after a bad reply, which is what lets the test carry on.
    QCOMPARE(int(rig.cycle.PollDue()), 1);
    if (firstShown.isEmpty()) {
        QCOMPARE(rig.decoded.size(), 0);
    } else {
        QCOMPARE(rig.decoded.size(), 1);
        QCOMPARE(rig.lastShown().first(), firstShown);
        QCOMPARE(rig.lastShown(), shown(decodedDirectly(letter, bytes)));
    }

    nextGoodReplyIsShown(rig, letter);
}

void MalformedRepliesTest::aStrayByteWhileNoReplyIsAwaitedIsDropped_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<char>("letter");
    const auto pages = std::size(kPolledPages);
    for (int value = 0; value <= 0xFF; ++value) {
        // The pages take turns over the 256 byte values, so each value is tried once without a row
        // for every pair of value and page.
        const char l = kPolledPages[static_cast<std::size_t>(value) % pages].letter;
        QTest::addRow("0x%02X during %c polling", value, l) << value << l;
    }
}

void MalformedRepliesTest::aStrayByteWhileNoReplyIsAwaitedIsDropped()
{
    QFETCH(int, value);
    QFETCH(char, letter);

    Rig rig;
    pollOnce(rig, polledPage(letter));
    if (QTest::currentTestFailed())
        return;
    // An all-zero reply first, so that the good one after the stray byte is told apart.
    const QByteArray zeros = replyTo(letter, polledPage(letter).replyLength);
    rig.receive(zeros);
    QCOMPARE(rig.decoded.size(), 1);
    // With a poll due and none outstanding, the cycle awaits no reply, which is the state the
    // stray byte has to meet.
    QCOMPARE(int(rig.cycle.PollDue()), 1);
    const int pauses = rig.pauses;
    const int clears = rig.line.clearCount();

    rig.line.deliver(QByteArray(1, byte(static_cast<unsigned>(value))));

    // No new pause and one more clearing of the buffers mean that the byte was thrown away without
    // being read as a reply.
    QCOMPARE(rig.pauses, pauses);
    QCOMPARE(rig.line.clearCount(), clears + 1);
    QVERIFY(rig.line.pending().isEmpty());
    QCOMPARE(rig.cycle.ReceiveBuffer(), zeros);
    QCOMPARE(rig.decoded.size(), 1);
    QCOMPARE(rig.panel(StatusPanels::Outcome), ok(letter));
    QCOMPARE(int(rig.cycle.PollDue()), 1);

    nextGoodReplyIsShown(rig, letter);
}

// The timers in the cycle need an application object with an event dispatcher, but no window is
// shown.
QTEST_GUILESS_MAIN(MalformedRepliesTest)
#include "tst_malformedreplies.moc"
