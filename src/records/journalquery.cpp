/*
 * Reads journal entries, newest first, and writes them out as CSV. Every list goes through
 * fetchJournalPageWhere(), which builds one statement from the filter and an optional cursor;
 * rowOf() turns each result row into a JournalRow by column position. The export walks the whole
 * selection by passing the last row of one page as the cursor of the next, so no more than one
 * page is held at a time. The functions that read open the database themselves when needed, and
 * failures come back as text in `problem`.
 */
#include "journalquery.h"

#include "csv.h"
#include "database.h"
#include "recordstexts.h"

#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace vantrel::records {

namespace {

// The export also takes a page shorter than this as the sign that nothing is left, so the limit it
// asks for and the size it compares with must be the same number.
constexpr int kEntriesPerQuery = 500;

// rowOf() reads these columns by number, from 0 (e.id) to 33 (c.verdict), so a column added or
// moved here has to be changed there too. The outer joins keep entries that have no outcome or no
// check; their joined columns are then NULL.
const QString kSelect = QStringLiteral(
    "SELECT e.id, e.at_utc_ms, e.host, e.user_name, s.program, s.id, e.port_entry, "
    "e.device_path, e.source, e.command, e.parameters, e.typed_text, e.encoded_value, "
    "e.frame_hex, e.board_identity, o.outcome, o.at_utc_ms, o.reply_hex, e.uid, e.db_id, "
    "e.chain_seq, c.uid, c.stage, c.point_kind, c.phase, c.region, c.load_kind, "
    "c.reference_reading, c.meter_reading, c.meter_polls, c.error_percent, c.limit_percent, "
    "c.uncertainty_percent, c.verdict "
    // An entry whose session row is missing is still listed: hiding it would hide the change.
    "FROM journal_entries e LEFT JOIN sessions s ON s.uid = e.session_uid "
    "LEFT JOIN journal_outcomes o ON o.entry_uid = e.uid "
    "LEFT JOIN journal_checks c ON c.entry_uid = e.uid");

// Must follow the column order of kSelect. For an entry without a session row the program comes
// out empty and the session id 0, because that is what a NULL converts to.
JournalRow rowOf(const QSqlQuery& query)
{
    JournalRow row;
    row.id = query.value(0).toLongLong();
    row.atUtcMs = query.value(1).toLongLong();
    row.host = query.value(2).toString();
    row.userName = query.value(3).toString();
    row.program = query.value(4).toString();
    row.sessionId = query.value(5).toLongLong();
    row.portEntry = query.value(6).toString();
    row.devicePath = query.value(7).toString();
    row.source = query.value(8).toString();
    row.command = query.value(9).toString();
    row.parameters = query.value(10).toString();
    row.typedText = query.value(11).toString();
    row.encodedValue = query.value(12).toString();
    row.frameHex = query.value(13).toString();
    row.boardIdentity = query.value(14).toString();
    row.outcome = query.value(15).toString();
    // A NULL would convert to 0 and show as a time in 1970, so the time is left unset until there
    // is an outcome.
    if (!query.value(16).isNull())
        row.outcomeAtUtcMs = query.value(16).toLongLong();
    row.replyHex = query.value(17).toString();
    row.uid = query.value(18).toString();
    row.dbId = query.value(19).toString();
    row.chainSeq = query.value(20).toLongLong();
    // The uid of the joined check row decides whether the entry is a check at all. The other check
    // columns cannot tell, since a NULL there reads as an empty text or 0.
    if (!query.value(21).isNull()) {
        CheckRecord check;
        check.stage = query.value(22).toString();
        check.pointKind = query.value(23).toString();
        check.phase = query.value(24).toInt();
        check.region = query.value(25).toInt();
        check.load = query.value(26).toString();
        check.reference = query.value(27).toString();
        check.meterReading = query.value(28).toString();
        check.meterPolls = query.value(29).toInt();
        check.errorPercent = query.value(30).toString();
        check.limitPercent = query.value(31).toString();
        check.uncertaintyPercent = query.value(32).toString();
        check.verdict = query.value(33).toString();
        row.check = check;
    }
    return row;
}

// Callers return at once on false, with `problem` already worded for the user.
bool openForReading(Database& database, QString& problem)
{
    Fault fault;
    if (database.open(fault))
        return true;
    problem = problemText(text::kRecordsNotRead, database.location(), fault);
    return false;
}

bool read(Database& database, QSqlQuery& query, QString& problem)
{
    Fault fault;
    if (run(database, query, fault))
        return true;
    problem = problemText(text::kRecordsNotRead, database.location(), fault);
    return false;
}

} // namespace

