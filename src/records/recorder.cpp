/*
 * Buffers decoded pages in memory and writes them to the database in batches. start() inserts a
 * recordings row and starts the timer; from then on recordAt() appends to m_kept, and flush(),
 * called by the timer or by stop(), hands the whole batch to write() as one transaction.
 * m_recording is the state all of them share: while it is empty, pages are ignored and flush()
 * does nothing. A failed flush drops its batch, ends the recording and reports through failed(),
 * so a caller has to call start() again to go on.
 */
#include "recorder.h"

#include "chain.h"
#include "database.h"
#include "journal.h"
#include "recordstexts.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace vantrel::records {

namespace {

// Rows of one INSERT of readings: a page's boxes go in one statement, well under the number of
// parameters either database allows.
constexpr qsizetype kRowsPerStatement = 100;

// The text depends on the row count alone, so all full chunks share one statement. Two rows give
// "VALUES (?, ?, ?), (?, ?, ?)".
QString readingsInsert(qsizetype rows)
{
    QString sql = QStringLiteral("INSERT INTO readings (poll_id, box, shown_text) VALUES ");
    for (qsizetype i = 0; i < rows; ++i)
        sql += i == 0 ? QStringLiteral("(?, ?, ?)") : QStringLiteral(", (?, ?, ?)");
    return sql;
}

// Qt binds a null QString as SQL NULL; this turns it into an empty string that is stored as text.
QString nonNull(const QString& text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

Recorder::Recorder(Journal& journal, QObject* parent) : QObject(parent), m_journal(journal)
{
    m_timer.setInterval(kFlushIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Recorder::flush);
}

Recorder::~Recorder()
{
    stop();
}

bool Recorder::start(const RecordingSource& source, QString& problem)
{
    // An earlier recording is ended first, so that its kept pages are written under its own uid,
    // before m_recordingUid changes.
    stop();
    Database& database = m_journal.database();
    Fault fault;
    if (m_journal.begin(fault)) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString uid = newUid(now);
        QSqlQuery query(database.connection());
        query.prepare(QStringLiteral(
            "INSERT INTO recordings (uid, db_id, session_uid, started_utc_ms, board_identity, "
            "port_entry, device_path) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"));
        query.addBindValue(uid);
        query.addBindValue(m_journal.databaseId());
        query.addBindValue(m_journal.sessionUid());
        query.addBindValue(now);
        query.addBindValue(source.boardIdentity.isEmpty() ? QString::fromUtf8(text::kNotGiven)
                                                          : source.boardIdentity);
        // No port entry is stored as NULL, while a missing device path below is stored as an empty
        // string.
        query.addBindValue(source.portEntry.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                      : QVariant(source.portEntry));
        query.addBindValue(nonNull(source.devicePath));
        WriteTransaction transaction(database);
        if (transaction.begin(fault) && run(database, query, fault)) {
            if (query.next()) {
                const qint64 id = query.value(0).toLongLong();
                // The statement is still active on its RETURNING row, and SQLite can refuse a
                // COMMIT while a writing statement is in progress.
                query.finish();
                if (transaction.commit(fault)) {
                    // Set after the commit, so a failed start leaves isRecording() false and the
                    // timer stopped.
                    m_recording = id;
                    m_recordingUid = uid;
                    m_timer.start();
                    emit recordingChanged(true);
                    return true;
                }
            } else {
                fault = database.faultOf(query.lastError());
            }
        }
    }
    // Every failure above ends here, with the fault filled in by the step that failed.
    problem = problemText(text::kRecordingNotStarted, database.location(), fault);
    return false;
}

void Recorder::record(std::int16_t pageId, const QString& pageTitle, const QList<BoxReading>& boxes)
{
    recordAt(QDateTime::currentMSecsSinceEpoch(), pageId, pageTitle, boxes);
}

// Touches no database. The list of boxes is implicitly shared, so keeping it does not copy the
// readings.
void Recorder::recordAt(qint64 atUtcMs, std::int16_t pageId, const QString& pageTitle,
                        const QList<BoxReading>& boxes)
{
    if (m_recording)
        m_kept.push_back({atUtcMs, pageId, pageTitle, boxes});
}

void Recorder::flush()
{
    if (!m_recording || m_kept.empty())
        return;
    Fault fault;
    if (write(fault)) {
        emit written();
        return;
    }
    const QString problem =
        problemText(text::kRecordingEnded, m_journal.database().location(), fault);
    // Dropped before the recording ends, so that these pages cannot slip into a later recording.
    // failed() comes last, when isRecording() is already false, so its receiver sees the final
    // state.
    m_kept.clear();
    endRecording();
    emit failed(problem);
}

// Writes the whole batch or reports a fault; m_kept is emptied after the commit and is untouched
// on each failing path. The poll statement has to stay valid while the readings' statements are
// prepared inside the loop.
bool Recorder::write(Fault& fault)
{
    Database& database = m_journal.database();
    if (!database.open(fault))
        return false;
    // Kept prepared on the connection from one flush to the next: preparing costs more than
    // the insert itself.
    QSqlQuery* poll = database.prepared(
        QStringLiteral("INSERT INTO polls (uid, db_id, recording_uid, at_utc_ms, page_id, "
                       "page_title) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
        fault);
    if (poll == nullptr)
        return false;
    WriteTransaction transaction(database);
    if (!transaction.begin(fault))
        return false;
    for (const Poll& kept : m_kept) {
        poll->bindValue(0, newUid(kept.atUtcMs));
        poll->bindValue(1, m_journal.databaseId());
        poll->bindValue(2, m_recordingUid);
        poll->bindValue(3, kept.atUtcMs);
        poll->bindValue(4, static_cast<int>(kept.pageId));
        poll->bindValue(5, nonNull(kept.pageTitle));
        if (!run(database, *poll, fault))
            return false;
        if (!poll->next()) {
            fault = database.faultOf(poll->lastError());
            return false;
        }
        // The id is read before finish() gives up the row; the readings below refer to it, and the
        // statement is then free for the next poll.
        const qint64 pollId = poll->value(0).toLongLong();
        poll->finish();

        // 250 boxes go out as 100, 100 and 50 rows. A page without boxes skips this loop but keeps
        // its polls row, so the poll itself is still on record.
        for (qsizetype from = 0; from < kept.boxes.size(); from += kRowsPerStatement) {
            const qsizetype rows = std::min(kRowsPerStatement, kept.boxes.size() - from);
            QSqlQuery* insert = database.prepared(readingsInsert(rows), fault);
            if (insert == nullptr)
                return false;
            // Counts placeholders across the statement, three per row, while i indexes the page's
            // whole list: in the second chunk i starts at 100 and this at 0 again.
            int at = 0;
            for (qsizetype i = from; i < from + rows; ++i) {
                insert->bindValue(at++, pollId);
                insert->bindValue(at++, kept.boxes[i].box);
                insert->bindValue(at++, nonNull(kept.boxes[i].text));
            }
            if (!run(database, *insert, fault))
                return false;
        }
    }
    if (!transaction.commit(fault))
        return false;
    m_kept.clear();
    return true;
}

void Recorder::stop()
{
    if (!m_recording)
        return;
    // A recording ends with its last poll: what is kept is written, nothing else changes.
    flush();
    // A failed flush has already called endRecording(); going on would emit
    // recordingChanged(false) a second time.
    if (!m_recording)
        return; // the last pages could not be written: failed() has said so
    endRecording();
}

// Expects m_kept to be empty already: a successful write() or the failing branch of flush() sees
// to that. The signal goes out after the fields are cleared, so receivers find no recording.
void Recorder::endRecording()
{
    m_timer.stop();
    m_recording.reset();
    m_recordingUid.clear();
    emit recordingChanged(false);
}

} // namespace vantrel::records
