// Checks a soak: the exchanges the program recorded (vantrel-soak-driver --record) against the
// frames and faults the simulated meter logged (vantrel-meter-sim --log), and prints the figures.
// Exit status 0 only when every check passes.
//
// Usage: vantrel-soak-check RECORD METER_LOG [--rss-limit-kb 1024]
//
// How an exchange is judged. The meter answers requests in order, one reply after the other,
// and logs each reply byte for byte when it has left the line; the program reads a reply as
// whatever arrived within its pause. So every read the program made must be a run of the bytes
// the meter sent, and each is placed in that stream. A read that is exactly one reply is judged
// by that reply's faults; a read that is not (several replies, or part of one) can only come
// from a late reply meeting the next one, and must be refused. A poll whose own reply was late
// or missing must be reported as a time-out; a reply with a wrong checksum or a stray byte as a
// bad reply; a split reply, like a clean one, is decoded and shown, and its texts must be the
// decoding of the meter's bytes. Replies the program never read must be late ones (arriving
// while no reply was awaited).
#include "acquisition/decoders.h"
#include "link/commandset.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

using namespace vantrel;

namespace {

// The values index every faults array and kFaultNames, so a new kind goes before FaultCount, with
// its name at the same place in the list below.
enum Fault { NoReply, BadChecksum, StrayByte, Late, Split, FaultCount };
// Spelled as the meter's log spells them: parseFaults matches these words, and main looks up the
// meter's own counts by them.
constexpr std::array<const char*, FaultCount> kFaultNames{"no-reply", "bad-checksum", "stray-byte",
                                                          "late", "split"};

// One reply as it went on the line. start and the size of bytes mark its place in SimLog::stream,
// which is how a read is traced back to it.
struct SimReply {
    // Index into SimLog::requests, which is also the exchange number as long as both sides agree
    // on the requests.
    int request = -1;
    QByteArray bytes;
    qsizetype start = 0; // offset in the stream of everything sent
    std::array<bool, FaultCount> faults{};
    // Only these two kinds change the bytes. A late or split reply carries the right ones and
    // still has to be accepted.
    bool corrupt() const { return faults[BadChecksum] || faults[StrayByte]; }
};

// One request as the meter received it. It ends up dropped, or with a reply index, or with neither
// when the log stops before its answer.
struct SimRequest {
    int letter = 0;
    bool dropped = false;
    int reply = -1; // index into replies
    std::array<bool, FaultCount> faults{};
};

struct SimLog {
    std::vector<SimRequest> requests;
    std::vector<SimReply> replies; // in the order they went on the line
    QByteArray stream;
    QString countsLine; // the last "faults ..." line
};

// main casts these to indices into its five counts and prints the first four by position, so the
// order here must match that output.
enum class Outcome { Ok, Bad, Timeout, Ignored, Other };

// One outcome the program recorded, from an R or T line. The last three fields are filled only if
// a D line follows it.
struct Read {
    int exchange = -1;
    QString command; // the number the panel showed
    Outcome outcome = Outcome::Other;
    QByteArray bytes;
    bool decoded = false;
    bool shown = false;
    QString texts;
};

// One request of the program with the outcomes that followed, in order. There can be more than
// one, for example when a late reply is read after the time-out; the first decides how the request
// is judged.
struct Exchange {
    int letter = 0;
    std::vector<int> outcomes; // indices into reads; timeouts are reads with Outcome::Timeout
};

struct Record {
    std::vector<Exchange> exchanges;
    std::vector<Read> reads;
    // Key and value pairs of the E line. main takes an empty map to mean that the driver did not
    // finish.
    QMap<QString, QString> summary;
    int pagesChosen = 0;
    int restarts = 0;
    int stalls = 0;
};

// Reads the fault words between the square brackets of a log line. A word may stand alone or carry
// a value, so both "late" and "late=300" set Late. A line without a bracket has no faults.
std::array<bool, FaultCount> parseFaults(const QString& line)
{
    std::array<bool, FaultCount> f{};
    const qsizetype open = line.indexOf(QLatin1Char('['));
    if (open < 0)
        return f;
    const QString inside = line.mid(open + 1, line.indexOf(QLatin1Char(']')) - open - 1);
    for (const QString& word : inside.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        for (int k = 0; k < FaultCount; ++k) {
            if (word == QLatin1String(kFaultNames[k]) ||
                word.startsWith(QLatin1String(kFaultNames[k]) + QLatin1Char('=')))
                f[k] = true;
        }
    }
    return f;
}

// The fault list must be cut off first: fromHex skips characters that are not hex digits, but
// letters such as the b, a and d of "bad-checksum" would be taken as data.
QByteArray hexBytes(QString text)
{
    const qsizetype open = text.indexOf(QLatin1Char('['));
    if (open >= 0)
        text.truncate(open);
    return QByteArray::fromHex(text.remove(QLatin1Char(' ')).toLatin1());
}

// Rebuilds requests, replies and the sent stream in one pass, relying on the log being in time
// order. Lines of other kinds are passed over; an answer that fits no request makes the whole log
// unusable.
std::optional<SimLog> readSimLog(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    SimLog log;
    // Only moves forward, because replies keep the order of their requests. If request 0 was
    // dropped and 1 and 2 wait, the next reply goes to 1 and the one after it to 2.
    std::size_t oldestUnanswered = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Has to come before the test for "rx ", which these lines would also pass; counted as
        // requests, they would shift every later pairing. "tx none" is tested before "tx " for the
        // same reason.
        if (line.startsWith(QLatin1String("rx junk")))
            continue;
        if (line.startsWith(QLatin1String("rx "))) {
            const QByteArray frame = hexBytes(line.mid(3));
            SimRequest r;
            // The command letter is the third byte of the frame. The unsigned cast keeps a byte of
            // 0x80 or above from turning negative; a shorter frame gets 0.
            r.letter = frame.size() > 2 ? static_cast<std::uint8_t>(frame[2]) : 0;
            log.requests.push_back(r);
        } else if (line.startsWith(QLatin1String("tx none"))) {
            // Logged right after the request it leaves unanswered.
            if (log.requests.empty()) {
                *error = QStringLiteral("meter log: 'tx none' before any request");
                return std::nullopt;
            }
            log.requests.back().dropped = true;
            log.requests.back().faults = parseFaults(line);
        } else if (line.startsWith(QLatin1String("tx "))) {
            // Replies go out in the order of their requests: this one answers the oldest request
            // that has neither a reply nor was left unanswered.
            while (oldestUnanswered < log.requests.size() &&
                   (log.requests[oldestUnanswered].dropped ||
                    log.requests[oldestUnanswered].reply >= 0))
                ++oldestUnanswered;
            // The loop above may have run past the last request, so this test must come before the
            // index is used.
            if (oldestUnanswered >= log.requests.size()) {
                *error = QStringLiteral("meter log: a reply with no request: ") + line;
                return std::nullopt;
            }
            SimReply reply;
            reply.request = static_cast<int>(oldestUnanswered);
            reply.bytes = hexBytes(line.mid(3));
            reply.faults = parseFaults(line);
            // Taken before the bytes are appended, so it is the offset of the reply's first byte.
            // Replies of 10 and 12 bytes start at 0 and 10, and the next one at 22.
            reply.start = log.stream.size();
            log.stream += reply.bytes;
            // The size before push_back below is the index this reply will get.
            log.requests[oldestUnanswered].reply = static_cast<int>(log.replies.size());
            // Copied to the request so that judgeExchanges can judge dropped and answered requests
            // alike, without looking for a reply.
            log.requests[oldestUnanswered].faults = reply.faults;
            log.replies.push_back(reply);
        } else if (line.startsWith(QLatin1String("faults "))) {
            log.countsLine = line;
        }
    }
    return log;
}

