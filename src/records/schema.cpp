#include "schema.h"

#include "chain.h"
#include "database.h"
#include "recordstexts.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace vantrel::records {

namespace {

// A statement for both databases; "{id}" stands for each one's own growing primary key, "{chain}"
// for the columns that place a row in its database's hash chain.
struct Statement {
    const char* both = nullptr;
    const char* sqliteOnly = nullptr;
    const char* postgresOnly = nullptr;
};

constexpr Statement both(const char* sql)
{
    return {sql, nullptr, nullptr};
}

constexpr Statement sqlite(const char* sql)
{
    return {nullptr, sql, nullptr};
}

constexpr Statement postgres(const char* sql)
{
    return {nullptr, nullptr, sql};
}

// The columns every chained row starts with.
constexpr char kChainColumns[] = R"(
    uid TEXT NOT NULL UNIQUE,
    db_id TEXT NOT NULL,
    chain_seq BIGINT NOT NULL,
    prev_hash TEXT NOT NULL,
    row_hash TEXT NOT NULL,)";

QString forBackend(const Statement& statement, Backend backend)
{
    const char* sql = statement.both;
    if (!sql)
        sql = backend == Backend::Sqlite ? statement.sqliteOnly : statement.postgresOnly;
    if (!sql)
        return {};
    QString text = QString::fromUtf8(sql);
    text.replace(QLatin1String("{id}"),
                 backend == Backend::Sqlite
                     ? QLatin1String("INTEGER PRIMARY KEY")
                     : QLatin1String("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"));
    text.replace(QLatin1String("{chain}"), QLatin1String(kChainColumns));
    return text;
}

// ---- version 1: the journal ---------------------------------------------------------------

// A session is one run of one program; entries left open by a session that died get "unknown".
// The machine and boot identities and the process start time tell a running session from one
// whose process id has been reused since.
constexpr Statement kVersion1[] = {
    both(R"(CREATE TABLE sessions (
    id {id},
    program TEXT NOT NULL,
    host TEXT NOT NULL,
    machine_id TEXT NOT NULL,
    user_name TEXT NOT NULL,
    pid BIGINT NOT NULL,
    boot_id TEXT NOT NULL,
    process_start TEXT NOT NULL,
    started_utc_ms BIGINT NOT NULL,
    ended_utc_ms BIGINT,
    end_kind TEXT CHECK (end_kind IN ('closed', 'crashed'))
))"),
    both(R"(CREATE TABLE journal_entries (
    id {id},
    session_id BIGINT NOT NULL REFERENCES sessions (id),
    at_utc_ms BIGINT NOT NULL,
    host TEXT NOT NULL,
    user_name TEXT NOT NULL,
    port_entry TEXT,
    device_path TEXT NOT NULL,
    source TEXT NOT NULL,
    command TEXT NOT NULL,
    parameters TEXT NOT NULL,
    typed_text TEXT NOT NULL,
    encoded_value TEXT NOT NULL,
    frame_hex TEXT NOT NULL,
    board_identity TEXT NOT NULL
))"),
    // The outcome is a row of its own, written once, so that the entry itself never changes.
    both(R"(CREATE TABLE journal_outcomes (
    entry_id BIGINT PRIMARY KEY REFERENCES journal_entries (id),
    at_utc_ms BIGINT NOT NULL,
    outcome TEXT NOT NULL
        CHECK (outcome IN ('OK', 'error', 'time-out', 'superseded', 'unknown')),
    reply_hex TEXT
))"),
    // Metrology records are append-only: the database itself refuses to change or delete them.
    sqlite(R"(CREATE TRIGGER journal_entries_no_update BEFORE UPDATE ON journal_entries
BEGIN SELECT RAISE(ABORT, 'the calibration journal is append-only'); END)"),
    sqlite(R"(CREATE TRIGGER journal_entries_no_delete BEFORE DELETE ON journal_entries
BEGIN SELECT RAISE(ABORT, 'the calibration journal is append-only'); END)"),
    sqlite(R"(CREATE TRIGGER journal_outcomes_no_update BEFORE UPDATE ON journal_outcomes
BEGIN SELECT RAISE(ABORT, 'the calibration journal is append-only'); END)"),
    sqlite(R"(CREATE TRIGGER journal_outcomes_no_delete BEFORE DELETE ON journal_outcomes
BEGIN SELECT RAISE(ABORT, 'the calibration journal is append-only'); END)"),
    postgres(R"(CREATE FUNCTION journal_append_only() RETURNS trigger LANGUAGE plpgsql AS $body$
BEGIN
    RAISE EXCEPTION 'the calibration journal is append-only (% on %)', TG_OP, TG_TABLE_NAME;
END
$body$)"),
    postgres(R"(CREATE TRIGGER journal_entries_append_only
BEFORE UPDATE OR DELETE ON journal_entries
FOR EACH ROW EXECUTE FUNCTION journal_append_only())"),
    postgres(R"(CREATE TRIGGER journal_entries_no_truncate BEFORE TRUNCATE ON journal_entries
FOR EACH STATEMENT EXECUTE FUNCTION journal_append_only())"),
    postgres(R"(CREATE TRIGGER journal_outcomes_append_only
BEFORE UPDATE OR DELETE ON journal_outcomes
FOR EACH ROW EXECUTE FUNCTION journal_append_only())"),
    postgres(R"(CREATE TRIGGER journal_outcomes_no_truncate BEFORE TRUNCATE ON journal_outcomes
FOR EACH STATEMENT EXECUTE FUNCTION journal_append_only())"),
};

