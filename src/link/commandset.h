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
// appears once; 'e' and 'f' carry different payload values, not lengths. Which page a poll
// shows is the page catalogue's (acquisition/), which refuses a letter this table gives another
// meaning.
inline constexpr std::array kCommandTable{
    CommandSpec{'A', 0, "link check", false},
    CommandSpec{'B', 0, "poll basic parameters", false},
    CommandSpec{'C', 0, "poll phase A harmonics", false},
    CommandSpec{'D', 0, "poll phase B harmonics", false},
    CommandSpec{'E', 0, "poll phase C harmonics", false},
    CommandSpec{'F', 0, "poll distortion", false},
    CommandSpec{'G', 0, "poll energy cumulation", false},
    CommandSpec{'H', 0, "clear energy", true},
    CommandSpec{'I', 0, "poll harmonic power", false},
    CommandSpec{'b', 7, "current / voltage standard meter value", true},
    CommandSpec{'c', 6, "phase lag error", true},
    CommandSpec{'d', 6, "apparent power error rate", true},
    CommandSpec{'e', 2, "enter or leave calibration", true},
    CommandSpec{'f', 4, "reset calibration", true},
    CommandSpec{'g', 2, "pulse constant", true},
    CommandSpec{'h', 2, "working mode", true},
};

inline constexpr std::uint8_t kFrameStart = 0xFF;
inline constexpr std::uint8_t kFrameSecond = 0x00;
inline constexpr std::uint8_t kFrameEnd = 0xE0;

// The table row for a letter, or nullptr when the meter knows no such request.
constexpr const CommandSpec* findCommand(CommandLetter letter)
{
    for (const CommandSpec& row : kCommandTable) {
        if (row.letter == letter)
            return &row;
    }
    return nullptr;
}

// The request checksum: 0xFF XORed with every byte from the start byte through the last payload
// byte. `frameHead` is the frame without its checksum and end byte.
std::uint8_t requestChecksum(QByteArrayView frameHead);

// The whole request frame: FF 00 letter N payload checksum E0. Returns an empty array when the
// letter is not in the command table or the payload length differs from the table's, so a caller
// can never put a malformed frame on the line.
QByteArray buildRequestFrame(CommandLetter letter, QByteArrayView payload = {});

} // namespace vantrel
