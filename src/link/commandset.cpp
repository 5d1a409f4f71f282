/*
 * Builds request frames: the command table decides whether the letter and payload length are
 * accepted, then the checksum is taken over the bytes appended so far.
 */
#include "commandset.h"

namespace vantrel {

std::uint8_t requestChecksum(QByteArrayView frameHead)
{
    std::uint8_t c = 0xFF;
    for (const char byte : frameHead)
        c ^= static_cast<std::uint8_t>(byte);
    return c;
}

QByteArray buildRequestFrame(CommandLetter letter, QByteArrayView payload)
{
    const CommandSpec* tableRow = findCommand(letter);
    if (tableRow == nullptr || payload.size() != tableRow->payloadLength)
        return {};

    QByteArray frame;
    frame.reserve(payload.size() + 6);
    frame.append(static_cast<char>(kFrameStart));
    frame.append(static_cast<char>(kFrameSecond));
    frame.append(static_cast<char>(letter));
    frame.append(static_cast<char>(tableRow->payloadLength));
    frame.append(payload);
    // Must come after the payload and before the end byte: for 'B', FF 00 42 00 gives 42.
    frame.append(static_cast<char>(requestChecksum(frame)));
    frame.append(static_cast<char>(kFrameEnd));
    return frame;
}

} // namespace vantrel
