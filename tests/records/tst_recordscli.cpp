// vantrel-cli's commands about the records, run as a user runs them: `journal verify` prints the
// rows checked and the head, or the first row that does not match (exit 1), and says whether
// the workshop anchors the chain; `journal list` prints the entries newest first, filtered, with
// every field in JSON and CSV; `journal status` says what waits for the workshop, whether it
// answers and how the last verify went; `database setup` makes the workshop's schema as its owner
// and lets the benches' role insert and read.

#include "csvreader.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/schema.h"
#include "records/workshopcopy.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace vantrel;
using namespace vantrel::records;
using test::TestDatabases;

#ifndef VANTREL_CLI
#error "VANTREL_CLI names the program under test"
#endif

namespace {

// What one run of the program left behind. The code stays -1, which no normal exit gives here,
// when the program did not start, crashed or took too long, so every check of the exit code then
// fails.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Runs the program to its end with just the environment given and returns its exit code and both
// outputs. Tests that set a variable set it in that environment, so this process keeps its own.
Run runCli(const QProcessEnvironment& environment, const QStringList& arguments)
{
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VANTREL_CLI), arguments);
    Run run;
    // Two minutes at most. On the early return the QProcess destructor kills a program that is
    // still running, so a hanging one does not outlive the test.
    if (!cli.waitForFinished(120'000) || cli.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

QString shown(const Run& run)
{
    // The two outputs go in with one call of arg(), which replaces both places at once. With a
    // call for each, a "%3" inside the program's output would be taken for a place to fill.
    return QStringLiteral("exit %1\n%2\n%3").arg(run.code).arg(run.out, run.err);
}

// Three entries with their outcomes, and the end of the run: 8 rows.
bool writeJournal(Database& database)
{
    // The first entry is row 2 of the chain. Entries are at seq 2, 4 and 6, each with its outcome
    // on the next row, and the end of the session is seq 8. No call here writes that end: it comes
    // when these two objects go out of scope, so the journal is complete only after the function
    // has returned.
    Journal journal(database, QStringLiteral("vantrel"));
    test::JournalWriter gate(journal);
    for (int i = 1; i <= 3; ++i) {
        QString problem;
        if (!gate.admit(test::pulseConstantRequest(QStringLiteral("COM1"),
                                                   QStringLiteral("typed-%1").arg(i)),
                        problem))
            return false;
        // Settles the entry admitted just before, so the two calls have to alternate.
        gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));
    }
    return true;
}

// Three entries of two boards on three ports, on three days (10:00 UTC on 1, 2 and 3 March
// 2026), each settled OK with a reply.
struct ListedEntry {
    const char* port; // empty: a device path
    const char* board;
    // Different for each entry: listedJournal() finds the row to change by it, and the tests tell
    // the entries apart by it.
    const char* typed;
    const char* atUtc;
};
constexpr ListedEntry kListed[] = {
    {"COM1", "B-1", "typed-1", "2026-03-01T10:00:00Z"},
    {"COM2", "B-2", "typed-2", "2026-03-02T10:00:00Z"},
    {"", "B-1", "typed-3", "2026-03-03T10:00:00Z"},
};
// Small letters and no spaces. The program's output is brought to this form before the two are
// compared.
const QByteArray kReplyHex = "ff0068009ae0";

bool writeListedJournal(Database& database)
{
    Journal journal(database, QStringLiteral("vantrel"));
    test::JournalWriter gate(journal);
    for (const ListedEntry& entry : kListed) {
        QString problem;
        // Set before admit(), because the identity is stored with the entry and the boards differ
        // from one entry to the next.
        gate.setBoardIdentity(QString::fromLatin1(entry.board));
        if (!gate.admit(test::pulseConstantRequest(QString::fromLatin1(entry.port),
                                                   QString::fromLatin1(entry.typed)),
                        problem))
            return false;
        gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex(kReplyHex));
    }
    return true;
}

// The typed texts of JSON Lines, in their order; "bad line" for a line that is no object.
QStringList typedTexts(const QString& out)
{
    // No output gives an empty list, which is what a filter that matches nothing should lead to. A
    // line that cannot be parsed adds a text of its own, so it makes the comparison fail where
    // dropping it could hide it.
    QStringList typed;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        typed << (document.isObject()
                      ? document.object().value(QLatin1String("typed_text")).toString()
                      : QStringLiteral("bad line"));
    }
    return typed;
}

