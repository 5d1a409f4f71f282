// The schema on both databases: every earlier version migrates to the newest with its data
// intact, a newer database is refused, and the journal refuses changes and deletions.

#include "records/chain.h"
#include "records/chainverify.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/recorder.h"
#include "records/schema.h"
#include "records/workshopcopy.h"
#include "records/workshopsetup.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QSqlRecord>
#include <QTest>

using namespace vantrel;
using namespace vantrel::records;
using test::execute;
using test::queryNumber;
using test::rowCount;
using test::TestDatabases;

namespace {

// Rows each version's tables hold, as text, in a fixed order and in the columns of version 3:
// from the tables of version 4 these are put together again through the uids, so that what an
// older version wrote can be compared field for field after the migration. `tablesOf` is the
// version whose tables are read, `schema` the version the database is at.
QStringList snapshot(Database& database, int tablesOf, int schema)
{
    // Chosen by the version the database is at, not by the one whose rows are asked for. With
    // tablesOf 1 and schema 4 the rows of version 1 are read out of the newer tables, where a link
    // is a uid, and the joins turn each uid back into the numeric id the older table held.
    const bool chained = schema >= 4;
    QStringList tables;
    // With tablesOf 0 neither block adds a query and the result is empty, which is what the
    // migration test compares with before anything has been written.
    if (tablesOf >= 1) {
        // The LEFT JOIN keeps a session without an end: its two end columns come out NULL, just as
        // ended_utc_ms and end_kind are NULL in the older table. A plain JOIN would drop the open
        // session and the comparison would fail. Both variants must list the same columns in the
        // same order, since the rows are compared as text.
        tables << (chained ? QStringLiteral(
                                 "SELECT s.id, s.program, s.host, s.machine_id, s.user_name, "
                                 "s.pid, s.boot_id, s.process_start, s.started_utc_ms, "
                                 "e.at_utc_ms, e.end_kind FROM sessions s LEFT JOIN session_ends "
                                 "e ON e.session_uid = s.uid ORDER BY s.id")
                           : QStringLiteral(
                                 "SELECT id, program, host, machine_id, user_name, pid, boot_id, "
                                 "process_start, started_utc_ms, ended_utc_ms, end_kind FROM "
                                 "sessions ORDER BY id"))
               << (chained ? QStringLiteral(
                                 "SELECT e.id, s.id, e.at_utc_ms, e.host, e.user_name, "
                                 "e.port_entry, e.device_path, e.source, e.command, e.parameters, "
                                 "e.typed_text, e.encoded_value, e.frame_hex, e.board_identity "
                                 "FROM journal_entries e JOIN sessions s ON s.uid = e.session_uid "
                                 "ORDER BY e.id")
                           : QStringLiteral(
                                 "SELECT id, session_id, at_utc_ms, host, user_name, port_entry, "
                                 "device_path, source, command, parameters, typed_text, "
                                 "encoded_value, frame_hex, board_identity FROM journal_entries "
                                 "ORDER BY id"))
               << (chained ? QStringLiteral("SELECT e.id, o.at_utc_ms, o.outcome, o.reply_hex "
                                            "FROM journal_outcomes o JOIN journal_entries e ON "
                                            "e.uid = o.entry_uid ORDER BY e.id")
                           : QStringLiteral("SELECT entry_id, at_utc_ms, outcome, reply_hex FROM "
                                            "journal_outcomes ORDER BY entry_id"));
    }
    // Recordings and polls need two variants because their links changed from ids to uids. The
    // readings query has only one: poll_id, box and shown_text are read the same way before and
    // after.
    if (tablesOf >= 2) {
        tables << (chained ? QStringLiteral(
                                 "SELECT r.id, s.id, r.started_utc_ms, r.ended_utc_ms, "
                                 "r.board_identity, r.port_entry, r.device_path FROM recordings "
                                 "r JOIN sessions s ON s.uid = r.session_uid ORDER BY r.id")
                           : QStringLiteral("SELECT id, session_id, started_utc_ms, ended_utc_ms, "
                                            "board_identity, port_entry, device_path FROM "
                                            "recordings ORDER BY id"))
               << (chained ? QStringLiteral("SELECT p.id, r.id, p.at_utc_ms, p.page_id, "
                                            "p.page_title FROM polls p JOIN recordings r ON "
                                            "r.uid = p.recording_uid ORDER BY p.id")
                           : QStringLiteral("SELECT id, recording_id, at_utc_ms, page_id, "
                                            "page_title FROM polls ORDER BY id"))
               << QStringLiteral("SELECT poll_id, box, shown_text FROM readings ORDER BY "
                                 "poll_id, box");
    }
    // Rows of all queries go into one flat list, in the order the queries were added. The outcome
    // of version 1, for example, becomes "1|1797397441790|OK|FF 00 63 00 9C E0".
    QStringList rows;
    for (const QString& sql : tables) {
        QSqlQuery query(database.connection());
        if (!query.exec(sql)) {
            // A query that fails leaves a row with its error, so that a missing table or column
            // shows up in the comparison and is not taken for an empty table. The remaining
            // queries still run.
            rows << QStringLiteral("failed: ") + query.lastError().text();
            continue;
        }
        while (query.next()) {
            QStringList fields;
            // NULL is spelled out because toString() would turn it into an empty string, and a
            // migration that replaced NULL with '' would go unnoticed.
            for (int i = 0; i < query.record().count(); ++i)
                fields << (query.value(i).isNull() ? QStringLiteral("NULL")
                                                   : query.value(i).toString());
            rows << fields.join(QLatin1Char('|'));
        }
    }
    return rows;
}

// What a program of that version wrote, in that version's own tables: in version 1 two
// sessions (the first closed), an entry of each and the outcome of the first; in version 2 a
// recording with a poll of two readings.
QString writeDataOf(Database& database, int version)
{
    // Returns an empty string on success and otherwise the reason, which the caller prints. A
    // version without a branch here, such as 3, writes nothing and counts as a success. The
    // branches build on each other's rows, so they have to run in ascending order of version.
    if (version == 1) {
        std::optional<qint64> sessions[2];
        // The two sessions differ in pid (4242 and 4243) and in start time (one millisecond
        // apart), so rows that were swapped would be noticed. Only the first has an end; the
        // second binds typed NULLs, so that the migration meets both an ended and an open session.
        for (int i = 0; i < 2; ++i) {
            sessions[i] = queryNumber(
                database,
                QStringLiteral("INSERT INTO sessions (program, host, machine_id, user_name, pid, "
                               "boot_id, process_start, started_utc_ms, ended_utc_ms, end_kind) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                {QStringLiteral("vantrel"), QStringLiteral("bench-3"), QStringLiteral("m-1"),
                 QStringLiteral("anna"), 4242 + i, QStringLiteral("b-1"), QStringLiteral("777"),
                 qint64(1797397440000) + i,
                 i == 0 ? QVariant(qint64(1797397500000)) : QVariant(QMetaType::fromType<qint64>()),
                 i == 0 ? QVariant(QStringLiteral("closed"))
                        : QVariant(QMetaType::fromType<QString>())});
            // The id comes from RETURNING; without a value the insert failed, and the entries
            // below would have no session to refer to.
            if (!sessions[i])
                return QStringLiteral("no session");
        }
        std::optional<qint64> entries[2];
        // Entry i belongs to session i. The second one has no port_entry, which checks that a NULL
        // in the middle of a row survives, and the board identity has a letter outside ASCII,
        // which checks the text encoding on both databases.
        for (int i = 0; i < 2; ++i) {
            entries[i] = queryNumber(
                database,
                QStringLiteral("INSERT INTO journal_entries (session_id, at_utc_ms, host, "
                               "user_name, port_entry, device_path, source, command, parameters, "
                               "typed_text, encoded_value, frame_hex, board_identity) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                {*sessions[i], qint64(1797397441234) + i, QStringLiteral("bench-3"),
                 QStringLiteral("anna"),
                 i == 0 ? QVariant(QStringLiteral("COM1"))
                        : QVariant(QMetaType::fromType<QString>()),
                 QStringLiteral("/dev/ttyS0"), QStringLiteral("Current / Voltage Calibration"),
                 QStringLiteral("b"), QStringLiteral("phase B, region 10%, channel current"),
                 QStringLiteral("0.5"), QStringLiteral("00 00 00 3F"),
                 QStringLiteral("FF 00 62 07 01 01 00 00 00 3F 00 E0"),
                 QString::fromUtf8("Zähler 7")});
            if (!entries[i])
                return QStringLiteral("no entry");
        }
        // Only the first entry gets an outcome, so an entry still without one is carried over as
        // well. The error text of execute, empty on success, is passed on as this function's own
        // result.
        return execute(database,
                       QStringLiteral("INSERT INTO journal_outcomes (entry_id, at_utc_ms, outcome, "
                                      "reply_hex) VALUES (?, ?, ?, ?)"),
                       {*entries[0], qint64(1797397441790), QStringLiteral("OK"),
                        QStringLiteral("FF 00 63 00 9C E0")});
    }
    // The recording is attached to the lowest session id, the ended session of version 1, so the
    // rows of version 1 must already be there. Its id is needed for the poll, and the poll's id
    // for the readings.
    if (version == 2) {
        const std::optional<qint64> recording = queryNumber(
            database,
            QStringLiteral("INSERT INTO recordings (session_id, started_utc_ms, ended_utc_ms, "
                           "board_identity, port_entry, device_path) "
                           "VALUES ((SELECT MIN(id) FROM sessions), ?, ?, ?, ?, ?) RETURNING id"),
            {qint64(1797397450000), qint64(1797397460000), QString::fromUtf8("Zähler 7"),
             QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")});
        if (!recording)
            return QStringLiteral("no recording");
        const std::optional<qint64> poll = queryNumber(
            database,
            QStringLiteral("INSERT INTO polls (recording_id, at_utc_ms, page_id, page_title) "
                           "VALUES (?, ?, ?, ?) RETURNING id"),
            {*recording, qint64(1797397450500), 1, QStringLiteral("Basic Parameters")});
        if (!poll)
            return QStringLiteral("no poll");
        // Both readings are bound to the same poll, which is why the poll's id appears twice among
        // the values.
        return execute(database,
                       QStringLiteral("INSERT INTO readings (poll_id, box, shown_text) VALUES "
                                      "(?, ?, ?), (?, ?, ?)"),
                       {*poll, QStringLiteral("Text10(1)"), QStringLiteral("220.1"), *poll,
                        QStringLiteral("Text10(27)"), QStringLiteral("Normal")});
    }
    if (version == 4) {
        // A third session with an entry and its outcome, chained as version 4 chains them.
        const QString session = newUid(1797397470000);
        // Used twice below: as the uid of the entry itself and as the first value of its outcome.
        const QString entry = newUid(1797397471000);
        Fault fault;
        WriteTransaction transaction(database);
        // The calls run from left to right and stop at the first failure, so the commit is reached
        // only when all three rows were appended. Their order fixes their places in the chain:
        // session, entry, outcome. The kinds are those of version 4 because tables that came
        // later, such as journal_checks, do not exist yet at this step. If the fault carries no
        // cause a fixed text is returned, since an empty string would mean success.
        if (!transaction.begin(fault) ||
            !appendChained(database, kSessionRow, session,
                           {QStringLiteral("vantrel-cli"), QStringLiteral("bench-3"),
                            QStringLiteral("m-1"), QStringLiteral("anna"), 4250,
                            QStringLiteral("b-1"), QStringLiteral("778"), qint64(1797397470000)},
                           fault, std::nullopt, kChainKindsOfVersion4) ||
            !appendChained(
                database, kEntryRow, entry,
                {session, qint64(1797397471000), QStringLiteral("bench-3"), QStringLiteral("anna"),
                 QStringLiteral("COM2"), QStringLiteral("/dev/ttyS1"),
                 QStringLiteral("Calibration Setup"), QStringLiteral("g"),
                 QStringLiteral("pulse constant"), QStringLiteral("3200"), QStringLiteral("80 0C"),
                 QStringLiteral("FF 00 67 02 80 0C 17 E0"), QString::fromUtf8("Zähler 8")},
                fault, std::nullopt, kChainKindsOfVersion4) ||
            !appendChained(database, kOutcomeRow, newUid(1797397471500),
                           {entry, qint64(1797397471500), QStringLiteral("not sent"),
                            QVariant(QMetaType::fromType<QString>())},
                           fault, std::nullopt, kChainKindsOfVersion4) ||
            !transaction.commit(fault))
            return fault.cause.isEmpty() ? QStringLiteral("not written") : fault.cause;
        return {};
    }
    return {};
}

// The places in the chain of the rows version 1 wrote, in the order the migration documents:
// the sessions by id, the entries by id, the outcomes by their entry's id, then the end of the
// ended session.
QStringList chainOrder(Database& database)
{
    // Each line reads like "outcome 1 at 5". Outcomes and session ends are named after the entry
    // or session they belong to, looked up through the uid, so the number can be compared with the
    // ids the older tables used. Checks and report numbers are not listed; the caller asks before
    // any are written.
    QStringList order;
    QSqlQuery query(database.connection());
    const QString sql = QStringLiteral(
        "SELECT kind, id, chain_seq FROM ("
        "SELECT 'session' AS kind, id, chain_seq FROM sessions UNION ALL "
        "SELECT 'entry', id, chain_seq FROM journal_entries UNION ALL "
        "SELECT 'outcome', (SELECT e.id FROM journal_entries e WHERE e.uid = o.entry_uid), "
        "chain_seq FROM journal_outcomes o UNION ALL "
        "SELECT 'end', (SELECT s.id FROM sessions s WHERE s.uid = n.session_uid), chain_seq "
        "FROM session_ends n) AS c ORDER BY chain_seq");
    // A failed query gives a list holding just the error, which cannot equal an expected order and
    // so appears in the test's output.
    if (!query.exec(sql))
        return {QStringLiteral("failed: ") + query.lastError().text()};
    while (query.next()) {
        order << QStringLiteral("%1 %2 at %3")
                     .arg(query.value(0).toString())
                     .arg(query.value(1).toLongLong())
                     .arg(query.value(2).toLongLong());
    }
    return order;
}

// How many rows of a table have no proper uid, and how many share one.
qint64 badUids(Database& database, const char* table)
{
    // The first count finds uids that are NULL or not 36 characters long, the second the surplus
    // rows of shared uids. COUNT(DISTINCT) skips NULL, so a NULL uid counts in both: of three rows
    // with the proper uids a, a and NULL the sum is 1 + (3 - 1) = 3. The sum is therefore 0 only
    // when every row has a proper uid of its own, or the table is empty; it is not an exact number
    // of bad rows.
    const auto bad = queryNumber(
        database,
        QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 WHERE uid IS NULL OR length(uid) <> 36) + "
                       "(SELECT COUNT(*) - COUNT(DISTINCT uid) FROM %1)")
            .arg(QLatin1String(table)));
    // A failed query gives -1, which the sum cannot be, so it never passes for the 0 the test
    // expects.
    return bad.value_or(-1);
}

} // namespace

