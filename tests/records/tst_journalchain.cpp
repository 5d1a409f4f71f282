// The journal's hash chain against someone who changes it: each tampering is one statement (or
// a few) run by another program on the real file, and verify names the first changed row;
// a damaged file is reported as such. The copy into the workshop database: in order,
// idempotent, whole after a kill in the middle of a batch; the benches' role may only insert
// and read; the records are private to the user.

#include "records/chain.h"
#include "records/chainverify.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/journalquery.h"
#include "records/recorder.h"
#include "records/recordstexts.h"
#include "records/schema.h"
#include "records/workshopcopy.h"
#include "records/workshopsetup.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::records;
using test::Child;
using test::execute;
using test::queryNumber;
using test::rowCount;
using test::TestDatabases;

namespace {

// Passed to each Journal made here and, as the first argument, to each child program, so a child
// finds its mode word second and the mode's own arguments after that.
const QString kProgram = QStringLiteral("vantrel");

// The journal every tampering starts from, one place of the chain each:
//   1 session, 2 entry "typed-1", 3 its outcome, 4 entry "typed-2", 5 outcome, 6 entry
//   "typed-3", 7 outcome, 8 entry "typed-4", 9 outcome, 10 entry "typed-5", 11 its "unknown"
//   (the run ended before its reply), 12 the session's end.
bool writeJournal(Database& database)
{
    // The locals are destroyed in reverse order at return, gate before journal. Nothing is called
    // after the loop, so places 11 and 12 depend on that: a caller may count on 12 rows only once
    // this function has returned.
    Journal journal(database, kProgram);
    test::JournalWriter gate(journal);
    gate.setBoardIdentity(QStringLiteral("B-1"));
    // Entry i lands on place 2i and its outcome on 2i + 1, because the session takes place 1: i =
    // 3 gives the entry at 6 and its outcome at 7. The tamperings and expected places below are
    // written against these numbers, so one more row here shifts them all.
    for (int i = 1; i <= 5; ++i) {
        QString problem;
        if (!gate.admit(test::pulseConstantRequest(QStringLiteral("COM1"),
                                                   QStringLiteral("typed-%1").arg(i)),
                        problem)) {
            qWarning("%s", qPrintable(problem));
            return false;
        }
        // The fifth entry is admitted and left without a reply on purpose. That is what gives the
        // chain an outcome other than a plain success, which one of the tamperings then tries to
        // turn into "OK".
        if (i < 5)
            gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));
    }
    return true;
}

QString reportText(const VerifyReport& report)
{
    // Handed to QVERIFY2 as the failure message, so a failed check shows the whole report and not
    // just that a condition was false.
    return report.lines().join(QLatin1Char('\n'));
}

// Every trigger that keeps the journal append-only, for a tampering that drops them first.
QStringList dropGuards()
{
    // Five tables times three suffixes give 15 statements, such as DROP TRIGGER IF EXISTS
    // sessions_no_update. IF EXISTS lets the list name pairs that a table may not have. The
    // statements name no table after the trigger, which SQLite accepts and PostgreSQL does not, so
    // they fit the local file only.
    QStringList statements;
    for (const char* table :
         {"sessions", "session_ends", "journal_entries", "journal_outcomes", "database_identity"}) {
        for (const char* trigger : {"no_update", "no_delete", "guard"})
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1_%2")
                              .arg(QLatin1String(table), QLatin1String(trigger));
    }
    return statements;
}

// The way of tampering also decides how a row's arguments are read. Sql and WorkshopSql take a
// list of statements. Rehash takes the place, the column, the new value and optionally "onward".
// FileBytes takes the bytes to look for and the bytes to put there.
enum class Tamper {
    Sql,         // statements through a plain SQLite connection of another program
    Rehash,      // another program that knows the encoding writes hashes anew
    FileBytes,   // bytes of the file changed in place
    WorkshopSql, // statements of the workshop database's owner
};

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type: a
// regular file's 0100600 becomes 0600. A failing stat gives 0, which matches neither 0700 nor
// 0600, so a missing path fails the comparison in the caller.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// chmod sets exactly the bits it is given, whatever the umask is, which creating a file or folder
// would not do. A path that does not exist gives false.
bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// These let QVariant carry the two enums through the columns of a data table. The macro
// specialises a Qt template, so it has to stand at global scope, after the unnamed namespace is
// closed.
Q_DECLARE_METATYPE(Tamper)
Q_DECLARE_METATYPE(ChainProblem)

class JournalChainTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void anUntouchedJournalIsIntactUpToItsHead();
    void verifyNamesTheFirstChangedRow_data();
    void verifyNamesTheFirstChangedRow();
    void aDamagedFileIsReportedAsSuchNeverACrash_data();
    void aDamagedFileIsReportedAsSuchNeverACrash();
    void verifyLeavesAFileOfAnotherVersionAsItIsAndSaysWhy_data();
    void verifyLeavesAFileOfAnotherVersionAsItIsAndSaysWhy();
    void theAnchorIsNamedOrItsAbsenceSaidPlainly_data();
    void theAnchorIsNamedOrItsAbsenceSaidPlainly();

    void copiesGoInChainOrderAndEachBatchIsWhole_data();
    void copiesGoInChainOrderAndEachBatchIsWhole();
    void copyingAgainInsertsNothingTwice();
    void twoProgramsCopyingAtOnceInsertEachRowOnce();
    void aCopyKilledInTheMiddleOfABatchLeavesEveryEntryThereExactlyOnce();
    void theBacklogIsWhatTheWorkshopDoesNotHold();

    void theBenchesRoleMayOnlyInsertAndRead_data();
    void theBenchesRoleMayOnlyInsertAndRead();
    void setUpMakesTheBenchesRoleWhenItMayAndSaysWhatItDid();
    void setUpRefusesARoleItCannotUse_data();
    void setUpRefusesARoleItCannotUse();

    void theRecordsArePrivateToTheUser_data();
    void theRecordsArePrivateToTheUser();

private:
    // Runs the child program's `mode` on `local`'s file; its first line of output.
    QByteArray runChild(const Location& local, const QString& mode, const QStringList& arguments)
    {
        // The empty prefix accepts whatever line comes first. The result of finish() is not looked
        // at, since callers judge by that line: "done" when the work went through, otherwise the
        // text of the refusal.
        Child child(m_databases.environmentFor(local), QStringList{kProgram, mode} + arguments);
        const QByteArray line = child.waitForLine(QByteArray());
        child.finish();
        return line;
    }

    // One set of databases serves the whole run. Tests stay apart because each asks for a new
    // location, but roles belong to the PostgreSQL server and outlive a single test, so statements
    // that create them must cope with finding them there.
    TestDatabases m_databases;
};

// Qt Test runs this once before the first test, and a failure here keeps the tests from running at
// all, so they may take working databases for granted.
void JournalChainTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

// ---- verify --------------------------------------------------------------------------------