// Goes through the data tables as an int, which QTest can store without the type being registered.
// CutOff and Changed alter the local file after it was copied, so the workshop holds the good
// chain; NoWorkshop and Unreachable copy nothing.
enum class Setting { NoWorkshop, Copied, Unreachable, CutOff, Changed, WorkshopAlone, Damaged };

} // namespace

// The tests write a journal in this process, close it, change it through a child process where
// needed, and then run the program with an environment that says where the databases are. They
// judge it by its exit code and by both outputs. Standard error has to be empty unless something
// is to be reported there.
class RecordsCliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void verifyPrintsWhatItCheckedOrTheFirstRowThatDoesNotMatch_data();
    void verifyPrintsWhatItCheckedOrTheFirstRowThatDoesNotMatch();
    void listGivesTheEntriesNewestFirstThroughItsFilters_data();
    void listGivesTheEntriesNewestFirstThroughItsFilters();
    void listCarriesEveryFieldInEachFormat();
    void listOfAJournalOfSeveralBenchesComesFromTheWorkshop();
    void statusSaysWhatWaitsWhetherTheWorkshopAnswersAndTheLastVerify_data();
    void statusSaysWhatWaitsWhetherTheWorkshopAnswersAndTheLastVerify();
    void setupMakesTheSchemaAndLetsTheBenchesRoleInsert();
    void setupOfAServerThatCannotBeReachedSaysWhyAndHowToFixIt();

private:
    // A local file with the three listed entries at their times; its location.
    std::optional<Location> listedJournal();

    // Set up once for all tests. Each test and each row asks it for databases of its own, so the
    // rows counted in one are not changed by another.
    TestDatabases m_databases;
};