// Checks the rules of the records schema on SQLite and PostgreSQL alike. Qt Test runs the private
// slots, calling each slot ending in _data first to fill the table of rows its partner is then run
// with, once per row. A test takes its databases from the shared m_databases, brings them to some
// version or fills them through the program's own classes, and then compares counts, text
// snapshots and the verified chain. A bench is a SQLite file and the workshop a PostgreSQL
// database, so rows reach the latter by copying.
class RecordsSchemaTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void migratesFromEveryEarlierVersionKeepingItsData_data();
    void migratesFromEveryEarlierVersionKeepingItsData();
    void openingAgainLeavesTheSchemaAsItIs_data();
    void openingAgainLeavesTheSchemaAsItIs();
    void aDatabaseOfANewerProgramIsRefused_data();
    void aDatabaseOfANewerProgramIsRefused();
    void aBenchNeverMigratesTheWorkshopDatabase_data();
    void aBenchNeverMigratesTheWorkshopDatabase();
    void theJournalRefusesChangesAndDeletions_data();
    void theJournalRefusesChangesAndDeletions();

private:
    // A database of `backend` without any schema.
    Location empty(const QString& backend)
    {
        // For PostgreSQL fresh() will not do: the tests open what it returns without setting it
        // up, so its schema is already there. A fresh SQLite location starts at version 0.
        return backend == QLatin1String(test::kPostgres) ? m_databases.emptyWorkshop()
                                                         : m_databases.fresh(backend);
    }
    // Brings it to the newest version as this program does: a bench's file when it is opened,
    // the workshop's by its owner.
    static bool bringUp(Database& database, Fault& fault)
    {
        // Opening a PostgreSQL database of an older schema is refused and does not migrate it, so
        // the setup has to come first. For SQLite the setup is skipped and open() itself migrates.
        // When the setup fails, open() is not tried and the fault still tells why.
        if (database.backend() == Backend::Postgres && !setUpWorkshop(database, {}, fault))
            return false;
        return database.open(fault);
    }

    // Shared by all tests, which ask it for a location of their own so that rows written by one do
    // not turn up in another.
    TestDatabases m_databases;
};