void JournalChainTest::anUntouchedJournalIsIntactUpToItsHead()
{
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    QVERIFY(writeJournal(local));
    // Without a second database there is nothing to compare with, so the result rests on the chain
    // alone. rowsChecked counts all 12 places, while entries counts only the five journal entries
    // among them, not their outcomes or the session's rows.
    const VerifyReport report = verifyJournal(local);
    QVERIFY2(report.intact(), qPrintable(reportText(report)));
    QCOMPARE(report.rowsChecked, 12);
    QCOMPARE(report.chains.size(), 1);
    QCOMPARE(report.chains[0].entries, 5);
    QCOMPARE(report.chains[0].headSeq, 12);
    Fault fault;
    QCOMPARE(report.chains[0].dbId, databaseId(local, fault).value_or(QString()));
    // The head is the end's own hash, as stored.
    QSqlQuery head(local.connection());
    // One session was written, so the table holds a single row, and that row is the last place of
    // the chain. Its stored hash must therefore be the head that the report prints for the user to
    // note down.
    QVERIFY(head.exec(QStringLiteral("SELECT row_hash FROM session_ends")) && head.next());
    QCOMPARE(report.chains[0].headHash, head.value(0).toString());
    const QStringList lines = report.lines();
    QCOMPARE(lines.value(0), QStringLiteral("Journal intact: 12 rows checked (5 entries)."));
    QVERIFY2(
        lines.value(1).contains(QStringLiteral("seq 12, hash %1").arg(report.chains[0].headHash)),
        qPrintable(lines.join(QLatin1Char('\n'))));
}

void JournalChainTest::verifyNamesTheFirstChangedRow_data()
{
    QTest::addColumn<Tamper>("tamper");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("guarded"); // the database refuses it while its triggers are there
    QTest::addColumn<bool>("withCopy");
    QTest::addColumn<ChainProblem>("problem");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<QString>("kind");
    // Left empty where the row is known but the column is not. A row's hash covers the row as a
    // whole and shows only that something in it differs; naming the column takes a copy with the
    // old value to compare with.
    QTest::addColumn<QString>("field");

    // Place 6 holds "typed-3". Its stored row_hash is left alone and so no longer fits the
    // contents, while the links to places 5 and 7 still match. The next two rows run this same
    // statement, and only the one with a copy expects "typed_text" as the field.
    const QString updateEntry =
        QStringLiteral("UPDATE journal_entries SET typed_text = 'typed-X' WHERE chain_seq = 6");
    QTest::newRow("update, triggers dropped")
        << Tamper::Sql << QStringList{updateEntry} << true << false << ChainProblem::FieldChanged
        << qint64(6) << "entry"
        << "";
    QTest::newRow("update, triggers dropped, a copy in the workshop")
        << Tamper::Sql << QStringList{updateEntry} << true << true << ChainProblem::FieldChanged
        << qint64(6) << "entry"
        << "typed_text";
    // All columns are taken over as they are except typed_text. SQLite runs delete triggers for a
    // row that REPLACE pushes out only when recursive_triggers is on, so triggers on update and
    // delete alone would not be enough to refuse this with that setting off.
    QTest::newRow("REPLACE an entry")
        << Tamper::Sql
        << QStringList{QStringLiteral(
               "REPLACE INTO journal_entries SELECT id, uid, db_id, chain_seq, prev_hash, "
               "row_hash, "
               "session_uid, at_utc_ms, host, user_name, port_entry, device_path, source, command, "
               "parameters, 'typed-X', encoded_value, frame_hex, board_identity FROM "
               "journal_entries WHERE chain_seq = 4")}
        << true << false << ChainProblem::FieldChanged << qint64(4) << "entry"
        << "";
    // Place 11 is the outcome of the entry that never got its reply. Turning it into "OK" would
    // claim a success that was never seen, and the copy still holds the old value, so the column
    // can be named.
    QTest::newRow("INSERT OR REPLACE an outcome")
        << Tamper::Sql
        << QStringList{QStringLiteral(
               "INSERT OR REPLACE INTO journal_outcomes SELECT id, uid, db_id, chain_seq, "
               "prev_hash, row_hash, entry_uid, at_utc_ms, 'OK', reply_hex FROM journal_outcomes "
               "WHERE chain_seq = 11")}
        << true << true << ChainProblem::FieldChanged << qint64(11) << "outcome"
        << "outcome";
    // Only place 1 is gone and places 2 to 12 remain, so this is a missing row and not a cut-off
    // tail. The copy still has the row, and the report is expected to give its kind.
    QTest::newRow("a deleted session")
        << Tamper::Sql << QStringList{QStringLiteral("DELETE FROM sessions")} << true << true
        << ChainProblem::MissingRow << qint64(1) << "session"
        << "";
    // There is no copy here, and a gap at place 8 does not show what stood in it, so the expected
    // kind is empty.
    QTest::newRow("a deleted entry")
        << Tamper::Sql
        << QStringList{QStringLiteral("DELETE FROM journal_entries WHERE chain_seq = 8")} << true
        << false << ChainProblem::MissingRow << qint64(8) << ""
        << "";
    // Entries 4 and 6 trade places along with their hashes. Adding 1000 first takes both off their
    // places, so neither is moved onto one the other still holds; "s.uid <> journal_entries.uid"
    // then picks the other of the two. The links run on unbroken, but the contents at place 4 no
    // longer fit the hash there. A temporary table lives only in its own connection, so the three
    // statements must go to one child run.
    QTest::newRow("a reordered pair")
        << Tamper::Sql
        << QStringList{QStringLiteral("CREATE TEMP TABLE swap AS SELECT uid, chain_seq, prev_hash, "
                                      "row_hash FROM journal_entries WHERE chain_seq IN (4, 6)"),
                       QStringLiteral("UPDATE journal_entries SET chain_seq = chain_seq + 1000 "
                                      "WHERE chain_seq IN (4, 6)"),
                       QStringLiteral("UPDATE journal_entries SET (chain_seq, prev_hash, "
                                      "row_hash) = (SELECT s.chain_seq, s.prev_hash, s.row_hash "
                                      "FROM swap s WHERE s.uid <> journal_entries.uid) WHERE "
                                      "chain_seq IN (1004, 1006)")}
        << true << false << ChainProblem::FieldChanged << qint64(4) << "entry"
        << "";
    // The forged outcome takes over the place and both hashes of entry 6 but sits in another
    // table, so two rows now claim one place. The report has to name the outcome as the row too
    // many, not the entry that was there before.
    QTest::newRow("a row slipped in at a place that is taken")
        << Tamper::Sql
        << QStringList{QStringLiteral(
               "INSERT INTO journal_outcomes (uid, db_id, chain_seq, prev_hash, row_hash, "
               "entry_uid, at_utc_ms, outcome, reply_hex) SELECT 'forged', db_id, chain_seq, "
               "prev_hash, row_hash, 'no-such-entry', at_utc_ms, 'OK', NULL FROM journal_entries "
               "WHERE "
               "chain_seq = 6")}
        << true << false << ChainProblem::InsertedRow << qint64(6) << "outcome"
        << "";
    // Row 8 gets a prev_hash that is not the hash of row 7, and its own hash is written anew to
    // fit. The row is therefore sound by itself and only the link to its predecessor fails, which
    // is why the expected problem is not a changed field.
    QTest::newRow("a broken link")
        << Tamper::Rehash
        << QStringList{QStringLiteral("8"), QStringLiteral("prev_hash"), QString(64, u'0')} << true
        << false << ChainProblem::BrokenLink << qint64(8) << "entry"
        << "";
    // Places 10, 11 and 12 go, one from each table. What is left, 1 to 9, is a complete chain in
    // itself, so only the workshop's copy can tell that it once went further. The first place lost
    // is 10, an entry.
    QTest::newRow("a cut-off tail, a copy in the workshop")
        << Tamper::Sql
        << QStringList{QStringLiteral("DELETE FROM session_ends WHERE chain_seq >= 10"),
                       QStringLiteral("DELETE FROM journal_outcomes WHERE chain_seq >= 10"),
                       QStringLiteral("DELETE FROM journal_entries WHERE chain_seq >= 10")}
        << true << true << ChainProblem::CutOffTail << qint64(10) << "entry"
        << "";
    // An emptied journal has no gap and no wrong hash. It counts as a tail cut off from place 1
    // on, and it takes the copy to see it.
    QTest::newRow("everything deleted, a copy in the workshop")
        << Tamper::Sql
        << QStringList{QStringLiteral("DELETE FROM session_ends"),
                       QStringLiteral("DELETE FROM journal_outcomes"),
                       QStringLiteral("DELETE FROM journal_entries"),
                       QStringLiteral("DELETE FROM sessions")}
        << true << true << ChainProblem::CutOffTail << qint64(1) << "session"
        << "";
    // With "onward" the hashes after place 6 are written anew as well, so the local chain agrees
    // with itself from end to end. Hashes alone cannot show this change; the difference from the
    // copy does, and it also gives the column.
    QTest::newRow("a chain recomputed after a change, a copy in the workshop")
        << Tamper::Rehash
        << QStringList{QStringLiteral("6"), QStringLiteral("typed_text"), QStringLiteral("typed-X"),
                       QStringLiteral("onward")}
        << true << true << ChainProblem::DiffersFromCopy << qint64(6) << "entry"
        << "typed_text";
    // Not guarded, because triggers run for statements and not for bytes written into the file
    // from outside. Both texts are seven bytes long, so nothing in the file moves and it stays a
    // readable database with one altered value.
    QTest::newRow("a byte changed inside an entry in the file")
        << Tamper::FileBytes << QStringList{QStringLiteral("typed-3"), QStringLiteral("typed-Z")}
        << false << false << ChainProblem::FieldChanged << qint64(6) << "entry"
        << "";
    // The first statement switches the triggers off and the second makes the change, an order the
    // test relies on when it leaves out the first to see the refusal. The workshop's copy is then
    // verified by itself, with nothing to compare it with, so no column is named.
    QTest::newRow("the workshop's owner disables the triggers and changes its copy")
        << Tamper::WorkshopSql
        << QStringList{QStringLiteral("ALTER TABLE journal_entries DISABLE TRIGGER USER"),
                       QStringLiteral("UPDATE journal_entries SET typed_text = 'typed-X' WHERE "
                                      "chain_seq = 6")}
        << true << true << ChainProblem::FieldChanged << qint64(6) << "entry"
        << "";
}

