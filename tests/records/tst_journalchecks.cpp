// Verification checks and report numbers in the journal: a check is an entry with a chained row
// of its own that verify recomputes, it never gets an outcome (not even from the crash check),
// it is copied to the workshop with report numbers, and a board's run reads back in order with
// the heads of the chains it comes from, across benches.

#include "csvreader.h"
#include "records/boardrun.h"
#include "records/chain.h"
#include "records/chainverify.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/journalmodel.h"
#include "records/journalquery.h"
#include "records/records.h"
#include "records/schema.h"
#include "records/workshopcopy.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QBuffer>
#include <QTest>

using namespace vantrel;
using namespace vantrel::records;
using test::queryNumber;
using test::rowCount;
using test::TestDatabases;

// Writes checks, requests and report numbers through a Journal, then judges the result from
// outside it: by reading rows back, counting tables, recomputing the chain with verifyJournal, and
// altering rows behind the journal's back to see that the recomputation notices. Three sample
// records feed nearly all the tests, and a few tests go on to copy a bench's SQLite file into a
// PostgreSQL workshop database. The metatype declared here is what lets a CheckRecord be a column
// of a QTest data table and be fetched again with QFETCH.
Q_DECLARE_METATYPE(vantrel::records::CheckRecord)

namespace {

// A check with every field filled in, as when the meter was read. The numbers agree with each
// other: 222.86 against 220.00 is 2.86 / 220 = 1.30 %, which is over the limit of 1.0, so the
// verdict is FAIL. Several tests change FAIL to PASS and rely on this starting value.
CheckRecord voltageAsFound()
{
    CheckRecord check;
    check.stage = QStringLiteral("as found");
    check.pointKind = QStringLiteral("voltage");
    check.phase = 1;
    check.region = 2;
    check.load = QStringLiteral("balanced");
    check.reference = QStringLiteral("220.00");
    check.meterReading = QStringLiteral("222.86");
    check.meterPolls = 3;
    check.errorPercent = QStringLiteral("1.30");
    check.limitPercent = QStringLiteral("1.0");
    check.uncertaintyPercent = QStringLiteral("0");
    check.verdict = QStringLiteral("FAIL");
    return check;
}

// A check without a reference, a meter reading or a count of polls, as when only the error was
// typed in. -0.40 % lies within the limit of 2.0, so the verdict is PASS. Region 6 and phase 3
// also keep it distinct from voltageAsFound when both are in one journal.
CheckRecord apparentPowerAsLeft()
{
    CheckRecord check;
    check.stage = QStringLiteral("as left");
    check.pointKind = QStringLiteral("apparent power");
    check.phase = 3;
    check.region = 6;
    check.load = QStringLiteral("single phase");
    check.errorPercent = QStringLiteral("-0.40");
    check.limitPercent = QStringLiteral("2.0");
    check.uncertaintyPercent = QStringLiteral("0.1");
    check.verdict = QStringLiteral("PASS");
    return check;
}

// The case with no limit to judge by: the limit is an empty string and the verdict is "not rated"
// even though there is an error figure. Phase 3, the single phase load and the uncertainty are
// carried over from apparentPowerAsLeft.
CheckRecord notRated()
{
    CheckRecord check = apparentPowerAsLeft();
    check.region = 1;
    check.stage = QStringLiteral("as found");
    check.pointKind = QStringLiteral("phase lag");
    check.errorPercent = QStringLiteral("3.10");
    check.limitPercent = QString();
    check.verdict = QStringLiteral("not rated");
    return check;
}

// Records a check with the surrounding entry fields filled in from the check itself, so that tests
// need only vary the record, the board and the journal. An empty result means a refusal, with its
// reason in fault.
std::optional<qint64> recordCheckOf(Journal& journal, const CheckRecord& check,
                                    const QString& board, Fault& fault)
{
    // The description for voltageAsFound becomes "voltage, phase 1". The value passed after it is
    // the reference, 220.00 there; a check without a reference passes its error instead, -0.40 for
    // apparentPowerAsLeft, so that value is not empty for any of the samples.
    return journal.recordCheck(check,
                               QStringLiteral("%1, phase %2").arg(check.pointKind).arg(check.phase),
                               check.reference.isEmpty() ? check.errorPercent : check.reference,
                               QStringLiteral("/dev/ttyS0"), board, fault);
}

QString joined(const VerifyReport& report)
{
    return report.lines().join(QLatin1Char('\n'));
}

// The chained rows of a database by place: "kind" for each chain_seq in order.
QStringList kindsInOrder(Database& database)
{
    // Each kind of chained row has its own table, but they share one numbering. The query
    // therefore labels the rows of each table with their kind, joins the tables with UNION ALL and
    // sorts the whole by chain_seq. Going through kChainKinds means a kind added there is included
    // here too.
    QStringList parts;
    for (const ChainKind* kind : kChainKinds)
        parts << QStringLiteral("SELECT '%1' AS kind, chain_seq FROM %2")
                     .arg(QLatin1String(kind->name), QLatin1String(kind->table));
    QSqlQuery query(database.connection());
    // If the query fails, the database's error text is returned as the only element. The caller's
    // comparison then fails and prints the cause, instead of showing an empty list.
    if (!query.exec(QStringLiteral("SELECT kind FROM (") +
                    parts.join(QStringLiteral(" UNION ALL ")) +
                    QStringLiteral(") AS c ORDER BY chain_seq")))
        return {query.lastError().text()};
    QStringList kinds;
    while (query.next())
        kinds << query.value(0).toString();
    return kinds;
}

} // namespace