// Reads tab-separated lines whose first field gives their kind; unknown kinds are passed over.
// Outcomes must come after their request, and decoded texts after their read.
std::optional<Record> readRecord(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    Record rec;
    int lastRead = -1;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // Only the line end is removed. Trimming would also take spaces and tabs at the end of the
        // texts, which are compared character for character later.
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        const QStringList f = line.split(QLatin1Char('\t'));
        const QString& kind = f.value(0);
        if (kind == QLatin1String("Q")) {
            const int index = f.value(1).toInt();
            // The recorded number must equal the count so far, so that exchange numbers can serve
            // as indices into the vector. With three exchanges stored, only number 3 is accepted
            // next.
            if (index != static_cast<int>(rec.exchanges.size())) {
                *error = QStringLiteral("record: exchange %1 out of order").arg(index);
                return std::nullopt;
            }
            rec.exchanges.push_back({f.value(2).toInt(), {}});
        } else if (kind == QLatin1String("R") || kind == QLatin1String("T")) {
            Read r;
            r.exchange = f.value(1).toInt();
            r.command = f.value(2);
            if (kind == QLatin1String("T")) {
                r.outcome = Outcome::Timeout;
            } else {
                const QString o = f.value(3);
                r.outcome = o == QLatin1String("OK")        ? Outcome::Ok
                            : o == QLatin1String("BAD")     ? Outcome::Bad
                            : o == QLatin1String("IGNORED") ? Outcome::Ignored
                                                            : Outcome::Other;
                r.bytes = QByteArray::fromHex(f.value(4).toLatin1());
            }
            // Refused here because the number is used as an index just below and throughout
            // Checker.
            if (r.exchange < 0 || r.exchange >= static_cast<int>(rec.exchanges.size())) {
                *error = QStringLiteral("record: an outcome for no request: ") + line;
                return std::nullopt;
            }
            // Remembered for a D line, which belongs to the most recent outcome and not to the
            // exchange as a whole.
            lastRead = static_cast<int>(rec.reads.size());
            rec.exchanges[static_cast<std::size_t>(r.exchange)].outcomes.push_back(lastRead);
            rec.reads.push_back(r);
        } else if (kind == QLatin1String("D")) {
            // An outcome takes one set of texts at most. A second D line would overwrite the first
            // and hide it from the comparison.
            if (lastRead < 0 || rec.reads[static_cast<std::size_t>(lastRead)].decoded) {
                *error = QStringLiteral("record: decoded texts with no read before them");
                return std::nullopt;
            }
            Read& r = rec.reads[static_cast<std::size_t>(lastRead)];
            r.decoded = true;
            r.shown = f.value(2) == QLatin1String("1");
            r.texts = f.value(3);
        } else if (kind == QLatin1String("P")) {
            ++rec.pagesChosen;
        } else if (kind == QLatin1String("S")) {
            ++rec.restarts;
        } else if (kind == QLatin1String("W")) {
            ++rec.stalls;
        } else if (kind == QLatin1String("E")) {
            for (const QString& pair : f.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const qsizetype eq = pair.indexOf(QLatin1Char('='));
                rec.summary.insert(pair.left(eq), pair.mid(eq + 1));
            }
        }
    }
    return rec;
}