void RecordsCliTest::initTestCase()
{
    QString error;
    // When this fails, QTest runs none of the tests, since each of them needs these databases.
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

void RecordsCliTest::verifyPrintsWhatItCheckedOrTheFirstRowThatDoesNotMatch_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("says");
    // The texts are parts of the output, not whole lines. The hash differs from run to run, so
    // only its label is looked for.
    QTest::newRow("no workshop") << int(Setting::NoWorkshop) << 0
                                 << QStringList{"Journal intact: 8 rows checked (3 entries).",
                                                "seq 8, hash ",
                                                "No anchor: no workshop database is configured"};
    QTest::newRow("copied to the workshop")
        << int(Setting::Copied) << 0
        << QStringList{"Journal intact: 8 rows checked",
                       "Anchor: the workshop database holds this chain up to seq 8 and agrees"};
    // Exit 0: a workshop that cannot be asked means there is no anchor, not that the journal was
    // changed.
    QTest::newRow("workshop not answering")
        << int(Setting::Unreachable) << 0
        << QStringList{"Journal intact: 8 rows checked", "No anchor: the PostgreSQL database"};
    // Rows 1 to 5 still fit together, so the local file alone looks intact. Only the workshop's
    // copy, which reaches seq 8, shows that the tail is missing, and seq 6 is the first row that
    // is gone.
    QTest::newRow("a cut-off tail")
        << int(Setting::CutOff) << 1
        << QStringList{"Journal changed: the chain was cut off: the workshop's copy reaches seq 8, "
                       "the local file only seq 5; entry (seq 6",
                       "does not agree"};
    // The second entry is the chain's fourth row, because the first entry is row 2 and its outcome
    // row 3.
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
    // Asked for in every row of the table, also where the setting has no use for it.
    Location workshopAt = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    {
        // Both databases are closed at the end of this block, before another process changes the
        // file and before the program opens it.
        Database local(localAt);
        QVERIFY(writeJournal(local));
        if (setting != int(Setting::NoWorkshop) && setting != int(Setting::Unreachable)) {
            Database workshop(workshopAt);
            QString error;
            QVERIFY2(test::copyAll(local, workshop, error), qPrintable(error));
        }
    }
    // These triggers refuse changes to rows already written, so they have to go before the
    // statements of a setting can work. They are dropped in the local file only.
    const QStringList dropTriggers{
        QStringLiteral("DROP TRIGGER journal_entries_no_update"),
        QStringLiteral("DROP TRIGGER journal_entries_no_delete"),
        QStringLiteral("DROP TRIGGER journal_outcomes_no_delete"),
        QStringLiteral("DROP TRIGGER session_ends_no_delete"),
    };
    // Has a child process run the statements on the local file, with the triggers dropped first.
    // The callers compare its answer with "done", so a statement that failed stops the test here
    // and does not show up later as an unexpected output.
    const auto other = [&](const QStringList& statements) {
        test::Child child(m_databases.environmentFor(localAt),
                          QStringList{QStringLiteral("vantrel"), QStringLiteral("sql")} +
                              dropTriggers + statements);
        return child.waitForLine(QByteArray());
    };
    QStringList arguments{QStringLiteral("journal"), QStringLiteral("verify")};
    if (setting == int(Setting::Unreachable))
        workshopAt.port = test::freeLocalPort();
    // Takes away rows 6, 7 and 8: the third entry, its outcome and the end of the session. The
    // session's end is the only row of its table, so that statement needs no condition.
    if (setting == int(Setting::CutOff)) {
        QCOMPARE(other({QStringLiteral("DELETE FROM session_ends"),
                        QStringLiteral("DELETE FROM journal_outcomes WHERE chain_seq > 5"),
                        QStringLiteral("DELETE FROM journal_entries WHERE chain_seq > 5")}),
                 QByteArray("done"));
    }
    // Only the text is changed and the stored hash is left, so the hash worked out again from the
    // fields no longer matches it.
    if (setting == int(Setting::Changed)) {
        QCOMPARE(other({QStringLiteral("UPDATE journal_entries SET typed_text = 'typed-X' WHERE "
                                       "chain_seq = 4")}),
                 QByteArray("done"));
    }
    // The option names the database to check, in place of the local file that the environment
    // still points to.
    if (setting == int(Setting::WorkshopAlone))
        arguments << QStringLiteral("--database") << test::addressOf(workshopAt);
    if (setting == int(Setting::Damaged)) {
        // Moves what is still in the write-ahead log into the main file and empties the log.
        // Otherwise SQLite could read good pages from the log and not notice the damage.
        QCOMPARE(other({QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")}), QByteArray("done"));
        QFile file(localAt.sqlitePath);
        // Opened for reading as well, because WriteOnly alone would cut the file to nothing. It
        // has to keep its length and lose only its first 100 bytes, which are SQLite's file
        // header.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(0));
        file.write(QByteArray(100, 'x'));
        file.close();
        // The option is joined to its value with '=' here and given as two arguments above, so
        // both ways of writing it are covered.
        arguments << QStringLiteral("--database=") + localAt.sqlitePath;
    }

    QProcessEnvironment environment = setting == int(Setting::NoWorkshop)
                                          ? m_databases.environmentFor(localAt)
                                          : m_databases.environmentWith(localAt, workshopAt);
    const Run run = runCli(environment, arguments);
    QVERIFY2(run.code == code, qPrintable(shown(run)));
    for (const QString& part : says)
        QVERIFY2(run.out.contains(part), qPrintable(shown(run)));
    // Standard error stays empty with exit 1 too: a changed journal is a result of the check and
    // is printed as one, not as an error.
    QCOMPARE(run.err, QString());
}

std::optional<Location> RecordsCliTest::listedJournal()
{
    // Every call makes a new file, so each row of a table starts from the same three entries. Any
    // failure gives nullopt, which the callers check before they go on.
    const Location localAt = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    {
        // Closed at the end of the block, before the child process writes to the same file.
        Database local(localAt);
        if (!writeListedJournal(local))
            return std::nullopt;
    }
    // Their times set as another program would (the chain is not what is listed here).
    QStringList statements{QStringLiteral("DROP TRIGGER journal_entries_no_update")};
    for (const ListedEntry& entry : kListed) {
        // The Z in the text makes this a UTC time whatever the zone of the machine.
        // 2026-03-01T10:00:00Z becomes 1772359200000 milliseconds.
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(entry.atUtc), Qt::ISODate);
        statements << QStringLiteral("UPDATE journal_entries SET at_utc_ms = %1 WHERE typed_text "
                                     "= '%2'")
                          .arg(at.toMSecsSinceEpoch())
                          .arg(QLatin1String(entry.typed));
    }
    test::Child child(m_databases.environmentFor(localAt),
                      QStringList{QStringLiteral("vantrel"), QStringLiteral("sql")} + statements);
    if (child.waitForLine(QByteArray()) != QByteArray("done"))
        return std::nullopt;
    return localAt;
}

void RecordsCliTest::listGivesTheEntriesNewestFirstThroughItsFilters_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("typed");
    // Gives the braces in the rows below a type to become: newRow() with << could not take a plain
    // braced list.
    const auto row = [](const char* name, const QStringList& options, const QStringList& typed) {
        QTest::newRow(name) << options << typed;
    };
    row("every entry", {}, {"typed-3", "typed-2", "typed-1"});
    row("one board", {"--board", "B-1"}, {"typed-3", "typed-1"});
    row("a board with no entries", {"--board", "B-9"}, {});
    row("a COM entry", {"--port", "COM2"}, {"typed-2"});
    // COM names are compared without regard to case, so com1 finds COM1.
    row("a COM entry in small letters", {"--port", "com1"}, {"typed-1"});
    // The same option finds an entry by its device path, which is all that an entry without a COM
    // name has.
    row("a device path", {"--port", "/dev/serial/by-id/usb-board"}, {"typed-3"});
    // Both filters have to match. B-1 has entries, and so has COM2, but the one on COM2 is of B-2.
    row("board and port together", {"--board", "B-1", "--port", "COM2"}, {});
    row("since a UTC time", {"--since", "2026-03-02T00:00Z"}, {"typed-3", "typed-2"});
    // The second entry is at exactly this time and stays out, which leaves the first alone.
    row("until a UTC time, which is not included", {"--until", "2026-03-02T10:00:00Z"},
        {"typed-1"});
    // The start is included: the second entry is at exactly that time. The end lies one
    // millisecond after the third entry, which is just enough to take it in.
    row("since and until with milliseconds",
        {"--since", "2026-03-02T10:00Z", "--until", "2026-03-03T10:00:00.001Z"},
        {"typed-3", "typed-2"});
    // 11:00:00.001 at +01:00 is 10:00:00.001 UTC, one millisecond after the first entry.
    row("an offset", {"--until", "2026-03-01T11:00:00.001+01:00"}, {"typed-1"});
    // The environment's zone is India's (+05:30), where none of the times is at midnight.
    row("a local date is the whole local day", {"--since", "2026-03-02", "--until", "2026-03-02"},
        {"typed-2"});
    // 15:30 in India is 10:00 UTC, the very time of the first entry, and the end is not included.
    // The next row is a millisecond later and gets it.
    row("a local time just before an entry", {"--until", "2026-03-01T15:30"}, {});
    row("a local time just after an entry", {"--until", "2026-03-01T15:30:00.001"}, {"typed-1"});
}

void RecordsCliTest::listGivesTheEntriesNewestFirstThroughItsFilters()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, typed);
    const std::optional<Location> localAt = listedJournal();
    QVERIFY(localAt);
    QProcessEnvironment environment = m_databases.environmentFor(*localAt);
    // Set for the program only. At +05:30 the local 2 March runs from 18:30 UTC on the 1st to
    // 18:30 UTC on the 2nd, so of the three entries just typed-2, at 10:00 UTC on the 2nd, falls
    // in it.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Kolkata"));
    const Run run =
        runCli(environment, QStringList{QStringLiteral("journal"), QStringLiteral("list"),
                                        QStringLiteral("--format=json")} +
                                options);
    QVERIFY2(run.code == 0, qPrintable(shown(run)));
    QCOMPARE(typedTexts(run.out), typed);
    QCOMPARE(run.err, QString());
}