// QTest runs each private slot as a test, initTestCase first, and takes the rows for a test from
// the slot of the same name ending in _data. Tests share nothing but m_databases, and each asks it
// for fresh databases, so none depends on the order or the leftovers of another.
class JournalChecksTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void aCheckIsAnEntryWithItsFieldsInTheChain_data();
    void aCheckIsAnEntryWithItsFieldsInTheChain();
    void aCheckTheJournalCannotKeepIsRefusedNamingTheField_data();
    void aCheckTheJournalCannotKeepIsRefusedNamingTheField();
    void aChangedCheckRowIsFoundByVerify_data();
    void aChangedCheckRowIsFoundByVerify();
    void aCheckNeverGetsAnOutcome();
    void aCrashedRunNeverSettlesItsCheckUnknown();
    void reportNumbersAreSequentialAndKept();
    void checksAndReportNumbersAreCopiedToTheWorkshopOnce();
    void aBoardRunReadsInOrderWithItsChainsAcrossBenches();
    void aBoardRunSaysWhenItsChainDoesNotCheckOut();
    void theRecordsAnswerThroughTheEventLoop();
    void aFileOfVersion4IsCheckedAsItIs();

private:
    // Hands out a new location for each call to fresh(), SQLite or PostgreSQL by the name given.
    // It has to outlive the Database objects opened on those locations, which it does as a member,
    // since those are local to the tests.
    TestDatabases m_databases;
};

void JournalChecksTest::initTestCase()
{
    QString error;
    // When initTestCase fails, QTest skips all the tests, so a setup problem shows once with its
    // cause rather than as a failure in each of them.
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

// The three samples cover a check with all fields, one with the reference and meter reading empty,
// and one with the limit empty as well, so empty fields must survive storage and export just as
// filled ones do.
void JournalChecksTest::aCheckIsAnEntryWithItsFieldsInTheChain_data()
{
    QTest::addColumn<CheckRecord>("check");
    QTest::newRow("voltage as found, read from the meter") << voltageAsFound();
    QTest::newRow("apparent power as left, typed") << apparentPowerAsLeft();
    QTest::newRow("phase lag, not rated") << notRated();
}

void JournalChecksTest::aCheckIsAnEntryWithItsFieldsInTheChain()
{
    QFETCH(CheckRecord, check);
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    Fault fault;
    // No begin() is called first. The "session" row expected further down shows that recording a
    // check opens the run's session by itself when there is none.
    const std::optional<qint64> id = recordCheckOf(journal, check, QStringLiteral("B-7"), fault);
    QVERIFY2(id, qPrintable(fault.cause));

    QString problem;
    const std::optional<JournalRow> row = readJournalEntry(database, *id, problem);
    QVERIFY2(row, qPrintable(problem));
    QCOMPARE(row->source, QStringLiteral("Verification"));
    QCOMPARE(row->command, QStringLiteral("check"));
    QCOMPARE(row->boardIdentity, QStringLiteral("B-7"));
    QCOMPARE(row->devicePath, QStringLiteral("/dev/ttyS0"));
    // A check puts nothing on the wire, so the fields that describe a sent request, and the
    // outcome, have to read back empty. The device path is still kept, because it was given to
    // recordCheck.
    QCOMPARE(row->portEntry, QString());
    QCOMPARE(row->frameHex, QString());
    QCOMPARE(row->encodedValue, QString());
    QCOMPARE(row->outcome, QString());
    QVERIFY(row->check);
    // Compares the whole record at once, so a field that is lost, swapped or reformatted on its
    // way through the database fails here.
    QCOMPARE(*row->check, check);

    // The entry, then its check, right after the session in the file's chain, which checks out.
    QCOMPARE(kindsInOrder(database), (QStringList{"session", "entry", "check"}));
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(joined(report)));
    // Three rows: the session, the entry and the check. A lower count would mean that verify
    // reports the chain intact without having looked at the check's row.
    QCOMPARE(report.rowsChecked, 3);

    // The CSV export carries the check's fields under their own names.
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY2(exportJournalCsv(database, {}, out, problem), qPrintable(problem));
    const std::optional<QList<QStringList>> rows = test::readCsv(out.data());
    QVERIFY(rows && rows->size() == 2);
    const QStringList& header = rows->at(0);
    const QStringList& line = rows->at(1);
    // Finds a value by its column name, so the order of the columns does not matter. A name
    // missing from the header gives index -1 and then an empty string; the voltage sample has text
    // in every check field, so there a missing column fails the comparison.
    const auto field = [&](const char* name) {
        return line.value(header.indexOf(QLatin1String(name)));
    };
    QCOMPARE(field("check_stage"), check.stage);
    QCOMPARE(field("check_point"), check.pointKind);
    QCOMPARE(field("check_phase"), QString::number(check.phase));
    QCOMPARE(field("check_region"), QString::number(check.region));
    QCOMPARE(field("check_load"), check.load);
    QCOMPARE(field("check_reference"), check.reference);
    QCOMPARE(field("check_meter_reading"), check.meterReading);
    QCOMPARE(field("check_meter_polls"), QString::number(check.meterPolls));
    QCOMPARE(field("check_error_percent"), check.errorPercent);
    QCOMPARE(field("check_limit_percent"), check.limitPercent);
    QCOMPARE(field("check_uncertainty_percent"), check.uncertaintyPercent);
    QCOMPARE(field("check_verdict"), check.verdict);
    QCOMPARE(field("outcome"), QString());
}