// The texts the program would show for `reply` to `letter`, written as the driver writes them.
QString expectedTexts(int letter, const QByteArray& reply)
{
    PageTexts texts;
    const QByteArrayView view(reply);
    switch (letter) {
    case 'B':
        texts = decodeBasicParameters(view);
        break;
    case 'C':
    case 'D':
    case 'E':
        // The three letters share a decoder, and the difference selects the part: 0 for C, 1 for D
        // and 2 for E.
        texts = decodeHarmonics(view, letter - 'C');
        break;
    case 'F':
        texts = decodeDistortion(view);
        break;
    case 'G':
        texts = decodeEnergy(view);
        break;
    case 'I':
        texts = decodeHarmonicPower(view);
        break;
    // Other letters have no decoder here, so the expected text is empty and any text recorded for
    // them counts as a mismatch.
    default:
        break;
    }
    QString joined;
    // Each box becomes box:index=text and a closing bar, for example "3:0=49.90|". The order of
    // the boxes counts too, since the result is compared as one string.
    for (const BoxText& t : texts)
        joined += QString::number(static_cast<int>(t.box)) + QLatin1Char(':') +
                  QString::number(t.index) + QLatin1Char('=') + t.text + QLatin1Char('|');
    return joined;
}

// Compares the two logs and keeps the findings in public counters and failures for main to print.
// It holds references only, so both logs must outlive it.
class Checker {
public:
    Checker(const SimLog& sim, const Record& rec) : m_sim(sim), m_rec(rec) {}

    // placeReads has to run before the last two steps, which use its placements, its marks on the
    // replies and the end of the last read. The counters are not reset, so an object is good for
    // one run.
    void run()
    {
        checkRequests();
        placeReads();
        judgeExchanges();
        accountReplies();
    }

    const SimLog& m_sim;
    const Record& m_rec;
    QStringList failures;

    // Per fault kind, over the requests of the run.
    std::array<int, FaultCount> injected{};
    // For each kind, this count, masked and wrong add up to injected, because every fault met in
    // judgeExchanges goes to just one of the three.
    std::array<int, FaultCount> reportedAsKind{};
    std::array<int, FaultCount> masked{};
    std::array<int, FaultCount> wrong{};

    // Split into goodShown and goodJoinedLate; a good reply that is in neither has been reported
    // as a failure.
    int goodReplies = 0;      // clean or split only, not late
    int goodShown = 0;        // read alone in their own exchange, decoded and shown
    int goodJoinedLate = 0;   // read together with a late reply before them: refused
    int lateJoined = 0;       // late replies read together with the next reply
    int lateDropped = 0;      // late replies that came while no reply was awaited
    int lateShownForNext = 0; // late replies read alone as the next poll's (same page) reply
    // Late replies read alone by a later poll and rightly refused, because they were damaged or
    // answered a different command letter.
    int lateRefusedForNext = 0;
    // Late replies that begin at or after the end of the last read placed, so no read could have
    // held them.
    int lateTail = 0;
    int textMismatches = 0;
    // Good replies that were decoded while the record says their texts were not in their boxes.
    // main turns any such count into a failure.
    int notShown = 0;

private:
    // Where a read lies in the meter's stream. at stays -1 for a time-out, an empty read or bytes
    // that were not found; first and last are then no valid indices.
    struct Placement {
        qsizetype at = -1;
        int first = -1; // reply holding the first byte read
        int last = -1;  // reply holding the last byte read
        bool exact = false;
    };