// Qt Test calls this once before the other slots and runs none of them if it fails, so each test
// may count on m_databases being ready.
void RecordsSchemaTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

void RecordsSchemaTest::migratesFromEveryEarlierVersionKeepingItsData_data()
{
    TestDatabases::addBackendColumn();
    QTest::addColumn<int>("from");
    // Starts at 0, a database without a schema, and stops one short of the newest. Each version is
    // tried on both databases, and raising kSchemaVersion adds the rows for the version before it
    // without a change here.
    for (int from = 0; from < kSchemaVersion; ++from) {
        for (const char* backend : {test::kSqlite, test::kPostgres})
            QTest::addRow("from %d %s", from, backend) << QString::fromLatin1(backend) << from;
    }
}

void RecordsSchemaTest::migratesFromEveryEarlierVersionKeepingItsData()
{
    QFETCH(QString, backend);
    QFETCH(int, from);
    // Only connect() is used at first. Calling open() would bring a SQLite file straight to the
    // newest version, and there would be no older one left to start from.
    Database database(empty(backend));
    Fault fault;
    QVERIFY2(database.connect(fault), qPrintable(fault.cause));
    QCOMPARE(schemaVersion(database, fault), std::optional<int>(0));

    // Up to `from` one version at a time, as successive releases would have left it, each
    // release writing into its own tables.
    QStringList written;
    // With from = 2, for example: version 1 is made, nothing is expected in it, and its sessions
    // and entries are written and noted; then version 2 is made, those rows are expected
    // unchanged, and the recording is written and noted. With from = 0 the loop does not run and
    // written stays empty.
    for (int version = 1; version <= from; ++version) {
        QVERIFY2(migrate(database, version, fault), qPrintable(fault.cause));
        QCOMPARE(schemaVersion(database, fault), std::optional<int>(version));
        // Compared before this version writes its own rows, and only over the tables the previous
        // version had. Moved below writeDataOf, it could meet rows that are not yet in written.
        QCOMPARE(snapshot(database, version - 1, version), written);
        const QString failed = writeDataOf(database, version);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Taken anew in each round, so that written holds the rows of all versions so far and not
        // only those of the last one.
        written = snapshot(database, version, version);
    }

    // Then brought up by this program: straight to the newest.
    QVERIFY2(bringUp(database, fault), qPrintable(fault.cause));
    QCOMPARE(schemaVersion(database, fault), std::optional<int>(kSchemaVersion));
    // The tables asked for are still those of `from`, but they are now read through the newest
    // schema, so the same text has to come out of different queries.
    QCOMPARE(snapshot(database, from, kSchemaVersion), written);
    // Each version leaves one row in schema_version. The count must be the same whether the
    // versions were applied one at a time or several at once.
    QCOMPARE(queryNumber(database, QStringLiteral("SELECT COUNT(*) FROM schema_version")),
             std::optional<qint64>(kSchemaVersion));

    // Every row carried over has a uid of its own, the chained ones in the documented order,
    // and the chain checks out.
    for (const char* table :
         {"sessions", "session_ends", "journal_entries", "journal_outcomes", "recordings", "polls"})
        QCOMPARE(badUids(database, table), qint64(0));
    // Two sessions, two entries, one outcome and one end make the six places. The recording and
    // poll of version 2 are absent because they are not part of the chain. The end comes last
    // although that session ended long before the migration.
    QStringList order = from >= 1 ? QStringList{"session 1 at 1", "session 2 at 2", "entry 1 at 3",
                                                "entry 2 at 4",   "outcome 1 at 5", "end 1 at 6"}
                                  : QStringList{};
    // These rows were chained when written and follow the six that the migration to version 4 had
    // chained. The outcome is called 3 after its entry, though it is only the second outcome.
    // There is no end 3 since writeDataOf leaves that session open.
    if (from >= 4)
        order << "session 3 at 7"
              << "entry 3 at 8"
              << "outcome 3 at 9";
    QCOMPARE(chainOrder(database), order);
    // Rows checked must equal the places listed above: 0, 6 or 9. This catches a verification that
    // reports an intact chain because it looked at too few rows.
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(report.lines().join(QLatin1Char('\n'))));
    QCOMPARE(report.rowsChecked, qint64(order.size()));
    if (from >= 1) {
        // All rows were written in this one database, so there is a single chain. Its head is the
        // last place: 6 after the migration alone, 9 with the three rows of version 4. From
        // version 0 there are no rows, and the number of chains is left unchecked.
        QCOMPARE(report.chains.size(), 1);
        QCOMPARE(report.chains[0].entries, from >= 4 ? 3 : 2);
        QCOMPARE(report.chains[0].headSeq, from >= 4 ? 9 : 6);
    }

    // And the newest schema takes every kind of record: a bench's own in its file, copies of
    // a bench's records in the workshop's.
    Location benchFile = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    // For SQLite this is a second connection to the migrated file itself, so the new records join
    // the old ones. For PostgreSQL the records go into a separate file and are copied across
    // below.
    Database bench(database.backend() == Backend::Sqlite ? database.location() : benchFile);
    {
        // The block ends before the copy so that the recorder, the gate and the journal are gone,
        // in that order, and what they write on the way out is in the file.
        Journal journal(bench, QStringLiteral("vantrel"));
        test::JournalWriter gate(journal);
        QString problem;
        QVERIFY2(gate.admit(test::pulseConstantRequest(), problem), qPrintable(problem));
        // Settling follows the admission of the same request and gives its entry an outcome, the
        // one this block adds to the count of journal_outcomes below.
        gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));
        CheckRecord check;
        check.stage = QStringLiteral("as left");
        check.pointKind = QStringLiteral("current");
        check.phase = 2;
        check.region = 1;
        check.load = QStringLiteral("balanced");
        check.reference = QStringLiteral("0.500");
        check.meterReading = QStringLiteral("0.501");
        check.errorPercent = QStringLiteral("0.20");
        check.limitPercent = QStringLiteral("1.5");
        check.uncertaintyPercent = QStringLiteral("0");
        check.verdict = QStringLiteral("PASS");
        QVERIFY2(journal.recordCheck(check, QStringLiteral("current, phase B, 10%"),
                                     QStringLiteral("0.500"), {}, QStringLiteral("B-1"), fault),
                 qPrintable(fault.cause));
        // Numbering starts at 1 in a migrated database too, since none of the rows written by the
        // earlier versions is a report number.
        QCOMPARE(journal.issueReportNumber(QStringLiteral("B-1"), 0, 1, fault),
                 std::optional<qint64>(1));
        // Start, record, stop: one poll with one reading, which adds one to the count of readings
        // below.
        Recorder recorder(journal);
        QVERIFY2(recorder.start({}, problem), qPrintable(problem));
        recorder.record(1, QStringLiteral("Basic Parameters"),
                        {{QStringLiteral("Text10(0)"), QStringLiteral("50.00")}});
        recorder.stop();
    }
    // The copies are added to the migrated rows already in the workshop's database, so the counts
    // that follow are the same for both backends.
    if (database.backend() == Backend::Postgres) {
        QString error;
        QVERIFY2(test::copyAll(bench, database, error), qPrintable(error));
    }
    // Version 1 wrote one outcome, version 4 another and the block above a third. From version 4
    // that makes 3, from versions 1 to 3 it makes 2, and from an empty database only the new one
    // is there.
    QCOMPARE(rowCount(database, "journal_outcomes"), std::optional<qint64>(from >= 4   ? 3
                                                                           : from >= 1 ? 2
                                                                                       : 1));
    // The two readings of version 2 plus the new one, or the new one alone.
    QCOMPARE(rowCount(database, "readings"), std::optional<qint64>(from >= 2 ? 3 : 1));
    QCOMPARE(rowCount(database, "journal_checks"), std::optional<qint64>(1));
    QCOMPARE(rowCount(database, "report_numbers"), std::optional<qint64>(1));
    // Verified again because new rows now stand beside the migrated ones: a chain has to be sound
    // after it was continued, not just after it was converted.
    const VerifyReport after = verifyJournal(database);
    QVERIFY2(after.intact(), qPrintable(after.lines().join(QLatin1Char('\n'))));
}