void JournalChecksTest::aCheckTheJournalCannotKeepIsRefusedNamingTheField_data()
{
    QTest::addColumn<CheckRecord>("check");
    QTest::addColumn<QString>("says");
    // Each row starts again from a valid sample and spoils one field only, so the refusal can be
    // about nothing else. Without the fresh copy, an earlier bad field would still be there and
    // might be the one named.
    CheckRecord check = voltageAsFound();
    check.stage = QStringLiteral("before");
    QTest::newRow("stage") << check << "stage \"before\"";
    check = voltageAsFound();
    check.pointKind = QStringLiteral("frequency");
    QTest::newRow("point kind") << check << "point kind \"frequency\"";
    check = voltageAsFound();
    check.phase = 4;
    QTest::newRow("phase 4") << check << "phase 4 is outside 1..3";
    check = voltageAsFound();
    // Phases 0 and 4 are the nearest values on either side of 1..3, so both ends of the range are
    // tested.
    check.phase = 0;
    QTest::newRow("phase 0") << check << "phase 0 is outside 1..3";
    check = apparentPowerAsLeft();
    check.region = 8;
    QTest::newRow("region 8") << check << "region 8 is outside 1..7";
    check = voltageAsFound();
    check.load = QStringLiteral("three phase");
    QTest::newRow("load") << check << "load \"three phase\"";
    check = voltageAsFound();
    check.meterPolls = -1;
    QTest::newRow("polls") << check << "count of polls -1";
    check = voltageAsFound();
    // Differs from an accepted verdict only in its case: "PASS" is kept and "pass" is refused.
    check.verdict = QStringLiteral("pass");
    QTest::newRow("verdict") << check << "verdict \"pass\"";
}

void JournalChecksTest::aCheckTheJournalCannotKeepIsRefusedNamingTheField()
{
    QFETCH(CheckRecord, check);
    QFETCH(QString, says);
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    Fault fault;
    // The session is begun beforehand, so a later failure must come from the check and not from
    // opening the journal.
    QVERIFY(journal.begin(fault));
    QVERIFY(!recordCheckOf(journal, check, QStringLiteral("B-7"), fault));
    QVERIFY2(fault.cause.contains(says), qPrintable(fault.cause));
    // Both tables must be empty. A refusal that came only after the entry was written would leave
    // an entry in the journal with no check belonging to it.
    QCOMPARE(rowCount(database, "journal_entries"), std::optional<qint64>(0));
    QCOMPARE(rowCount(database, "journal_checks"), std::optional<qint64>(0));
}

// Every replacement is a believable value that differs from the one in voltageAsFound, such as
// 0.30 for 1.30 or 2.0 for 1.0. Nothing in the row looks out of place, so verify can find the
// change only by recomputing the row.
void JournalChecksTest::aChangedCheckRowIsFoundByVerify_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::newRow("verdict") << "verdict"
                             << "PASS";
    QTest::newRow("error") << "error_percent"
                           << "0.30";
    QTest::newRow("limit") << "limit_percent"
                           << "2.0";
    QTest::newRow("phase") << "phase"
                           << "2";
    QTest::newRow("reference") << "reference_reading"
                               << "221.00";
    QTest::newRow("load") << "load_kind"
                          << "single phase";
}

void JournalChecksTest::aChangedCheckRowIsFoundByVerify()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    {
        Journal journal(database, QStringLiteral("vantrel"));
        Fault fault;
        QVERIFY2(recordCheckOf(journal, voltageAsFound(), QStringLiteral("B-7"), fault),
                 qPrintable(fault.cause));
        // The second check stays untouched. With two check rows in the chain, the finding has to
        // point at the right one and not merely at some check.
        QVERIFY2(recordCheckOf(journal, apparentPowerAsLeft(), QStringLiteral("B-7"), fault),
                 qPrintable(fault.cause));
    }
    // The lowest place among the checks belongs to voltageAsFound, which was recorded first, and
    // it is this record that the replacement values are chosen to differ from.
    const std::optional<qint64> seq =
        queryNumber(database, QStringLiteral("SELECT MIN(chain_seq) FROM journal_checks"));
    QVERIFY(seq);
    // Past the database's own refusal, as someone with the file in hand could.
    QCOMPARE(test::execute(database, QStringLiteral("DROP TRIGGER journal_checks_no_update")),
             QString());
    // A column name cannot be a bound parameter in SQL, so it is put into the text, while the
    // value and the place in the chain are bound. The WHERE clause keeps the change to one row.
    QCOMPARE(test::execute(
                 database,
                 QStringLiteral("UPDATE journal_checks SET %1 = ? WHERE chain_seq = ?").arg(column),
                 {value, *seq}),
             QString());

    const VerifyReport report = verifyJournal(database);
    QVERIFY(!report.intact());
    QVERIFY(report.finding);
    // The kind of problem matters as well as the row: a value edited in place must be reported as
    // a changed field, not as a missing row or a broken sequence.
    QCOMPARE(report.finding->problem, ChainProblem::FieldChanged);
    QCOMPARE(report.finding->row.kind, QStringLiteral("check"));
    QCOMPARE(report.finding->row.chainSeq, *seq);
}