void RecordsCliTest::listCarriesEveryFieldInEachFormat()
{
    const std::optional<Location> localAt = listedJournal();
    QVERIFY(localAt);
    QProcessEnvironment environment = m_databases.environmentFor(*localAt);
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Kolkata"));
    // Made with the program's own function, so what is tested is that the frame gets into the
    // output, in capital letters with a space between bytes, and not how a frame is built.
    const QString frameHex = QString::fromLatin1(
        buildRequestFrame('g', QByteArray::fromHex("800c")).toHex(' ').toUpper());
    const auto list = [&](const char* format) {
        return runCli(environment, {QStringLiteral("journal"), QStringLiteral("list"),
                                    QStringLiteral("--format"), QLatin1String(format)});
    };

    const Run json = list("json");
    QVERIFY2(json.code == 0, qPrintable(shown(json)));
    const QStringList lines = json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const QJsonObject newest = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    const QJsonObject oldest = QJsonDocument::fromJson(lines[2].toUtf8()).object();
    const QStringList keys{"id",          "time_utc",         "time_local",    "host",
                           "user",        "program",          "session",       "com_entry",
                           "device_path", "source",           "command",       "parameters",
                           "typed_text",  "value_encoded",    "frame_hex",     "board_identity",
                           "outcome",     "outcome_time_utc", "reply_hex",     "uid",
                           "db_id",       "chain_seq",        "awaiting_copy", "check"};
    // The same number of keys and each of them present: together this means no key is missing and
    // none is extra. A new field has to be added to the list above.
    QCOMPARE(newest.keys().size(), keys.size());
    for (const QString& key : keys)
        QVERIFY2(newest.contains(key), qPrintable(key));
    // A request's entry: only a verification check has one.
    QVERIFY(newest.value(QLatin1String("check")).isNull());
    QCOMPARE(newest.value(QLatin1String("time_utc")).toString(),
             QStringLiteral("2026-03-03T10:00:00.000Z"));
    QCOMPARE(newest.value(QLatin1String("time_local")).toString(),
             QStringLiteral("2026-03-03T15:30:00.000+05:30"));
    // A null, not an empty text. The key has to be there as well, since Qt gives Undefined for a
    // missing one, and that is not null.
    QVERIFY(newest.value(QLatin1String("com_entry")).isNull());
    QCOMPARE(newest.value(QLatin1String("device_path")).toString(),
             QStringLiteral("/dev/serial/by-id/usb-board"));
    QCOMPARE(oldest.value(QLatin1String("com_entry")).toString(), QStringLiteral("COM1"));
    QCOMPARE(oldest.value(QLatin1String("board_identity")).toString(), QStringLiteral("B-1"));
    QCOMPARE(oldest.value(QLatin1String("outcome")).toString(), QStringLiteral("OK"));
    QCOMPARE(oldest.value(QLatin1String("reply_hex")).toString().remove(QLatin1Char(' ')).toLower(),
             QString::fromLatin1(kReplyHex));
    QCOMPARE(oldest.value(QLatin1String("frame_hex")).toString(), frameHex);
    // The first entry is the second row of the chain, as a row comes before it.
    QCOMPARE(oldest.value(QLatin1String("chain_seq")).toInt(), 2);
    QCOMPARE(oldest.value(QLatin1String("awaiting_copy")).toBool(), false);

    const Run csv = list("csv");
    QVERIFY2(csv.code == 0, qPrintable(shown(csv)));
    const std::optional<QList<QStringList>> rows = test::readCsv(csv.out.toUtf8());
    QVERIFY(rows);
    // The header and the three entries.
    QCOMPARE(rows->size(), 4);
    const QStringList header = rows->at(0);
    // The columns start with those of journalCsvHeader(), in its order, and the program adds four
    // of its own after them. A column added to that function does not break this check, as its
    // size is asked for.
    const qsizetype journalColumns = records::journalCsvHeader().size();
    QCOMPARE(header.mid(0, journalColumns), records::journalCsvHeader());
    QCOMPARE(header.mid(journalColumns),
             (QStringList{"uid", "db_id", "chain_seq", "awaiting_copy"}));
    // The last row is the oldest entry. Its fields are found by the names in the header, so these
    // checks do not depend on where a column stands.
    const QStringList last = rows->at(3);
    QCOMPARE(last.at(header.indexOf(QLatin1String("typed_text"))), QStringLiteral("typed-1"));
    QCOMPARE(last.at(header.indexOf(QLatin1String("frame_hex"))), frameHex);
    QCOMPARE(last.at(header.indexOf(QLatin1String("time_utc"))),
             QStringLiteral("2026-03-01T10:00:00.000Z"));
    QCOMPARE(last.at(header.indexOf(QLatin1String("chain_seq"))), QStringLiteral("2"));

    const Run text = list("text");
    QVERIFY2(text.code == 0, qPrintable(shown(text)));
    const QStringList textLines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(textLines.size(), 3);
    // The text format has seven fields separated by tabs, with the time in the local zone. The
    // port's field holds the COM name for this entry.
    QCOMPARE(textLines.last().split(QLatin1Char('\t')),
             (QStringList{"2026-03-01T15:30:00.000+05:30", "B-1", "COM1", "Calibration Setup",
                          "pulse constant", "typed-1", "OK"}));
}

