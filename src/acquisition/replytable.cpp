/*
 * Answers questions about a request letter by searching the constant reply table, and finds a
 * page's poll letter through the page catalogue. The lookups share findReply and put a default in
 * place of its nullptr.
 */
#include "replytable.h"

#include <algorithm>

namespace vantrel {

const ReplyRow* findReply(CommandLetter letter)
{
    const auto* it = std::find_if(kReplyTable.begin(), kReplyTable.end(),
                                  [letter](const ReplyRow& r) { return r.letter == letter; });
    // Points into the table itself, which lasts for the whole run, so callers may keep the
    // pointer.
    return it == kReplyTable.end() ? nullptr : &*it;
}

CommandLetter pollLetterFor(std::int16_t pageId)
{
    const catalogue::Page* page = catalogue::findPage(pageId);
    return page != nullptr ? page->pollLetter : CommandLetter{0};
}

qsizetype replyLayoutLength(CommandLetter letter)
{
    const ReplyRow* row = findReply(letter);
    return row != nullptr ? row->layoutLength : 0;
}

std::int16_t pollDueAfterReply(CommandLetter letter)
{
    const ReplyRow* row = findReply(letter);
    return row != nullptr ? row->pollDueAfterReply : std::int16_t{1};
}

bool pollRetriesAfterTimeout(CommandLetter letter)
{
    const ReplyRow* row = findReply(letter);
    return row != nullptr && row->retriesAfterTimeout;
}

} // namespace vantrel