void JournalChecksTest::aCheckNeverGetsAnOutcome()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    Fault fault;
    const std::optional<qint64> id =
        recordCheckOf(journal, voltageAsFound(), QStringLiteral("B-7"), fault);
    QVERIFY2(id, qPrintable(fault.cause));
    // settle is what gives an ordinary request its outcome. Called with the id of a check it must
    // fail, and the cause has to say what the id belongs to, so the caller can tell this from
    // other failures.
    QVERIFY(!journal.settle(*id, QStringLiteral("OK"), {}, fault));
    QVERIFY2(fault.cause.contains(QLatin1String("verification check")), qPrintable(fault.cause));
    // The journal window says so, and shows the check's values, never "(none yet)".
    QString problem;
    const std::optional<JournalRow> row = readJournalEntry(database, *id, problem);
    QVERIFY2(row && row->check, qPrintable(problem));
    const QString details = journalDetailsText(*row);
    QVERIFY2(details.contains(QLatin1String("Outcome: none: a check sends nothing")),
             qPrintable(details));
    QVERIFY2(
        details.contains(
            QStringLiteral("Check: %1, %2, phase ").arg(row->check->stage, row->check->pointKind)),
        qPrintable(details));
    QVERIFY2(details.contains(QLatin1String(": ") + row->check->verdict), qPrintable(details));
    // The run's own end gives its open requests "unknown", never the check.
    journal.end();
    // The single session end proves that end() did close the run, so the absence of outcomes is
    // not just a sign that nothing happened.
    QCOMPARE(rowCount(database, "journal_outcomes"), std::optional<qint64>(0));
    QCOMPARE(rowCount(database, "session_ends"), std::optional<qint64>(1));
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(joined(report)));
}

void JournalChecksTest::aCrashedRunNeverSettlesItsCheckUnknown()
{
    const Location location = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    // The run that crashes has to be a separate process, because a Journal in this one could not
    // die without its destructor running. The child records a request and a check for B-7 and
    // reports both ids on one line.
    test::Child child(m_databases.environmentFor(location),
                      {QStringLiteral("vantrel"), QStringLiteral("check"), QStringLiteral("B-7")});
    const QList<QByteArray> ids = child.waitForLine("checked ").trimmed().split(' ');
    // If the child fails before printing its line, the split does not give two ids, and its error
    // output is shown. The check also guards the uses of ids[0] and ids[1] below.
    QVERIFY2(ids.size() == 2, child.errorOutput().constData());
    // Killed only after the ids have arrived, so both entries are already written, and killed
    // hard, so the child cannot end its session in the ordinary way.
    child.killHard();

    // The next run of the same program finds the dead one.
    Database database(location);
    Journal journal(database, QStringLiteral("vantrel"));
    Fault fault;
    QVERIFY2(journal.begin(fault), qPrintable(fault.cause));
    QString problem;
    const std::optional<JournalRow> request =
        readJournalEntry(database, ids[0].toLongLong(), problem);
    const std::optional<JournalRow> check =
        readJournalEntry(database, ids[1].toLongLong(), problem);
    QVERIFY2(request && check, qPrintable(problem));
    // The open request and the check come from the same dead run, and only the request gets
    // "unknown". That is the one outcome counted below; a second would belong to the check.
    QCOMPARE(request->outcome, QStringLiteral("unknown"));
    QVERIFY(check->check);
    QCOMPARE(check->outcome, QString());
    QCOMPARE(rowCount(database, "journal_outcomes"), std::optional<qint64>(1));
    QCOMPARE(queryNumber(database, QStringLiteral("SELECT COUNT(*) FROM session_ends WHERE "
                                                  "end_kind = 'crashed'")),
             std::optional<qint64>(1));
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(joined(report)));
}

