/*
 * Copies a bench's local records to the workshop database in bounded batches that can be repeated.
 * readCopyMark finds how far the workshop already holds the bench's rows, readBatch takes the next
 * ones from one snapshot of the local file, and copyBatch inserts them in one workshop
 * transaction. The position is worked out from the workshop's own rows for each batch, so an
 * interrupted copy goes on from what was committed. Chained tables advance by chain_seq,
 * recordings and polls by local id. copyBacklog and fetchUncopiedEntries use the same mark to
 * count and list what is still to be copied.
 */
#include "workshopcopy.h"

#include "chain.h"
#include "database.h"
#include "recordstexts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <vector>

namespace vantrel::records {

namespace {

// Values bound in one statement stay well under what either database takes.
constexpr int kValuesPerStatement = 6000;

using Row = QVariantList;

// A table's rows in the order of its columns.
struct Rows {
    QString table;
    // insertRows takes the tuple width from this list and binds the values of the rows one after
    // another, so a row with more or fewer values would shift all that follow.
    QStringList columns;
    QString conflict; // the ON CONFLICT target
    std::vector<Row> rows;
};

// The five fixed columns come first and keep their order, because readBatch takes chain_seq from
// position 2. The hashes are copied as stored and not computed again, so the workshop row carries
// the same link as the local one.
QStringList chainColumns(const ChainKind& kind)
{
    QStringList columns{QStringLiteral("uid"), QStringLiteral("db_id"), QStringLiteral("chain_seq"),
                        QStringLiteral("prev_hash"), QStringLiteral("row_hash")};
    for (const ChainField& field : kind.fields)
        columns << QLatin1String(field.column);
    return columns;
}

// The local id is left out because each database numbers its own rows; across the two, rows refer
// to each other by uid.
const QStringList kRecordingColumns{
    QStringLiteral("uid"),          QStringLiteral("db_id"),
    QStringLiteral("session_uid"),  QStringLiteral("started_utc_ms"),
    QStringLiteral("ended_utc_ms"), QStringLiteral("board_identity"),
    QStringLiteral("port_entry"),   QStringLiteral("device_path"),
};
const QStringList kPollColumns{
    QStringLiteral("uid"),       QStringLiteral("db_id"),   QStringLiteral("recording_uid"),
    QStringLiteral("at_utc_ms"), QStringLiteral("page_id"), QStringLiteral("page_title"),
};

// Reads rows of `width` columns (and, with `keyColumn`, the value after them into `keys`).
bool readRows(Database& database, const QString& sql, const QVariantList& values, int width,
              std::vector<Row>& rows, Fault& fault, std::vector<qint64>* keys = nullptr)
{
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    query.prepare(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    if (!run(database, query, fault))
        return false;
    while (query.next()) {
        Row row;
        for (int i = 0; i < width; ++i)
            row.append(query.value(i));
        // The key stands right after the row's own columns: a poll's six columns fill positions 0
        // to 5, and its id is at 6.
        if (keys)
            keys->push_back(query.value(width).toLongLong());
        rows.push_back(std::move(row));
    }
    // next() returns false at the end and on an error alike; without this check a read that broke
    // off would pass for a complete, shorter result.
    if (query.lastError().isValid()) {
        fault = database.faultOf(query.lastError());
        return false;
    }
    return true;
}

// The last row of the bench's own in a workshop table, by the order the workshop took them in,
// as the local id of the same row.
bool lastCopied(Database& local, Database& workshop, const char* table, const QString& dbId,
                qint64& localId, Fault& fault)
{
    // Ids differ between the databases, so the position is carried over by uid: if the newest
    // workshop row has id 900 there and its uid belongs to local id 42, the mark is 42.
    QString uid;
    {
        QSqlQuery query(workshop.connection());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT uid FROM %1 WHERE db_id = ? ORDER BY id DESC LIMIT 1")
                          .arg(QLatin1String(table)));
        query.addBindValue(dbId);
        if (!run(workshop, query, fault))
            return false;
        // With no row of this bench in the table the mark is 0, and reading "id > 0" starts at the
        // beginning.
        if (!query.next()) {
            localId = 0;
            return true;
        }
        uid = query.value(0).toString();
    }
    QSqlQuery query(local.connection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id FROM %1 WHERE uid = ?").arg(QLatin1String(table)));
    query.addBindValue(uid);
    if (!run(local, query, fault))
        return false;
    // The workshop has a row that the local file does not, for example after an older copy of the
    // file was put back. There is no local position to go on from, so this is a fault and not a
    // fresh start at 0.
    if (!query.next()) {
        fault = {Failure::Other,
                 QString::fromUtf8(text::kCauseCopyAhead).arg(QLatin1String(table), uid)};
        return false;
    }
    localId = query.value(0).toLongLong();
    return true;
}

// A read transaction on the local file: every read of a batch sees the same moment, so a
// recording never comes without the session it belongs to.
class LocalSnapshot {
public:
    explicit LocalSnapshot(Database& database) : m_database(database) {}
    ~LocalSnapshot()
    {
        // Only a transaction that began is ended. It has only read, so ROLLBACK loses nothing, and
        // doing it here covers the early returns too.
        if (m_open) {
            QSqlQuery query(m_database.connection());
            query.exec(QStringLiteral("ROLLBACK"));
        }
    }
    LocalSnapshot(const LocalSnapshot&) = delete;
    LocalSnapshot& operator=(const LocalSnapshot&) = delete;
    // SQLite's plain BEGIN is deferred: the moment that all reads share is fixed by the first
    // SELECT, not by this call.
    bool begin(Fault& fault)
    {
        m_open = runStatement(m_database, QStringLiteral("BEGIN"), fault);
        return m_open;
    }

private:
    Database& m_database;
    bool m_open = false;
};

// What one batch takes from the local file.
struct Batch {
    std::vector<Rows> chained; // by kind, in the order their references need
    Rows recordings{QStringLiteral("recordings"), kRecordingColumns, QStringLiteral("uid"), {}};
    Rows polls{QStringLiteral("polls"), kPollColumns, QStringLiteral("uid"), {}};
    std::vector<Row> readings; // poll uid, box, shown text
    // Counts chained rows, recordings and polls. Readings come along with their polls uncounted,
    // so a batch can hold more rows than maxRows; 0 means there is nothing left to copy.
    int size = 0;
};

// Fills the batch in stages: the chain, then recordings, then polls with their readings. A later
// stage is reached only when the earlier ones left room, which means they are exhausted in this
// snapshot. With maxRows 100, 70 chained rows and 20 recordings leave room for 10 polls.
bool readBatch(Database& local, const CopyMark& mark, int maxRows, Batch& batch, Fault& fault)
{
    // The next places of the chain: each table's first `maxRows`, of which the first `maxRows`
    // of all.
    struct Placed {
        qint64 seq;
        // Index into kinds and, since one Rows is appended for each kind, into batch.chained as
        // well.
        std::size_t kind;
        Row row;
    };
    std::vector<Placed> placed;
    // In the order their references need: a check after its entry, a report number after
    // its session.
    const ChainKind* kinds[] = {&kSessionRow, &kEntryRow,        &kCheckRow,
                                &kOutcomeRow, &kReportNumberRow, &kSessionEndRow};
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const QStringList columns = chainColumns(*kinds[k]);
        std::vector<Row> rows;
        if (!readRows(local,
                      QStringLiteral("SELECT %1 FROM %2 WHERE db_id = ? AND chain_seq > ? ORDER BY "
                                     "chain_seq LIMIT %3")
                          .arg(columns.join(QStringLiteral(", ")), QLatin1String(kinds[k]->table))
                          .arg(maxRows),
                      {mark.dbId, mark.chainSeq}, static_cast<int>(columns.size()), rows, fault))
            return false;
        // The braces are evaluated from left to right, so chain_seq is read before the row is
        // moved away.
        for (Row& row : rows)
            placed.push_back({row[2].toLongLong(), k, std::move(row)});
        // Appended even when the kind has no rows, to keep the indexes in step.
        batch.chained.push_back(
            {QLatin1String(kinds[k]->table), columns, QStringLiteral("uid"), {}});
    }
    // The cut must follow the chain across tables. With sessions at 1 and 5, entries at 2 and 4, a
    // check at 3 and maxRows 3, places 1, 2 and 3 are kept. Cutting by table could copy 5 without
    // 4, and the next mark, taken from the workshop's head, would then pass over 4 for good.
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.seq < b.seq; });
    if (placed.size() > static_cast<std::size_t>(maxRows))
        placed.resize(static_cast<std::size_t>(maxRows));
    for (Placed& p : placed)
        batch.chained[p.kind].rows.push_back(std::move(p.row));
    batch.size = static_cast<int>(placed.size());
    // Also taken when the chain ends exactly at maxRows; recordings then start with the next
    // batch.
    if (batch.size == maxRows)
        return true;

