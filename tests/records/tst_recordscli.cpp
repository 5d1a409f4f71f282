// vantrel-cli's commands about the records, run as a user runs them: `journal verify` prints the
// rows checked and the head, or the first row that does not match (exit 1), and says whether
// the workshop anchors the chain; `database setup` makes the workshop's schema as its owner and
// lets the benches' role insert and read.

#include "records/database.h"
#include "records/journal.h"
#include "records/workshopcopy.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace vantrel;
using namespace vantrel::records;
using test::TestDatabases;

#ifndef VANTREL_CLI
#error "VANTREL_CLI names the program under test"
#endif

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run runCli(const QProcessEnvironment& environment, const QStringList& arguments)
{
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VANTREL_CLI), arguments);
    Run run;
    if (!cli.waitForFinished(120'000) || cli.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

QString shown(const Run& run)
{
    return QStringLiteral("exit %1\n%2\n%3").arg(run.code).arg(run.out, run.err);
}

// Three entries with their outcomes, and the end of the run: 8 rows.
bool writeJournal(Database& database)
{
    Journal journal(database, QStringLiteral("vantrel"));
    test::JournalWriter gate(journal);
    for (int i = 1; i <= 3; ++i) {
        QString problem;
        if (!gate.admit(test::pulseConstantRequest(QStringLiteral("COM1"),
                                                   QStringLiteral("typed-%1").arg(i)),
                        problem))
            return false;
        gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));
    }
    return true;
}

enum class Setting { NoWorkshop, Copied, Unreachable, CutOff, Changed, WorkshopAlone, Damaged };

} // namespace

class RecordsCliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void verifyPrintsWhatItCheckedOrTheFirstRowThatDoesNotMatch_data();
    void verifyPrintsWhatItCheckedOrTheFirstRowThatDoesNotMatch();
    void setupMakesTheSchemaAndLetsTheBenchesRoleInsert();
    void setupOfAServerThatCannotBeReachedSaysWhyAndHowToFixIt();

private:
    TestDatabases m_databases;
};

void RecordsCliTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

void RecordsCliTest::verifyPrintsWhatItCheckedOrTheFirstRowThatDoesNotMatch_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("no workshop") << int(Setting::NoWorkshop) << 0
                                 << QStringList{"Journal intact: 8 rows checked (3 entries).",
                                                "seq 8, hash ",
                                                "No anchor: no workshop database is configured"};
    QTest::newRow("copied to the workshop")
        << int(Setting::Copied) << 0
        << QStringList{"Journal intact: 8 rows checked",
                       "Anchor: the workshop database holds this chain up to seq 8 and agrees"};
    QTest::newRow("workshop not answering")
        << int(Setting::Unreachable) << 0
        << QStringList{"Journal intact: 8 rows checked", "No anchor: the PostgreSQL database"};
    QTest::newRow("a cut-off tail")
        << int(Setting::CutOff) << 1
        << QStringList{"Journal changed: the chain was cut off: the workshop's copy reaches seq 8, "
                       "the local file only seq 5; entry (seq 6",
                       "does not agree"};
    QTest::newRow("a changed entry")
        << int(Setting::Changed) << 1
        << QStringList{"Journal changed: entry 2 (seq 4", "fields do not match its hash",
                       "The workshop's copy differs in typed_text."};
    QTest::newRow("the workshop's database on its own")
        << int(Setting::WorkshopAlone) << 0 << QStringList{"Journal intact: 8 rows checked"};
    QTest::newRow("a damaged file given")
        << int(Setting::Damaged) << 1
        << QStringList{"Journal changed: the database file is damaged"};
}