void RecordsSchemaTest::openingAgainLeavesTheSchemaAsItIs_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("reopened");
}

void RecordsSchemaTest::openingAgainLeavesTheSchemaAsItIs()
{
    QFETCH(QString, backend);
    // Kept in a variable because both connections must reach the same database; a second call of
    // empty() would be another one.
    const Location location = empty(backend);
    Fault fault;
    QString identity;
    {
        Database first(location);
        QVERIFY2(bringUp(first, fault), qPrintable(fault.cause));
        identity = databaseId(first, fault).value_or(QString());
    }
    // An identity that could not be read became an empty string above and is caught here. The
    // connection it was read through is already closed at this point.
    QCOMPARE(identity.size(), 36);
    Database second(location);
    // On PostgreSQL this runs the owner's setup a second time, so the setup too must be repeatable
    // and not only the opening.
    QVERIFY2(bringUp(second, fault), qPrintable(fault.cause));
    // One row per version and no more: a migration applied again would add to them.
    QCOMPARE(queryNumber(second, QStringLiteral("SELECT COUNT(*) FROM schema_version")),
             std::optional<qint64>(kSchemaVersion));
    QCOMPARE(schemaVersion(second, fault), std::optional<int>(kSchemaVersion));
    // The database keeps the identity it was made with.
    QCOMPARE(databaseId(second, fault), std::optional<QString>(identity));
}