    // Recordings once the chain is all there (they belong to its sessions), then polls once
    // the recordings are.
    int left = maxRows - batch.size;
    if (!readRows(local,
                  QStringLiteral("SELECT %1 FROM recordings WHERE id > ? ORDER BY id LIMIT %2")
                      .arg(kRecordingColumns.join(QStringLiteral(", ")))
                      .arg(left),
                  {mark.recordingId}, static_cast<int>(kRecordingColumns.size()),
                  batch.recordings.rows, fault))
        return false;
    batch.size += static_cast<int>(batch.recordings.rows.size());
    left = maxRows - batch.size;
    if (left == 0)
        return true;
    std::vector<qint64> pollIds;
    if (!readRows(local,
                  QStringLiteral("SELECT %1, id FROM polls WHERE id > ? ORDER BY id LIMIT %2")
                      .arg(kPollColumns.join(QStringLiteral(", ")))
                      .arg(left),
                  {mark.pollId}, static_cast<int>(kPollColumns.size()), batch.polls.rows, fault,
                  &pollIds))
        return false;
    batch.size += static_cast<int>(batch.polls.rows.size());
    // back() below needs at least one id.
    if (pollIds.empty())
        return true;
    // The ids were read in ascending order, so back() is the highest. With the mark at 40 and
    // polls 41, 42 and 45 in the batch, this takes the readings of polls above 40 up to 45; the
    // snapshot rules out a poll appearing in between.
    return readRows(local,
                    QStringLiteral("SELECT p.uid, r.box, r.shown_text FROM readings r JOIN polls p "
                                   "ON p.id = r.poll_id WHERE r.poll_id > ? AND r.poll_id <= ? "
                                   "ORDER BY r.poll_id, r.box"),
                    {mark.pollId, pollIds.back()}, 3, batch.readings, fault);
}

