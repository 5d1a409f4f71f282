// libFuzzer harness for the reply handling: the real PollCycle::OnComm over a fake serial line,
// fed arbitrary bytes as one read or several notifications after any request of the command
// table. Input format: replyinput.h.
//
// Checked after every notification, against a reference written here from the reply layouts:
//  - a read that fails a check (or is too short for its page) decodes nothing: no pageDecoded,
//    the boxes keep their texts, panel 4 reads the error text;
//  - a good reply decodes to exactly the reference texts, in order, and panel 4 reads OK;
//  - one byte read changes no panel 4 text and decodes nothing;
//  - the read is everything that arrived up to the end of the pause, Timer1 is stopped by it;
//  - bytes that arrive while no reply is awaited are not read, and nothing changes;
//  - PollDue ends as the rule for LastCommand says, and the receive buffer is emptied;
//  - a line-error notification changes nothing but the buffers.
// Reads past the bytes received are AddressSanitizer's to catch.

#include "acquisition/decoders.h"
#include "acquisition/pollcycle.h"
#include "acquisition/replyframe.h"
#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/commandset.h"
#include "link/meterlink.h"
#include "link/requests.h"
#include "link/serialline.h"
#include "replyinput.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

using namespace vantrel;

namespace {

// ---- reference, written from the reply layouts -------------------------------------------------

enum class RefVerdict { Ignored, Bad, Good };

std::uint8_t byteAt(QByteArrayView b, qsizetype i)
{
    return static_cast<std::uint8_t>(b[i]);
}

// The fewest bytes a reply to `letter` needs for its page (0: no page).
qsizetype refLayoutLength(CommandLetter letter)
{
    switch (letter) {
    case 'B':
        return 104;
    case 'C':
    case 'D':
    case 'E':
        return 132;
    case 'F':
        return 30;
    case 'G':
        return 42;
    case 'I':
        return 54;
    default:
        return 0;
    }
}

RefVerdict refVerdict(QByteArrayView r, CommandLetter lastCommand)
{
    const qsizetype n = r.size();
    if (n == 1)
        return RefVerdict::Ignored;
    if (n == 0 || n == 2) // cannot be checked: refused like a bad reply
        return RefVerdict::Bad;
    std::uint8_t x = 0;
    for (qsizetype i = 0; i <= n - 3; ++i)
        x ^= byteAt(r, i);
    const bool ok = byteAt(r, 0) == 0xFF && byteAt(r, 1) == 0x00 &&
                    byteAt(r, 2) == static_cast<std::uint8_t>(lastCommand + 1) &&
                    byteAt(r, n - 2) == x && byteAt(r, n - 1) == 0xE0;
    if (!ok || n < refLayoutLength(lastCommand))
        return RefVerdict::Bad;
    return RefVerdict::Good;
}

std::int16_t refPollDue(CommandLetter lastCommand)
{
    for (const char c : {'A', 'H', 'b', 'c', 'g'}) {
        if (lastCommand == static_cast<CommandLetter>(c))
            return 0;
    }
    return 1;
}

// The meter number as binary32, except that the all-ones exponent is an ordinary one.
double refMeterFloat(QByteArrayView r, qsizetype at)
{
    const std::uint32_t bits = byteAt(r, at) | (std::uint32_t{byteAt(r, at + 1)} << 8) |
                               (std::uint32_t{byteAt(r, at + 2)} << 16) |
                               (std::uint32_t{byteAt(r, at + 3)} << 24);
    if (((bits >> 23) & 0xFFU) != 0xFFU)
        return static_cast<double>(std::bit_cast<float>(bits));
    const double v = std::ldexp(1.0 + (bits & 0x7FFFFFU) / 8388608.0, 128);
    return (bits >> 31) != 0 ? -v : v;
}

QString refFixed(double v, int decimals)
{
    std::array<char, 512> buf{};
    std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
    std::string s(buf.data());
    // printf follows the locale the application took at start-up; the pages always show a point.
    const std::string point = std::localeconv()->decimal_point;
    if (const auto at = s.find(point); point != "." && at != std::string::npos)
        s.replace(at, point.size(), ".");
    // A negative value that shows as zero is written without its sign.
    if (s.front() == '-' && s.find_first_of("123456789") == std::string::npos)
        s.erase(0, 1);
    return QString::fromStdString(s);
}

PageTexts refDecode(QByteArrayView r, CommandLetter lastCommand)
{
    PageTexts t;
    const auto put = [&](TextBox box, int index, QString text) {
        t.push_back({box, index, std::move(text)});
    };
    switch (lastCommand) {
    case 'B': {
        put(TextBox::Text10, 0, refFixed(refMeterFloat(r, 4), 2));
        const std::uint8_t s = byteAt(r, 8);
        for (int phase = 0; phase < 3; ++phase) {
            const unsigned bits = (s >> (2 * phase)) & 3U;
            put(TextBox::Text10, 24 + phase,
                QString::fromLatin1((bits & 1U) != 0   ? "Low Voltage"
                                    : (bits & 2U) != 0 ? "Lost Phase"
                                                       : "Normal"));
        }
        put(TextBox::Text10, 27, QString::fromLatin1((s & 0x40) != 0 ? "Phase Reverse" : "Normal"));
        put(TextBox::Text10, 28, QString::fromLatin1((s & 0x80) != 0 ? "Phase Reverse" : "Normal"));
        // offset, first box, boxes, decimals
        struct Block {
            qsizetype offset;
            int box;
            int count;
            int decimals;
        };
        for (const Block& b :
             {Block{10, 1, 3, 2}, Block{22, 4, 4, 6}, Block{38, 8, 12, 4}, Block{86, 20, 4, 3}}) {
            for (int i = 0; i < b.count; ++i)
                put(TextBox::Text10, b.box + i,
                    refFixed(refMeterFloat(r, b.offset + 4 * i), b.decimals));
        }
        break;
    }
    case 'C':
    case 'D':
    case 'E': {
        const int base = 30 * (lastCommand - 'C');
        for (int n = 2; n <= 31; ++n) {
            const qsizetype v = 4 + 2 * (n - 1);
            const auto word = [&](qsizetype at) { return byteAt(r, at) + 256 * byteAt(r, at + 1); };
            put(TextBox::Text7, base + n - 2, refFixed(word(v) / 10.0, 1));
            put(TextBox::Text8, base + n - 2, refFixed(word(v + 64) / 10.0, 1));
        }
        break;
    }
    case 'F':
        for (int i = 0; i < 6; ++i) {
            const double v = refMeterFloat(r, 4 + 4 * i);
            put(TextBox::Text9, i, v > 100 || v < -100 ? QStringLiteral("0") : refFixed(v, 2));
        }
        break;
    case 'G':
        for (int i = 0; i < 9; ++i) {
            const double v = refMeterFloat(r, 4 + 4 * i);
            const double m = std::fabs(v);
            const bool active = i >= 6;
            if (m > 999999) {
                put(TextBox::Text44, i, refFixed(v / 1000000, 2));
                put(TextBox::Text45, i, QString::fromLatin1(active ? "MWh" : "MVarh"));
            } else if (m > 999) {
                put(TextBox::Text44, i, refFixed(v / 1000, 2));
                put(TextBox::Text45, i, QString::fromLatin1(active ? "KWh" : "KVarh"));
            } else {
                put(TextBox::Text44, i, refFixed(v, 2));
                put(TextBox::Text45, i, QString::fromLatin1(active ? "Wh" : "Varh"));
            }
        }
        break;
    case 'I':
        for (int i = 1; i <= 12; ++i)
            put(TextBox::Text11, i, refFixed(refMeterFloat(r, 4 * i), 2));
        break;
    default:
        break;
    }
    return t;
}

// ---- the rig ------------------------------------------------------------------------------------

CommandLetter g_letter = 0; // for messages

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "fuzz_reply: invariant broken after request '%c': %s\n", g_letter, what);
    std::fflush(stderr);
    __builtin_trap();
}