void RecordsSchemaTest::aDatabaseOfANewerProgramIsRefused_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("newer");
}

void RecordsSchemaTest::aDatabaseOfANewerProgramIsRefused()
{
    QFETCH(QString, backend);
    // Opened normally first, so the tables are those of the newest version and the later refusal
    // can only come from the number added below.
    Database database(m_databases.fresh(backend));
    Fault fault;
    QVERIFY2(database.open(fault), qPrintable(fault.cause));
    QCOMPARE(execute(database,
                     QStringLiteral("INSERT INTO schema_version (version, applied_utc_ms) "
                                    "VALUES (?, 0)"),
                     {kSchemaVersion + 1}),
             QString());
    // The version is examined on opening, so the connection has to be closed for the next open()
    // to meet the added row.
    database.close();

    QVERIFY(!database.open(fault));
    QCOMPARE(fault.kind, Failure::NewerSchema);
    // The message shown to the user must name the version found and say that a newer program wrote
    // it, not merely that opening failed.
    const QString text = problemText("The request was not sent.", database.location(), fault);
    QVERIFY2(text.contains(QStringLiteral("schema version %1").arg(kSchemaVersion + 1)),
             qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("newer Vantrel")), qPrintable(text));
}

// Versions below and above the newest, but not the newest itself, which is not refused. No backend
// column is needed since the rule concerns only the workshop's database. A database without any
// schema counts as an older one but has a wording of its own.
void RecordsSchemaTest::aBenchNeverMigratesTheWorkshopDatabase_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("says");
    QTest::newRow("no schema") << 0 << Failure::OlderSchema << "has no Vantrel tables yet";
    QTest::newRow("older") << kSchemaVersion - 1 << Failure::OlderSchema
                           << QStringLiteral("has schema version %1; this program writes "
                                             "version %2")
                                  .arg(kSchemaVersion - 1)
                                  .arg(kSchemaVersion);
    QTest::newRow("newer") << kSchemaVersion + 1 << Failure::NewerSchema
                           << QStringLiteral("schema version %1").arg(kSchemaVersion + 1);
}

