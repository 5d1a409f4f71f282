#pragma once

#include "decoders.h"
#include "link/commandset.h"

#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace vantrel {

// Everything the program does with the reply to one request letter.
struct ReplyRow {
    CommandLetter letter;
    // The PageId whose poll this letter is; 0 for requests that are not polls.
    std::int16_t pageId;
    // The fewest bytes a good reply must have for its decoder: the last offset the decoder reads
    // plus the checksum and end byte. 0 for replies that carry nothing shown.
    qsizetype layoutLength;
    // PollDue after a receive notification for this letter: the link check, clear energy and the
    // 'b', 'c', 'g' replies end polling.
    std::int16_t pollDueAfterReply;
    // Whether a time-out makes the same poll due again.
    bool retriesAfterTimeout;
    // The page's boxes from a good reply; nullptr for replies that show nothing.
    PageTexts (*decode)(QByteArrayView reply);
};

// One row per letter of the command table, in its order. A new polled page adds a row here, a
// row to the command table and its decoder.
inline constexpr std::array<ReplyRow, 16> kReplyTable{{
    {'A', 0, 0, 0, false, nullptr},
    {'B', 1, 101 + 3, 1, true, decodeBasicParameters},
    {'C', 2, 129 + 3, 1, true, decodePhaseAHarmonics},
    {'D', 3, 129 + 3, 1, true, decodePhaseBHarmonics},
    {'E', 4, 129 + 3, 1, true, decodePhaseCHarmonics},
    {'F', 5, 27 + 3, 1, true, decodeDistortion},
    {'G', 6, 39 + 3, 1, false, decodeEnergy},
    {'H', 0, 0, 0, false, nullptr},
    {'I', 8, 51 + 3, 1, true, decodeHarmonicPower},
    {'b', 0, 0, 0, false, nullptr},
    {'c', 0, 0, 0, false, nullptr},
    {'d', 0, 0, 1, false, nullptr},
    {'e', 0, 0, 1, false, nullptr},
    {'f', 0, 0, 1, false, nullptr},
    {'g', 0, 0, 0, false, nullptr},
    {'h', 0, 0, 1, false, nullptr},
}};

// The row of a letter, or nullptr for a letter the meter does not know.
const ReplyRow* findReply(CommandLetter letter);

// The poll letter of a PageId, or 0 when the PageId has no polled page (7 would give 'H', which
// is clear energy and never a poll).
CommandLetter pollLetterFor(std::int16_t pageId);

// Lookups into the table; an unknown letter gives 0, 1 and false.
qsizetype replyLayoutLength(CommandLetter letter);
std::int16_t pollDueAfterReply(CommandLetter letter);
bool pollRetriesAfterTimeout(CommandLetter letter);

} // namespace vantrel
