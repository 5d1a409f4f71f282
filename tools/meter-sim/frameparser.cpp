/*
 * Collects incoming bytes and cuts checked request frames from the front of the buffer. feed()
 * appends; next() drops false starts until the buffer begins with a possible frame, and returns
 * that frame once it is whole. One feed() may complete several frames, so next() has to be called
 * until it returns nothing.
 */
#include "frameparser.h"

#include "requesttable.h"

namespace vantrel::sim {

void FrameParser::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes);
}

void FrameParser::discard(qsizetype count)
{
    m_discarded.append(m_buffer.left(count));
    m_buffer.remove(0, count);
}

std::optional<QByteArray> FrameParser::next()
{
    while (!m_buffer.isEmpty()) {
        const qsizetype start = m_buffer.indexOf(static_cast<char>(kFrameStart));
        if (start < 0) {
            discard(m_buffer.size());
            break;
        }
        discard(start);

        const auto at = [this](qsizetype i) { return static_cast<std::uint8_t>(m_buffer[i]); };
        if (m_buffer.size() >= 2 && at(1) != kFrameSecond) {
            discard(1);
            continue;
        }
        const int payloadLength = m_buffer.size() >= 3 ? knownPayloadLength(at(2)) : -1;
        if (m_buffer.size() >= 3 && payloadLength < 0) {
            discard(1);
            continue;
        }
        // Checked before the payload is waited for, so a wrong length byte cannot hold up the
        // search.
        if (m_buffer.size() >= 4 && at(3) != payloadLength) {
            discard(1);
            continue;
        }
        if (m_buffer.size() < 4)
            break;
        // Six bytes surround the payload: a payload of 2 makes 8 bytes, with the checksum at index
        // 6 and the end byte at 7.
        const qsizetype length = payloadLength + 6;
        if (m_buffer.size() < length)
            break;
        const QByteArrayView head(m_buffer.constData(), length - 2);
        if (at(length - 2) != requestChecksum(head) || at(length - 1) != kFrameEnd) {
            discard(1);
            continue;
        }
        QByteArray frame = m_buffer.left(length);
        m_buffer.remove(0, length);
        return frame;
    }
    return std::nullopt;
}

void FrameParser::resynchronise()
{
    if (!m_buffer.isEmpty())
        discard(1);
}

QByteArray FrameParser::takeDiscarded()
{
    return std::exchange(m_discarded, {});
}

} // namespace vantrel::sim