void RecordsSchemaTest::aBenchNeverMigratesTheWorkshopDatabase()
{
    QFETCH(int, version);
    QFETCH(Failure, failure);
    QFETCH(QString, says);
    const Location location = m_databases.emptyWorkshop();
    Fault fault;
    {
        Database owner(location);
        QVERIFY2(owner.connect(fault), qPrintable(fault.cause));
        // migrate() can go no further than the newest version this program knows. A newer one is
        // therefore made by stopping at the newest and adding a row with the higher number; for
        // version 0 no schema is made at all.
        QVERIFY2(migrate(owner, std::min(version, kSchemaVersion), fault), qPrintable(fault.cause));
        if (version > kSchemaVersion) {
            QCOMPARE(execute(owner,
                             QStringLiteral("INSERT INTO schema_version (version, applied_utc_ms) "
                                            "VALUES (?, 0)"),
                             {version}),
                     QString());
        }
    }

    // A bench with records to copy.
    Database bench(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    {
        // The request is admitted but never settled; its records are enough to give copyBatch
        // something to copy, so a refusal cannot be mistaken for an empty batch.
        Journal journal(bench, QStringLiteral("vantrel"));
        test::JournalWriter gate(journal);
        QString problem;
        QVERIFY2(gate.admit(test::pulseConstantRequest(), problem), qPrintable(problem));
    }
    Database workshop(location);
    // Opened without the owner's setup, as a bench does it, in contrast to bringUp().
    QVERIFY(!workshop.open(fault));
    QCOMPARE(fault.kind, failure);
    QVERIFY2(fault.cause.contains(says), qPrintable(fault.cause));
    const QString text = problemText("Not copied.", location, fault);
    // Only an older schema can be helped by the owner's setup, so the command is looked for in
    // that case alone.
    if (failure == Failure::OlderSchema)
        QVERIFY2(text.contains(QLatin1String("vantrel-cli database setup --owner")),
                 qPrintable(text));
    Fault copyFault;
    // Called although the workshop could not be opened: copying has to refuse for the same reason
    // by itself and must not rely on the caller having checked open().
    QVERIFY(!copyBatch(bench, workshop, copyFault));
    QCOMPARE(copyFault.kind, failure);

    // Left as it was: no table made, no version added.
    Database look(location);
    // A new connection, and connect() instead of open(), because open() would refuse this database
    // and its version could not be read.
    QVERIFY2(look.connect(fault), qPrintable(fault.cause));
    QCOMPARE(schemaVersion(look, fault), std::optional<int>(version));
    // The table named here has to be one the newest version introduces. When a version is added, a
    // table of that version must take its place: the row "older" would otherwise find
    // journal_checks already present and fail.
    if (version < kSchemaVersion) {
        // Not even the newest version's tables.
        QCOMPARE(queryNumber(look, QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE "
                                                  "tablename = 'journal_checks'")),
                 std::optional<qint64>(0));
    }
}

