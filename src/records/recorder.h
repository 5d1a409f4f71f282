#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::records {

class Journal;
struct Fault;

// One display box of a decoded page: its object name ("Text10(3)") and the text it shows.
struct BoxReading {
    QString box;
    QString text;
    friend bool operator==(const BoxReading&, const BoxReading&) = default;
};

// What a recording is of: the board on the bench and the port it is polled on.
struct RecordingSource {
    QString boardIdentity; // empty: "not given"
    QString portEntry;     // "COM1"…; empty for a device given by its path
    QString devicePath;
};

// Stores every decoded page it is given while recording. Pages are kept in memory and written
// in one transaction at most a second apart (and when recording stops), so a poll costs the
// polling loop almost nothing and a crash loses at most the last second or two.
class Recorder : public QObject {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 1000;

    // One recorder per port; the journal (the program's session) outlives it.
    explicit Recorder(Journal& journal, QObject* parent = nullptr);
    ~Recorder() override; // stop()

    // Starts a new recording. False, with a problem text for a box, when the database cannot
    // be written.
    bool start(const RecordingSource& source, QString& problem);
    // One decoded page, at the current time. Ignored while not recording. `pageId` is the page's
    // PageId, `pageTitle` its name ("Basic Parameters"); each box appears once.
    void record(std::int16_t pageId, const QString& pageTitle, const QList<BoxReading>& boxes);
    void recordAt(qint64 atUtcMs, std::int16_t pageId, const QString& pageTitle,
                  const QList<BoxReading>& boxes);
    // Writes what is kept and ends the recording, which ends with its last poll.
    void stop();

    bool isRecording() const { return m_recording.has_value(); }
    std::optional<qint64> recordingId() const { return m_recording; }

public slots:
    // The flush timer's handler: writes the pages kept so far. When that fails the recording
    // ends and failed() says why.
    void flush();

signals:
    void failed(const QString& problem);
    void recordingChanged(bool recording);
    // Pages were committed.
    void written();

private:
    struct Poll {
        qint64 atUtcMs;
        std::int16_t pageId;
        QString pageTitle;
        QList<BoxReading> boxes;
    };
    bool write(Fault& fault);
    void endRecording();

    Journal& m_journal;
    QTimer m_timer;
    std::optional<qint64> m_recording;
    QString m_recordingUid;
    std::vector<Poll> m_kept;
};

} // namespace vantrel::records