// ---- version 2: recorded readings -----------------------------------------------------------

constexpr Statement kVersion2[] = {
    both(R"(CREATE TABLE recordings (
    id {id},
    session_id BIGINT NOT NULL REFERENCES sessions (id),
    started_utc_ms BIGINT NOT NULL,
    ended_utc_ms BIGINT,
    board_identity TEXT NOT NULL,
    port_entry TEXT,
    device_path TEXT NOT NULL
))"),
    both(R"(CREATE TABLE polls (
    id {id},
    recording_id BIGINT NOT NULL REFERENCES recordings (id),
    at_utc_ms BIGINT NOT NULL,
    page_id INTEGER NOT NULL,
    page_title TEXT NOT NULL
))"),
    // Found by their poll only: on SQLite the key is the table (no row ids), which halves what
    // each reading writes.
    sqlite(R"(CREATE TABLE readings (
    poll_id BIGINT NOT NULL REFERENCES polls (id),
    box TEXT NOT NULL,
    shown_text TEXT NOT NULL,
    PRIMARY KEY (poll_id, box)
) WITHOUT ROWID)"),
    postgres(R"(CREATE TABLE readings (
    poll_id BIGINT NOT NULL REFERENCES polls (id),
    box TEXT NOT NULL,
    shown_text TEXT NOT NULL,
    PRIMARY KEY (poll_id, box)
))"),
    both("CREATE INDEX polls_by_page ON polls (recording_id, page_id, at_utc_ms)"),
};

// ---- version 3: indexes for the journal window ----------------------------------------------

constexpr Statement kVersion3[] = {
    both("CREATE INDEX journal_entries_by_time ON journal_entries (at_utc_ms, id)"),
    both("CREATE INDEX journal_entries_by_board ON journal_entries (board_identity, at_utc_ms)"),
    both("CREATE INDEX journal_entries_by_session ON journal_entries (session_id)"),
    both("CREATE INDEX sessions_open ON sessions (program, machine_id) "
         "WHERE ended_utc_ms IS NULL"),
};

// ---- version 4: one hash chain per database, uids, sessions append-only ---------------------
//
// Every row gets a globally unique id (uid) and refers to others by theirs, so that a row
// copied into the workshop database needs none of this database's integer ids. Sessions,
// session ends, entries and outcomes form the database's hash chain (chain.h). Rows that exist
// already keep their integer ids, get uids, and are chained in this order: every session by id,
// every entry by id, every outcome by its entry's id, then the end of every ended session by
// the session's id.

constexpr const char* kChainedTables[] = {"sessions", "session_ends", "journal_entries",
                                          "journal_outcomes"};