    // Keeps the first 40 messages and then adds one notice, after which the list has 41 entries
    // and takes no more from here. main appends its own findings directly, so the limit does not
    // cut those off.
    void fail(const QString& what)
    {
        if (failures.size() < 40)
            failures << what;
        else if (failures.size() == 40)
            failures << QStringLiteral("... (more failures left out)");
    }

    // Finds the first reply that starts after the offset and steps back one. With starts at 0, 10
    // and 22, offset 9 belongs to reply 0 and offset 10 to reply 1. The starts must ascend, as
    // readSimLog builds them.
    int replyAt(qsizetype offset) const
    {
        const auto it =
            std::upper_bound(m_sim.replies.begin(), m_sim.replies.end(), offset,
                             [](qsizetype o, const SimReply& r) { return o < r.start; });
        return static_cast<int>(it - m_sim.replies.begin()) - 1;
    }

    void checkRequests()
    {
        const auto n = m_rec.exchanges.size();
        if (m_sim.requests.size() != n)
            fail(QStringLiteral("the program wrote %1 requests, the meter received %2")
                     .arg(n)
                     .arg(m_sim.requests.size()));
        // Only the part both sides have is compared. Pairs are matched by position, so one lost
        // request can make many later letters disagree; the difference in counts above points to
        // that cause.
        for (std::size_t i = 0; i < std::min(n, m_sim.requests.size()); ++i) {
            if (m_rec.exchanges[i].letter != m_sim.requests[i].letter)
                fail(QStringLiteral("request %1: the program wrote '%2', the meter received '%3'")
                         .arg(i)
                         .arg(QChar(m_rec.exchanges[i].letter))
                         .arg(QChar(m_sim.requests[i].letter)));
            if (m_rec.exchanges[i].outcomes.empty())
                fail(QStringLiteral("request %1: no outcome was shown").arg(i));
        }
    }

    // Finds each read in the stream of everything the meter sent, in order.
    void placeReads()
    {
        m_placements.assign(m_rec.reads.size(), {});
        m_readFully.assign(m_sim.replies.size(), -1);
        m_touched.assign(m_sim.replies.size(), false);
        // The search for each read starts where the last placed one ended. Reads therefore cannot
        // overlap, and of two identical replies the second read gets the second. Bytes skipped on
        // the way are left for accountReplies to explain.
        qsizetype cursor = 0;
        for (std::size_t i = 0; i < m_rec.reads.size(); ++i) {
            const Read& r = m_rec.reads[i];
            if (r.outcome == Outcome::Timeout)
                continue;
            // An empty array would be found at the cursor at once, and the last byte's offset
            // below would then lie before the first.
            if (r.bytes.isEmpty()) {
                fail(QStringLiteral("request %1: an empty read").arg(r.exchange));
                continue;
            }
            const qsizetype at = m_sim.stream.indexOf(r.bytes, cursor);
            if (at < 0) {
                fail(QStringLiteral("request %1: the program read bytes the meter never sent "
                                    "(in that order): %2")
                         .arg(r.exchange)
                         .arg(QString::fromLatin1(r.bytes.toHex(' '))));
                // The cursor stays where it was, so one read that cannot be placed does not
                // prevent the following ones from being found.
                continue;
            }
            Placement p;
            p.at = at;
            p.first = replyAt(at);
            p.last = replyAt(at + r.bytes.size() - 1);
            const SimReply& first = m_sim.replies[static_cast<std::size_t>(p.first)];
            // Both ends have to fit. For a reply of 12 bytes at offset 10, a read of 12 bytes at
            // 10 is exact; one of 22 bytes at 0 also takes in the reply before it, and one of 5
            // bytes at 10 is only a part.
            p.exact =
                p.first == p.last && at == first.start && r.bytes.size() == first.bytes.size();
            // Marks partly read replies as well, so that accountReplies can tell a reply that ran
            // into another from one that nobody read.
            for (int k = p.first; k <= p.last; ++k)
                m_touched[static_cast<std::size_t>(k)] = true;
            if (p.exact)
                m_readFully[static_cast<std::size_t>(p.first)] = static_cast<int>(i);
            m_placements[i] = p;
            cursor = at + r.bytes.size();
        }
        // The end of the last placed read. Replies from here on cannot be called lost, since the
        // run may have stopped before they were read.
        m_end = cursor;
    }

