/*
 * Reads recordings back: lists which pages each one holds, walks the polls of one page in time
 * order, and exports them as CSV. The walk in forEachRecordedPoll is the core: it fetches bounded
 * batches and gathers the joined rows into one RecordedPoll per visit, and exportReadingsCsv turns
 * each into a row. The file variant wraps that export in a QSaveFile, so the target is replaced
 * when everything has succeeded. Failures return false or nullopt with the problem text already
 * composed, which callers here pass on unchanged.
 */
#include "recordings.h"

#include "csv.h"
#include "database.h"
#include "recordstexts.h"

#include <QHash>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <limits>

namespace vantrel::records {

namespace {

// Polls read per query, so that a long recording is never held in memory at once.
constexpr int kPollsPerQuery = 500;

// Opens the database before running the query, and turns a failure of either into the problem
// text. It can be called again on the same prepared query after new values are bound.
bool read(Database& database, QSqlQuery& query, QString& problem)
{
    Fault fault;
    if (!database.open(fault) || !run(database, query, fault)) {
        problem = problemText(text::kRecordsNotRead, database.location(), fault);
        return false;
    }
    return true;
}

} // namespace

// Gives one entry per recording and page: a recording with three polls of one page and two of
// another yields two entries, with polls 3 and 2. The inner join leaves out recordings that have
// no polls. The title is not part of the grouping, hence MAX to pick one.
std::optional<QList<RecordedPage>> listRecordedPages(Database& database, QString& problem)
{
    Fault fault;
    if (!database.open(fault)) {
        problem = problemText(text::kRecordsNotRead, database.location(), fault);
        return std::nullopt;
    }
    QSqlQuery query(database.connection());
    // Rows are read once from first to last, so Qt need not cache those already passed.
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT r.id, p.page_id, MAX(p.page_title), MIN(p.at_utc_ms), MAX(p.at_utc_ms), "
        "COUNT(*), r.board_identity, r.port_entry, r.device_path "
        "FROM polls p JOIN recordings r ON r.uid = p.recording_uid "
        "GROUP BY r.id, p.page_id, r.board_identity, r.port_entry, r.device_path "
        "ORDER BY MIN(p.at_utc_ms) DESC, r.id DESC, p.page_id"));
    if (!read(database, query, problem))
        return std::nullopt;
    QList<RecordedPage> pages;
    while (query.next()) {
        RecordedPage page;
        page.recordingId = query.value(0).toLongLong();
        page.pageId = static_cast<std::int16_t>(query.value(1).toInt());
        page.pageTitle = query.value(2).toString();
        page.firstUtcMs = query.value(3).toLongLong();
        page.lastUtcMs = query.value(4).toLongLong();
        page.polls = query.value(5).toLongLong();
        page.boardIdentity = query.value(6).toString();
        // A NULL port entry comes back as an empty string.
        page.portEntry = query.value(7).toString();
        page.devicePath = query.value(8).toString();
        pages.append(page);
    }
    return pages;
}