constexpr Statement kVersion4Tables[] = {
    // One row: this database's identity, the id of its chain. A workshop database has one too;
    // the chains it holds are the benches' own.
    both(R"(CREATE TABLE database_identity (
    only_row INTEGER PRIMARY KEY CHECK (only_row = 1),
    db_id TEXT NOT NULL UNIQUE,
    created_utc_ms BIGINT NOT NULL
))"),
    both(R"(CREATE TABLE sessions (
    id {id},{chain}
    program TEXT NOT NULL,
    host TEXT NOT NULL,
    machine_id TEXT NOT NULL,
    user_name TEXT NOT NULL,
    pid BIGINT NOT NULL,
    boot_id TEXT NOT NULL,
    process_start TEXT NOT NULL,
    started_utc_ms BIGINT NOT NULL,
    UNIQUE (db_id, chain_seq)
))"),
    // A session ends once, by a row of its own: the session row itself never changes.
    both(R"(CREATE TABLE session_ends (
    id {id},{chain}
    session_uid TEXT NOT NULL UNIQUE REFERENCES sessions (uid),
    at_utc_ms BIGINT NOT NULL,
    end_kind TEXT NOT NULL CHECK (end_kind IN ('closed', 'crashed')),
    closed_by TEXT,
    UNIQUE (db_id, chain_seq)
))"),
    both(R"(CREATE TABLE journal_entries (
    id {id},{chain}
    session_uid TEXT NOT NULL REFERENCES sessions (uid),
    at_utc_ms BIGINT NOT NULL,
    host TEXT NOT NULL,
    user_name TEXT NOT NULL,
    port_entry TEXT,
    device_path TEXT NOT NULL,
    source TEXT NOT NULL,
    command TEXT NOT NULL,
    parameters TEXT NOT NULL,
    typed_text TEXT NOT NULL,
    encoded_value TEXT NOT NULL,
    frame_hex TEXT NOT NULL,
    board_identity TEXT NOT NULL,
    UNIQUE (db_id, chain_seq)
))"),
    both(R"(CREATE TABLE journal_outcomes (
    id {id},{chain}
    entry_uid TEXT NOT NULL UNIQUE REFERENCES journal_entries (uid),
    at_utc_ms BIGINT NOT NULL,
    outcome TEXT NOT NULL CHECK (outcome IN
        ('OK', 'error', 'time-out', 'superseded', 'unknown', 'not sent')),
    reply_hex TEXT,
    UNIQUE (db_id, chain_seq)
))"),
    // Recordings end with their last poll: ended_utc_ms only keeps what older versions wrote.
    both(R"(CREATE TABLE recordings (
    id {id},
    uid TEXT NOT NULL UNIQUE,
    db_id TEXT NOT NULL,
    session_uid TEXT NOT NULL REFERENCES sessions (uid),
    started_utc_ms BIGINT NOT NULL,
    ended_utc_ms BIGINT,
    board_identity TEXT NOT NULL,
    port_entry TEXT,
    device_path TEXT NOT NULL
))"),
    both(R"(CREATE TABLE polls (
    id {id},
    uid TEXT NOT NULL UNIQUE,
    db_id TEXT NOT NULL,
    recording_uid TEXT NOT NULL REFERENCES recordings (uid),
    at_utc_ms BIGINT NOT NULL,
    page_id INTEGER NOT NULL,
    page_title TEXT NOT NULL
))"),
    // The bulk of what is recorded, so found by its poll's integer id in each database (a copy
    // looks the poll up by its uid).
    sqlite(R"(CREATE TABLE readings (
    poll_id BIGINT NOT NULL REFERENCES polls (id),
    box TEXT NOT NULL,
    shown_text TEXT NOT NULL,
    PRIMARY KEY (poll_id, box)
) WITHOUT ROWID)"),
    postgres(R"(CREATE TABLE readings (
    poll_id BIGINT NOT NULL REFERENCES polls (id),
    box TEXT NOT NULL,
    shown_text TEXT NOT NULL,
    PRIMARY KEY (poll_id, box)
))"),
    both("CREATE INDEX journal_entries_by_time ON journal_entries (at_utc_ms, id)"),
    both("CREATE INDEX journal_entries_by_board ON journal_entries (board_identity, at_utc_ms)"),
    both("CREATE INDEX journal_entries_by_session ON journal_entries (session_uid)"),
    both("CREATE INDEX sessions_by_machine ON sessions (machine_id, host, program)"),
    both("CREATE INDEX recordings_by_session ON recordings (session_uid)"),
    both("CREATE INDEX polls_by_page ON polls (recording_uid, page_id, at_utc_ms)"),
    // Where a bench's copy stands in the workshop database.
    postgres("CREATE INDEX recordings_by_database ON recordings (db_id, id)"),
    postgres("CREATE INDEX polls_by_database ON polls (db_id, id)"),
};

// The rows of version 3 are set aside under other names while they are carried over.
constexpr const char* kVersion3Tables[] = {"sessions",   "journal_entries", "journal_outcomes",
                                           "recordings", "polls",           "readings"};

constexpr Statement kSetVersion3Aside[] = {
    sqlite("DROP TRIGGER journal_entries_no_update"),
    sqlite("DROP TRIGGER journal_entries_no_delete"),
    sqlite("DROP TRIGGER journal_outcomes_no_update"),
    sqlite("DROP TRIGGER journal_outcomes_no_delete"),
    both("DROP INDEX journal_entries_by_time"),
    both("DROP INDEX journal_entries_by_board"),
    both("DROP INDEX journal_entries_by_session"),
    both("DROP INDEX sessions_open"),
    both("DROP INDEX polls_by_page"),
};

