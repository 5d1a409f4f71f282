#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace vantrel::sim {

// Cuts whole request frames out of the bytes that arrive, in whatever pieces they come:
// FF 00, a letter of the command table, that letter's payload length, the payload, the request
// checksum and E0. Anything else is discarded a byte at a time, so a frame hidden behind
// garbage or behind a false start is still found.
class FrameParser {
public:
    void feed(QByteArrayView bytes);

    // The next whole request frame, or nothing until more bytes arrive.
    std::optional<QByteArray> next();

    // Bytes are waiting that may begin a frame.
    bool hasPartialFrame() const { return !m_buffer.isEmpty(); }

    // Gives up the frame that has been waiting for its rest: a request's bytes arrive together,
    // so a start that stays incomplete is a false one. Drops its first byte and searches again.
    void resynchronise();

    // The bytes discarded since the last call, for the log.
    QByteArray takeDiscarded();

private:
    void discard(qsizetype count);

    QByteArray m_buffer;
    QByteArray m_discarded;
};

} // namespace vantrel::sim
