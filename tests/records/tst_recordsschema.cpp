// The schema on both databases: every earlier version migrates to the newest with its data
// intact, a newer database is refused, and the journal refuses changes and deletions.

#include "records/database.h"
#include "records/journal.h"
#include "records/recorder.h"
#include "records/schema.h"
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

// Rows each version's tables hold, as text, in a fixed order.
QStringList snapshot(Database& database, int version)
{
    QStringList tables;
    if (version >= 1) {
        tables << QStringLiteral("SELECT id, program, host, machine_id, user_name, pid, boot_id, "
                                 "process_start, started_utc_ms, ended_utc_ms, end_kind "
                                 "FROM sessions ORDER BY id")
               << QStringLiteral("SELECT * FROM journal_entries ORDER BY id")
               << QStringLiteral("SELECT * FROM journal_outcomes ORDER BY entry_id");
    }
    if (version >= 2) {
        tables << QStringLiteral("SELECT * FROM recordings ORDER BY id")
               << QStringLiteral("SELECT * FROM polls ORDER BY id")
               << QStringLiteral("SELECT * FROM readings ORDER BY poll_id, box");
    }
    QStringList rows;
    for (const QString& sql : tables) {
        QSqlQuery query(database.connection());
        if (!query.exec(sql)) {
            rows << QStringLiteral("failed: ") + query.lastError().text();
            continue;
        }
        while (query.next()) {
            QStringList fields;
            for (int i = 0; i < query.record().count(); ++i)
                fields << (query.value(i).isNull() ? QStringLiteral("NULL")
                                                   : query.value(i).toString());
            rows << fields.join(QLatin1Char('|'));
        }
    }
    return rows;
}

// What a program of that version wrote, in that version's own tables.
QString writeDataOf(Database& database, int version)
{
    if (version == 1) {
        const std::optional<qint64> session = queryNumber(
            database,
            QStringLiteral("INSERT INTO sessions (program, host, machine_id, user_name, pid, "
                           "boot_id, process_start, started_utc_ms, ended_utc_ms, end_kind) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
            {QStringLiteral("vantrel"), QStringLiteral("bench-3"), QStringLiteral("m-1"),
             QStringLiteral("anna"), 4242, QStringLiteral("b-1"), QStringLiteral("777"),
             qint64(1797397440000), qint64(1797397500000), QStringLiteral("closed")});
        if (!session)
            return QStringLiteral("no session");
        const std::optional<qint64> entry = queryNumber(
            database,
            QStringLiteral("INSERT INTO journal_entries (session_id, at_utc_ms, host, "
                           "user_name, port_entry, device_path, source, command, parameters, "
                           "typed_text, encoded_value, frame_hex, board_identity) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
            {*session, qint64(1797397441234), QStringLiteral("bench-3"), QStringLiteral("anna"),
             QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0"),
             QStringLiteral("Current / Voltage Calibration"), QStringLiteral("b"),
             QStringLiteral("phase B, region 10%, channel current"), QStringLiteral("0.5"),
             QStringLiteral("00 00 00 3F"), QStringLiteral("FF 00 62 07 01 01 00 00 00 3F 00 E0"),
             QString::fromUtf8("Zähler 7")});
        if (!entry)
            return QStringLiteral("no entry");
        return execute(database,
                       QStringLiteral("INSERT INTO journal_outcomes (entry_id, at_utc_ms, outcome, "
                                      "reply_hex) VALUES (?, ?, ?, ?)"),
                       {*entry, qint64(1797397441790), QStringLiteral("OK"),
                        QStringLiteral("FF 00 63 00 9C E0")});
    }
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
        return execute(database,
                       QStringLiteral("INSERT INTO readings (poll_id, box, shown_text) VALUES "
                                      "(?, ?, ?), (?, ?, ?)"),
                       {*poll, QStringLiteral("Text10(1)"), QStringLiteral("220.1"), *poll,
                        QStringLiteral("Text10(27)"), QStringLiteral("Normal")});
    }
    return {};
}

} // namespace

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
    void theJournalRefusesChangesAndDeletions_data();
    void theJournalRefusesChangesAndDeletions();

private:
    TestDatabases m_databases;
};

void RecordsSchemaTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

void RecordsSchemaTest::migratesFromEveryEarlierVersionKeepingItsData_data()
{
    TestDatabases::addBackendColumn();
    QTest::addColumn<int>("from");
    for (int from = 0; from < kSchemaVersion; ++from) {
        for (const char* backend : {test::kSqlite, test::kPostgres})
            QTest::addRow("from %d %s", from, backend) << QString::fromLatin1(backend) << from;
    }
}