QString uuidExpression(Backend backend)
{
    if (backend == Backend::Postgres)
        return QStringLiteral("gen_random_uuid()::text");
    // A random (version 4) UUID from SQLite's own functions.
    return QStringLiteral(
        "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || "
        "substr(hex(randomblob(2)), 2) || '-' || substr('89AB', 1 + (abs(random()) % 4), 1) || "
        "substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))");
}

// The append-only rules of the chained tables and the identity.
QStringList version4Guards(Backend backend)
{
    QStringList statements;
    const QString refuse =
        QStringLiteral("BEGIN SELECT RAISE(ABORT, 'the calibration journal is append-only'); END");
    QStringList guarded(std::begin(kChainedTables), std::end(kChainedTables));
    guarded.append(QStringLiteral("database_identity"));
    if (backend == Backend::Sqlite) {
        for (const QString& table : guarded) {
            statements << QStringLiteral("CREATE TRIGGER %1_no_update BEFORE UPDATE ON %1 %2")
                              .arg(table, refuse)
                       << QStringLiteral("CREATE TRIGGER %1_no_delete BEFORE DELETE ON %1 %2")
                              .arg(table, refuse);
        }
        // REPLACE and INSERT OR REPLACE delete the row they meet without a DELETE trigger
        // firing: a row whose id, uid or place in the chain is taken is refused before that.
        QStringList seqTaken;
        for (const char* table : kChainedTables) {
            seqTaken << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE db_id = NEW.db_id AND "
                                       "chain_seq = NEW.chain_seq)")
                            .arg(QLatin1String(table));
        }
        for (const char* table : kChainedTables) {
            QString own = QStringLiteral("id = NEW.id OR uid = NEW.uid");
            if (qstrcmp(table, "journal_outcomes") == 0)
                own += QStringLiteral(" OR entry_uid = NEW.entry_uid");
            if (qstrcmp(table, "session_ends") == 0)
                own += QStringLiteral(" OR session_uid = NEW.session_uid");
            statements << QStringLiteral("CREATE TRIGGER %1_guard BEFORE INSERT ON %1 WHEN "
                                         "EXISTS (SELECT 1 FROM %1 WHERE %2) OR %3 %4")
                              .arg(QLatin1String(table), own, seqTaken.join(QStringLiteral(" OR ")),
                                   refuse);
        }
        statements << QStringLiteral("CREATE TRIGGER database_identity_guard BEFORE INSERT ON "
                                     "database_identity WHEN EXISTS (SELECT 1 FROM "
                                     "database_identity) %1")
                          .arg(refuse);
        return statements;
    }

    statements << QStringLiteral(
        "CREATE OR REPLACE FUNCTION journal_append_only() RETURNS trigger LANGUAGE plpgsql AS "
        "$body$\nBEGIN\n    RAISE EXCEPTION 'the calibration journal is append-only (% on %)', "
        "TG_OP, TG_TABLE_NAME;\nEND\n$body$");
    // A copy sent again meets its own uid (ON CONFLICT DO NOTHING); a row of another uid at a
    // place of the chain that is taken, in any of the four tables, is refused.
    QStringList seqTaken;
    for (const char* table : kChainedTables) {
        seqTaken << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE db_id = NEW.db_id AND "
                                   "chain_seq = NEW.chain_seq AND uid <> NEW.uid)")
                        .arg(QLatin1String(table));
    }
    statements << QStringLiteral(
                      "CREATE OR REPLACE FUNCTION journal_chain_guard() RETURNS trigger "
                      "LANGUAGE plpgsql AS $body$\nBEGIN\n    IF %1 THEN\n        RAISE "
                      "EXCEPTION 'the calibration journal is append-only: place % of chain % is "
                      "taken', NEW.chain_seq, NEW.db_id;\n    END IF;\n    RETURN NEW;\nEND\n"
                      "$body$")
                      .arg(seqTaken.join(QStringLiteral(" OR ")));
    for (const QString& table : guarded) {
        statements << QStringLiteral("CREATE TRIGGER %1_append_only BEFORE UPDATE OR DELETE ON "
                                     "%1 FOR EACH ROW EXECUTE FUNCTION journal_append_only()")
                          .arg(table)
                   << QStringLiteral("CREATE TRIGGER %1_no_truncate BEFORE TRUNCATE ON %1 FOR "
                                     "EACH STATEMENT EXECUTE FUNCTION journal_append_only()")
                          .arg(table);
    }
    for (const char* table : kChainedTables) {
        statements << QStringLiteral("CREATE TRIGGER %1_guard BEFORE INSERT ON %1 FOR EACH ROW "
                                     "EXECUTE FUNCTION journal_chain_guard()")
                          .arg(QLatin1String(table));
    }
    return statements;
}

