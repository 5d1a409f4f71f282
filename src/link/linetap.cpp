#include "linetap.h"

#include "commandset.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <utility>

namespace vantrel {

namespace {

QString purposeOf(const QByteArray& frame)
{
    // One text per letter, made once and shared by the rows: a full ring would otherwise hold
    // a thousand copies of a few texts.
    static const std::array<QString, 256> purposes = [] {
        std::array<QString, 256> texts;
        for (const CommandSpec& command : kCommandTable)
            texts[command.letter] = QLatin1String(command.purpose);
        return texts;
    }();
    // The letter is the third byte of every request frame.
    return frame.size() > 2 ? purposes[static_cast<CommandLetter>(frame[2])] : QString();
}

} // namespace

LineTap::LineTap(SerialLine& line, QObject* parent)
    : SerialLine(parent), m_line(line), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(&m_line, &SerialLine::notified, this, &LineTap::onLineNotified);
}

bool LineTap::write(const QByteArray& frame)
{
    const bool written = m_line.write(frame);
    QString note = purposeOf(frame);
    if (!written)
        note += (note.isEmpty() ? QString() : QStringLiteral("; ")) +
                QLatin1String(text::traffic::kNotWritten);
    append(TrafficRow::Direction::Sent, frame, std::move(note));
    handOut();
    return written;
}

QByteArray LineTap::readAll()
{
    QByteArray bytes = m_line.readAll();
    if (m_inReceived)
        m_readInReceived = true;
    if (!bytes.isEmpty()) {
        append(TrafficRow::Direction::Received, bytes, QString());
        m_openRead = true;
    }
    return bytes;
}

void LineTap::clearBuffers()
{
    // What waits now would be thrown away unseen: take it first, including what the driver holds
    // and has not yet handed over (a zero-time wait never blocks and raises no notification).
    m_line.waitForReadyRead(0);
    QByteArray waiting = m_line.readAll();
    m_line.clearBuffers();
    if (waiting.isEmpty())
        return;
    const bool unawaited = m_inReceived && !m_readInReceived;
    append(TrafficRow::Direction::Received, std::move(waiting),
           QLatin1String(unawaited ? text::traffic::kNoRequestAwaited : text::traffic::kDiscarded));
    handOut();
}

void LineTap::noteOutcome(const QString& outcome)
{
    if (outcome.isEmpty())
        return;
    if (m_openRead && !m_rows.empty()) {
        m_rows.back().note = outcome;
        completeOpenRow();
        return;
    }
    append(TrafficRow::Direction::None, QByteArray(), outcome);
    handOut();
}

std::vector<TrafficRow> LineTap::rowsAfter(qint64 sequence) const
{
    const auto first = std::find_if(m_rows.begin(), m_rows.end(), [sequence](const TrafficRow& r) {
        return r.sequence > sequence;
    });
    // A read still waiting for its outcome is not handed out yet.
    auto last = m_rows.end();
    if (m_openRead && first != last)
        --last;
    return first < last ? std::vector<TrafficRow>(first, last) : std::vector<TrafficRow>{};
}

void LineTap::clear()
{
    m_rows.clear();
    m_openRead = false;
}

void LineTap::onLineNotified(int eventCode)
{
    if (eventCode != SerialEvent::Received) {
        emit notified(eventCode);
        return;
    }
    // The handler runs inside this emit (a direct connection), so what it reads or leaves here
    // belongs to this notification.
    const bool outerReceived = std::exchange(m_inReceived, true);
    const bool outerRead = std::exchange(m_readInReceived, false);
    emit notified(eventCode);
    m_inReceived = outerReceived;
    m_readInReceived = outerRead;
    completeOpenRow();
}

void LineTap::append(TrafficRow::Direction direction, QByteArray bytes, QString note)
{
    completeOpenRow();
    if (m_rows.size() == kCapacity)
        m_rows.pop_front();
    // The ring outlives every read: it keeps the bytes, never the room a line read them into.
    if (bytes.capacity() > bytes.size())
        bytes.squeeze();
    m_rows.push_back(
        TrafficRow{m_nextSequence++, m_clock(), direction, std::move(bytes), std::move(note)});
}

void LineTap::handOut()
{
    // A copy: a receiver may make the tap append, which may drop the row from the ring.
    const TrafficRow row = m_rows.back();
    emit rowAdded(row);
}

void LineTap::completeOpenRow()
{
    if (!m_openRead)
        return;
    m_openRead = false;
    handOut();
}

} // namespace vantrel