    bool isLate(int reply) const
    {
        return m_sim.replies[static_cast<std::size_t>(reply)].faults[Late];
    }

    // Whether a read of exchange `exchange` holds bytes of a late reply to an earlier request.
    bool holdsEarlierLate(const Placement& p, int exchange) const
    {
        // Needs a placed read, because first and last are used as indices; callers test p.at
        // first. A late reply to the exchange itself does not count, only one left over from an
        // earlier request.
        for (int k = p.first; k <= p.last; ++k) {
            const SimReply& reply = m_sim.replies[static_cast<std::size_t>(k)];
            if (reply.request < exchange && reply.faults[Late])
                return true;
        }
        return false;
    }

    // Judges one read by itself: the command shown, whether decoding fits the outcome, and whether
    // the outcome fits the bytes. What became of the request as a whole is left to judgeExchanges.
    void judgeRead(std::size_t index)
    {
        const Read& r = m_rec.reads[index];
        const Placement& p = m_placements[index];
        const int letter = m_rec.exchanges[static_cast<std::size_t>(r.exchange)].letter;
        // The panel shows the letter's character code, so a request 'B' must appear as "66".
        // Ignored reads are exempt from this.
        if (r.command != QString::number(letter) && r.outcome != Outcome::Ignored)
            fail(QStringLiteral("request %1: the panel names command %2, the request was %3")
                     .arg(r.exchange)
                     .arg(r.command)
                     .arg(letter));
        // A time-out has no bytes to judge, and a read that could not be placed has already been
        // reported by placeReads.
        if (r.outcome == Outcome::Timeout || p.at < 0)
            return;
        // Decoding must go with acceptance: a good reply without texts and a refused one with
        // texts are both failures, whatever the bytes were.
        if (r.outcome == Outcome::Ok) {
            if (!r.decoded)
                fail(QStringLiteral("request %1: a good reply was not decoded").arg(r.exchange));
            else if (!r.shown)
                ++notShown;
        } else if (r.decoded) {
            fail(QStringLiteral("request %1: a refused reply was decoded").arg(r.exchange));
        }

        if (p.exact) {
            const SimReply& reply = m_sim.replies[static_cast<std::size_t>(p.first)];
            if (reply.request > r.exchange) {
                fail(QStringLiteral("request %1: read the reply to a later request")
                         .arg(r.exchange));
                return;
            }
            // An exact reply to an earlier request is possible only if it came late; otherwise its
            // own exchange should have read it.
            if (reply.request < r.exchange && !reply.faults[Late]) {
                fail(QStringLiteral("request %1: read the reply to request %2, which was not late")
                         .arg(r.exchange)
                         .arg(reply.request));
                return;
            }
            // The reply may belong to an earlier poll. If that poll asked for the same page, its
            // reply is acceptable here; a late 'B' reply read during a 'C' poll has to be refused
            // even though its bytes are sound.
            const int replyLetter = m_sim.requests[static_cast<std::size_t>(reply.request)].letter;
            const bool good = !reply.corrupt() && replyLetter == letter;
            const Outcome want = good ? Outcome::Ok : Outcome::Bad;
            if (r.outcome != want) {
                fail(QStringLiteral("request %1: reply %2 (%3) shown as %4")
                         .arg(r.exchange)
                         .arg(reply.request)
                         .arg(good ? QStringLiteral("good") : QStringLiteral("bad"))
                         .arg(outcomeName(r.outcome)));
                return;
            }
            // Reached only when the outcome was right. The reply's letter equals this request's
            // letter here, so decoding by either gives the same expected texts.
            if (good && r.decoded && r.texts != expectedTexts(letter, reply.bytes)) {
                ++textMismatches;
                fail(QStringLiteral("request %1: the texts shown are not the meter's reply %2")
                         .arg(r.exchange)
                         .arg(reply.request));
            }
            // Only late replies get this far with an earlier request number, as the others
            // returned above.
            if (reply.request < r.exchange)
                good ? ++lateShownForNext : ++lateRefusedForNext;
            return;
        }
        // Several replies, or part of one: only a late reply meeting the next one makes that.
        if (!holdsEarlierLate(p, r.exchange))
            fail(QStringLiteral("request %1: a read of %2 bytes that is not one reply, and no "
                                "late reply explains it")
                     .arg(r.exchange)
                     .arg(r.bytes.size()));
        // A lone byte is expected to be ignored rather than refused; any longer piece or joined
        // run must show as a bad reply.
        const Outcome want = r.bytes.size() == 1 ? Outcome::Ignored : Outcome::Bad;
        if (r.outcome != want)
            fail(QStringLiteral("request %1: a read joining replies shown as %2")
                     .arg(r.exchange)
                     .arg(outcomeName(r.outcome)));
    }