bool runAll(Database& database, const QStringList& statements, Fault& fault)
{
    for (const QString& sql : statements) {
        if (!runStatement(database, sql, fault))
            return false;
    }
    return true;
}

// Reads rows of version 3 page by page and hands each on. `select` has a "{after}" condition
// and orders by its first column, an integer key, ascending.
bool forEachOldRow(Database& database, const QString& select,
                   const std::function<bool(const QVariantList&)>& visit, Fault& fault)
{
    constexpr int kRowsPerPage = 500;
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        std::vector<QVariantList> rows;
        {
            QSqlQuery query(database.connection());
            query.prepare(QString(select).replace(QLatin1String("{after}"), QLatin1String("?")) +
                          QStringLiteral(" LIMIT %1").arg(kRowsPerPage));
            query.addBindValue(after);
            if (!run(database, query, fault))
                return false;
            while (query.next()) {
                QVariantList row;
                for (int i = 0; i < query.record().count(); ++i)
                    row.append(query.value(i));
                rows.push_back(std::move(row));
            }
        }
        for (const QVariantList& row : rows) {
            if (!visit(row))
                return false;
        }
        if (rows.size() < static_cast<std::size_t>(kRowsPerPage))
            return true;
        after = rows.back().first().toLongLong();
    }
}

// Carries the rows of version 3 into the tables of version 4: the chained ones one by one (each
// hashed), the recorded readings by statements.
bool carryOver(Database& database, const QString& dbId, Fault& fault)
{
    const Backend backend = database.backend();
    // Sessions keep their ids, so the rows that refer to them find their uids by the old id.
    bool carried = forEachOldRow(
        database,
        QStringLiteral("SELECT id, program, host, machine_id, user_name, pid, boot_id, "
                       "process_start, started_utc_ms FROM legacy_sessions WHERE id > {after} "
                       "ORDER BY id"),
        [&](const QVariantList& row) {
            return appendChained(database, kSessionRow, newUid(row[8].toLongLong()), row.mid(1),
                                 fault, row[0].toLongLong(), kChainKindsOfVersion4)
                .has_value();
        },
        fault);
    carried =
        carried &&
        forEachOldRow(
            database,
            QStringLiteral("SELECT e.id, s.uid, e.at_utc_ms, e.host, e.user_name, e.port_entry, "
                           "e.device_path, e.source, e.command, e.parameters, e.typed_text, "
                           "e.encoded_value, e.frame_hex, e.board_identity FROM "
                           "legacy_journal_entries e LEFT JOIN sessions s ON s.id = e.session_id "
                           "WHERE e.id > {after} ORDER BY e.id"),
            [&](const QVariantList& row) {
                return appendChained(database, kEntryRow, newUid(row[2].toLongLong()), row.mid(1),
                                     fault, row[0].toLongLong(), kChainKindsOfVersion4)
                    .has_value();
            },
            fault);
    carried = carried &&
              forEachOldRow(
                  database,
                  QStringLiteral("SELECT o.entry_id, e.uid, o.at_utc_ms, o.outcome, o.reply_hex "
                                 "FROM legacy_journal_outcomes o LEFT JOIN journal_entries e ON "
                                 "e.id = o.entry_id WHERE o.entry_id > {after} ORDER BY "
                                 "o.entry_id"),
                  [&](const QVariantList& row) {
                      return appendChained(database, kOutcomeRow, newUid(row[2].toLongLong()),
                                           row.mid(1), fault, std::nullopt, kChainKindsOfVersion4)
                          .has_value();
                  },
                  fault);
    carried = carried &&
              forEachOldRow(
                  database,
                  QStringLiteral("SELECT l.id, s.uid, l.ended_utc_ms, COALESCE(l.end_kind, "
                                 "'closed') FROM legacy_sessions l JOIN sessions s ON s.id = "
                                 "l.id WHERE l.ended_utc_ms IS NOT NULL AND l.id > {after} "
                                 "ORDER BY l.id"),
                  [&](const QVariantList& row) {
                      QVariantList values = row.mid(1);
                      values.append(QVariant(QMetaType::fromType<QString>())); // closed_by
                      return appendChained(database, kSessionEndRow, newUid(row[2].toLongLong()),
                                           values, fault, std::nullopt, kChainKindsOfVersion4)
                          .has_value();
                  },
                  fault);
    if (!carried)
        return false;

    const QString overriding =
        backend == Backend::Postgres ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString();
    const QString uuid = uuidExpression(backend);
    const QStringList statements{
        QStringLiteral("INSERT INTO recordings (id, uid, db_id, session_uid, started_utc_ms, "
                       "ended_utc_ms, board_identity, port_entry, device_path)%1 SELECT r.id, "
                       "%2, :db, s.uid, r.started_utc_ms, r.ended_utc_ms, r.board_identity, "
                       "r.port_entry, r.device_path FROM legacy_recordings r JOIN sessions s ON "
                       "s.id = r.session_id ORDER BY r.id")
            .arg(overriding, uuid),
        QStringLiteral("INSERT INTO polls (id, uid, db_id, recording_uid, at_utc_ms, page_id, "
                       "page_title)%1 SELECT p.id, %2, :db, r.uid, p.at_utc_ms, p.page_id, "
                       "p.page_title FROM legacy_polls p JOIN recordings r ON r.id = "
                       "p.recording_id ORDER BY p.id")
            .arg(overriding, uuid),
        QStringLiteral("INSERT INTO readings (poll_id, box, shown_text) SELECT poll_id, box, "
                       "shown_text FROM legacy_readings"),
    };
    for (const QString& sql : statements) {
        QSqlQuery query(database.connection());
        query.prepare(sql);
        if (sql.contains(QLatin1String(":db")))
            query.bindValue(QStringLiteral(":db"), dbId);
        if (!run(database, query, fault))
            return false;
    }
    // The carried-over rows took their ids: new rows go on after them.
    if (backend == Backend::Postgres) {
        for (const char* table : {"sessions", "journal_entries", "recordings", "polls"}) {
            if (!runStatement(database,
                              QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), "
                                             "COALESCE((SELECT MAX(id) FROM %1), 0) + 1, false)")
                                  .arg(QLatin1String(table)),
                              fault))
                return false;
        }
    }
    return true;
}