// Statements of one batch, kept until its transaction has ended: PostgreSQL frees a prepared
// statement when its query goes, which fails inside a transaction that a failure aborted.
using Statements = std::vector<std::unique_ptr<QSqlQuery>>;

// Splits the rows over statements of at most kValuesPerStatement values. Recordings have 8
// columns, so 750 fit: 2000 of them go as 750, 750 and 500. A row whose uid is already there is
// skipped, which makes repeating a batch harmless; an empty list runs no statement.
bool insertRows(Database& workshop, Statements& statements, const Rows& rows, Fault& fault)
{
    const int width = static_cast<int>(rows.columns.size());
    const std::size_t perStatement = static_cast<std::size_t>(kValuesPerStatement / width);
    QString one = QStringLiteral("(?");
    for (int i = 1; i < width; ++i)
        one += QStringLiteral(", ?");
    one += QLatin1Char(')');
    for (std::size_t from = 0; from < rows.rows.size(); from += perStatement) {
        const std::size_t count = std::min(perStatement, rows.rows.size() - from);
        QStringList tuples;
        for (std::size_t i = 0; i < count; ++i)
            tuples << one;
        auto query = std::make_unique<QSqlQuery>(workshop.connection());
        query->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT (%4) DO NOTHING")
                           .arg(rows.table, rows.columns.join(QStringLiteral(", ")),
                                tuples.join(QStringLiteral(", ")), rows.conflict));
        int at = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            for (const QVariant& value : rows.rows[i])
                query->bindValue(at++, value);
        }
        // The reference outlives the move, as only the pointer changes hands. The query is stored
        // before it runs, so that a failing one is also kept until the transaction has ended.
        QSqlQuery& insert = *query;
        statements.push_back(std::move(query));
        if (!run(workshop, insert, fault))
            return false;
    }
    return true;
}