void RecordsCliTest::listOfAJournalOfSeveralBenchesComesFromTheWorkshop()
{
    // Another bench's entries are in the workshop only; this bench's one entry not yet copied
    // is listed beside them, marked.
    const Location otherBench = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    const Location thisBench = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    Location workshopAt = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    {
        Database other(otherBench);
        QVERIFY(writeJournal(other));
        Database workshop(workshopAt);
        QString error;
        QVERIFY2(test::copyAll(other, workshop, error), qPrintable(error));
        Database local(thisBench);
        Journal journal(local, QStringLiteral("vantrel"));
        test::JournalWriter gate(journal);
        QString problem;
        // Admitted and never settled, and written after the copying above, so the workshop has
        // none of it.
        QVERIFY(gate.admit(
            test::pulseConstantRequest(QStringLiteral("COM6"), QStringLiteral("this bench")),
            problem));
    }
    Run run = runCli(m_databases.environmentWith(thisBench, workshopAt),
                     {QStringLiteral("journal"), QStringLiteral("list"), QStringLiteral("--format"),
                      QStringLiteral("json")});
    QVERIFY2(run.code == 0, qPrintable(shown(run)));
    // This bench's entry was written last, so it comes first even though it is from another
    // database than the other three.
    QCOMPARE(typedTexts(run.out), (QStringList{"this bench", "typed-3", "typed-2", "typed-1"}));
    QVERIFY2(
        run.out.split(QLatin1Char('\n')).first().contains(QLatin1String("\"awaiting_copy\":true")),
        qPrintable(shown(run)));
    QCOMPARE(run.err, QString());

    // The workshop gone: this bench's own entries, and it is said on stderr.
    workshopAt.port = test::freeLocalPort();
    // Exit 0 here too: a shorter list is still an answer. The three entries of the other bench are
    // missing from it because they were in the workshop only.
    run = runCli(m_databases.environmentWith(thisBench, workshopAt),
                 {QStringLiteral("journal"), QStringLiteral("list"), QStringLiteral("--format"),
                  QStringLiteral("json")});
    QVERIFY2(run.code == 0, qPrintable(shown(run)));
    QCOMPARE(typedTexts(run.out), QStringList{"this bench"});
    QVERIFY2(run.err.startsWith(QLatin1String("vantrel-cli: the PostgreSQL database")),
             qPrintable(shown(run)));
    QVERIFY2(run.err.contains(QLatin1String("only this bench's own entries are listed")),
             qPrintable(shown(run)));
    // One line in all, so the problem is reported once and nothing else is added to it.
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
}