// Calls visit once per poll, oldest first, while the query is still open. A failure in a later
// batch returns false after earlier polls were already visited, so the visitor must tolerate a
// partial run.
bool forEachRecordedPoll(Database& database, qint64 recordingId, std::int16_t pageId,
                         const std::function<void(const RecordedPoll&)>& visit, QString& problem)
{
    Fault fault;
    if (!database.open(fault)) {
        problem = problemText(text::kRecordsNotRead, database.location(), fault);
        return false;
    }
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    // The limit sits in the inner query so that it counts polls, not readings: 500 polls of 20
    // boxes give 10000 joined rows. The outer ORDER BY keeps the rows of a poll together, and the
    // LEFT JOIN keeps a poll that has no readings.
    query.prepare(QStringLiteral(
        "SELECT p.id, p.at_utc_ms, r.box, r.shown_text FROM "
        "(SELECT id, at_utc_ms FROM polls WHERE recording_uid = "
        "(SELECT uid FROM recordings WHERE id = ?) AND page_id = ? AND "
        "(at_utc_ms > ? OR (at_utc_ms = ? AND id > ?)) ORDER BY at_utc_ms, id LIMIT ?) p "
        "LEFT JOIN readings r ON r.poll_id = p.id ORDER BY p.at_utc_ms, p.id"));
    // Page by page, so that a long recording is never held whole.
    qint64 afterTime = std::numeric_limits<qint64>::min();
    // Time and id form the cursor, since polls may share a millisecond. After (1000, 42) the query
    // admits (1000, 43) and (1001, 5), but not (1000, 42) again. The lowest values let the first
    // batch start at the beginning.
    qint64 afterId = std::numeric_limits<qint64>::min();
    for (;;) {
        query.bindValue(0, recordingId);
        query.bindValue(1, static_cast<int>(pageId));
        query.bindValue(2, afterTime);
        query.bindValue(3, afterTime);
        query.bindValue(4, afterId);
        query.bindValue(5, kPollsPerQuery);
        if (!read(database, query, problem))
            return false;
        int polls = 0;
        RecordedPoll poll;
        while (query.next()) {
            const qint64 pollId = query.value(0).toLongLong();
            // A new poll id means the previous poll is complete. afterId serves both as the poll
            // being gathered and as the cursor, so at the end of the batch it names the last poll
            // read.
            if (polls == 0 || pollId != afterId) {
                if (polls > 0)
                    visit(poll);
                ++polls;
                afterId = pollId;
                afterTime = query.value(1).toLongLong();
                poll = RecordedPoll{afterTime, {}};
            }
            // A NULL box is the LEFT JOIN's mark for a poll without readings; it is visited with
            // an empty list.
            if (!query.value(2).isNull())
                poll.boxes.append({query.value(2).toString(), query.value(3).toString()});
        }
        // No further row announces the end of the last poll, so it is handed over here.
        if (polls > 0)
            visit(poll);
        query.finish();
        // A short batch is the last one. 1200 polls take three queries (500, 500, 200); exactly
        // 1000 also take three, the last one empty.
        if (polls < kPollsPerQuery)
            break;
    }
    return true;
}

bool exportReadingsCsv(Database& database, qint64 recordingId, std::int16_t pageId,
                       const QList<CsvColumn>& columns, QIODevice& out, QString& problem)
{
    QHash<QString, qsizetype> columnOf;
    QStringList header{QStringLiteral("time_utc")};
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Shifted by one because column 0 holds the time.
        columnOf.insert(columns[i].box, i + 1);
        header.append(columns[i].header);
    }
    Fault fault;
    // Opened before the header is written, so an unreachable database fails before any CSV output.
    if (!database.open(fault)) {
        problem = problemText(text::kRecordsNotRead, database.location(), fault);
        return false;
    }
    CsvWriter csv(out);
    csv.writeRow(header);
    const bool read = forEachRecordedPoll(
        database, recordingId, pageId,
        [&](const RecordedPoll& poll) {
            // Starts with an empty cell for each column, so boxes the poll lacks stay blank. With
            // columns A and B, a poll showing B = 5 and C = 7 gives the time, an empty cell and 5;
            // C has no column and is skipped.
            QStringList row(columns.size() + 1, QString());
            row[0] = utcText(poll.atUtcMs);
            for (const auto& [box, shown] : poll.boxes) {
                const auto column = columnOf.constFind(box);
                if (column != columnOf.constEnd())
                    row[*column] = shown;
            }
            csv.writeRow(row);
        },
        problem);
    if (!read)
        return false;
    // The visitor cannot stop the walk, so a failed write is noticed here, after the polls have
    // been read.
    if (!csv.finish()) {
        problem = problemText(text::kCsvNotWritten, database.location(),
                              {Failure::File, out.errorString()});
        return false;
    }
    return true;
}

bool exportReadingsCsvFile(Database& database, qint64 recordingId, std::int16_t pageId,
                           const QList<CsvColumn>& columns, const QString& path, QString& problem)
{
    // QSaveFile writes to a temporary file and puts it in place on commit(), so an existing file
    // at this path survives a failed export.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        problem = problemText(text::kCsvNotWritten, database.location(),
                              {Failure::File, file.errorString()});
        return false;
    }
    if (!exportReadingsCsv(database, recordingId, pageId, columns, file, problem)) {
        // The problem text is already set by the export; this discards what was written so far.
        file.cancelWriting();
        return false;
    }
    // Part of the export's success: the final write and the rename can still fail here, for
    // instance on a full disk.
    if (!file.commit()) {
        problem = problemText(text::kCsvNotWritten, database.location(),
                              {Failure::File, file.errorString()});
        return false;
    }
    return true;
}

} // namespace vantrel::records
