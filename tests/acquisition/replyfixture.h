#pragma once

// Reply bytes as the meter sends them, and a poll cycle wired to a fake line, for the
// acquisition tests.

#include "acquisition/decoders.h"
#include "acquisition/pollcycle.h"
#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/commandset.h"
#include "link/meterfloat.h"
#include "link/meterlink.h"
#include "link/requests.h"
#include "listgate.h"

#include <QByteArray>
#include <QSignalSpy>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace vantrel::test {

// A page that is polled: its PageId, its poll letter and the length of a complete reply (the
// last offset its decoder reads, then the checksum and the end byte).
struct PolledPage {
    std::int16_t pageId;
    char letter;
    qsizetype replyLength;
};

inline constexpr PolledPage kPolledPages[] = {
    {1, 'B', 104}, {2, 'C', 132}, {3, 'D', 132}, {4, 'E', 132},
    {5, 'F', 30},  {6, 'G', 42},  {8, 'I', 54},
};

inline const PolledPage& polledPage(char letter)
{
    for (const PolledPage& page : kPolledPages) {
        if (page.letter == letter)
            return page;
    }
    throw std::invalid_argument("not a poll letter");
}

// Every request the meter knows and its payload length, as the protocol documents them: the
// tests' own list, never the program's command table.
struct KnownRequest {
    char letter;
    int payloadLength;
};
inline constexpr KnownRequest kKnownRequests[] = {
    {'A', 0}, {'B', 0}, {'C', 0}, {'D', 0}, {'E', 0}, {'F', 0}, {'G', 0}, {'H', 0},
    {'I', 0}, {'b', 7}, {'c', 6}, {'d', 6}, {'e', 2}, {'f', 4}, {'g', 2}, {'h', 2},
};

inline QList<char> everyCommandLetter()
{
    QList<char> letters;
    for (const KnownRequest& r : kKnownRequests)
        letters.append(r.letter);
    return letters;
}

inline int payloadLengthOf(char letter)
{
    for (const KnownRequest& r : kKnownRequests) {
        if (r.letter == letter)
            return r.payloadLength;
    }
    throw std::invalid_argument("not a request letter");
}

inline QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

inline char byte(unsigned value)
{
    return static_cast<char>(static_cast<std::uint8_t>(value));
}

// Writes the checksum (XOR of every byte before it, start byte included) and the end byte into
// the last two places.
inline QByteArray sealed(QByteArray reply)
{
    const qsizetype n = reply.size();
    std::uint8_t c = 0;
    for (qsizetype i = 0; i < n - 2; ++i)
        c ^= static_cast<std::uint8_t>(reply[i]);
    reply[n - 2] = static_cast<char>(c);
    reply[n - 1] = byte(0xE0);
    return reply;
}

// `reply` with one byte changed and the checksum made right again, so that only that byte is
// wrong.
inline QByteArray withByte(QByteArray reply, qsizetype offset, unsigned value)
{
    reply[offset] = byte(value);
    return sealed(reply);
}

// Panel 4 after a good or a bad reply to `letter`.
inline QString ok(char letter)
{
    return QStringLiteral("Communication OK !Command:%1").arg(int(letter));
}
inline QString error(char letter)
{
    return QStringLiteral("Communication Error !Command:%1").arg(int(letter));
}

// A reply to `letter` of `length` bytes: the frame head, a zero payload, the checksum and the
// end byte.
inline QByteArray replyTo(char letter, qsizetype length)
{
    QByteArray reply(length, '\0');
    reply[0] = byte(0xFF);
    reply[2] = byte(static_cast<unsigned>(letter) + 1);
    reply[3] = byte(static_cast<unsigned>(length - 6));
    return sealed(reply);
}

inline QByteArray meterFloatBytes(double value)
{
    const MeterFloat b = EncodeMeterFloat(value).value();
    return QByteArray(reinterpret_cast<const char*>(b.data()), 4);
}

// These leave the checksum stale: seal the reply afterwards.
inline void putBytes(QByteArray& reply, qsizetype offset, const QByteArray& bytes)
{
    reply.replace(offset, bytes.size(), bytes);
}
inline void putFloat(QByteArray& reply, qsizetype offset, double value)
{
    putBytes(reply, offset, meterFloatBytes(value));
}
inline void putWord(QByteArray& reply, qsizetype offset, unsigned word)
{
    reply[offset] = byte(word & 0xFFU);
    reply[offset + 1] = byte(word >> 8);
}

