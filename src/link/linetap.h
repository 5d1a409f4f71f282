#pragma once

#include "serialline.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace vantrel {

// Notes of the rows that carry no request purpose and no outcome.
namespace text::traffic {
inline constexpr char kNoRequestAwaited[] = "no request awaited";
inline constexpr char kDiscarded[] = "discarded";
inline constexpr char kNotWritten[] = "not written: the port refused it";
} // namespace text::traffic

// One line of the traffic: bytes written or read, or an outcome that came with no bytes (a
// time-out).
struct TrafficRow {
    enum class Direction { Sent, Received, None };

    qint64 sequence = 0; // counts every row the tap has made, so a reader can tell which are new
    qint64 timeMs = 0;   // when the program wrote or read the bytes, ms since the epoch
    Direction direction = Direction::None;
    QByteArray bytes;
    // A request: its purpose from the command table. A read: the outcome the reply handler states
    // (the text of panel 4), or text::traffic::kNoRequestAwaited, text::traffic::kDiscarded.
    QString note;
};

// A serial line that holds the real one and passes everything through unchanged, keeping the last
// rows of traffic: every write, every read, and the bytes that would otherwise go unseen because
// the buffers were emptied over them.
//
// Which read bytes nobody awaited is learnt from the reply handler itself: the tap forwards each
// notification synchronously, so while a receive notification is being handled it sees whether
// the handler takes the bytes (a reply) or only empties the buffers (nothing was awaited, so the
// bytes go unread). Bytes still waiting when the buffers are emptied after a read, or outside a
// receive notification, are marked discarded.
//
// The outcome of a read comes from the reply handler itself (noteOutcome, which the window wires to
// the poll cycle's replyOutcome): the handler states it right after the read, before it empties
// the buffers, so the row of the read takes exactly the text the status bar shows. An outcome with
// no read before it (the reply time-out) makes a row of its own.
class LineTap final : public SerialLine {
    Q_OBJECT
public:
    static constexpr std::size_t kCapacity = 2000;

    explicit LineTap(SerialLine& line, QObject* parent = nullptr);

    SerialLine& line() const { return m_line; }

    bool open(int portNumber) override { return m_line.open(portNumber); }
    bool openDevice(const QString& devicePath) override { return m_line.openDevice(devicePath); }
    OpenFailure openFailure() const override { return m_line.openFailure(); }
    void close() override { m_line.close(); }
    bool isOpen() const override { return m_line.isOpen(); }
    bool write(const QByteArray& frame) override;
    QByteArray readAll() override;
    void clearBuffers() override;
    bool waitForReadyRead(int msecs) override { return m_line.waitForReadyRead(msecs); }
    QString devicePath() const override { return m_line.devicePath(); }
    void setReceiving(bool receiving) override { m_line.setReceiving(receiving); }

    // An outcome for the read just made, or a row of its own when no read waits for one. An empty
    // outcome says nothing and makes no row.
    void noteOutcome(const QString& outcome);

    // The rows kept, oldest first; at most kCapacity.
    const std::deque<TrafficRow>& rows() const { return m_rows; }
    // The kept rows made after row `sequence`, oldest first.
    std::vector<TrafficRow> rowsAfter(qint64 sequence) const;
    void clear();

    // Milliseconds since the epoch; the system clock unless a test gives another.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

signals:
    // A row is complete: a read once its outcome is known or nothing more can add one.
    void rowAdded(const vantrel::TrafficRow& row);

private:
    void onLineNotified(int eventCode);
    void append(TrafficRow::Direction direction, QByteArray bytes, QString note);
    // Tells the receivers of the last row.
    void handOut();
    void completeOpenRow();

    SerialLine& m_line;
    std::function<qint64()> m_clock;
    std::deque<TrafficRow> m_rows;
    qint64 m_nextSequence = 1;
    bool m_openRead = false;   // the last row is a read that may still get its outcome
    bool m_inReceived = false; // a receive notification is being handled
    bool m_readInReceived = false;
};

} // namespace vantrel

Q_DECLARE_METATYPE(vantrel::TrafficRow)