// A number belongs to the board together with the exact start and end of the run: asking again
// with the same three gives the same number, and a change in any of them gives the next free one.
// Numbers run through all boards of the file, so B-8 gets 2 after B-7 got 1.
void JournalChecksTest::reportNumbersAreSequentialAndKept()
{
    const Location location = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    constexpr qint64 kDay = 86'400'000;
    constexpr qint64 kMorning = 1'797'379'200'000;
    struct Ask {
        const char* board;
        qint64 from;
        qint64 until;
        qint64 number;
    };
    // The order of the rows matters, since each expected number depends on the requests before it.
    // The third asks for what the first asked and gets 1 again without using up a number, so the
    // fourth gets 3. The last differs from the first only in its end, which is enough for a 4.
    const Ask first[] = {
        {"B-7", kMorning, kMorning + kDay, 1},
        {"B-8", kMorning, kMorning + kDay, 2},
        {"B-7", kMorning, kMorning + kDay, 1}, // the same run again
        {"B-7", kMorning + kDay, kMorning + 2 * kDay, 3},
        {"B-7", kMorning, kMorning + kDay / 2, 4}, // another run of the same day
    };
    {
        Database database(location);
        Journal journal(database, QStringLiteral("vantrel"));
        for (const Ask& ask : first) {
            Fault fault;
            QCOMPARE(
                journal.issueReportNumber(QLatin1String(ask.board), ask.from, ask.until, fault),
                std::optional<qint64>(ask.number));
        }
        Fault fault;
        // The end lies one millisecond before the start. The refusal must not use up a number
        // either, which shows later when B-9 gets 5 and not 6.
        QVERIFY(!journal.issueReportNumber(QStringLiteral("B-7"), kMorning, kMorning - 1, fault));
        QVERIFY2(fault.cause.contains(QLatin1String("before it begins")), qPrintable(fault.cause));
    }
    // Another run of a program keeps them.
    Database database(location);
    // A different program name on the same file, to show that numbers are kept by the file and not
    // per program: B-8 finds its 2 again and B-9 continues with 5.
    Journal journal(database, QStringLiteral("vantrel-cli"));
    Fault fault;
    QCOMPARE(journal.issueReportNumber(QStringLiteral("B-8"), kMorning, kMorning + kDay, fault),
             std::optional<qint64>(2));
    QCOMPARE(journal.issueReportNumber(QStringLiteral("B-9"), kMorning, kMorning + kDay, fault),
             std::optional<qint64>(5));
    // Eight requests were made, but only five rows exist, since repeated and refused requests
    // write none.
    QCOMPARE(rowCount(database, "report_numbers"), std::optional<qint64>(5));
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(joined(report)));
    // A number given twice is refused by the file itself.
    const QString error = test::execute(
        database,
        QStringLiteral("INSERT INTO report_numbers (uid, db_id, chain_seq, prev_hash, row_hash, "
                       "number, board_identity, from_utc_ms, until_utc_ms, issued_utc_ms, "
                       "session_uid) SELECT 'forged', db_id, 1000, prev_hash, row_hash, 1, "
                       "'B-1', 0, 1, 0, session_uid FROM report_numbers WHERE number = 5"));
    // The forged row has a new uid and a place far along the chain, but number 1, which B-7
    // already has. The insert goes past Journal, so the refusal can come only from the database.
    QVERIFY2(error.contains(QLatin1String("append-only")), qPrintable(error));
}