// The fields must stay in the order and number of journalCsvHeader(), 30 in each. An entry that is
// no check therefore still writes twelve empty fields, and an entry without an outcome an empty
// time. Outcomes are written as stored, not in the wording of the window.
QStringList journalCsvRow(const JournalRow& row)
{
    return {QString::number(row.id),
            utcText(row.atUtcMs),
            row.host,
            row.userName,
            row.program,
            QString::number(row.sessionId),
            row.portEntry,
            row.devicePath,
            row.source,
            row.command,
            row.parameters,
            row.typedText,
            row.encodedValue,
            row.frameHex,
            row.boardIdentity,
            row.outcome,
            row.outcomeAtUtcMs ? utcText(*row.outcomeAtUtcMs) : QString(),
            row.replyHex,
            row.check ? row.check->stage : QString(),
            row.check ? row.check->pointKind : QString(),
            row.check ? QString::number(row.check->phase) : QString(),
            row.check ? QString::number(row.check->region) : QString(),
            row.check ? row.check->load : QString(),
            row.check ? row.check->reference : QString(),
            row.check ? row.check->meterReading : QString(),
            row.check ? QString::number(row.check->meterPolls) : QString(),
            row.check ? row.check->errorPercent : QString(),
            row.check ? row.check->limitPercent : QString(),
            row.check ? row.check->uncertaintyPercent : QString(),
            row.check ? row.check->verdict : QString()};
}

std::optional<QList<JournalRow>> fetchJournalPage(Database& database, const JournalFilter& filter,
                                                  std::optional<JournalCursor> after, int limit,
                                                  QString& problem)
{
    return fetchJournalPageWhere(database, filter, after, limit, {}, {}, problem);
}