void JournalChainTest::verifyNamesTheFirstChangedRow()
{
    QFETCH(Tamper, tamper);
    QFETCH(QStringList, arguments);
    QFETCH(bool, guarded);
    QFETCH(bool, withCopy);
    QFETCH(ChainProblem, problem);
    QFETCH(qint64, seq);
    QFETCH(QString, kind);
    QFETCH(QString, field);

    const Location localAt = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    const Location workshopAt = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    {
        // The inner scope ends the test's own use of both databases before another program changes
        // them.
        Database local(localAt);
        QVERIFY(writeJournal(local));
        if (withCopy) {
            Database workshop(workshopAt);
            QString error;
            QVERIFY2(test::copyAll(local, workshop, error), qPrintable(error));
        }
    }
    // Both databases are opened anew on each call, so a report shows what is stored now and not
    // what an earlier connection had seen. For WorkshopSql the workshop's copy is itself the
    // journal under examination; otherwise it serves, if at all, as the anchor for the local one.
    const auto verifyNow = [&] {
        Database local(localAt);
        Database workshop(workshopAt);
        if (tamper == Tamper::WorkshopSql)
            return verifyJournal(workshop);
        return verifyJournal(local, withCopy ? &workshop : nullptr);
    };
    // Stops at the first statement that fails and returns its error text; an empty string means
    // that all of them went through.
    const auto runOnWorkshop = [&](const QStringList& statements) {
        QString refused;
        for (const QString& statement : statements) {
            QString error;
            if (!m_databases.cluster().execute(workshopAt.databaseName, statement, error))
                return error;
        }
        return refused;
    };

    if (guarded) {
        // With the database's own rules in place the change is refused, and nothing changed.
        QString refusal;
        // mid(1) leaves out the statement that disables the triggers, so the UPDATE meets them.
        // The child programs get their arguments unchanged, since the local file's triggers are
        // still in place at this point.
        if (tamper == Tamper::WorkshopSql)
            refusal = runOnWorkshop(arguments.mid(1));
        else
            refusal = QString::fromUtf8(runChild(localAt,
                                                 tamper == Tamper::Rehash ? QStringLiteral("rehash")
                                                                          : QStringLiteral("sql"),
                                                 arguments));
        // Just any error would not do: a mistyped statement fails too. The text has to be that of
        // the append-only rule, and the check after it shows that a refusal partway through a list
        // leaves the journal intact.
        QVERIFY2(refusal.contains(QLatin1String("append-only")), qPrintable(refusal));
        const VerifyReport untouched = verifyNow();
        QVERIFY2(untouched.intact(), qPrintable(reportText(untouched)));
        // The workshop needs no such step, since its own list of statements begins by disabling
        // the triggers.
        if (tamper != Tamper::WorkshopSql)
            QCOMPARE(runChild(localAt, QStringLiteral("sql"), dropGuards()), QByteArray("done"));
    }

    switch (tamper) {
    case Tamper::Sql:
        QCOMPARE(runChild(localAt, QStringLiteral("sql"), arguments), QByteArray("done"));
        break;
    case Tamper::Rehash:
        QCOMPARE(runChild(localAt, QStringLiteral("rehash"), arguments), QByteArray("done"));
        break;
    case Tamper::WorkshopSql: {
        const QString refused = runOnWorkshop(arguments);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        break;
    }
    case Tamper::FileBytes: {
        // The write-ahead log emptied into the file first, so the row is in the file itself.
        QCOMPARE(runChild(localAt, QStringLiteral("sql"),
                          {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")}),
                 QByteArray("done"));
        QFile file(localAt.sqlitePath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const QByteArray from = arguments[0].toUtf8();
        // Exactly one hit is needed. With none the file would stay unchanged, and with more the
        // replacement would also touch bytes outside the row that is meant.
        QCOMPARE(bytes.count(from), 1);
        bytes.replace(from, arguments[1].toUtf8());
        // readAll leaves the position at the end of the file, and writing from there would append
        // a second copy of the database instead of overwriting the first.
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        break;
    }
    }

    const VerifyReport report = verifyNow();
    QVERIFY2(!report.intact(), qPrintable(reportText(report)));
    // Checked before the finding is dereferenced below. A report can also fail to be intact
    // because the journal could not be read, and then there need be no finding.
    QVERIFY2(report.finding, qPrintable(reportText(report)));
    QCOMPARE(report.finding->problem, problem);
    QCOMPARE(report.finding->row.chainSeq, seq);
    QCOMPARE(report.finding->row.kind, kind);
    QCOMPARE(report.finding->field, field);
    const QString first = report.lines().value(0);
    QVERIFY2(first.startsWith(QLatin1String("Journal changed: ")), qPrintable(first));
    QVERIFY2(first.contains(QStringLiteral("seq %1").arg(seq)), qPrintable(first));
    if (!field.isEmpty())
        QVERIFY2(first.contains(field), qPrintable(first));
}

void JournalChainTest::aDamagedFileIsReportedAsSuchNeverACrash_data()
{
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QByteArray>("bytes");
    // The third row uses -2, which stands for half of the length the file has at that moment,
    // since the length is not known when this table is filled.
    QTest::addColumn<qint64>("truncateTo"); // -1: the file keeps its length
    // SQLite's file header is the first 100 bytes of the file. The next row instead aims at offset
    // 4096, where the second page starts with pages of 4096 bytes, so the file still looks like a
    // database until that page is read.
    QTest::newRow("the header overwritten") << qint64(0) << QByteArray(100, '\x5a') << qint64(-1);
    QTest::newRow("a page's header overwritten")
        << qint64(4096) << QByteArray(16, '\xff') << qint64(-1);
    QTest::newRow("cut to half its length") << qint64(0) << QByteArray() << qint64(-2);
}

void JournalChainTest::aDamagedFileIsReportedAsSuchNeverACrash()
{
    QFETCH(qint64, at);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, truncateTo);
    const Location localAt = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    {
        Database local(localAt);
        QVERIFY(writeJournal(local));
        // Enough rows for several pages.
        Journal journal(local, kProgram);
        // The 200 polls are there for their bulk only. The file has to exceed three pages of 4096
        // bytes, 12288 in all, so that the overwritten page lies well inside it and halving it
        // really cuts pages away.
        Recorder recorder(journal);
        QString problem;
        QVERIFY(recorder.start({}, problem));
        for (int i = 0; i < 200; ++i)
            recorder.recordAt(1797397440000 + i, 1, QStringLiteral("Basic Parameters"),
                              {{QStringLiteral("Text10(0)"), QString::number(i)}});
        recorder.stop();
    }
    // Pages still in the write-ahead log take precedence over those in the file. Without emptying
    // it, SQLite could read good pages from the log and the damage below would go unseen.
    QCOMPARE(runChild(localAt, QStringLiteral("sql"),
                      {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")}),
             QByteArray("done"));
    QFile file(localAt.sqlitePath);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.size() > 3 * 4096);
    if (truncateTo == -2) {
        QVERIFY(file.resize(file.size() / 2));
    } else {
        QVERIFY(file.seek(at));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    file.close();

    Database local(localAt);
    const VerifyReport report = verifyJournal(local, nullptr);
    QVERIFY2(report.finding, qPrintable(reportText(report)));
    QCOMPARE(report.finding->problem, ChainProblem::DamagedFile);
    QVERIFY2(report.lines().value(0).contains(QLatin1String("damaged")),
             qPrintable(reportText(report)));
    // Whatever else opens it says the same, with what to do.
    Database other(localAt);
    Fault fault;
    // Opening reads only part of the file, so it may succeed when the damage lies in a page it has
    // no need of. The advice to the user is therefore checked only when opening fails.
    if (!other.open(fault)) {
        QCOMPARE(fault.kind, Failure::Damaged);
        const QString text = problemText(text::kRecordsNotRead, localAt, fault);
        QVERIFY2(text.contains(QLatin1String("Keep a copy of the damaged file")), qPrintable(text));
    }
}

void JournalChainTest::verifyLeavesAFileOfAnotherVersionAsItIsAndSaysWhy_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("says");
    // Version 3 is the last without a chain (a file of version 4 is checked as it is).
    QTest::newRow("older") << 3 << "no hash chain yet";
    // Computed from kSchemaVersion, so the row stays one step ahead when the schema grows.
    QTest::newRow("newer") << kSchemaVersion + 1 << "this program knows versions up to";
}

void JournalChainTest::verifyLeavesAFileOfAnotherVersionAsItIsAndSaysWhy()
{
    QFETCH(int, version);
    QFETCH(QString, says);
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Fault fault;
    QVERIFY(database.connect(fault));
    // The file is brought to the wanted version by hand. For "older" the minimum is 3 and
    // migration stops there; for "newer" it goes as far as this program knows, and the version
    // beyond that exists only as a row added to schema_version below.
    QVERIFY2(migrate(database, std::min(version, kSchemaVersion), fault), qPrintable(fault.cause));
    if (version > kSchemaVersion) {
        QCOMPARE(execute(database,
                         QStringLiteral("INSERT INTO schema_version (version, applied_utc_ms) "
                                        "VALUES (?, 0)"),
                         {version}),
                 QString());
    }
    const VerifyReport report = verifyJournal(database, nullptr);
    // A file of another version is not a changed journal: the report says that it could not be
    // read and gives the reason in its fault, not a finding about a row.
    QVERIFY(!report.readable);
    QVERIFY2(report.fault.cause.contains(says), qPrintable(report.fault.cause));
    QVERIFY2(report.lines().value(0).startsWith(QLatin1String("The journal could not be checked")),
             qPrintable(reportText(report)));
    // Verifying must not migrate the file on the way. A file at version 3 has to be at 3
    // afterwards, or the check would have altered the very thing it was asked to examine.
    QCOMPARE(schemaVersion(database, fault), std::optional<int>(version));
}

// The four situations a local journal can be in towards the workshop. They go through the data
// table as int, which needs no metatype declaration.
enum class Anchor { None, Unreachable, NoCopyYet, Copied };

void JournalChainTest::theAnchorIsNamedOrItsAbsenceSaidPlainly_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<AnchorState>("state");
    QTest::addColumn<QString>("says");
    QTest::newRow("no workshop configured")
        << int(Anchor::None) << AnchorState::NoWorkshop << "No anchor: no workshop database";
    QTest::newRow("workshop unreachable")
        << int(Anchor::Unreachable) << AnchorState::Unreachable << "No anchor: the PostgreSQL";
    QTest::newRow("nothing copied yet")
        << int(Anchor::NoCopyYet) << AnchorState::NoCopy << "No anchor yet";
    QTest::newRow("copied") << int(Anchor::Copied) << AnchorState::Agrees
                            << "Anchor: the workshop database holds this chain up to seq 12 and "
                               "agrees with it.";
}

void JournalChainTest::theAnchorIsNamedOrItsAbsenceSaidPlainly()
{
    QFETCH(int, anchor);
    QFETCH(AnchorState, state);
    QFETCH(QString, says);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    QVERIFY(writeJournal(local));
    Location workshopAt = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    // Only the port is changed, to one that was free a moment ago, so the address is well formed
    // but no server is expected to answer there.
    if (anchor == int(Anchor::Unreachable))
        workshopAt.port = test::freeLocalPort();
    Database workshop(workshopAt);
    if (anchor == int(Anchor::Copied)) {
        QString error;
        QVERIFY2(test::copyAll(local, workshop, error), qPrintable(error));
    }
    const VerifyReport report =
        verifyJournal(local, anchor == int(Anchor::None) ? nullptr : &workshop);
    // A missing anchor is no finding. In all four situations the local chain is sound and must be
    // reported as intact; only the last line and the anchor state tell how much stands behind
    // that.
    QVERIFY2(report.intact(), qPrintable(reportText(report)));
    QCOMPARE(report.anchor, state);
    // The anchor's place is the head, 12, when a copy exists and 0 when there is none, so 0 must
    // not be taken for a place in the chain.
    QCOMPARE(report.anchorSeq, anchor == int(Anchor::Copied) ? 12 : 0);
    QVERIFY2(report.lines().last().startsWith(says), qPrintable(reportText(report)));
}

// ---- the copy --------------------------------------------------------------------------------

void JournalChainTest::copiesGoInChainOrderAndEachBatchIsWhole_data()
{
    QTest::addColumn<int>("batch");
    QTest::newRow("one row a batch") << 1;
    QTest::newRow("five rows a batch") << 5;
    QTest::newRow("all at once") << kCopyBatchRows;
}

void JournalChainTest::copiesGoInChainOrderAndEachBatchIsWhole()
{
    QFETCH(int, batch);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    QVERIFY(writeJournal(local));
    {
        // A second session in the same file. It makes no entries, so it adds only its start and
        // its end to the chain, at places 13 and 14; the recording and its polls are copied too
        // but stand outside the chain.
        Journal journal(local, kProgram);
        Recorder recorder(journal);
        QString problem;
        QVERIFY(recorder.start({}, problem));
        for (int i = 0; i < 7; ++i)
            recorder.recordAt(1797397440000 + 500 * i, 1, QStringLiteral("Basic Parameters"),
                              {{QStringLiteral("Text10(0)"), QString::number(i)},
                               {QStringLiteral("Text10(1)"), QStringLiteral("220.%1").arg(i)}});
        recorder.stop();
    }
    // Two sessions of 12 + 2 chained rows, a recording, seven polls.
    const qint64 chained = 14;
    Database workshop(m_databases.fresh(QString::fromLatin1(test::kPostgres)));
    Fault fault;
    CopyOptions options;
    options.maxRows = batch;
    qint64 copied = 0;
    int batches = 0;
    // Runs until a batch copies nothing. An empty result is a failure with its cause in fault,
    // which is not the same as a result of 0 rows.
    for (;;) {
        const std::optional<int> rows = copyBatch(local, workshop, fault, options);
        QVERIFY2(rows, qPrintable(fault.cause));
        if (*rows == 0)
            break;
        QVERIFY(*rows <= batch);
        copied += *rows;
        ++batches;
        // After every batch the workshop holds the start of the chain and nothing past a gap:
        // its copy checks out on its own, and polls only come once the chain is all there.
        const VerifyReport report = verifyJournal(workshop);
        QVERIFY2(report.intact(), qPrintable(reportText(report)));
        const qint64 held = report.rowsChecked;
        // With batches of five, 15 rows are copied after the third: the 14 chained ones and the
        // recording, so no poll yet. After the fourth it is 20, which makes five polls and ten
        // readings.
        QCOMPARE(held, std::min<qint64>(copied, chained));
        const std::optional<qint64> polls = rowCount(workshop, "polls");
        QCOMPARE(polls, std::optional<qint64>(std::max<qint64>(0, copied - chained - 1)));
        // Each poll was recorded with two values. Readings are not counted as rows of a batch, so
        // they must arrive in the same batch as their poll, and a poll without them would show
        // here.
        QCOMPARE(rowCount(workshop, "readings"), std::optional<qint64>(2 * *polls));
    }
    QCOMPARE(copied, chained + 1 + 7);
    // Division rounded up: 22 rows in batches of five give (22 + 4) / 5 = 5, the last one holding
    // two rows. The final call that copied nothing left the loop before it was counted.
    QCOMPARE(batches, int((copied + batch - 1) / batch));
    const VerifyReport anchored = verifyJournal(local, &workshop);
    QVERIFY2(anchored.intact(), qPrintable(reportText(anchored)));
    QCOMPARE(anchored.anchor, AnchorState::Agrees);
    QCOMPARE(anchored.anchorSeq, chained);
}

void JournalChainTest::copyingAgainInsertsNothingTwice()
{
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    QVERIFY(writeJournal(local));
    Database workshop(m_databases.fresh(QString::fromLatin1(test::kPostgres)));
    QString error;
    QCOMPARE(test::copyAll(local, workshop, error), std::optional<int>(12));
    QCOMPARE(test::copyAll(local, workshop, error), std::optional<int>(0));
    // Copied by a second workshop connection as if nothing had been copied: the same rows are
    // offered again, and none is taken twice.
    const std::optional<qint64> before = rowCount(workshop, "journal_entries");
    {
        Database again(workshop.location());
        Fault fault;
        QVERIFY(again.open(fault));
        // The table's own rows are offered to it again under the same uid. The id is left out of
        // the column list, so it is the uid that decides about a conflict. An empty string from
        // execute means success, so skipping the rows must not count as an error.
        QCOMPARE(execute(again, QStringLiteral("INSERT INTO journal_entries (uid, db_id, "
                                               "chain_seq, prev_hash, row_hash, session_uid, "
                                               "at_utc_ms, host, user_name, port_entry, "
                                               "device_path, source, command, parameters, "
                                               "typed_text, encoded_value, frame_hex, "
                                               "board_identity) SELECT uid, db_id, chain_seq, "
                                               "prev_hash, row_hash, session_uid, at_utc_ms, "
                                               "host, user_name, port_entry, device_path, source, "
                                               "command, parameters, typed_text, encoded_value, "
                                               "frame_hex, board_identity FROM journal_entries ON "
                                               "CONFLICT (uid) DO NOTHING")),
                 QString());
    }
    QCOMPARE(rowCount(workshop, "journal_entries"), before);
    QCOMPARE(rowCount(workshop, "journal_entries"), std::optional<qint64>(5));
    QCOMPARE(rowCount(workshop, "journal_outcomes"), std::optional<qint64>(5));
}

void JournalChainTest::twoProgramsCopyingAtOnceInsertEachRowOnce()
{
    const Location localAt = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    {
        Database local(localAt);
        QVERIFY(writeJournal(local));
        Journal journal(local, kProgram);
        Recorder recorder(journal);
        QString problem;
        QVERIFY(recorder.start({}, problem));
        for (int i = 0; i < 60; ++i)
            recorder.recordAt(1797397440000 + 500 * i, 1, QStringLiteral("Basic Parameters"),
                              {{QStringLiteral("Text10(0)"), QString::number(i)}});
        recorder.stop();
    }
    const Location workshopAt = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    const QProcessEnvironment environment = m_databases.environmentWith(localAt, workshopAt);
    // Both children are started before either is waited for, so that their copying can overlap.
    // Batches of three and four end at different rows, which makes them meet in the middle of each
    // other's batches, not just at common borders.
    Child first(environment, {kProgram, QStringLiteral("copy"), QStringLiteral("3")});
    Child second(environment, {kProgram, QStringLiteral("copy"), QStringLiteral("4")});
    QVERIFY2(first.finish(), first.errorOutput().constData());
    QVERIFY2(second.finish(), second.errorOutput().constData());

    Database local(localAt);
    Database workshop(workshopAt);
    Fault fault;
    QVERIFY(local.open(fault) && workshop.open(fault));
    for (const char* table : {"sessions", "session_ends", "journal_entries", "journal_outcomes",
                              "recordings", "polls", "readings"}) {
        QCOMPARE(rowCount(workshop, table), rowCount(local, table));
    }
    // Equal totals could still hide one poll copied twice and another left out. As many different
    // uids as there are local polls rules that out.
    QCOMPARE(queryNumber(workshop, QStringLiteral("SELECT COUNT(DISTINCT uid) FROM polls")),
             rowCount(local, "polls"));
    const VerifyReport report = verifyJournal(local, &workshop);
    QVERIFY2(report.intact(), qPrintable(reportText(report)));
    QCOMPARE(report.anchor, AnchorState::Agrees);
}

void JournalChainTest::aCopyKilledInTheMiddleOfABatchLeavesEveryEntryThereExactlyOnce()
{
    const Location localAt = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    {
        Database local(localAt);
        QVERIFY(writeJournal(local));
    }
    const Location workshopAt = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    Database workshop(workshopAt);
    const QProcessEnvironment environment = m_databases.environmentWith(localAt, workshopAt);
    {
        Child copying(environment, {kProgram, QStringLiteral("copy"), QStringLiteral("5"),
                                    QStringLiteral("pause")});
        // The first batch is let through, the second killed with its rows written and not
        // committed.
        QVERIFY2(!copying.waitForLine("uncommitted").isNull(), copying.errorOutput().constData());
        // The paused child reports each batch before it commits and goes on when it reads a line,
        // so this newline lets the first batch of five be committed.
        copying.process().write("\n");
        QVERIFY2(!copying.waitForLine("uncommitted").isNull(), copying.errorOutput().constData());
        copying.killHard();
    }
    Fault fault;
    QVERIFY(workshop.open(fault));
    const VerifyReport half = verifyJournal(workshop);
    QVERIFY2(half.intact(), qPrintable(reportText(half)));
    // PostgreSQL rolls back a transaction whose connection is lost, so the five rows of the second
    // batch vanish and just the first five remain. They form an unbroken start of the chain, which
    // is why the copy is intact even now.
    QCOMPARE(half.rowsChecked, 5);

    // The next start copies what is left, whatever the killed one had begun.
    Child next(environment, {kProgram, QStringLiteral("copy"), QStringLiteral("5")});
    // Twelve rows less the five committed leave seven. A count of two would mean that the killed
    // batch had been taken for copied, which would leave a gap in the workshop.
    QCOMPARE(next.waitForLine("copied "), QByteArray("7"));
    QVERIFY(next.finish());
    Database local(localAt);
    QVERIFY(local.open(fault));
    QCOMPARE(rowCount(workshop, "journal_entries"), std::optional<qint64>(5));
    QCOMPARE(queryNumber(workshop, QStringLiteral("SELECT COUNT(DISTINCT uid) FROM "
                                                  "journal_entries")),
             std::optional<qint64>(5));
    QCOMPARE(rowCount(workshop, "journal_outcomes"), std::optional<qint64>(5));
    const VerifyReport report = verifyJournal(local, &workshop);
    QVERIFY2(report.intact(), qPrintable(reportText(report)));
    QCOMPARE(report.anchorSeq, 12);
}

void JournalChainTest::theBacklogIsWhatTheWorkshopDoesNotHold()
{
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    QVERIFY(writeJournal(local));
    Database workshop(m_databases.fresh(QString::fromLatin1(test::kPostgres)));
    Fault fault;
    std::optional<CopyMark> mark = readCopyMark(local, workshop, fault);
    QVERIFY2(mark, qPrintable(fault.cause));
    // Places start at 1, so a mark of 0 means that the workshop holds nothing of this chain and
    // the backlog is all of it.
    QCOMPARE(mark->chainSeq, 0);
    std::optional<CopyBacklog> backlog = copyBacklog(local, *mark, fault);
    QVERIFY2(backlog, qPrintable(fault.cause));
    QCOMPARE(backlog->entries, 5);
    QCOMPARE(backlog->rows, 12);
    const std::optional<qint64> started =
        queryNumber(local, QStringLiteral("SELECT started_utc_ms FROM sessions"));
    // The first row not copied is the session itself, so the age of the backlog is counted from
    // the session's start and not from its first entry.
    QCOMPARE(backlog->oldestUtcMs, started);

    // Five rows copied: the session and two entries with their outcomes.
    CopyOptions options;
    options.maxRows = 5;
    QCOMPARE(copyBatch(local, workshop, fault, options), std::optional<int>(5));
    // The backlog is counted from the mark it is given, so the mark has to be read again after
    // each copy. With the mark at 5, places 6 to 12 are left: seven rows, among them the entries
    // at 6, 8 and 10.
    mark = readCopyMark(local, workshop, fault);
    QVERIFY2(mark, qPrintable(fault.cause));
    QCOMPARE(mark->chainSeq, 5);
    backlog = copyBacklog(local, *mark, fault);
    QVERIFY2(backlog, qPrintable(fault.cause));
    QCOMPARE(backlog->entries, 3);
    QCOMPARE(backlog->rows, 7);
    QCOMPARE(backlog->oldestUtcMs,
             queryNumber(local, QStringLiteral("SELECT at_utc_ms FROM journal_entries WHERE "
                                               "chain_seq = 6")));

    // The entries not yet copied, as the journal window lists them beside the workshop's.
    QString problem;
    std::optional<QList<JournalRow>> uncopied =
        fetchUncopiedEntries(local, *mark, {}, std::nullopt, 100, problem);
    QVERIFY2(uncopied, qPrintable(problem));
    QStringList typed;
    for (const JournalRow& row : *uncopied)
        typed << row.typedText;
    // Newest first, as the list is shown. "typed-1" and "typed-2" are at places 2 and 4, at or
    // below the mark, and must not turn up again beside the workshop's own rows.
    QCOMPARE(typed, (QStringList{"typed-5", "typed-4", "typed-3"}));
    JournalFilter filter;
    // All entries of this journal were made for COM1. A filter that matches nothing gives an empty
    // list, which has to be told apart from the missing result of a failed query.
    filter.portEntry = QStringLiteral("COM2");
    uncopied = fetchUncopiedEntries(local, *mark, filter, std::nullopt, 100, problem);
    QVERIFY2(uncopied, qPrintable(problem));
    QVERIFY(uncopied->isEmpty());

    QString error;
    QVERIFY(test::copyAll(local, workshop, error));
    mark = readCopyMark(local, workshop, fault);
    backlog = copyBacklog(local, *mark, fault);
    QCOMPARE(backlog->rows, 0);
    // With nothing waiting there is no oldest row, and that is said by an absent value and not by
    // a time of 0.
    QCOMPARE(backlog->oldestUtcMs, std::nullopt);
}

// ---- the two roles -----------------------------------------------------------------------

void JournalChainTest::theBenchesRoleMayOnlyInsertAndRead_data()
{
    QTest::addColumn<QString>("statement");
    // Rights on the contents, on the triggers and on the tables themselves are tried in turn.
    // schema_version is in the list because a bench that could write there could make the other
    // programs believe in another version.
    const char* statements[] = {
        "UPDATE journal_entries SET typed_text = 'typed-X'",
        "DELETE FROM journal_entries",
        "TRUNCATE journal_outcomes",
        "ALTER TABLE journal_entries DISABLE TRIGGER USER",
        "DROP TRIGGER journal_entries_append_only ON journal_entries",
        "UPDATE recordings SET board_identity = 'another'",
        "DELETE FROM readings",
        "DROP TABLE readings",
        "DELETE FROM schema_version",
        "INSERT INTO schema_version (version, applied_utc_ms) VALUES (99, 0)",
        "ALTER TABLE sessions OWNER TO CURRENT_USER",
    };
    for (const char* statement : statements)
        QTest::newRow(statement) << QString::fromLatin1(statement);
}

// Runs once for each statement, with a new database each time but the same server. Roles are
// shared by all databases of a server, which is why their creation and the grant of membership
// first look whether it has been done already.
void JournalChainTest::theBenchesRoleMayOnlyInsertAndRead()
{
    QFETCH(QString, statement);
    test::PostgresCluster& cluster = m_databases.cluster();
    QString error;
    // An owner that is no superuser, and a bench's login in the benches' role.
    for (const char* sql :
         {"DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'workshop_owner') THEN "
          "CREATE ROLE workshop_owner LOGIN; END IF; END $$",
          "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'bench_7') THEN "
          "CREATE ROLE bench_7 LOGIN; END IF; END $$",
          // The benches' group, made by the server's administrator: the owner may not make roles.
          "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'vantrel_benches') "
          "THEN CREATE ROLE vantrel_benches NOLOGIN; END IF; END $$"})
        QVERIFY2(cluster.execute(QStringLiteral("postgres"), QLatin1String(sql), error),
                 qPrintable(error));
    const QString name = cluster.createDatabase(error);
    QVERIFY2(!name.isEmpty(), qPrintable(error));
    QVERIFY2(cluster.execute(QStringLiteral("postgres"),
                             QStringLiteral("ALTER DATABASE %1 OWNER TO workshop_owner").arg(name),
                             error),
             qPrintable(error));
    // A schema belongs to one database, so this statement is run inside the new one, while roles
    // and the ownership of databases are handled from "postgres". The owner needs the schema to
    // create its tables there without being a superuser.
    QVERIFY2(
        cluster.execute(name, QStringLiteral("ALTER SCHEMA public OWNER TO workshop_owner"), error),
        qPrintable(error));

    Database owner(Location::fromAddress(cluster.address(name, QStringLiteral("workshop_owner")),
                                         QStringLiteral("the test")));
    Fault fault;
    const std::optional<WorkshopSetup> setup =
        setUpWorkshop(owner, QStringLiteral("vantrel_benches"), fault);
    QVERIFY2(setup, qPrintable(fault.cause));
    // bench_7 is given no rights of its own. What it can do comes from its membership in the group
    // that the set-up has just granted rights to.
    QVERIFY2(cluster.execute(QStringLiteral("postgres"),
                             QStringLiteral("DO $$ BEGIN IF NOT pg_has_role('bench_7', "
                                            "'vantrel_benches', 'MEMBER') THEN GRANT "
                                            "vantrel_benches TO bench_7; END IF; END $$"),
                             error),
             qPrintable(error));

    Database bench(Location::fromAddress(cluster.address(name, QStringLiteral("bench_7")),
                                         QStringLiteral("the test")));
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    QVERIFY(writeJournal(local));
    QString copyError;
    // Shows the other half of the rule: inserting and reading are enough for a complete copy, so
    // the benches do not need more rights than these.
    QCOMPARE(test::copyAll(local, bench, copyError), std::optional<int>(12));
    QCOMPARE(connectedAsOwner(bench, fault), std::optional<bool>(false));
    QCOMPARE(connectedAsOwner(owner, fault), std::optional<bool>(true));

    // PostgreSQL checks privileges before a trigger gets to run, so the refusal must speak of
    // missing permission or, for altering and dropping, of ownership. A message from the
    // append-only triggers would not pass, since it would mean that the role had been granted too
    // much.
    const QString refused = execute(bench, statement);
    QVERIFY2(refused.contains(QLatin1String("permission denied")) ||
                 refused.contains(QLatin1String("must be owner")),
             qPrintable(refused));
    const VerifyReport report = verifyJournal(local, &bench);
    QVERIFY2(report.intact(), qPrintable(reportText(report)));
    QCOMPARE(report.anchor, AnchorState::Agrees);
    QCOMPARE(rowCount(bench, "journal_entries"), std::optional<qint64>(5));
}

void JournalChainTest::setUpMakesTheBenchesRoleWhenItMayAndSaysWhatItDid()
{
    Database owner(m_databases.emptyWorkshop());
    Fault fault;
    // Roles stay on the server when a database goes, so a fixed name might already be there and
    // roleCreated would be false. The current time in milliseconds keeps the name new.
    const QString role = QStringLiteral("benches_%1").arg(QDateTime::currentMSecsSinceEpoch());
    const std::optional<WorkshopSetup> setup = setUpWorkshop(owner, role, fault);
    QVERIFY2(setup, qPrintable(fault.cause));
    QCOMPARE(setup->versionBefore, 0);
    QCOMPARE(setup->versionAfter, kSchemaVersion);
    QVERIFY(setup->roleCreated);
    QCOMPARE(setup->lines.size(), 3);
    QVERIFY2(setup->lines[0].startsWith(QLatin1String("Created the workshop schema")),
             qPrintable(setup->lines[0]));
    QVERIFY2(setup->lines[1].contains(QStringLiteral("Created the role %1").arg(role)),
             qPrintable(setup->lines[1]));
    QVERIFY2(setup->lines[2].contains(QLatin1String("cannot change, delete or truncate")),
             qPrintable(setup->lines[2]));
    // Asks the server's own catalogue instead of trying statements, so a right granted on a table
    // that no other test touches shows up as well.
    QCOMPARE(queryNumber(owner,
                         QStringLiteral("SELECT COUNT(*) FROM information_schema.role_table_grants "
                                        "WHERE grantee = ? AND privilege_type IN ('UPDATE', "
                                        "'DELETE', 'TRUNCATE', 'TRIGGER', 'REFERENCES')"),
                         {role}),
             std::optional<qint64>(0));
    // One grant is counted for each table the role may insert into, nine in all. A new table that
    // the benches are to fill changes this number.
    QCOMPARE(queryNumber(owner,
                         QStringLiteral("SELECT COUNT(*) FROM information_schema.role_table_grants "
                                        "WHERE grantee = ? AND privilege_type = 'INSERT'"),
                         {role}),
             std::optional<qint64>(9));
}

void JournalChainTest::setUpRefusesARoleItCannotUse_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("says");
    // The name of a role cannot be bound as a parameter in CREATE ROLE or GRANT; it becomes part
    // of the statement's text. Hence only plain names are accepted, and one with a semicolon or a
    // leading digit is refused with a reason.
    QTest::newRow("not a plain name") << "benches; DROP TABLE sessions"
                                      << "is not a plain role name";
    QTest::newRow("starts with a digit") << "7benches"
                                         << "is not a plain role name";
    // The workshop is opened as the superuser here, which makes that role the owner. An owner has
    // full rights over its tables, so the limits meant for the benches could not hold for it.
    QTest::newRow("the owner itself")
        << QString::fromLatin1(test::PostgresCluster::kSuperuser) << "is the owner's own role";
}

void JournalChainTest::setUpRefusesARoleItCannotUse()
{
    QFETCH(QString, role);
    QFETCH(QString, says);
    Location location = m_databases.emptyWorkshop();
    QString error;
    if (says.contains(QLatin1String("may not make roles"))) {
        QVERIFY2(m_databases.cluster().execute(
                     QStringLiteral("postgres"),
                     QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname "
                                    "= 'workshop_owner') THEN CREATE ROLE workshop_owner LOGIN; "
                                    "END IF; END $$"),
                     error),
                 qPrintable(error));
        QVERIFY2(m_databases.cluster().execute(
                     location.databaseName,
                     QStringLiteral("ALTER SCHEMA public OWNER TO workshop_owner"), error),
                 qPrintable(error));
        location.userName = QStringLiteral("workshop_owner");
    }
    Database owner(location);
    Fault fault;
    QVERIFY(!setUpWorkshop(owner, role, fault));
    QVERIFY2(fault.cause.contains(says), qPrintable(fault.cause));
    // Set up again without it: the schema is made once, and a second run finds it so.
    const std::optional<WorkshopSetup> first = setUpWorkshop(owner, {}, fault);
    QVERIFY2(first, qPrintable(fault.cause));
    const std::optional<WorkshopSetup> second = setUpWorkshop(owner, {}, fault);
    QVERIFY2(second, qPrintable(fault.cause));
    // Equal versions mean that the second run had nothing to migrate. The first line has to say
    // so, instead of claiming again that the schema was created.
    QCOMPARE(second->versionBefore, second->versionAfter);
    QVERIFY2(second->lines.value(0).contains(QLatin1String("already")),
             qPrintable(second->lines.join(QLatin1Char('\n'))));
}