    // Judges every read first, then each request by its first outcome, sorting its faults into
    // reported, masked or wrong. Later outcomes of the same exchange are covered by judgeRead
    // alone.
    void judgeExchanges()
    {
        for (std::size_t i = 0; i < m_rec.reads.size(); ++i)
            judgeRead(i);

        // Limited to requests both sides know, because i indexes both lists; checkRequests has
        // already reported any difference.
        const auto n = std::min(m_rec.exchanges.size(), m_sim.requests.size());
        for (std::size_t i = 0; i < n; ++i) {
            const SimRequest& req = m_sim.requests[i];
            const Exchange& ex = m_rec.exchanges[i];
            if (ex.outcomes.empty())
                continue;
            const std::size_t firstIndex = static_cast<std::size_t>(ex.outcomes.front());
            const Read& first = m_rec.reads[firstIndex];
            const Placement& p = m_placements[firstIndex];
            // Taken: an earlier late reply arrived while this request was awaited and was read
            // in its place, so this request's own reply cannot show as its own.
            const bool taken = first.outcome != Outcome::Timeout && p.at >= 0 &&
                               holdsEarlierLate(p, static_cast<int>(i));
            // True when the first thing read was this request's own reply, whole and alone. exact
            // is set only for placed reads, so p.first is a valid index once it holds.
            const bool ownExact =
                p.exact && first.outcome != Outcome::Timeout &&
                m_sim.replies[static_cast<std::size_t>(p.first)].request == static_cast<int>(i);
            // Split is left out on purpose, since a split reply still has to be read whole and
            // shown.
            const bool clean = !req.dropped && !req.faults[Late] && !req.faults[BadChecksum] &&
                               !req.faults[StrayByte];
            if (clean) {
                ++goodReplies;
                if (taken)
                    ++goodJoinedLate;
                else if (ownExact && first.outcome == Outcome::Ok && first.shown)
                    ++goodShown;
                else
                    fail(QStringLiteral("request %1: its good reply was not shown (%2)")
                             .arg(i)
                             .arg(outcomeName(first.outcome)));
            }
            // A request can have several faults and is counted once under each. One that is both
            // late and split adds to both rows of the table.
            for (int k = 0; k < FaultCount; ++k) {
                if (!req.faults[k])
                    continue;
                ++injected[k];
                // The first outcome belongs to the earlier late reply, so it says nothing about
                // how this request's fault was handled.
                if (taken) {
                    ++masked[k];
                    continue;
                }
                bool asKind = false;
                switch (k) {
                case NoReply:
                case Late:
                    // Nothing arrived in time in either case, so the poll must have ended in a
                    // time-out first, whatever was read after it.
                    asKind = first.outcome == Outcome::Timeout;
                    break;
                case BadChecksum:
                case StrayByte:
                    // A late reply is a time-out first; its damage shows when it is read.
                    if (req.faults[Late]) {
                        ++masked[k];
                        continue;
                    }
                    asKind = ownExact && first.outcome == Outcome::Bad;
                    break;
                case Split:
                    // Not an error: the pieces come within the pause and are one reply.
                    if (req.faults[Late]) {
                        ++masked[k];
                        continue;
                    }
                    // Splitting alone must not change the result: intact pieces give OK. If the
                    // reply was damaged as well, the damage decides and a bad reply is right.
                    asKind = ownExact &&
                             first.outcome == (req.faults[BadChecksum] || req.faults[StrayByte]
                                                   ? Outcome::Bad
                                                   : Outcome::Ok);
                    break;
                default:
                    break;
                }
                if (asKind) {
                    ++reportedAsKind[k];
                } else {
                    ++wrong[k];
                    fail(QStringLiteral("request %1: %2 reported as %3")
                             .arg(i)
                             .arg(QLatin1String(kFaultNames[k]))
                             .arg(outcomeName(first.outcome)));
                }
            }
        }
    }