// Needs the polls inserted first: a reading whose poll uid is not in the workshop finds no partner
// in the join and drops out without a fault. Readings have no uid, so repeats are recognised by
// poll and box.
bool insertReadings(Database& workshop, Statements& statements, const std::vector<Row>& readings,
                    Fault& fault)
{
    constexpr std::size_t kPerStatement = kValuesPerStatement / 3;
    for (std::size_t from = 0; from < readings.size(); from += kPerStatement) {
        const std::size_t count = std::min(kPerStatement, readings.size() - from);
        QStringList tuples;
        for (std::size_t i = 0; i < count; ++i)
            tuples << QStringLiteral("(?, ?, ?)");
        auto query = std::make_unique<QSqlQuery>(workshop.connection());
        // Each database finds readings by its own poll ids: the poll is looked up by its uid.
        query->prepare(QStringLiteral("INSERT INTO readings (poll_id, box, shown_text) SELECT "
                                      "p.id, v.box, v.shown_text FROM (VALUES %1) AS v (poll_uid, "
                                      "box, shown_text) JOIN polls p ON p.uid = v.poll_uid ON "
                                      "CONFLICT (poll_id, box) DO NOTHING")
                           .arg(tuples.join(QStringLiteral(", "))));
        int at = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            for (const QVariant& value : readings[i])
                query->bindValue(at++, value);
        }
        QSqlQuery& insert = *query;
        statements.push_back(std::move(query));
        if (!run(workshop, insert, fault))
            return false;
    }
    return true;
}

// The local file comes first; when it fails, the workshop is not tried.
bool openBoth(Database& local, Database& workshop, Fault& fault)
{
    return local.open(fault) && workshop.open(fault);
}

} // namespace

// The bench's identity comes from the local file and the chain head from the workshop, looked up
// under that identity. A failed step gives no mark at all, since a position left at its default
// could pass for a real one.
std::optional<CopyMark> readCopyMark(Database& local, Database& workshop, Fault& fault)
{
    if (!openBoth(local, workshop, fault))
        return std::nullopt;
    CopyMark mark;
    const std::optional<QString> dbId = databaseId(local, fault);
    if (!dbId)
        return std::nullopt;
    mark.dbId = *dbId;
    const std::optional<ChainHeadLink> head = chainHead(workshop, mark.dbId, fault);
    if (!head)
        return std::nullopt;
    mark.chainSeq = head->chainSeq;
    mark.chainHash = head->rowHash;
    if (!lastCopied(local, workshop, "recordings", mark.dbId, mark.recordingId, fault) ||
        !lastCopied(local, workshop, "polls", mark.dbId, mark.pollId, fault))
        return std::nullopt;
    return mark;
}

// Counts everything in one query, so the figures belong to the same moment. With 1 session, 3
// entries, 2 outcomes and 1 poll past the mark, rows is 7 and entries is 3. Readings are not
// counted. Only the local file is opened, so a mark read earlier serves while the workshop cannot
// be reached.
std::optional<CopyBacklog> copyBacklog(Database& local, const CopyMark& mark, Fault& fault)
{
    if (!local.open(fault))
        return std::nullopt;
    QStringList parts;
    QVariantList values;
    for (const ChainKind* kind : kChainKinds) {
        const bool isEntry = kind == &kEntryRow;
        // A check is as old as its entry.
        const char* time = kind == &kSessionRow        ? "started_utc_ms"
                           : kind == &kReportNumberRow ? "issued_utc_ms"
                           : kind == &kCheckRow
                               ? "(SELECT e.at_utc_ms FROM journal_entries e WHERE e.uid = "
                                 "journal_checks.entry_uid)"
                               : "at_utc_ms";
        parts << QStringLiteral("SELECT %1 AS t, %2 AS entry FROM %3 WHERE db_id = ? AND "
                                "chain_seq > ?")
                     .arg(QLatin1String(time), isEntry ? QStringLiteral("1") : QStringLiteral("0"),
                          QLatin1String(kind->table));
        // The values must follow the question marks: two for each chained kind, then one each for
        // recordings and polls.
        values << mark.dbId << mark.chainSeq;
    }
    // These need no column names of their own, because a UNION takes them from its first SELECT.
    parts << QStringLiteral("SELECT started_utc_ms, 0 FROM recordings WHERE id > ?")
          << QStringLiteral("SELECT at_utc_ms, 0 FROM polls WHERE id > ?");
    values << mark.recordingId << mark.pollId;
    QSqlQuery query(local.connection());
    query.setForwardOnly(true);
    // UNION ALL keeps rows with equal time and flag, which a plain UNION would merge and so
    // undercount. SUM over no rows is NULL, hence the COALESCE; MIN stays NULL, and oldestUtcMs is
    // then left unset.
    query.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(entry), 0), MIN(t) FROM (") +
                  parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") AS backlog"));
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    if (!run(local, query, fault))
        return std::nullopt;
    if (!query.next()) {
        fault = local.faultOf(query.lastError());
        return std::nullopt;
    }
    CopyBacklog backlog;
    backlog.rows = query.value(0).toLongLong();
    backlog.entries = query.value(1).toLongLong();
    if (!query.value(2).isNull())
        backlog.oldestUtcMs = query.value(2).toLongLong();
    return backlog;
}