bool migrateToVersion4(Database& database, Fault& fault)
{
    const Backend backend = database.backend();
    QStringList statements;
    for (const Statement& statement : kSetVersion3Aside)
        statements << forBackend(statement, backend);
    for (const char* table : kVersion3Tables) {
        statements
            << QStringLiteral("ALTER TABLE %1 RENAME TO legacy_%1").arg(QLatin1String(table));
    }
    for (const Statement& statement : kVersion4Tables)
        statements << forBackend(statement, backend);
    statements << version4Guards(backend);
    statements.removeAll(QString());
    if (!runAll(database, statements, fault))
        return false;

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString dbId = newUid(now);
    QSqlQuery identity(database.connection());
    identity.prepare(QStringLiteral(
        "INSERT INTO database_identity (only_row, db_id, created_utc_ms) VALUES (1, ?, ?)"));
    identity.addBindValue(dbId);
    identity.addBindValue(now);
    if (!run(database, identity, fault) || !carryOver(database, dbId, fault))
        return false;

    QStringList drops;
    for (auto table = std::rbegin(kVersion3Tables); table != std::rend(kVersion3Tables); ++table)
        drops << QStringLiteral("DROP TABLE legacy_%1").arg(QLatin1String(*table));
    return runAll(database, drops, fault);
}

// ---- version 5: verification checks and report numbers --------------------------------------
//
// A check is a journal entry of its own (no frame, never an outcome) with a chained row of its
// fields; a report number is a chained row too, so that a number given once is never given
// again, to another board or run. Both join the database's chain: the guards of every chained
// table learn the two new tables' places.

constexpr const char* kChainedTablesOfVersion5[] = {"sessions",        "session_ends",
                                                    "journal_entries", "journal_outcomes",
                                                    "journal_checks",  "report_numbers"};

constexpr Statement kVersion5Tables[] = {
    both(R"(CREATE TABLE journal_checks (
    id {id},{chain}
    entry_uid TEXT NOT NULL UNIQUE REFERENCES journal_entries (uid),
    stage TEXT NOT NULL CHECK (stage IN ('as found', 'as left')),
    point_kind TEXT NOT NULL
        CHECK (point_kind IN ('voltage', 'current', 'apparent power', 'phase lag')),
    phase BIGINT NOT NULL CHECK (phase BETWEEN 1 AND 3),
    region BIGINT NOT NULL CHECK (region BETWEEN 1 AND 7),
    load_kind TEXT NOT NULL CHECK (load_kind IN ('balanced', 'single phase')),
    reference_reading TEXT NOT NULL,
    meter_reading TEXT NOT NULL,
    meter_polls BIGINT NOT NULL CHECK (meter_polls >= 0),
    error_percent TEXT NOT NULL,
    limit_percent TEXT NOT NULL,
    uncertainty_percent TEXT NOT NULL,
    verdict TEXT NOT NULL CHECK (verdict IN ('PASS', 'FAIL', 'not rated')),
    UNIQUE (db_id, chain_seq)
))"),
    both(R"(CREATE TABLE report_numbers (
    id {id},{chain}
    number BIGINT NOT NULL CHECK (number >= 1),
    board_identity TEXT NOT NULL,
    from_utc_ms BIGINT NOT NULL,
    until_utc_ms BIGINT NOT NULL,
    issued_utc_ms BIGINT NOT NULL,
    session_uid TEXT NOT NULL REFERENCES sessions (uid),
    UNIQUE (db_id, number),
    UNIQUE (db_id, board_identity, from_utc_ms, until_utc_ms),
    UNIQUE (db_id, chain_seq)
))"),
};