void expect(bool ok, const char* what)
{
    if (!ok)
        broken(what);
}

QString withCommand(const char* outcome, CommandLetter letter)
{
    return QString::fromLatin1(outcome) + QStringLiteral("Command:") + QString::number(letter);
}

using Boxes = std::map<std::pair<TextBox, int>, QString>;

struct Rig {
    test::FakeSerialLine line;
    test::FakePrompts prompts;
    StatusPanels status;
    NoJournalGate gate;
    MeterLink link{line, prompts, status, gate};
    PollCycle cycle{link, status};

    Boxes boxes;                   // the last text written to each box
    QList<PageTexts> emitted;      // pageDecoded since the last notification
    QList<QByteArray> duringPause; // what arrives while the handler pauses
    int pauses = 0;

    Rig()
    {
        cycle.setPause([this](SerialLine&) {
            ++pauses;
            for (const QByteArray& piece : std::exchange(duringPause, {}))
                line.arrive(piece);
        });
        QObject::connect(&cycle, &PollCycle::pageDecoded, [this](const DecodedPage& page) {
            emitted.append(page.boxes);
            for (const BoxText& t : page.boxes)
                boxes[{t.box, t.index}] = t.text;
        });
    }

    void request(const CommandSpec& tableRow)
    {
        line.takeWritten();
        link.SendRequest(
            Request{tableRow.letter, QByteArray(tableRow.payloadLength, '\x01'), {}, {}});
        expect(link.LastCommand() == tableRow.letter, "LastCommand is not the letter just sent");
        expect(cycle.PollDue() == 0, "a request left PollDue at 1");
        expect(line.written().size() == 1, "a request did not write exactly one frame");
    }