// Copies one batch and returns its size, so a caller can repeat it until it returns 0. The size is
// what was read locally, including rows the insert skipped because another program had copied them
// first.
std::optional<int> copyBatch(Database& local, Database& workshop, Fault& fault,
                             const CopyOptions& options)
{
    const std::optional<CopyMark> mark = readCopyMark(local, workshop, fault);
    if (!mark)
        return std::nullopt;
    Batch batch;
    {
        // The scope ends the local transaction before the workshop is written to, so a slow server
        // does not hold the snapshot open.
        LocalSnapshot snapshot(local);
        // A maxRows of 0 would read nothing and look like a finished copy, and SQLite takes a
        // negative LIMIT as no limit; both become 1.
        if (!snapshot.begin(fault) ||
            !readBatch(local, *mark, std::max(1, options.maxRows), batch, fault))
            return std::nullopt;
    }
    if (batch.size == 0)
        return 0;

    // Declared before the transaction on purpose: locals are destroyed in reverse order, so the
    // queries go after the transaction has ended.
    Statements statements;
    WriteTransaction transaction(workshop);
    if (!transaction.begin(fault))
        return std::nullopt;
    // Two programs of one bench may copy its chain at once (the window and vantrel-cli). Each
    // takes the chain's lock until its commit, so that the second sees the first's rows as
    // committed and skips them by their uid; racing it, the second could instead meet a row
    // still in flight on another of its unique keys (its place in the chain), which no
    // ON CONFLICT clause can skip.
    if (workshop.backend() == Backend::Postgres) {
        // The lock needs a number, which hashtext makes from the id; two benches whose ids hash
        // alike merely wait for each other. PostgreSQL releases it at commit or rollback, so there
        // is no unlock to forget.
        QSqlQuery lock(workshop.connection());
        lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"));
        lock.addBindValue(mark->dbId);
        if (!run(workshop, lock, fault))
            return std::nullopt;
    }
    // Parents go in before the rows that refer to them: the chained tables in the order readBatch
    // listed them, then recordings, polls and readings.
    for (const Rows& rows : batch.chained) {
        if (!insertRows(workshop, statements, rows, fault))
            return std::nullopt;
    }
    if (!insertRows(workshop, statements, batch.recordings, fault) ||
        !insertRows(workshop, statements, batch.polls, fault) ||
        !insertReadings(workshop, statements, batch.readings, fault))
        return std::nullopt;
    // Runs with the batch inserted but not yet committed, and on PostgreSQL with the chain's lock
    // still held.
    if (options.beforeCommit)
        options.beforeCommit();
    if (!transaction.commit(fault))
        return std::nullopt;
    return batch.size;
}

// Narrows the journal's page query to this bench's entries past the mark: with chainSeq at 120,
// entries from place 121 on. The two values are in the order of the question marks.
std::optional<QList<JournalRow>> fetchUncopiedEntries(Database& local, const CopyMark& mark,
                                                      const JournalFilter& filter,
                                                      std::optional<JournalCursor> after, int limit,
                                                      QString& problem)
{
    return fetchJournalPageWhere(local, filter, after, limit,
                                 QStringLiteral("e.db_id = ? AND e.chain_seq > ?"),
                                 {mark.dbId, mark.chainSeq}, problem);
}

} // namespace vantrel::records