    // Every reply the program never read, or read only in part, must have been late.
    void accountReplies()
    {
        for (std::size_t k = 0; k < m_sim.replies.size(); ++k) {
            const SimReply& reply = m_sim.replies[k];
            const bool late = reply.faults[Late];
            // Compared with where the reply starts, so a reply the last read only partly covered
            // is still examined below.
            if (reply.start >= m_end) {
                // Still on the line when the run ended.
                if (late)
                    ++lateTail;
                else if (reply.request < static_cast<int>(m_rec.exchanges.size()) - 1)
                    fail(QStringLiteral("reply %1 came after the run's last read").arg(k));
                continue;
            }
            // Read whole and alone, so judgeRead has already judged it.
            if (m_readFully[k] >= 0) {
                continue;
            }
            // A reply in time that was read in part or joined with another has been judged with
            // that read. Only one that no read touched is reported here.
            if (!late) {
                if (!m_touched[k])
                    fail(QStringLiteral("reply to request %1 was lost: never read")
                             .arg(reply.request));
                continue;
            }
            // Late and not read alone: either some of its bytes were in a read with others, or the
            // program never saw it.
            if (m_touched[k])
                ++lateJoined;
            else
                ++lateDropped;
        }
    }

public:
    static QString outcomeName(Outcome o)
    {
        switch (o) {
        case Outcome::Ok:
            return QStringLiteral("OK");
        case Outcome::Bad:
            return QStringLiteral("bad reply");
        case Outcome::Timeout:
            return QStringLiteral("time-out");
        case Outcome::Ignored:
            return QStringLiteral("ignored");
        case Outcome::Other:
            break;
        }
        return QStringLiteral("other");
    }

private:
    // One entry for each recorded read, under the same index, with an empty placement for
    // time-outs.
    std::vector<Placement> m_placements;
    // One entry for each reply the meter sent: the index of the read that matched it exactly, or
    // -1.
    std::vector<int> m_readFully;
    std::vector<bool> m_touched;
    qsizetype m_end = 0;
};

