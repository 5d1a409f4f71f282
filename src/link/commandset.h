#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace vantrel {

// The one-letter command byte of a request. Replies carry the letter plus one.
using CommandLetter = std::uint8_t;

struct CommandSpec {
    CommandLetter letter;
    std::uint8_t payloadLength;
    const char* purpose;
    // Writes into the meter (calibration data, settings, energy registers): such a request is
    // recorded through the send gate before its frame goes on the line.
    bool changesMeter;
};

// Every request the program may write, with the payload length the meter expects. A letter
// appears once; 'e' and 'f' carry different payload values, not lengths.
inline constexpr std::array<CommandSpec, 16> kCommandTable{{
    {'A', 0, "link check", false},
    {'B', 0, "poll basic parameters", false},
    {'C', 0, "poll phase A harmonics", false},
    {'D', 0, "poll phase B harmonics", false},
    {'E', 0, "poll phase C harmonics", false},
    {'F', 0, "poll distortion", false},
    {'G', 0, "poll energy cumulation", false},
    {'H', 0, "clear energy", true},
    {'I', 0, "poll harmonic power", false},
    {'b', 7, "current / voltage standard meter value", true},
    {'c', 6, "phase lag error", true},
    {'d', 6, "apparent power error rate", true},
    {'e', 2, "enter or leave calibration", true},
    {'f', 4, "reset calibration", true},
    {'g', 2, "pulse constant", true},
    {'h', 2, "working mode", true},
}};

inline constexpr std::uint8_t kFrameStart = 0xFF;
inline constexpr std::uint8_t kFrameSecond = 0x00;
inline constexpr std::uint8_t kFrameEnd = 0xE0;

// The table row for a letter, or nullptr when the meter knows no such request.
const CommandSpec* findCommand(CommandLetter letter);

// The request checksum: 0xFF XORed with every byte from the start byte through the last payload
// byte. `frameHead` is the frame without its checksum and end byte.
std::uint8_t requestChecksum(QByteArrayView frameHead);

// The whole request frame: FF 00 letter N payload checksum E0. Returns an empty array when the
// letter is not in the command table or the payload length differs from the table's, so a caller
// can never put a malformed frame on the line.
QByteArray buildRequestFrame(CommandLetter letter, QByteArrayView payload = {});

} // namespace vantrel