void RecordsSchemaTest::theJournalRefusesChangesAndDeletions_data()
{
    TestDatabases::addBackendColumn();
    QTest::addColumn<QString>("statement");
    // Some updates, such as the verdict 'PASS' of the check, write the value already there; they
    // too must be refused although no data would change. The inserts try to take a place in the
    // chain that is occupied. For a check at the place of an outcome a unique index cannot help,
    // as it covers a single table, so the places have to be compared across tables.
    const char* statements[] = {
        "UPDATE journal_entries SET board_identity = 'another board'",
        "UPDATE journal_entries SET at_utc_ms = at_utc_ms + 1",
        "DELETE FROM journal_entries",
        "UPDATE journal_outcomes SET outcome = 'OK'",
        "DELETE FROM journal_outcomes",
        "UPDATE sessions SET host = 'elsewhere'",
        "DELETE FROM sessions",
        "UPDATE session_ends SET end_kind = 'crashed'",
        "DELETE FROM session_ends",
        "UPDATE database_identity SET db_id = 'another'",
        "DELETE FROM database_identity",
        "UPDATE journal_checks SET verdict = 'PASS'",
        "DELETE FROM journal_checks",
        "UPDATE report_numbers SET number = 7",
        "DELETE FROM report_numbers",
        // A check at the place of the chain the outcome holds.
        "INSERT INTO journal_checks (uid, db_id, chain_seq, prev_hash, row_hash, entry_uid, stage, "
        "point_kind, phase, region, load_kind, reference_reading, meter_reading, meter_polls, "
        "error_percent, limit_percent, uncertainty_percent, verdict) SELECT 'forged', db_id, "
        "chain_seq, prev_hash, row_hash, entry_uid, 'as left', 'voltage', 1, 2, 'balanced', '', "
        "'', 0, '0', '', '0', 'not rated' FROM journal_outcomes",
        // An outcome at the place of the check.
        "INSERT INTO journal_outcomes (uid, db_id, chain_seq, prev_hash, row_hash, entry_uid, "
        "at_utc_ms, outcome) SELECT 'forged', db_id, chain_seq, prev_hash, row_hash, entry_uid, 0, "
        "'OK' FROM journal_checks",
        // A row at a place of the chain another row holds, with an id and a uid of its own.
        "INSERT INTO session_ends (uid, db_id, chain_seq, prev_hash, row_hash, session_uid, "
        "at_utc_ms, end_kind) SELECT 'forged', db_id, (SELECT MAX(chain_seq) FROM "
        "journal_entries), prev_hash, row_hash, uid, 0, 'crashed' FROM sessions",
    };
    // The statement is part of the row's name, so a failure shows at once which one got through
    // and on which database.
    for (const char* statement : statements) {
        for (const char* backend : {test::kSqlite, test::kPostgres})
            QTest::addRow("%s: %s", backend, statement)
                << QString::fromLatin1(backend) << QString::fromLatin1(statement);
    }
    // SQLite deletes the row a REPLACE meets without a delete trigger firing.
    const char* sqliteOnly[] = {
        "REPLACE INTO journal_entries SELECT * FROM journal_entries",
        "INSERT OR REPLACE INTO journal_outcomes (uid, db_id, chain_seq, prev_hash, row_hash, "
        "entry_uid, at_utc_ms, outcome, reply_hex) SELECT 'forged', db_id, 1000, prev_hash, "
        "row_hash, entry_uid, at_utc_ms, 'OK', reply_hex FROM journal_outcomes",
        "INSERT OR REPLACE INTO sessions (id, uid, db_id, chain_seq, prev_hash, row_hash, program, "
        "host, machine_id, user_name, pid, boot_id, process_start, started_utc_ms) SELECT id, "
        "'forged', db_id, 1000, prev_hash, row_hash, program, 'elsewhere', machine_id, user_name, "
        "pid, boot_id, process_start, started_utc_ms FROM sessions",
        "INSERT OR REPLACE INTO database_identity (only_row, db_id, created_utc_ms) VALUES (1, "
        "'another', 0)",
        "REPLACE INTO journal_checks SELECT * FROM journal_checks",
        "INSERT OR REPLACE INTO report_numbers (uid, db_id, chain_seq, prev_hash, row_hash, "
        "number, board_identity, from_utc_ms, until_utc_ms, issued_utc_ms, session_uid) SELECT "
        "'forged', db_id, 1000, prev_hash, row_hash, number, 'another board', 5, 6, 0, "
        "session_uid FROM report_numbers",
    };
    // PostgreSQL has no REPLACE, so these run on SQLite only. Where a new place is given it is
    // 1000, far beyond the few rows of the test, so that the refusal must come from the row being
    // replaced, met through its id, entry or number, and not from an occupied place.
    for (const char* statement : sqliteOnly)
        QTest::addRow("sqlite: %s", statement)
            << QString::fromLatin1(test::kSqlite) << QString::fromLatin1(statement);
    // TRUNCATE exists only in PostgreSQL and fires no row-level delete triggers, so it needs a
    // guard of its own. CASCADE is given because a table referenced by a foreign key would
    // otherwise be refused for that reason, with another message.
    for (const char* table : {"journal_entries", "journal_outcomes", "sessions", "session_ends",
                              "database_identity", "journal_checks", "report_numbers"})
        QTest::addRow("postgresql: TRUNCATE %s", table)
            << QString::fromLatin1(test::kPostgres)
            << QStringLiteral("TRUNCATE %1 CASCADE").arg(QLatin1String(table));
}