void RecordsCliTest::statusSaysWhatWaitsWhetherTheWorkshopAnswersAndTheLastVerify_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("verifyFirst");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("no workshop, never verified")
        << int(Setting::NoWorkshop) << false
        << QStringList{"Database: the SQLite file ", "Workshop: none configured",
                       "Last verify: none recorded (run 'vantrel-cli journal verify')"};
    // The result follows the time of the check, which differs in each run, so the text looked for
    // begins with the comma after it.
    QTest::newRow("no workshop, verified")
        << int(Setting::NoWorkshop) << true
        << QStringList{"Workshop: none configured",
                       ", Journal intact: 8 rows checked (3 entries)."};
    QTest::newRow("copied") << int(Setting::Copied) << true
                            << QStringList{"Workshop: the PostgreSQL database",
                                           "Workshop answers: yes", "Not yet copied: nothing",
                                           ", Journal intact: 8 rows checked"};
    // Counted both as entries and as rows: all 8 rows of the journal wait, and 3 of them are
    // entries. The time of the oldest is the time of the test run, so only the start of its year
    // can be looked for.
    QTest::newRow("workshop not answering")
        << int(Setting::Unreachable) << false
        << QStringList{"Workshop answers: no. The journal is not being copied",
                       "Not yet copied: 3 entries (8 rows)", "Oldest not yet copied: 20",
                       "Last verify: none recorded"};
    // The workshop is reached and holds everything; what is wrong is only in what the last verify
    // found.
    QTest::newRow("a changed entry found by the last verify")
        << int(Setting::Changed) << true
        << QStringList{"Workshop answers: yes", ", Journal changed: entry 2 (seq 4"};
}