// Splits the meter's "faults ..." line into numbers by name. mid(1) drops the leading word, so
// "faults late=12 split=3" gives late 12 and split 3; an empty line gives an empty map.
QMap<QString, std::int64_t> parseCounts(const QString& line)
{
    QMap<QString, std::int64_t> counts;
    for (const QString& pair : line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        counts.insert(pair.left(eq), pair.mid(eq + 1).toLongLong());
    }
    return counts;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    std::int64_t rssLimitKb = 1024;
    // The option and its value are removed wherever they stand, so that the test below sees only
    // the program name and the two files.
    if (const qsizetype at = args.indexOf(QStringLiteral("--rss-limit-kb")); at > 0) {
        rssLimitKb = args.value(at + 1).toLongLong();
        args.remove(at, 2);
    }
    QTextStream out(stdout);
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: vantrel-soak-check RECORD METER_LOG [--rss-limit-kb N]\n";
        return 2;
    }
    QString error;
    const auto rec = readRecord(args.at(1), &error);
    // Read only if the record was accepted, so the message printed is about the first file that
    // could not be used.
    const auto sim = rec ? readSimLog(args.at(2), &error) : std::nullopt;
    if (!rec || !sim) {
        QTextStream(stderr) << "vantrel-soak-check: " << error << '\n';
        return 2;
    }

    Checker c(*sim, *rec);
    c.run();

    // The program's own counts, by outcome.
    std::array<int, 5> byOutcome{};
    int decoded = 0;
    for (const Read& r : rec->reads) {
        // Counts every recorded outcome, including those after the first in an exchange, so these
        // figures can add up to more than the number of polls.
        ++byOutcome[static_cast<std::size_t>(r.outcome)];
        decoded += r.decoded ? 1 : 0;
    }
    const auto counts = parseCounts(sim->countsLine);
    // Counted again from the requests, independently of Checker and of the meter's own totals,
    // which are compared with it further down.
    std::array<int, FaultCount> logged{};
    int repliesLogged = 0;
    for (const SimRequest& r : sim->requests) {
        for (int k = 0; k < FaultCount; ++k)
            logged[k] += r.faults[k] ? 1 : 0;
        repliesLogged += r.reply >= 0 ? 1 : 0;
    }

    out << "program: " << rec->exchanges.size() << " polls written on " << rec->pagesChosen
        << " page choices; outcomes: \"Communication OK\" " << byOutcome[0]
        << ", bad reply \"Communication Error !\" " << byOutcome[1]
        << ", time-out \"Communication Error1 !\" " << byOutcome[2] << ", ignored single byte "
        << byOutcome[3] << "; pages decoded " << decoded << "; Start Test again after an energy "
        << "time-out " << rec->restarts << "; stalls " << rec->stalls << '\n';
    out << "meter:   " << sim->countsLine << '\n';
    // The field width applies to every item written, so it is set back to 0 before each line end;
    // otherwise the newline would be padded as well.
    out << Qt::left << qSetFieldWidth(14) << "fault"
        << "injected"
        << "as its kind"
        << "masked"
        << "wrong" << qSetFieldWidth(0) << '\n';
    for (int k = 0; k < FaultCount; ++k)
        out << qSetFieldWidth(14) << kFaultNames[k] << c.injected[k] << c.reportedAsKind[k]
            << c.masked[k] << c.wrong[k] << qSetFieldWidth(0) << '\n';
    out << "  (masked: the poll's own reply could not show because a late reply to the poll "
           "before it was read in its pause; or a damaged or split reply that was also late, "
           "which is a time-out first)\n";
    out << "late replies afterwards: read together with the next reply and refused " << c.lateJoined
        << "; arrived while no reply was awaited and dropped " << c.lateDropped
        << "; read alone as the next poll's reply: shown (same page) " << c.lateShownForNext
        << ", refused " << c.lateRefusedForNext << "; still on the line at the end " << c.lateTail
        << '\n';
    out << "good replies: " << c.goodReplies << ", shown " << c.goodShown
        << ", refused because a late reply ran into them " << c.goodJoinedLate
        << "; texts not the meter's " << c.textMismatches << "; texts not in their boxes "
        << c.notShown << '\n';

    // The meter's count line must agree with what its log shows.
    for (int k = 0; k < FaultCount; ++k) {
        // The default of -1 can never equal a counted number, so a missing count line or a missing
        // name fails the check even when the log shows no such fault.
        const auto v = counts.value(QLatin1String(kFaultNames[k]), -1);
        if (v != logged[k])
            c.failures << QStringLiteral("the meter counted %1=%2, its log shows %3")
                              .arg(QLatin1String(kFaultNames[k]))
                              .arg(v)
                              .arg(logged[k]);
    }
    if (counts.value(QStringLiteral("requests"), -1) !=
        static_cast<std::int64_t>(sim->requests.size()))
        c.failures << QStringLiteral("the meter counted %1 requests, its log shows %2")
                          .arg(counts.value(QStringLiteral("requests"), -1))
                          .arg(sim->requests.size());
    // Here a missing value counts as 0, as only a hang-up that was really reported should fail the
    // soak.
    if (counts.value(QStringLiteral("hangup"), 0) != 0)
        c.failures << QStringLiteral("the meter hung up; a soak runs without hang-ups");
    if (rec->stalls > 0)
        c.failures << QStringLiteral("the poll cycle stalled %1 times").arg(rec->stalls);
    if (c.notShown > 0)
        c.failures << QStringLiteral("%1 decoded pages were not in their boxes").arg(c.notShown);
    if (rec->summary.value(QStringLiteral("boxes"), QStringLiteral("0")) != QLatin1String("0"))
        c.failures << QStringLiteral("message boxes came up during the soak");
    // Without the summary the memory figures below all read as 0 and would show no growth, so its
    // absence has to be a failure of its own.
    if (rec->summary.isEmpty())
        c.failures << QStringLiteral("the driver did not finish (no summary line)");

    // Growth is judged from the warm figure, taken after all pages have been shown once, so that
    // what the first round loads is not mistaken for a leak.
    const std::int64_t start = rec->summary.value(QStringLiteral("rss_start_kb")).toLongLong();
    const std::int64_t warm = rec->summary.value(QStringLiteral("rss_warm_kb")).toLongLong();
    const std::int64_t end = rec->summary.value(QStringLiteral("rss_end_kb")).toLongLong();
    out << "RSS: start " << start << " kB, after the first round of all pages " << warm
        << " kB, end " << end << " kB; growth after the first round " << (end - warm)
        << " kB (limit " << rssLimitKb << "), from the start " << (end - start) << " kB; peak "
        << rec->summary.value(QStringLiteral("hwm_kb")) << " kB\n";
    if (rec->summary.contains(QStringLiteral("anon_end_kb"))) {
        // The split tells a heap that grows from pages of libraries and fonts touched later.
        const std::int64_t anonWarm =
            rec->summary.value(QStringLiteral("anon_warm_kb")).toLongLong();
        const std::int64_t anonEnd = rec->summary.value(QStringLiteral("anon_end_kb")).toLongLong();
        // The mapped part is what remains of the growth: if RSS grew by 900 kB and the private
        // part by 300 kB, 600 kB is put down to mapped files. These figures are for reading only;
        // the limit applies to the whole RSS.
        out << "  of which private (RssAnon): " << anonWarm << " kB after the first round, "
            << anonEnd << " kB at the end, growth " << (anonEnd - anonWarm)
            << " kB; mapped files: " << ((end - warm) - (anonEnd - anonWarm)) << " kB\n";
    }
    // The limit itself already fails: with the default of 1024, growth of 1023 kB passes and 1024
    // kB does not. Shrinking gives a negative number and passes any limit above 0.
    if (end - warm >= rssLimitKb)
        c.failures << QStringLiteral("RSS grew by %1 kB").arg(end - warm);

    // Covers both the failures Checker found and those main added, so it must come after the last
    // check.
    if (c.failures.isEmpty()) {
        out << "soak check: PASS\n";
        return 0;
    }
    out << "soak check: FAIL\n";
    for (const QString& f : c.failures)
        out << "  " << f << '\n';
    return 1;
}