// Who else a row of `table` may not meet in it: SQLite's REPLACE would delete that row
// silently, so every unique key of the table is refused before.
QString ownKeys(const char* table)
{
    QString own = QStringLiteral("id = NEW.id OR uid = NEW.uid");
    if (qstrcmp(table, "journal_outcomes") == 0 || qstrcmp(table, "journal_checks") == 0)
        own += QStringLiteral(" OR entry_uid = NEW.entry_uid");
    if (qstrcmp(table, "session_ends") == 0)
        own += QStringLiteral(" OR session_uid = NEW.session_uid");
    if (qstrcmp(table, "report_numbers") == 0)
        own += QStringLiteral(" OR (db_id = NEW.db_id AND (number = NEW.number OR "
                              "(board_identity = NEW.board_identity AND from_utc_ms = "
                              "NEW.from_utc_ms AND until_utc_ms = NEW.until_utc_ms)))");
    return own;
}

QStringList version5Guards(Backend backend)
{
    QStringList statements;
    const char* const newTables[] = {"journal_checks", "report_numbers"};
    if (backend == Backend::Sqlite) {
        const QString refuse = QStringLiteral(
            "BEGIN SELECT RAISE(ABORT, 'the calibration journal is append-only'); END");
        for (const char* table : newTables) {
            statements << QStringLiteral("CREATE TRIGGER %1_no_update BEFORE UPDATE ON %1 %2")
                              .arg(QLatin1String(table), refuse)
                       << QStringLiteral("CREATE TRIGGER %1_no_delete BEFORE DELETE ON %1 %2")
                              .arg(QLatin1String(table), refuse);
        }
        QStringList seqTaken;
        for (const char* table : kChainedTablesOfVersion5) {
            seqTaken << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE db_id = NEW.db_id AND "
                                       "chain_seq = NEW.chain_seq)")
                            .arg(QLatin1String(table));
        }
        for (const char* table : kChainedTables)
            statements << QStringLiteral("DROP TRIGGER %1_guard").arg(QLatin1String(table));
        for (const char* table : kChainedTablesOfVersion5) {
            statements << QStringLiteral("CREATE TRIGGER %1_guard BEFORE INSERT ON %1 WHEN "
                                         "EXISTS (SELECT 1 FROM %1 WHERE %2) OR %3 %4")
                              .arg(QLatin1String(table), ownKeys(table),
                                   seqTaken.join(QStringLiteral(" OR ")), refuse);
        }
        return statements;
    }

    QStringList seqTaken;
    for (const char* table : kChainedTablesOfVersion5) {
        seqTaken << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE db_id = NEW.db_id AND "
                                   "chain_seq = NEW.chain_seq AND uid <> NEW.uid)")
                        .arg(QLatin1String(table));
    }
    statements << QStringLiteral(
                      "CREATE OR REPLACE FUNCTION journal_chain_guard() RETURNS trigger "
                      "LANGUAGE plpgsql AS $body$\nBEGIN\n    IF %1 THEN\n        RAISE "
                      "EXCEPTION 'the calibration journal is append-only: place % of chain % is "
                      "taken', NEW.chain_seq, NEW.db_id;\n    END IF;\n    RETURN NEW;\nEND\n"
                      "$body$")
                      .arg(seqTaken.join(QStringLiteral(" OR ")));
    for (const char* table : newTables) {
        statements << QStringLiteral("CREATE TRIGGER %1_append_only BEFORE UPDATE OR DELETE ON "
                                     "%1 FOR EACH ROW EXECUTE FUNCTION journal_append_only()")
                          .arg(QLatin1String(table))
                   << QStringLiteral("CREATE TRIGGER %1_no_truncate BEFORE TRUNCATE ON %1 FOR "
                                     "EACH STATEMENT EXECUTE FUNCTION journal_append_only()")
                          .arg(QLatin1String(table))
                   << QStringLiteral("CREATE TRIGGER %1_guard BEFORE INSERT ON %1 FOR EACH ROW "
                                     "EXECUTE FUNCTION journal_chain_guard()")
                          .arg(QLatin1String(table));
    }
    return statements;
}

