#pragma once

#include <QByteArrayView>

#include <array>
#include <cstdint>

// The requests this meter understands, as its own firmware knows them: kept apart from the
// program's command table, so that a wrong row there shows up as a meter that does not answer
// rather than as two tables agreeing on the same mistake.
namespace vantrel::sim {

inline constexpr std::uint8_t kFrameStart = 0xFF;
inline constexpr std::uint8_t kFrameSecond = 0x00;
inline constexpr std::uint8_t kFrameEnd = 0xE0;

struct KnownRequest {
    std::uint8_t letter;
    std::uint8_t payloadLength;
};

inline constexpr std::array<KnownRequest, 16> kKnownRequests{{
    {'A', 0},
    {'B', 0},
    {'C', 0},
    {'D', 0},
    {'E', 0},
    {'F', 0},
    {'G', 0},
    {'H', 0},
    {'I', 0},
    {'b', 7},
    {'c', 6},
    {'d', 6},
    {'e', 2},
    {'f', 4},
    {'g', 2},
    {'h', 2},
}};

// The payload length of a letter the meter knows, or -1.
constexpr int knownPayloadLength(std::uint8_t letter)
{
    for (const KnownRequest& r : kKnownRequests) {
        if (r.letter == letter)
            return r.payloadLength;
    }
    return -1;
}

// The request checksum: 0xFF XORed with every byte from the start byte through the payload.
constexpr std::uint8_t requestChecksum(QByteArrayView head)
{
    std::uint8_t c = 0xFF;
    for (const char b : head)
        c ^= static_cast<std::uint8_t>(b);
    return c;
}

} // namespace vantrel::sim
