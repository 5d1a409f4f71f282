#pragma once

#include "decoders.h"
#include "link/commandset.h"
#include "pagecatalogue.h"
#include "replyrules.h"

#include <QByteArrayView>

#include <array>
#include <cstddef>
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
    // PollDue after a receive notification for this letter.
    std::int16_t pollDueAfterReply;
    // Whether a time-out makes the same poll due again.
    bool retriesAfterTimeout;
    // The page's boxes from a good reply; nullptr for replies that show nothing.
    PageTexts (*decode)(QByteArrayView reply);
};

// One row per letter of the command table, in its order: a poll's from its page in the page
// catalogue, any other request's from its reply rule. Rows are found by their letters, not by
// comparing addresses, which the null sanitizer would keep from being constant.
constexpr std::array<ReplyRow, kCommandTable.size()> replyTable()
{
    std::array<ReplyRow, kCommandTable.size()> rows{};
    for (std::size_t i = 0; i < kCommandTable.size(); ++i) {
        const CommandLetter letter = kCommandTable[i].letter;
        rows[i] = {letter, 0, 0, 1, false, nullptr};
        for (const RequestReply& reply : kRequestReplies) {
            if (reply.letter == letter)
                rows[i].pollDueAfterReply = reply.pollDueAfterReply;
        }
        for (const catalogue::Page& page : catalogue::kPages) {
            if (page.pollLetter == letter)
                rows[i] = {letter,     page.pageId, page.replyLength, 1, page.retriesAfterTimeout,
                           page.decode};
        }
    }
    return rows;
}

inline constexpr std::array kReplyTable = replyTable();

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
