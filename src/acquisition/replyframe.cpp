/*
 * Judges one complete read as the answer to the last request. The frame checks come first; the
 * length its decoder needs is looked up in the reply table only for a frame that passed them.
 */
#include "replyframe.h"

#include "replytable.h"

namespace vantrel {

std::uint8_t ReplyChecksum(QByteArrayView buffer, qsizetype n)
{
    std::uint8_t c = 0;
    for (qsizetype i = 0; i <= n && i < buffer.size(); ++i)
        c ^= static_cast<std::uint8_t>(buffer[i]);
    return c;
}

ReplyVerdict checkReply(QByteArrayView buffer, CommandLetter lastCommand)
{
    const qsizetype length = buffer.size();
    if (length == 1)
        return ReplyVerdict::Ignored;
    // Without offset 2 or an end byte apart from the start byte there is nothing to check.
    if (length < 3)
        return ReplyVerdict::Bad;

    const qsizetype u = length - 1;
    const auto at = [&](qsizetype i) { return static_cast<std::uint8_t>(buffer[i]); };
    // In a 7-byte read u is 6, so the byte at 5 must equal the XOR of bytes 0 to 4. The minimum of
    // three keeps u - 2 and offset 2 in range.
    const bool bad = at(u - 1) != ReplyChecksum(buffer, u - 2) ||
                     at(2) != static_cast<std::uint8_t>(lastCommand + 1) || at(0) != kFrameStart ||
                     at(1) != kFrameSecond || at(u) != kFrameEnd;
    if (bad)
        return ReplyVerdict::Bad;
    if (length < replyLayoutLength(lastCommand))
        return ReplyVerdict::TooShort;
    return ReplyVerdict::Good;
}

} // namespace vantrel
