#pragma once

#include "link/commandset.h"

#include <QByteArrayView>

#include <cstdint>

namespace vantrel {

// XOR of bytes 0 through n (n included) of `buffer`, starting from 0x00. Unlike the request
// checksum it takes in the start byte itself.
std::uint8_t ReplyChecksum(QByteArrayView buffer, qsizetype n);

enum class ReplyVerdict {
    Ignored,  // exactly one byte: nothing to check, nothing reported
    Bad,      // fails a check, or cannot be checked (no byte, two bytes)
    TooShort, // passes every check but ends before its page's layout does
    Good,
};

// Checks a whole read against the request `lastCommand`: start byte, second byte, command byte
// (letter + 1), checksum and end byte, the last two found from the end of what was read.
ReplyVerdict checkReply(QByteArrayView buffer, CommandLetter lastCommand);

} // namespace vantrel