void RecordsCliTest::verifyPrintsWhatItCheckedOrTheFirstRowThatDoesNotMatch()
{
    QFETCH(int, setting);
    QFETCH(int, code);
    QFETCH(QStringList, says);
    const Location localAt = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    Location workshopAt = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    {
        Database local(localAt);
        QVERIFY(writeJournal(local));
        if (setting != int(Setting::NoWorkshop) && setting != int(Setting::Unreachable)) {
            Database workshop(workshopAt);
            QString error;
            QVERIFY2(test::copyAll(local, workshop, error), qPrintable(error));
        }
    }
    const QStringList dropTriggers{
        QStringLiteral("DROP TRIGGER journal_entries_no_update"),
        QStringLiteral("DROP TRIGGER journal_entries_no_delete"),
        QStringLiteral("DROP TRIGGER journal_outcomes_no_delete"),
        QStringLiteral("DROP TRIGGER session_ends_no_delete"),
    };
    const auto other = [&](const QStringList& statements) {
        test::Child child(m_databases.environmentFor(localAt),
                          QStringList{QStringLiteral("vantrel"), QStringLiteral("sql")} +
                              dropTriggers + statements);
        return child.waitForLine(QByteArray());
    };
    QStringList arguments{QStringLiteral("journal"), QStringLiteral("verify")};
    if (setting == int(Setting::Unreachable))
        workshopAt.port = test::freeLocalPort();
    if (setting == int(Setting::CutOff)) {
        QCOMPARE(other({QStringLiteral("DELETE FROM session_ends"),
                        QStringLiteral("DELETE FROM journal_outcomes WHERE chain_seq > 5"),
                        QStringLiteral("DELETE FROM journal_entries WHERE chain_seq > 5")}),
                 QByteArray("done"));
    }
    if (setting == int(Setting::Changed)) {
        QCOMPARE(other({QStringLiteral("UPDATE journal_entries SET typed_text = 'typed-X' WHERE "
                                       "chain_seq = 4")}),
                 QByteArray("done"));
    }
    if (setting == int(Setting::WorkshopAlone))
        arguments << QStringLiteral("--database") << test::addressOf(workshopAt);
    if (setting == int(Setting::Damaged)) {
        QCOMPARE(other({QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")}), QByteArray("done"));
        QFile file(localAt.sqlitePath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(0));
        file.write(QByteArray(100, 'x'));
        file.close();
        arguments << QStringLiteral("--database=") + localAt.sqlitePath;
    }

    QProcessEnvironment environment = setting == int(Setting::NoWorkshop)
                                          ? m_databases.environmentFor(localAt)
                                          : m_databases.environmentWith(localAt, workshopAt);
    const Run run = runCli(environment, arguments);
    QVERIFY2(run.code == code, qPrintable(shown(run)));
    for (const QString& part : says)
        QVERIFY2(run.out.contains(part), qPrintable(shown(run)));
    QCOMPARE(run.err, QString());
}

void RecordsCliTest::setupMakesTheSchemaAndLetsTheBenchesRoleInsert()
{
    test::PostgresCluster& cluster = m_databases.cluster();
    const Location workshopAt = m_databases.emptyWorkshop();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList setup{QStringLiteral("database"),     QStringLiteral("setup"),
                            QStringLiteral("--owner"),      test::addressOf(workshopAt),
                            QStringLiteral("--bench-role"), QStringLiteral("cli_benches")};
    Run run = runCli(environment, setup);
    QVERIFY2(run.code == 0, qPrintable(shown(run)));
    QVERIFY2(run.out.startsWith(QLatin1String("Created the workshop schema (version 4)")),
             qPrintable(shown(run)));
    QVERIFY2(run.out.contains(QLatin1String("The role cli_benches may insert and read")),
             qPrintable(shown(run)));
    // Run again: nothing to make, the grants as they were.
    run = runCli(environment, setup);
    QVERIFY2(run.code == 0, qPrintable(shown(run)));
    QVERIFY2(run.out.startsWith(QLatin1String("The workshop schema is at version 4 already")),
             qPrintable(shown(run)));

    QString error;
    QVERIFY2(cluster.execute(QStringLiteral("postgres"),
                             QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE "
                                            "rolname = 'cli_bench_1') THEN CREATE ROLE cli_bench_1 "
                                            "LOGIN IN ROLE cli_benches; END IF; END $$"),
                             error),
             qPrintable(error));
    Location asBench = workshopAt;
    asBench.userName = QStringLiteral("cli_bench_1");
    Database bench(asBench);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    QVERIFY(writeJournal(local));
    QVERIFY2(test::copyAll(local, bench, error), qPrintable(error));
    QCOMPARE(test::execute(bench, QStringLiteral("DELETE FROM journal_entries"))
                 .contains(QLatin1String("permission denied")),
             true);
}

void RecordsCliTest::setupOfAServerThatCannotBeReachedSaysWhyAndHowToFixIt()
{
    Location nowhere = m_databases.emptyWorkshop();
    nowhere.port = test::freeLocalPort();
    const Run run = runCli(QProcessEnvironment::systemEnvironment(),
                           {QStringLiteral("database"), QStringLiteral("setup"),
                            QStringLiteral("--owner"), test::addressOf(nowhere)});
    QVERIFY2(run.code == 4, qPrintable(shown(run)));
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(QLatin1String("The workshop database was not set up.")),
             qPrintable(shown(run)));
    QVERIFY2(run.err.contains(QLatin1String("Check that the PostgreSQL server is running")),
             qPrintable(shown(run)));
}

QTEST_GUILESS_MAIN(RecordsCliTest)
#include "tst_recordscli.moc"
