#include "schema.h"

#include "database.h"
#include "texts.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <span>

namespace vantrel::records {

namespace {

// A statement for both databases; "{id}" stands for each one's own growing primary key.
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

constexpr std::span<const Statement> kMigrations[] = {kVersion1, kVersion2, kVersion3};
static_assert(std::size(kMigrations) == kSchemaVersion);

// Any number will do, as long as every program of the project uses the same one.
constexpr char kMigrationLock[] = "SELECT pg_advisory_xact_lock(7305201)";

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
    return text;
}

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
        for (const Statement& statement : kMigrations[next - 1]) {
            const QString sql = forBackend(statement, database.backend());
            if (!sql.isEmpty() && !runStatement(database, sql, fault))
                return false;
        }
        applied.prepare(
            QStringLiteral("INSERT INTO schema_version (version, applied_utc_ms) VALUES (?, ?)"));
        applied.addBindValue(next);
        applied.addBindValue(QDateTime::currentMSecsSinceEpoch());
        if (!run(database, applied, fault))
            return false;
    }
    return transaction.commit(fault);
}

} // namespace vantrel::records