// The texts of a page as "Text10(0)=50.00", so that a failing comparison says which box.
inline QStringList shown(const PageTexts& texts)
{
    static const char* const names[] = {"Text10", "Text9", "Text11", "Text44",
                                        "Text45", "Text7", "Text8"};
    QStringList lines;
    for (const BoxText& t : texts)
        lines.append(QStringLiteral("%1(%2)=%3")
                         .arg(QLatin1String(names[static_cast<int>(t.box)]))
                         .arg(t.index)
                         .arg(t.text));
    return lines;
}

// The decoder that a good reply to `letter` goes to, run directly.
inline PageTexts decodedDirectly(char letter, const QByteArray& reply)
{
    switch (letter) {
    case 'B':
        return decodeBasicParameters(reply);
    case 'C':
    case 'D':
    case 'E':
        return decodeHarmonics(reply, letter - 'C');
    case 'F':
        return decodeDistortion(reply);
    case 'G':
        return decodeEnergy(reply);
    case 'I':
        return decodeHarmonicPower(reply);
    default:
        return {};
    }
}

// A complete, good reply to a poll, every field holding the same value; the first box it fills
// reads goodReplyFirstText().
inline QByteArray goodReply(char letter)
{
    QByteArray reply = replyTo(letter, polledPage(letter).replyLength);
    switch (letter) {
    case 'C':
    case 'D':
    case 'E':
        for (qsizetype offset = 4; offset + 2 <= 130; offset += 2)
            putWord(reply, offset, 505);
        break;
    case 'B':
        putFloat(reply, 4, 12.5);
        for (qsizetype offset = 10; offset <= 98; offset += 4)
            putFloat(reply, offset, 12.5);
        break;
    default:
        for (qsizetype offset = 4; offset + 4 <= reply.size() - 2; offset += 4)
            putFloat(reply, offset, 12.5);
        break;
    }
    return sealed(reply);
}
// The first text goodReply() shows: "Text10(0)=12.50" and so on.
inline QString goodReplyFirstText(char letter)
{
    switch (letter) {
    case 'B':
        return QStringLiteral("Text10(0)=12.50");
    case 'C':
        return QStringLiteral("Text7(0)=50.5");
    case 'D':
        return QStringLiteral("Text7(30)=50.5");
    case 'E':
        return QStringLiteral("Text7(60)=50.5");
    case 'F':
        return QStringLiteral("Text9(0)=12.50");
    case 'G':
        return QStringLiteral("Text44(0)=12.50");
    default:
        return QStringLiteral("Text11(1)=12.50");
    }
}

// A poll cycle over a fake line, with the reply pause replaced: each pause is counted and lets
// the rest of a reply arrive (see receive()).
struct Rig {
    FakeSerialLine line;
    FakePrompts prompts;
    StatusPanels status;
    ListGate gate; // answers at once unless a test holds it
    MeterLink link{line, prompts, status, gate};
    PollCycle cycle{link, status};
    QSignalSpy decoded{&cycle, &PollCycle::pageDecoded};
    int pauses = 0;
    QByteArray arrivingDuringPause;

    Rig()
    {
        cycle.setPause([this](SerialLine&) {
            ++pauses;
            line.arrive(std::exchange(arrivingDuringPause, {}));
        });
    }

    void openPort() { link.choosePort(1); }

    // Writes a request for `letter` (any payload of the right length); its reply is awaited.
    void request(char letter)
    {
        const auto letterCode = static_cast<CommandLetter>(letter);
        const QByteArray payload(payloadLengthOf(letter), '\1');
        link.SendRequest(Request{letterCode, payload, {}, {}});
    }

    // A reply as the line brings it: its first byte raises the notification and the rest arrives
    // during the pause. No bytes: a notification with nothing waiting.
    void receive(const QByteArray& bytes)
    {
        if (bytes.isEmpty()) {
            line.notify(SerialEvent::Received);
            return;
        }
        arrivingDuringPause = bytes.mid(1);
        line.deliver(bytes.left(1));
        arrivingDuringPause.clear();
    }

    QString panel(int number) const { return status.text(number); }
    void setPanels(const QString& outcome, const QString& activity)
    {
        status.set(StatusPanels::Outcome, outcome);
        status.set(StatusPanels::Activity, activity);
    }

    QStringList lastShown() const { return shown(decoded.last().at(0).value<DecodedPage>().boxes); }
};

} // namespace vantrel::test