    // One piece raises a receive notification; `pausePieces` arrive during the pause.
    void receive(const QByteArray& piece, QList<QByteArray> pausePieces)
    {
        const CommandLetter last = link.LastCommand();
        const std::int16_t pollDueBefore = cycle.PollDue();
        const bool timer1Before = cycle.Timer1().isActive();
        const QString outcomeBefore = status.text(StatusPanels::Outcome);
        const QString activityBefore = status.text(StatusPanels::Activity);
        const QByteArray bufferBefore = cycle.ReceiveBuffer();
        const Boxes boxesBefore = boxes;
        const QByteArray pendingBefore = line.pending();

        QByteArray read = pendingBefore + piece;
        for (const QByteArray& p : pausePieces)
            read += p;
        emitted.clear();
        pauses = 0;
        duringPause = std::move(pausePieces);

        line.deliver(piece);

        expect(link.LastCommand() == last, "the handler changed LastCommand");
        expect(cycle.PollDue() == refPollDue(last), "PollDue differs from the rule");
        expect(line.pending().isEmpty(), "bytes left waiting after the notification");

        if (pollDueBefore != 0) {
            expect(pauses == 0, "paused although no reply was awaited");
            expect(emitted.isEmpty(), "decoded although no reply was awaited");
            expect(cycle.ReceiveBuffer() == bufferBefore, "read although no reply was awaited");
            expect(cycle.Timer1().isActive() == timer1Before,
                   "Timer1 touched with no reply awaited");
            expect(status.text(StatusPanels::Outcome) == outcomeBefore &&
                       status.text(StatusPanels::Activity) == activityBefore,
                   "status changed with no reply awaited");
            expect(boxes == boxesBefore, "boxes changed with no reply awaited");
            duringPause.clear();
            return;
        }

        expect(pauses == 1, "a reply was read without exactly one pause");
        expect(cycle.ReceiveBuffer() == read, "the read is not everything that arrived");
        expect(!cycle.Timer1().isActive(), "Timer1 still runs after the read");
        expect(status.text(StatusPanels::Activity) == QLatin1String("communicate"),
               "panel 5 does not say communicate");

        switch (refVerdict(read, last)) {
        case RefVerdict::Ignored:
            expect(status.text(StatusPanels::Outcome) == outcomeBefore, "one byte changed panel 4");
            expect(emitted.isEmpty(), "one byte decoded");
            expect(boxes == boxesBefore, "one byte changed the boxes");
            break;
        case RefVerdict::Bad:
            expect(status.text(StatusPanels::Outcome) == withCommand("Communication Error !", last),
                   "a bad reply is not reported as an error");
            expect(emitted.isEmpty(), "a bad reply emitted pageDecoded");
            expect(boxes == boxesBefore, "a bad reply changed the boxes");
            break;
        case RefVerdict::Good: {
            expect(status.text(StatusPanels::Outcome) == withCommand("Communication OK !", last),
                   "a good reply is not reported as OK");
            const PageTexts expected = refDecode(read, last);
            if (expected.empty()) {
                expect(emitted.isEmpty(), "a reply without a page emitted pageDecoded");
                expect(boxes == boxesBefore, "a reply without a page changed the boxes");
                break;
            }
            expect(emitted.size() == 1, "a good reply did not emit pageDecoded exactly once");
            // The reference gives texts; the number a box shows beside its text is the
            // decoders' own and must at least be a number.
            const auto sameTexts = [](const PageTexts& a, const PageTexts& b) {
                return std::equal(
                    a.begin(), a.end(), b.begin(), b.end(), [](const BoxText& x, const BoxText& y) {
                        return x.box == y.box && x.index == y.index && x.text == y.text;
                    });
            };
            for (const BoxText& t : emitted.front())
                expect(!t.number || std::isfinite(*t.number), "a box's number is not finite");
            if (!sameTexts(emitted.front(), expected)) {
                for (std::size_t i = 0; i < std::max(expected.size(), emitted.front().size());
                     ++i) {
                    const auto show = [](const PageTexts& p, std::size_t k) {
                        return k < p.size() ? QStringLiteral("%1(%2)=%3")
                                                  .arg(static_cast<int>(p[k].box))
                                                  .arg(p[k].index)
                                                  .arg(p[k].text)
                                            : QStringLiteral("-");
                    };
                    std::fprintf(stderr, "  #%zu expected %s got %s\n", i,
                                 qPrintable(show(expected, i)),
                                 qPrintable(show(emitted.front(), i)));
                }
                broken("a good reply decoded differently from the reference");
            }
            Boxes after = boxesBefore;
            for (const BoxText& t : expected)
                after[{t.box, t.index}] = t.text;
            expect(boxes == after, "the boxes are not the reference texts");
            break;
        }
        }
    }