void RecordsCliTest::statusSaysWhatWaitsWhetherTheWorkshopAnswersAndTheLastVerify()
{
    QFETCH(int, setting);
    QFETCH(bool, verifyFirst);
    QFETCH(QStringList, says);
    const Location localAt = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    Location workshopAt = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    {
        Database local(localAt);
        QVERIFY(writeJournal(local));
        // Only these two settings have a copy in the workshop. For Changed it is made before the
        // local file is altered.
        if (setting == int(Setting::Copied) || setting == int(Setting::Changed)) {
            Database workshop(workshopAt);
            QString error;
            QVERIFY2(test::copyAll(local, workshop, error), qPrintable(error));
        }
    }
    if (setting == int(Setting::Changed)) {
        test::Child child(m_databases.environmentFor(localAt),
                          {QStringLiteral("vantrel"), QStringLiteral("sql"),
                           QStringLiteral("DROP TRIGGER journal_entries_no_update"),
                           QStringLiteral("UPDATE journal_entries SET typed_text = 'typed-X' "
                                          "WHERE chain_seq = 4")});
        QCOMPARE(child.waitForLine(QByteArray()), QByteArray("done"));
    }
    if (setting == int(Setting::Unreachable))
        workshopAt.port = test::freeLocalPort();
    const QProcessEnvironment environment = setting == int(Setting::NoWorkshop)
                                                ? m_databases.environmentFor(localAt)
                                                : m_databases.environmentWith(localAt, workshopAt);
    // The verify leaves a record that the status then reads, so it needs the same environment.
    // Exit 1 is accepted because the Changed setting is meant to give it; another code would mean
    // the check itself did not work.
    if (verifyFirst) {
        const Run verify =
            runCli(environment, {QStringLiteral("journal"), QStringLiteral("verify")});
        QVERIFY2(verify.code == 0 || verify.code == 1, qPrintable(shown(verify)));
    }
    const Run run = runCli(environment, {QStringLiteral("journal"), QStringLiteral("status")});
    // Exit 0 in every setting: a workshop that does not answer or a changed journal is something
    // the status tells, not a failure of the command.
    QVERIFY2(run.code == 0, qPrintable(shown(run)));
    for (const QString& part : says)
        QVERIFY2(run.out.contains(part), qPrintable(shown(run)));
    QCOMPARE(run.err, QString());

    // The same in JSON, for scripts.
    const Run json = runCli(environment, {QStringLiteral("journal"), QStringLiteral("status"),
                                          QStringLiteral("--format=json")});
    QVERIFY2(json.code == 0, qPrintable(shown(json)));
    const QJsonObject status = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // There are three answers: null when no workshop is configured, otherwise true or false.
    // toBool() turns null into false, so the null has to be checked by itself.
    QCOMPARE(status.value(QLatin1String("workshop_answers")).isNull(),
             setting == int(Setting::NoWorkshop));
    QCOMPARE(status.value(QLatin1String("workshop_answers")).toBool(),
             setting == int(Setting::Copied) || setting == int(Setting::Changed));
    // Without an earlier verify this is no object, so a script can tell "never checked" from
    // "checked and changed".
    QCOMPARE(status.value(QLatin1String("last_verify")).isObject(), verifyFirst);
    if (verifyFirst)
        QCOMPARE(status.value(QLatin1String("last_verify"))
                     .toObject()
                     .value(QLatin1String("intact"))
                     .toBool(),
                 setting != int(Setting::Changed));
    // The number of entries, not the 8 rows they come to with their outcomes and the session's own
    // rows.
    if (setting == int(Setting::Unreachable))
        QCOMPARE(status.value(QLatin1String("pending_entries")).toInt(), 3);
}