bool migrateToVersion5(Database& database, Fault& fault)
{
    QStringList statements;
    for (const Statement& statement : kVersion5Tables)
        statements << forBackend(statement, database.backend());
    statements << version5Guards(database.backend());
    statements.removeAll(QString());
    return runAll(database, statements, fault);
}

struct Migration {
    std::span<const Statement> statements;
    bool (*code)(Database&, Fault&) = nullptr;
};

const Migration kMigrations[] = {
    {kVersion1}, {kVersion2}, {kVersion3}, {{}, migrateToVersion4}, {{}, migrateToVersion5}};
static_assert(std::size(kMigrations) == kSchemaVersion);

// Any number will do, as long as every program of the project uses the same one.
constexpr char kMigrationLock[] = "SELECT pg_advisory_xact_lock(7305201)";

std::optional<int> singleInteger(Database& database, const QString& statement, Fault& fault)
{
    QSqlQuery query(database.connection());
    if (!query.exec(statement) || !query.next()) {
        fault = database.faultOf(query.lastError());
        database.noteFailure();
        return std::nullopt;
    }
    return query.value(0).toInt();
}

} // namespace

std::optional<int> schemaVersion(Database& database, Fault& fault)
{
    const QString exists =
        database.backend() == Backend::Sqlite
            ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                             "name = 'schema_version'")
            : QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = "
                             "current_schema() AND tablename = 'schema_version'");
    const std::optional<int> tables = singleInteger(database, exists, fault);
    if (!tables)
        return std::nullopt;
    if (*tables == 0)
        return 0;
    return singleInteger(
        database, QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version"), fault);
}

bool migrate(Database& database, int targetVersion, Fault& fault)
{
    // Most starts find the schema up to date: that is read without taking the write lock.
    std::optional<int> version = schemaVersion(database, fault);
    if (!version)
        return false;
    if (*version > kSchemaVersion) {
        fault = {Failure::NewerSchema,
                 QString::fromUtf8(text::kCauseNewerSchema).arg(*version).arg(kSchemaVersion)};
        return false;
    }
    if (*version >= targetVersion)
        return true;

    QSqlQuery applied(database.connection());
    WriteTransaction transaction(database);
    if (!transaction.begin(fault))
        return false;
    // On PostgreSQL the lock makes programs that start together migrate one after the other;
    // the quieter messages keep "already exists, skipping" off stderr.
    if (database.backend() == Backend::Postgres &&
        (!runStatement(database, QString::fromLatin1(kMigrationLock), fault) ||
         !runStatement(database, QStringLiteral("SET LOCAL client_min_messages = warning"), fault)))
        return false;
    if (!runStatement(database,
                      QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                                     "version INTEGER PRIMARY KEY, "
                                     "applied_utc_ms BIGINT NOT NULL)"),
                      fault))
        return false;
    // Another program may have migrated while this one waited for the lock.
    version = singleInteger(
        database, QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version"), fault);
    if (!version)
        return false;

    for (int next = *version + 1; next <= targetVersion; ++next) {
        const Migration& migration = kMigrations[next - 1];
        for (const Statement& statement : migration.statements) {
            const QString sql = forBackend(statement, database.backend());
            if (!sql.isEmpty() && !runStatement(database, sql, fault))
                return false;
        }
        if (migration.code && !migration.code(database, fault))
            return false;
        applied.prepare(
            QStringLiteral("INSERT INTO schema_version (version, applied_utc_ms) VALUES (?, ?)"));
        applied.addBindValue(next);
        applied.addBindValue(QDateTime::currentMSecsSinceEpoch());
        if (!run(database, applied, fault))
            return false;
    }
    return transaction.commit(fault);
}

bool checkWorkshopSchema(Database& database, Fault& fault)
{
    const std::optional<int> version = schemaVersion(database, fault);
    if (!version)
        return false;
    if (*version == kSchemaVersion)
        return true;
    if (*version > kSchemaVersion) {
        fault = {Failure::NewerSchema,
                 QString::fromUtf8(text::kCauseNewerSchema).arg(*version).arg(kSchemaVersion)};
    } else if (*version == 0) {
        fault = {Failure::OlderSchema, QString::fromUtf8(text::kCauseNoWorkshopSchema)};
    } else {
        fault = {Failure::OlderSchema,
                 QString::fromUtf8(text::kCauseOlderSchema).arg(*version).arg(kSchemaVersion)};
    }
    return false;
}

} // namespace vantrel::records