void JournalChecksTest::checksAndReportNumbersAreCopiedToTheWorkshopOnce()
{
    Database bench(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Database workshop(m_databases.fresh(QString::fromLatin1(test::kPostgres)));
    std::optional<qint64> checkId;
    {
        Journal journal(bench, QStringLiteral("vantrel"));
        test::JournalWriter gate(journal);
        gate.setBoardIdentity(QStringLiteral("B-7"));
        QString problem;
        QVERIFY2(gate.admit(test::pulseConstantRequest(), problem), qPrintable(problem));
        Fault fault;
        // The check is recorded while the gate's request is still open, as happens when a board is
        // checked between exchanges. The settle that follows must still reach the request and not
        // the newer check.
        checkId = recordCheckOf(journal, voltageAsFound(), QStringLiteral("B-7"), fault);
        QVERIFY2(checkId, qPrintable(fault.cause));
        gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0067009ae0"));
        QVERIFY2(recordCheckOf(journal, apparentPowerAsLeft(), QStringLiteral("B-7"), fault),
                 qPrintable(fault.cause));
        QCOMPARE(journal.issueReportNumber(QStringLiteral("B-7"), 0, 1, fault),
                 std::optional<qint64>(1));
    }
    QString error;
    QVERIFY2(test::copyAll(bench, workshop, error), qPrintable(error));
    for (const char* table : {"journal_entries", "journal_checks", "journal_outcomes",
                              "report_numbers", "sessions", "session_ends"})
        QCOMPARE(rowCount(workshop, table), rowCount(bench, table));
    // Equal counts would also hold for two empty tables, so the tables this test is about are
    // checked against fixed numbers too.
    QCOMPARE(rowCount(workshop, "journal_checks"), std::optional<qint64>(2));
    QCOMPARE(rowCount(workshop, "report_numbers"), std::optional<qint64>(1));

    // Copied again: nothing is there twice.
    Fault fault;
    // Zero is a successful batch with nothing left to copy. A failure would be an empty optional,
    // so the two cannot be confused.
    QCOMPARE(copyBatch(bench, workshop, fault), std::optional<int>(0));
    QCOMPARE(rowCount(workshop, "journal_checks"), std::optional<qint64>(2));

    // The workshop's copy reads back with the check, and both check out: the copy on its own
    // and the bench's chain against it.
    QString problem;
    const std::optional<QList<JournalRow>> rows = fetchJournalPage(workshop, {}, {}, 10, problem);
    QVERIFY2(rows, qPrintable(problem));
    // The gate's request and the two checks; a check counts as an entry on the page like any
    // other.
    QCOMPARE(rows->size(), 3);
    // Searched for by its stage, so the test does not depend on the order of the page. Testing
    // row.check first is needed, because the request's row has none to read.
    const auto copied = std::find_if(rows->begin(), rows->end(), [&](const JournalRow& row) {
        return row.check && row.check->stage == QLatin1String("as found");
    });
    QVERIFY(copied != rows->end());
    QCOMPARE(*copied->check, voltageAsFound());
    const VerifyReport alone = verifyJournal(workshop);
    QVERIFY2(alone.intact(), qPrintable(joined(alone)));
    const VerifyReport anchored = verifyJournal(bench, &workshop);
    QVERIFY2(anchored.intact(), qPrintable(joined(anchored)));
    QCOMPARE(anchored.anchor, AnchorState::Agrees);
    // Everything was copied, so the last place the workshop can vouch for is the head of the
    // bench's own chain. Had rows been left uncopied, the anchor would lie before the head.
    QCOMPARE(anchored.anchorSeq, anchored.chains.front().headSeq);

    // A check changed in the workshop's copy is found there.
    QCOMPARE(
        test::execute(workshop, QStringLiteral("ALTER TABLE journal_checks DISABLE TRIGGER USER")),
        QString());
    // DISABLE TRIGGER USER has just switched off the table's own triggers, which lets this update
    // through. Only the voltage check has the verdict FAIL, so one row changes and the other check
    // stays as it was.
    QCOMPARE(
        test::execute(workshop, QStringLiteral("UPDATE journal_checks SET verdict = 'PASS' WHERE "
                                               "verdict = 'FAIL'")),
        QString());
    const VerifyReport changed = verifyJournal(workshop);
    QVERIFY(!changed.intact());
    QCOMPARE(changed.finding->problem, ChainProblem::FieldChanged);
    QCOMPARE(changed.finding->row.kind, QStringLiteral("check"));
    // So does the check of that bench's chain alone, as a report draws on it.
    const VerifyReport chain = verifyChains(workshop, {*databaseId(bench, fault)});
    // A workshop can hold the chains of many benches, and the id picks out the one to check. The
    // altered row lies in this chain, so narrowing the search must not hide it.
    QVERIFY(!chain.intact());
    QCOMPARE(chain.finding->row.kind, QStringLiteral("check"));
}

void JournalChecksTest::aBoardRunReadsInOrderWithItsChainsAcrossBenches()
{
    Database first(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Database second(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Database workshop(m_databases.fresh(QString::fromLatin1(test::kPostgres)));
    // Plays a list of steps written as "board:what" into a database: "B-7:check" records a check,
    // while "B-7:3200" admits and settles a request with the typed text 3200. It returns an empty
    // string on success and the cause otherwise. Each call has a Journal of its own, so two calls
    // on one bench are two runs of the program.
    const auto write = [](Database& database, const QStringList& steps) {
        Journal journal(database, QStringLiteral("vantrel"));
        test::JournalWriter gate(journal);
        QString problem;
        for (const QString& step : steps) {
            const QString board = step.section(QLatin1Char(':'), 0, 0);
            const QString what = step.section(QLatin1Char(':'), 1);
            Fault fault;
            if (what == QLatin1String("check")) {
                if (!recordCheckOf(journal, voltageAsFound(), board, fault))
                    return fault.cause;
            } else {
                gate.setBoardIdentity(board);
                if (!gate.admit(test::pulseConstantRequest(QStringLiteral("COM1"), what), problem))
                    return problem;
                gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0067009ae0"));
            }
        }
        return QString();
    };
    // The board begins on the first bench, which copies everything, and ends on the second,
    // which has copied only part of what it holds.
    QCOMPARE(write(first, {"B-7:check", "B-7:3200", "B-1:100"}), QString());
    QString error;
    QVERIFY2(test::copyAll(first, workshop, error), qPrintable(error));
    // Copied at this point so that only 3300 of the second bench reaches the workshop. The next
    // write comes after the copy and stays local. B-1 and B-2 are there to be left out of B-7's
    // run, and B-2's entry also carries the second chain past the board's last row.
    QCOMPARE(write(second, {"B-7:3300"}), QString());
    QVERIFY2(test::copyAll(second, workshop, error), qPrintable(error));
    QCOMPARE(write(second, {"B-7:check", "B-2:50"}), QString());

    QString problem;
    // Starting from 0 up to the largest qint64 leaves the time open at both ends, so only the
    // board selects the rows.
    const std::optional<BoardRun> run = readBoardRun(second, &workshop, QStringLiteral("B-7"), 0,
                                                     std::numeric_limits<qint64>::max(), problem);
    QVERIFY2(run, qPrintable(problem));
    QVERIFY(run->fromWorkshop);
    QVERIFY2(run->journalIntact, qPrintable(run->journalProblem));
    QStringList shown;
    for (const JournalRow& row : run->rows) {
        QCOMPARE(row.boardIdentity, QStringLiteral("B-7"));
        shown << (row.check ? QStringLiteral("check") : row.typedText) +
                     (row.awaitingCopy ? QStringLiteral(" (local)") : QString());
    }
    // The first two come from the first bench by way of the workshop, 3300 from the second bench
    // by the same way, and the last from the second bench's own file, the only one still awaiting
    // its copy.
    QCOMPARE(shown, (QStringList{"check", "3200", "3300", "check (local)"}));
    // Equal times are allowed, since two entries can be written within the same millisecond.
    for (qsizetype i = 1; i < run->rows.size(); ++i)
        QVERIFY(run->rows[i - 1].atUtcMs <= run->rows[i].atUtcMs);

    // One head per bench, each the head its own check reports: the second bench's its file's
    // (past what the workshop holds), the first bench's the workshop's copy of it.
    Fault fault;
    const QString firstId = *databaseId(first, fault);
    const QString secondId = *databaseId(second, fault);
    QCOMPARE(run->heads.size(), 2);
    const VerifyReport firstReport = verifyJournal(first);
    const VerifyReport secondReport = verifyJournal(second);
    // The first bench's file may stand in for the workshop's copy here, because it was copied
    // completely and has had nothing added since, so both end at the same row.
    QCOMPARE(run->heads[0], (BoardRun::ChainHead{firstId, firstReport.chains[0].headSeq,
                                                 firstReport.chains[0].headHash}));
    QCOMPARE(run->heads[1], (BoardRun::ChainHead{secondId, secondReport.chains[0].headSeq,
                                                 secondReport.chains[0].headHash}));
    // The hash is also found in the text of the verify report, so a head taken from a board run
    // can be compared with what verify prints.
    QVERIFY(secondReport.lines().join(QLatin1Char('\n')).contains(run->heads[1].hash));

    // A run's end leaves out what came from it on.
    const qint64 until = run->rows.last().atUtcMs;
    // The end passed in is the time of the last row itself. The end is exclusive, so at least that
    // row drops out, along with any other that shares its millisecond.
    const std::optional<BoardRun> earlier =
        readBoardRun(second, &workshop, QStringLiteral("B-7"), 0, until, problem);
    QVERIFY2(earlier, qPrintable(problem));
    for (const JournalRow& row : earlier->rows)
        QVERIFY(row.atUtcMs < until);
    QVERIFY(earlier->rows.size() < run->rows.size());

    // Without the workshop, the bench's own file alone, and said so.
    const std::optional<BoardRun> alone = readBoardRun(second, nullptr, QStringLiteral("B-7"), 0,
                                                       std::numeric_limits<qint64>::max(), problem);
    QVERIFY2(alone, qPrintable(problem));
    QVERIFY(!alone->fromWorkshop);
    // Of the four rows, only 3300 and the second check were written on this bench. One file also
    // means one chain, hence a single head.
    QCOMPARE(alone->rows.size(), 2);
    QCOMPARE(alone->heads.size(), 1);
    QCOMPARE(alone->heads[0].dbId, secondId);
    QVERIFY(alone->journalIntact);
}

void JournalChecksTest::aBoardRunSaysWhenItsChainDoesNotCheckOut()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    {
        Journal journal(database, QStringLiteral("vantrel"));
        Fault fault;
        QVERIFY2(recordCheckOf(journal, voltageAsFound(), QStringLiteral("B-7"), fault),
                 qPrintable(fault.cause));
    }
    QCOMPARE(test::execute(database, QStringLiteral("DROP TRIGGER journal_checks_no_update")),
             QString());
    // There is a single check in the file, so the update needs no WHERE clause to hit the right
    // row.
    QCOMPARE(test::execute(database, QStringLiteral("UPDATE journal_checks SET verdict = 'PASS'")),
             QString());
    QString problem;
    const std::optional<BoardRun> run = readBoardRun(database, nullptr, QStringLiteral("B-7"), 0,
                                                     std::numeric_limits<qint64>::max(), problem);
    // A chain that does not check out is no reason to withhold the run. The rows are still
    // returned, with journalIntact false and a text that names the kind of row, so a caller has to
    // look at journalIntact and not only at whether a run came back.
    QVERIFY2(run, qPrintable(problem));
    QCOMPARE(run->rows.size(), 1);
    QVERIFY(!run->journalIntact);
    QVERIFY2(run->journalProblem.contains(QLatin1String("check")), qPrintable(run->journalProblem));
}

// Records answers through callbacks that arrive later, so each call is followed by a QTRY macro,
// which keeps the event loop turning until the answer is in or the wait runs out. The callbacks
// write to local variables by reference, so those variables must still exist when an answer comes.
void JournalChecksTest::theRecordsAnswerThroughTheEventLoop()
{
    const Location local = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    const Location workshopAt = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    Records records({local, workshopAt, QStringLiteral("vantrel")});
    QObject context;

    std::optional<qint64> checkId;
    // This starting text is what the test prints if no callback ever comes, which tells silence
    // apart from a refusal with a reason.
    QString problem = QStringLiteral("no answer");
    records.recordCheck(apparentPowerAsLeft(), QStringLiteral("apparent power, phase C"),
                        QStringLiteral("-0.40"), QString(), QStringLiteral("B-7"), &context,
                        [&](std::optional<qint64> id, const QString& why) {
                            checkId = id;
                            problem = why;
                        });
    QTRY_VERIFY2(checkId, qPrintable(problem));

    std::optional<qint64> number;
    // A flag of its own is needed because an empty number can mean either that the answer is still
    // to come or that it came without a number.
    bool numbered = false;
    records.issueReportNumber(QStringLiteral("B-7"), 0, 10, &context,
                              [&](std::optional<qint64> given, const QString& why) {
                                  number = given;
                                  problem = why;
                                  numbered = true;
                              });
    QTRY_VERIFY(numbered);
    QCOMPARE(number, std::optional<qint64>(1));

    std::optional<qint64> newest;
    bool answered = false;
    records.lastBoardEntry(QStringLiteral("B-7"), &context,
                           [&](std::optional<qint64> at, const QString& why) {
                               newest = at;
                               problem = why;
                               answered = true;
                           });
    QTRY_VERIFY(answered);
    QVERIFY2(newest, qPrintable(problem));
    // Reset before the flag is used again. Otherwise the next wait would end at once and look at
    // the answer for B-7.
    answered = false;
    records.lastBoardEntry(QStringLiteral("no such board"), &context,
                           [&](std::optional<qint64> at, const QString& why) {
                               newest = at;
                               problem = why;
                               answered = true;
                           });
    QTRY_VERIFY(answered);
    // An unknown board is not an error: the answer is empty and so is the problem text. A caller
    // tells "no entries" from a failed query by that text.
    QVERIFY(!newest);
    QCOMPARE(problem, QString());

    // The workshop answers: the run comes from it and this bench's entries not yet copied.
    std::optional<BoardRun> run;
    answered = false;
    records.fetchBoardRun(QStringLiteral("B-7"), 0, std::numeric_limits<qint64>::max(), &context,
                          [&](std::optional<BoardRun> given, const QString& why) {
                              // A run is moved rather than copied, as it carries all its rows and
                              // is not needed in the callback afterwards.
                              run = std::move(given);
                              problem = why;
                              answered = true;
                          });
    QTRY_VERIFY(answered);
    QVERIFY2(run, qPrintable(problem));
    QVERIFY(run->fromWorkshop);
    QVERIFY2(run->journalIntact, qPrintable(run->journalProblem));
    // Only the check shows up as a row. The report number issued for the same board is chained
    // too, but it is not an entry in the run.
    QCOMPARE(run->rows.size(), 1);
    QCOMPARE(*run->rows[0].check, apparentPowerAsLeft());
    QCOMPARE(run->heads.size(), 1);
    // The single row and the single head must name the same database, or the head would not vouch
    // for the row. The comparison after this one is "at least" and not "equal", because the report
    // number was chained after the check.
    QCOMPARE(run->heads[0].dbId, run->rows[0].dbId);
    QVERIFY(run->heads[0].seq >= run->rows[0].chainSeq + 1); // the check's own row follows
}

void JournalChecksTest::aFileOfVersion4IsCheckedAsItIs()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Fault fault;
    QVERIFY(database.connect(fault));
    // Stops the migration at version 4, which produces a file as an earlier schema left it.
    QVERIFY2(migrate(database, 4, fault), qPrintable(fault.cause));
    const QString session = newUid(1797397470000);
    {
        // The session row is appended directly, without a Journal, and with the list of kinds that
        // belongs to version 4, as the file has been brought no further than that. The values have
        // to follow the column order of kSessionRow. The commit must come before verify reads the
        // chain.
        WriteTransaction transaction(database);
        QVERIFY(transaction.begin(fault));
        QVERIFY2(
            appendChained(database, kSessionRow, session,
                          {QStringLiteral("vantrel"), QStringLiteral("bench-3"),
                           QStringLiteral("m-1"), QStringLiteral("anna"), 4250,
                           QStringLiteral("b-1"), QStringLiteral("778"), qint64(1797397470000)},
                          fault, std::nullopt, kChainKindsOfVersion4),
            qPrintable(fault.cause));
        QVERIFY(transaction.commit(fault));
    }
    // Not opened by this program yet: its chain is checked without checks and report numbers,
    // and nothing is migrated.
    VerifyReport report = verifyJournal(database, nullptr);
    QVERIFY2(report.intact(), qPrintable(joined(report)));
    // The one session row. The count shows that the row was really checked and that the older
    // chain was not passed over as unreadable.
    QCOMPARE(report.rowsChecked, 1);
    // Asked after verifying, so it shows that checking a file leaves its schema as it was.
    QCOMPARE(schemaVersion(database, fault), std::optional<int>(4));
    // A change is found there as in any chain.
    QCOMPARE(test::execute(database, QStringLiteral("DROP TRIGGER sessions_no_update")), QString());
    // "elsewhere" is none of the values written above, so the row certainly changes, and its
    // stored hash no longer fits.
    QCOMPARE(test::execute(database, QStringLiteral("UPDATE sessions SET host = 'elsewhere'")),
             QString());
    report = verifyJournal(database, nullptr);
    QVERIFY(!report.intact());
    QCOMPARE(report.finding->problem, ChainProblem::FieldChanged);
}

// Creates a QCoreApplication and needs no display. An application object is required for the event
// loop that the Records test waits on. The moc file is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(JournalChecksTest)
#include "tst_journalchecks.moc"