// `condition` is an extra piece of SQL on the same tables, using the aliases e, s, o and c, with
// one ? for each of `conditionValues` in order. The pieces are joined by AND, so a condition with
// an OR at its top level must bring its own parentheses, as the cursor's does. An empty list means
// nothing matched; nullopt means the read failed and `problem` says why.
std::optional<QList<JournalRow>>
fetchJournalPageWhere(Database& database, const JournalFilter& filter,
                      std::optional<JournalCursor> after, int limit, const QString& condition,
                      const QVariantList& conditionValues, QString& problem)
{
    if (!openForReading(database, problem))
        return std::nullopt;

    // Only fixed fragments make up the statement; every value the user chose is bound.
    QStringList conditions;
    // Values are bound by position, so each one must be added in the same step and order as the ?
    // it belongs to.
    QVariantList values;
    if (!condition.isEmpty()) {
        conditions << condition;
        values << conditionValues;
    }
    // The time range includes its start and excludes its end: from 1000 until 2000 lists 1000 and
    // 1999 but not 2000. Adjoining ranges thus share no entry.
    if (filter.fromUtcMs) {
        conditions << QStringLiteral("e.at_utc_ms >= ?");
        values << *filter.fromUtcMs;
    }
    if (filter.untilUtcMs) {
        conditions << QStringLiteral("e.at_utc_ms < ?");
        values << *filter.untilUtcMs;
    }
    if (filter.portEntry) {
        // An empty port entry asks for the entries that have none. These hold NULL, which no "= ?"
        // comparison would ever match.
        if (filter.portEntry->isEmpty()) {
            conditions << QStringLiteral("e.port_entry IS NULL");
        } else {
            conditions << QStringLiteral("e.port_entry = ?");
            values << *filter.portEntry;
        }
    }
    if (filter.devicePath) {
        conditions << QStringLiteral("e.device_path = ?");
        values << *filter.devicePath;
    }
    if (filter.boardIdentity) {
        conditions << QStringLiteral("e.board_identity = ?");
        values << *filter.boardIdentity;
    }
    // Continues strictly after the cursor's row. The id decides between entries of the same
    // millisecond: after (1000, id 7) come (1000, id 5) and then (900, id 9). With the time alone,
    // id 5 would be skipped, or id 7 listed again.
    if (after) {
        conditions << QStringLiteral("(e.at_utc_ms < ? OR (e.at_utc_ms = ? AND e.id < ?))");
        values << after->atUtcMs << after->atUtcMs << after->id;
    }
    QString sql = kSelect;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The order must be the one the cursor compares by, time first and then id, both descending,
    // or pages would repeat or lose rows. The limit is the last ? and so the last value.
    sql += QStringLiteral(" ORDER BY e.at_utc_ms DESC, e.id DESC LIMIT ?");
    values << limit;

    QSqlQuery query(database.connection());
    // The rows are read once from first to last, so the driver need not keep the earlier ones for
    // going back.
    query.setForwardOnly(true);
    query.prepare(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    if (!read(database, query, problem))
        return std::nullopt;
    QList<JournalRow> rows;
    while (query.next())
        rows.append(rowOf(query));
    return rows;
}

// Gives nullopt both when the read fails and when no entry has this id. Only a failure writes to
// `problem`, so a caller that must tell them apart should pass it in empty.
std::optional<JournalRow> readJournalEntry(Database& database, qint64 id, QString& problem)
{
    if (!openForReading(database, problem))
        return std::nullopt;
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    query.prepare(kSelect + QStringLiteral(" WHERE e.id = ?"));
    query.addBindValue(id);
    if (!read(database, query, problem) || !query.next())
        return std::nullopt;
    return rowOf(query);
}

// Lists each identity found in the entries once, sorted. All entries count here, whatever filter a
// list has set.
std::optional<QStringList> journalBoardIdentities(Database& database, QString& problem)
{
    if (!openForReading(database, problem))
        return std::nullopt;
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT DISTINCT board_identity FROM journal_entries ORDER BY board_identity"));
    if (!read(database, query, problem))
        return std::nullopt;
    QStringList identities;
    while (query.next())
        identities.append(query.value(0).toString());
    return identities;
}

QStringList journalCsvHeader()
{
    return {QStringLiteral("id"),
            QStringLiteral("time_utc"),
            QStringLiteral("host"),
            QStringLiteral("user"),
            QStringLiteral("program"),
            QStringLiteral("session"),
            QStringLiteral("com_entry"),
            QStringLiteral("device_path"),
            QStringLiteral("source"),
            QStringLiteral("command"),
            QStringLiteral("parameters"),
            QStringLiteral("typed_text"),
            QStringLiteral("value_encoded"),
            QStringLiteral("frame_hex"),
            QStringLiteral("board_identity"),
            QStringLiteral("outcome"),
            QStringLiteral("outcome_time_utc"),
            QStringLiteral("reply_hex"),
            QStringLiteral("check_stage"),
            QStringLiteral("check_point"),
            QStringLiteral("check_phase"),
            QStringLiteral("check_region"),
            QStringLiteral("check_load"),
            QStringLiteral("check_reference"),
            QStringLiteral("check_meter_reading"),
            QStringLiteral("check_meter_polls"),
            QStringLiteral("check_error_percent"),
            QStringLiteral("check_limit_percent"),
            QStringLiteral("check_uncertainty_percent"),
            QStringLiteral("check_verdict")};
}

// Writes the header and then page after page, so a failure midway leaves the rows written so far
// in `out`; discarding them is up to the caller. Each page is a query of its own, and entries
// added meanwhile with a later time than the cursor's are not picked up.
bool exportJournalCsv(Database& database, const JournalFilter& filter, QIODevice& out,
                      QString& problem)
{
    CsvWriter csv(out);
    csv.writeRow(journalCsvHeader());
    std::optional<JournalCursor> after;
    for (;;) {
        const std::optional<QList<JournalRow>> rows =
            fetchJournalPage(database, filter, after, kEntriesPerQuery, problem);
        if (!rows)
            return false;
        for (const JournalRow& row : *rows)
            csv.writeRow(journalCsvRow(row));
        // With 1200 entries the pages hold 500, 500 and 200 rows and the third ends the loop. With
        // exactly 1000 a third, empty page is read to find the end. Past this test the page is
        // full, so it has a last row to continue from.
        if (rows->size() < kEntriesPerQuery)
            break;
        after = JournalCursor{rows->back().atUtcMs, rows->back().id};
    }
    // Write errors are reported here, after the last row, rather than row by row.
    if (!csv.finish()) {
        problem = problemText(text::kCsvNotWritten, database.location(),
                              {Failure::File, out.errorString()});
        return false;
    }
    return true;
}

// QSaveFile writes to a temporary file and puts it in place of `path` only on commit(), so a
// failed export leaves an existing file there as it was.
bool exportJournalCsvFile(Database& database, const JournalFilter& filter, const QString& path,
                          QString& problem)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        problem = problemText(text::kCsvNotWritten, database.location(),
                              {Failure::File, file.errorString()});
        return false;
    }
    // exportJournalCsv() has already worded the problem, so it is passed on unchanged.
    if (!exportJournalCsv(database, filter, file, problem)) {
        file.cancelWriting();
        return false;
    }
    // The commit can still fail after every row was written, so success is reported only once it
    // has gone through.
    if (!file.commit()) {
        problem = problemText(text::kCsvNotWritten, database.location(),
                              {Failure::File, file.errorString()});
        return false;
    }
    return true;
}

} // namespace vantrel::records