// ---- private records --------------------------------------------------------------------

void JournalChainTest::theRecordsArePrivateToTheUser_data()
{
    QTest::addColumn<int>("folderBefore"); // 0: there is none yet
    QTest::addColumn<int>("fileBefore");
    // One notice for the folder and one for the records file, if its mode had to be narrowed. What
    // the program creates itself is private from the start, so "made anew" expects none.
    QTest::addColumn<int>("notices");
    QTest::newRow("made anew") << 0 << 0 << 0;
    QTest::newRow("a folder others may read") << 0755 << 0 << 1;
    QTest::newRow("a file others may read") << 0700 << 0644 << 1;
    QTest::newRow("both") << 0775 << 0666 << 2;
    QTest::newRow("both private already") << 0700 << 0600 << 0;
}

void JournalChainTest::theRecordsArePrivateToTheUser()
{
    QFETCH(int, folderBefore);
    QFETCH(int, fileBefore);
    QFETCH(int, notices);
    const Location location = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    const QString folder = QFileInfo(location.sqlitePath).absolutePath();
    if (folderBefore != 0) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(setMode(folder, static_cast<mode_t>(folderBefore)));
    }
    if (fileBefore != 0) {
        // A file from an earlier version, written with a looser umask.
        {
            // Only the program can make a proper database file, so it is opened once and left
            // again before the modes are loosened.
            Database earlier(location);
            Fault fault;
            QVERIFY(earlier.open(fault));
        }
        // The log and shared-memory files may be gone after the last connection closed, so a
        // failing chmod is no error here.
        for (const char* suffix : {"", "-wal", "-shm"})
            setMode(location.sqlitePath + QLatin1String(suffix), static_cast<mode_t>(fileBefore));
        // The folder's mode is set a second time because opening the database above has already
        // made the folder private.
        QVERIFY(setMode(folder, static_cast<mode_t>(folderBefore)));
    }

    Database database(location);
    Fault fault;
    QVERIFY2(database.open(fault), qPrintable(fault.cause));
    Journal journal(database, kProgram);
    // Beginning a session writes to the database, so the "-wal" and "-shm" files exist while it is
    // open and their modes can be checked below along with that of the main file.
    QVERIFY(journal.begin(fault));
    const QStringList said = database.takeNotices();
    QCOMPARE(said.size(), notices);
    for (const QString& notice : said)
        QVERIFY2(notice.contains(QLatin1String("now private to you")), qPrintable(notice));
    QCOMPARE(modeOf(folder), mode_t(0700));
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString path = location.sqlitePath + QLatin1String(suffix);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(modeOf(path), mode_t(0600));
    }
    // Said once: the next start finds them private.
    database.close();
    QVERIFY(database.open(fault));
    QCOMPARE(database.takeNotices(), QStringList());
}

// Starts the tests with a QCoreApplication, so no display is needed. The include after it brings
// in the meta-object code, which has to be part of this source because the Q_OBJECT class is
// declared here and not in a header.
QTEST_GUILESS_MAIN(JournalChainTest)
#include "tst_journalchain.moc"