    void lineError()
    {
        const std::int16_t pollDueBefore = cycle.PollDue();
        const bool timer1Before = cycle.Timer1().isActive();
        const QString outcomeBefore = status.text(StatusPanels::Outcome);
        const Boxes boxesBefore = boxes;
        emitted.clear();
        line.notify(SerialEvent::LineError);
        expect(cycle.PollDue() == pollDueBefore, "a line error changed PollDue");
        expect(cycle.Timer1().isActive() == timer1Before, "a line error touched Timer1");
        expect(status.text(StatusPanels::Outcome) == outcomeBefore, "a line error changed panel 4");
        expect(emitted.isEmpty() && boxes == boxesBefore, "a line error decoded");
        expect(line.pending().isEmpty(), "a line error left bytes waiting");
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_reply";
    static char* argv[] = {name, nullptr};
    // Lives for the whole process: timers need an application on this thread.
    new QCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const CommandSpec& tableRow = fuzz::commandFor(data[0]);
    const fuzz::SplitPlan plan = fuzz::decodeSplit(data[1]);
    const QByteArrayView bytes(data + 2, static_cast<qsizetype>(size - 2));
    g_letter = tableRow.letter;

    Rig rig;
    rig.link.choosePort(1);
    rig.request(tableRow);

    const QList<QByteArray> pieces = fuzz::cutPieces(bytes, plan);
    rig.receive(pieces.front(), pieces.mid(1, plan.duringPause));
    for (qsizetype i = 1 + plan.duringPause; i < pieces.size(); ++i) {
        if (plan.between == fuzz::Between::LineError || plan.between == fuzz::Between::Both)
            rig.lineError();
        if (plan.between == fuzz::Between::NewRequest || plan.between == fuzz::Between::Both)
            rig.request(tableRow);
        rig.receive(pieces[i], {});
    }
    return 0;
}