void RecordsSchemaTest::theJournalRefusesChangesAndDeletions()
{
    QFETCH(QString, backend);
    QFETCH(QString, statement);
    // The records are always made in a SQLite file, as on a bench. Every table named in the
    // statements needs at least one row: a row trigger does not fire on an empty table, and an
    // INSERT from an empty SELECT inserts nothing, so the statement would succeed without being
    // refused.
    Database bench(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    {
        Journal journal(bench, QStringLiteral("vantrel"));
        test::JournalWriter gate(journal);
        QString problem;
        QVERIFY2(gate.admit(test::pulseConstantRequest(), problem), qPrintable(problem));
        // An outcome other than 'OK', so that the statement setting it to 'OK' would change the
        // row and show in the snapshot.
        gate.settle(ExchangeOutcome::Timeout, {});
        CheckRecord check;
        check.stage = QStringLiteral("as found");
        check.pointKind = QStringLiteral("phase lag");
        check.phase = 1;
        check.region = 4;
        check.load = QStringLiteral("balanced");
        check.errorPercent = QStringLiteral("0.80");
        check.limitPercent = QStringLiteral("1.0");
        check.uncertaintyPercent = QStringLiteral("0");
        check.verdict = QStringLiteral("PASS");
        Fault fault;
        QVERIFY2(journal.recordCheck(check, QStringLiteral("phase lag, phase A, region 4"),
                                     QStringLiteral("0.80"), {}, {}, fault),
                 qPrintable(fault.cause));
        QCOMPARE(journal.issueReportNumber(QStringLiteral("not given"), 0, 1, fault),
                 std::optional<qint64>(1));
    }
    Database workshop(m_databases.fresh(QString::fromLatin1(test::kPostgres)));
    // For SQLite the workshop is left unused and the statement runs against the bench file
    // directly.
    if (backend == QLatin1String(test::kPostgres)) {
        QString error;
        QVERIFY2(test::copyAll(bench, workshop, error), qPrintable(error));
    }
    Database& database = backend == QLatin1String(test::kPostgres) ? workshop : bench;
    // Covers sessions with their ends, entries and outcomes. Checks, report numbers and the
    // identity are not in the snapshot; the counts and the verification below stand in for them.
    const QStringList before = snapshot(database, 1, kSchemaVersion);
    const QString identity = QStringLiteral("SELECT COUNT(*) FROM database_identity");
    // Also holds for the workshop after copying: it keeps its one identity and gets none from the
    // bench.
    QCOMPARE(queryNumber(database, identity), std::optional<qint64>(1));

    const QString error = execute(database, statement);
    // The wording matters: a mistyped statement or an ordinary constraint would fail too, but
    // without this text, and would prove nothing about the guard. A statement that succeeds
    // returns an empty string and fails here as well.
    QVERIFY2(error.contains(QLatin1String("append-only")), qPrintable(error));
    QCOMPARE(snapshot(database, 1, kSchemaVersion), before);
    // Two entries although a single request was admitted: the calls that followed it added the
    // other.
    QCOMPARE(rowCount(database, "journal_entries"), std::optional<qint64>(2));
    QCOMPARE(rowCount(database, "journal_outcomes"), std::optional<qint64>(1));
    QCOMPARE(rowCount(database, "journal_checks"), std::optional<qint64>(1));
    QCOMPARE(rowCount(database, "report_numbers"), std::optional<qint64>(1));
    // Nothing in the test ends the session explicitly; its end was written by the time the block
    // with the journal was left.
    QCOMPARE(rowCount(database, "session_ends"), std::optional<qint64>(1));
    QCOMPARE(queryNumber(database, identity), std::optional<qint64>(1));
    // Last, the chain is followed again, which takes in the places and hashes that the snapshot
    // does not read.
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(report.lines().join(QLatin1Char('\n'))));
}

// Provides main() with a QCoreApplication, so the test needs no display. The moc file is included
// after it because a class with Q_OBJECT defined in a .cpp file needs its generated code in the
// same translation unit.
QTEST_GUILESS_MAIN(RecordsSchemaTest)
#include "tst_recordsschema.moc"