void RecordsCliTest::setupMakesTheSchemaAndLetsTheBenchesRoleInsert()
{
    test::PostgresCluster& cluster = m_databases.cluster();
    const Location workshopAt = m_databases.emptyWorkshop();
    // No database is configured for this test: the command gets the address of the one to set up
    // through --owner.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList setup{QStringLiteral("database"),     QStringLiteral("setup"),
                            QStringLiteral("--owner"),      test::addressOf(workshopAt),
                            QStringLiteral("--bench-role"), QStringLiteral("cli_benches")};
    Run run = runCli(environment, setup);
    QVERIFY2(run.code == 0, qPrintable(shown(run)));
    QVERIFY2(run.out.startsWith(
                 QStringLiteral("Created the workshop schema (version %1)").arg(kSchemaVersion)),
             qPrintable(shown(run)));
    QVERIFY2(run.out.contains(QLatin1String("The role cli_benches may insert and read")),
             qPrintable(shown(run)));
    // Run again: nothing to make, the grants as they were.
    run = runCli(environment, setup);
    QVERIFY2(run.code == 0, qPrintable(shown(run)));
    // The same arguments again have to succeed, so the command can be repeated on a workshop that
    // is in use.
    QVERIFY2(
        run.out.startsWith(
            QStringLiteral("The workshop schema is at version %1 already").arg(kSchemaVersion)),
        qPrintable(shown(run)));

    QString error;
    // The group role has to exist before a login can be made a member of it. PostgreSQL's CREATE
    // ROLE has no IF NOT EXISTS, and roles belong to the whole cluster and not to one database, so
    // the block looks first.
    QVERIFY2(cluster.execute(QStringLiteral("postgres"),
                             QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE "
                                            "rolname = 'cli_bench_1') THEN CREATE ROLE cli_bench_1 "
                                            "LOGIN IN ROLE cli_benches; END IF; END $$"),
                             error),
             qPrintable(error));
    // The same server and database under another login, one that owns nothing there and has just
    // the rights of cli_benches.
    Location asBench = workshopAt;
    asBench.userName = QStringLiteral("cli_bench_1");
    Database bench(asBench);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    QVERIFY(writeJournal(local));
    // Copying a whole journal as this role shows that the rights given are enough for a bench's
    // work.
    QVERIFY2(test::copyAll(local, bench, error), qPrintable(error));
    // Deleting has to fail for want of the right itself. The text of the error is checked, so a
    // failure for some other reason does not pass for it.
    QCOMPARE(test::execute(bench, QStringLiteral("DELETE FROM journal_entries"))
                 .contains(QLatin1String("permission denied")),
             true);
}

void RecordsCliTest::setupOfAServerThatCannotBeReachedSaysWhyAndHowToFixIt()
{
    Location nowhere = m_databases.emptyWorkshop();
    // The address stays well formed and only the port is changed, so the command gets as far as
    // trying to connect.
    nowhere.port = test::freeLocalPort();
    const Run run = runCli(QProcessEnvironment::systemEnvironment(),
                           {QStringLiteral("database"), QStringLiteral("setup"),
                            QStringLiteral("--owner"), test::addressOf(nowhere)});
    // A code of its own, different from the 1 that stands for a changed journal. The message goes
    // to standard error, first with what was not done and then with what to check, and standard
    // output stays empty.
    QVERIFY2(run.code == 4, qPrintable(shown(run)));
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(QLatin1String("The workshop database was not set up.")),
             qPrintable(shown(run)));
    QVERIFY2(run.err.contains(QLatin1String("Check that the PostgreSQL server is running")),
             qPrintable(shown(run)));
}

QTEST_GUILESS_MAIN(RecordsCliTest)
#include "tst_recordscli.moc"