void RecordsSchemaTest::migratesFromEveryEarlierVersionKeepingItsData()
{
    QFETCH(QString, backend);
    QFETCH(int, from);
    Database database(m_databases.fresh(backend));
    Fault fault;
    QVERIFY2(database.connect(fault), qPrintable(fault.cause));
    QCOMPARE(schemaVersion(database, fault), std::optional<int>(0));

    // Up to `from` one version at a time, as successive releases would have left it, each
    // release writing into its own tables.
    QStringList written;
    for (int version = 1; version <= from; ++version) {
        QVERIFY2(migrate(database, version, fault), qPrintable(fault.cause));
        QCOMPARE(schemaVersion(database, fault), std::optional<int>(version));
        QCOMPARE(snapshot(database, version - 1), written);
        const QString failed = writeDataOf(database, version);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        written = snapshot(database, version);
    }

    // Then opened by this program: straight to the newest.
    QVERIFY2(database.open(fault), qPrintable(fault.cause));
    QCOMPARE(schemaVersion(database, fault), std::optional<int>(kSchemaVersion));
    QCOMPARE(snapshot(database, from), written);
    QCOMPARE(queryNumber(database, QStringLiteral("SELECT COUNT(*) FROM schema_version")),
             std::optional<qint64>(kSchemaVersion));

    // And the newest schema takes every kind of record.
    {
        Journal journal(database, QStringLiteral("vantrel"));
        JournalGate gate(journal);
        QString problem;
        QVERIFY2(gate.admit(test::pulseConstantRequest(), problem), qPrintable(problem));
        gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));
        Recorder recorder(journal);
        QVERIFY2(recorder.start({}, problem), qPrintable(problem));
        recorder.record(1, QStringLiteral("Basic Parameters"),
                        {{QStringLiteral("Text10(0)"), QStringLiteral("50.00")}});
        recorder.stop();
    }
    QCOMPARE(rowCount(database, "journal_outcomes"), std::optional<qint64>(from >= 1 ? 2 : 1));
    QCOMPARE(rowCount(database, "readings"), std::optional<qint64>(from >= 2 ? 3 : 1));
}

void RecordsSchemaTest::openingAgainLeavesTheSchemaAsItIs_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("reopened");
}

void RecordsSchemaTest::openingAgainLeavesTheSchemaAsItIs()
{
    QFETCH(QString, backend);
    const Location location = m_databases.fresh(backend);
    Fault fault;
    {
        Database first(location);
        QVERIFY2(first.open(fault), qPrintable(fault.cause));
    }
    Database second(location);
    QVERIFY2(second.open(fault), qPrintable(fault.cause));
    QCOMPARE(queryNumber(second, QStringLiteral("SELECT COUNT(*) FROM schema_version")),
             std::optional<qint64>(kSchemaVersion));
    QCOMPARE(schemaVersion(second, fault), std::optional<int>(kSchemaVersion));
}

void RecordsSchemaTest::aDatabaseOfANewerProgramIsRefused_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("newer");
}

void RecordsSchemaTest::aDatabaseOfANewerProgramIsRefused()
{
    QFETCH(QString, backend);
    Database database(m_databases.fresh(backend));
    Fault fault;
    QVERIFY2(database.open(fault), qPrintable(fault.cause));
    QCOMPARE(execute(database,
                     QStringLiteral("INSERT INTO schema_version (version, applied_utc_ms) "
                                    "VALUES (?, 0)"),
                     {kSchemaVersion + 1}),
             QString());
    database.close();

    QVERIFY(!database.open(fault));
    QCOMPARE(fault.kind, Failure::NewerSchema);
    const QString text = problemText("The request was not sent.", database.location(), fault);
    QVERIFY2(text.contains(QStringLiteral("schema version %1").arg(kSchemaVersion + 1)),
             qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("newer Vantrel")), qPrintable(text));
}

void RecordsSchemaTest::theJournalRefusesChangesAndDeletions_data()
{
    TestDatabases::addBackendColumn();
    QTest::addColumn<QString>("statement");
    const char* statements[] = {
        "UPDATE journal_entries SET board_identity = 'another board'",
        "UPDATE journal_entries SET at_utc_ms = at_utc_ms + 1",
        "DELETE FROM journal_entries",
        "UPDATE journal_outcomes SET outcome = 'OK'",
        "DELETE FROM journal_outcomes",
    };
    for (const char* statement : statements) {
        for (const char* backend : {test::kSqlite, test::kPostgres})
            QTest::addRow("%s: %s", backend, statement)
                << QString::fromLatin1(backend) << QString::fromLatin1(statement);
    }
    QTest::addRow("postgresql: TRUNCATE entries")
        << QString::fromLatin1(test::kPostgres) << "TRUNCATE journal_entries CASCADE";
    QTest::addRow("postgresql: TRUNCATE outcomes")
        << QString::fromLatin1(test::kPostgres) << "TRUNCATE journal_outcomes";
}

void RecordsSchemaTest::theJournalRefusesChangesAndDeletions()
{
    QFETCH(QString, backend);
    QFETCH(QString, statement);
    Database database(m_databases.fresh(backend));
    Journal journal(database, QStringLiteral("vantrel"));
    JournalGate gate(journal);
    QString problem;
    QVERIFY2(gate.admit(test::pulseConstantRequest(), problem), qPrintable(problem));
    gate.settle(ExchangeOutcome::Timeout, {});
    const QStringList before = snapshot(database, 1);

    const QString error = execute(database, statement);
    QVERIFY2(error.contains(QLatin1String("append-only")), qPrintable(error));
    QCOMPARE(snapshot(database, 1), before);
    QCOMPARE(rowCount(database, "journal_entries"), std::optional<qint64>(1));
    QCOMPARE(rowCount(database, "journal_outcomes"), std::optional<qint64>(1));
}

QTEST_GUILESS_MAIN(RecordsSchemaTest)
#include "tst_recordsschema.moc"
