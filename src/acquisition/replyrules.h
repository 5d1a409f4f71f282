#pragma once

#include "link/commandset.h"

#include <array>
#include <cstdint>

namespace vantrel {

// What a reply to a request that polls no page does: PollDue after it. The link check, clear
// energy and the 'b', 'c', 'g' replies end polling. A poll's reply is its page's (the page
// catalogue): it shows the page and leaves PollDue at 1.
struct RequestReply {
    CommandLetter letter;
    std::int16_t pollDueAfterReply;
};

inline constexpr std::array kRequestReplies{
    RequestReply{'A', 0}, RequestReply{'H', 0}, RequestReply{'b', 0},
    RequestReply{'c', 0}, RequestReply{'d', 1}, RequestReply{'e', 1},
    RequestReply{'f', 1}, RequestReply{'g', 0}, RequestReply{'h', 1},
};

// The reply rule of a letter that polls no page, or nullptr.
constexpr const RequestReply* findRequestReply(CommandLetter letter)
{
    for (const RequestReply& reply : kRequestReplies) {
        if (reply.letter == letter)
            return &reply;
    }
    return nullptr;
}

} // namespace vantrel
