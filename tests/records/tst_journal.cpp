// The calibration journal on both databases: every request is on record before it may go out,
// its outcome is added once, a crash leaves "unknown", and a journal that cannot be written
// refuses the request with a problem that says how to fix it.

#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/meterlink.h"
#include "link/requests.h"
#include "records/chain.h"
#include "records/chainverify.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/journalquery.h"
#include "records/processstamp.h"
#include "records/recordstexts.h"
#include "records/workshopcopy.h"
#include "records/workshopsetup.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::records;
using test::Child;
using test::execute;
using test::queryNumber;
using test::rowCount;
using test::TestDatabases;

namespace {

// The program name under which the tests in this process write, and the first argument of the
// child programs that have to count as the same program. Start-up recovery goes by this name, so
// tests that need a stranger use "vantrel-cli" instead.
const QString kProgram = QStringLiteral("vantrel");

// Reads one entry by its row id, which holds only within the database that gave it out. The
// warning puts the cause into the test log, because the caller gets nothing but an empty optional.
std::optional<JournalRow> entry(Database& database, qint64 id)
{
    QString problem;
    std::optional<JournalRow> row = readJournalEntry(database, id, problem);
    if (!row)
        qWarning("entry %lld: %s", id, qPrintable(problem));
    return row;
}

// Reads one entry by its uid, which stays the same when a row is copied from the bench's file into
// a workshop, while the row id may not. Use this for whatever comes from readerFor().
std::optional<JournalRow> entryByUid(Database& database, const QString& uid)
{
    QString problem;
    // The uid is bound to the placeholder, not pasted into the condition. The 2 leaves room for a
    // second match, so a duplicated uid fails the size test below instead of passing as a single
    // row.
    const std::optional<QList<JournalRow>> rows = fetchJournalPageWhere(
        database, {}, std::nullopt, 2, QStringLiteral("e.uid = ?"), {uid}, problem);
    if (!rows || rows->size() != 1) {
        qWarning("entry %s: %s", qPrintable(uid), qPrintable(problem));
        return std::nullopt;
    }
    return rows->first();
}

// An entry that is still open gives an empty string. The text for a missing entry keeps the two
// apart, so a comparison with QString() cannot pass just because the row is not there.
QString outcomeOf(Database& database, qint64 id)
{
    const std::optional<JournalRow> row = entry(database, id);
    return row ? row->outcome : QStringLiteral("(no entry)");
}

// A socket that takes connections and never answers them: the kernel completes the handshake,
// nothing reads or writes.
class SilentServer {
public:
    // Gets a listening socket on a port picked by the kernel. If a step fails, the port stays 0,
    // and a caller can check for that.
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port in the address is 0 and bind() picks a free one. getsockname() then
        // writes the chosen port back into the same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters: a socket must be bound before it can listen, and its port is known
        // only after bind(). Connections complete in the backlog although accept() is never
        // called, so a client connects and then waits for an answer.
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 8) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    // Closing the descriptor frees the port, so the server has to outlive the connection attempts
    // made against it.
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, by then perhaps one that belongs to
    // something else.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

// The journal tests share one set of test databases, but each test asks for fresh locations, so
// row counts and chain numbers can be compared as absolute values. Where a test has a `backend`
// column, the journal is still written into a SQLite file. The column decides only where the rows
// are read back: from that file, or from a workshop it was copied into.
class JournalTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before all the other slots. Below, a slot ending in _data supplies the rows
    // for the slot of the same name, which then runs once for each row.
    void initTestCase();

    void anAdmittedRequestIsCommittedWithEveryField_data();
    void anAdmittedRequestIsCommittedWithEveryField();
    void theBoardAndTheComEntryAreRecordedAsGiven_data();
    void theBoardAndTheComEntryAreRecordedAsGiven();
    void theOutcomeIsAddedOnceWhenKnown_data();
    void theOutcomeIsAddedOnceWhenKnown();
    void outcomesGoToTheRequestsInTheOrderTheyWentOut();
    void settlingAgainKeepsTheFirstOutcomeAndAddsNothing_data();
    void settlingAgainKeepsTheFirstOutcomeAndAddsNothing();
    void anOutcomeForAnEntryThatDoesNotExistIsRefused();
    void eachPortKeepsItsOwnPendingEntryAndBoard();
    void aClosedPortAndAnEndedRunLeaveOpenEntriesUnknown();

    void aProgramKilledRightAfterARequestLeavesItUnknownAtTheNextStart();
    void entriesOfAnotherProgramOrOfARunningOneAreLeftOpen();
    void aSessionIsClosedAsCrashedOnlyByItsOwnMachineWhenItsProcessIsGone_data();
    void aSessionIsClosedAsCrashedOnlyByItsOwnMachineWhenItsProcessIsGone();
    void severalProgramsWritingAtOnceLoseNothing();

    void aRequestIsRefusedWhenTheJournalCannotBeWritten_data();
    void aRequestIsRefusedWhenTheJournalCannotBeWritten();
    void aDatabaseFullToItsLimitRefusesTheRequest();
    void aDatabaseHeldByAnotherProgramRefusesWithinTheTimeOut();
    void anUnusableDatabaseAtStartUpIsReportedOnceAndTheRequestIsRefused();
    void aWorkshopThatCannotBeUsedNeverRefusesARequest_data();
    void aWorkshopThatCannotBeUsedNeverRefusesARequest();
    void aLostServerConnectionIsMadeAgainForTheNextCopy();
    void aServerThatDoesNotAnswerIsGivenUpWithinTheTimeOut();
    void thePasswordComesFromPgpassOrPgpassword_data();
    void thePasswordComesFromPgpassOrPgpassword();

private:
    // For PostgreSQL the copy is made during this call, so call it only after everything the test
    // wants to read has been written. Later writes to `local` do not show up in the reader.
    std::unique_ptr<Database> readerFor(const QString& backend, Database& local)
    {
        return m_databases.readerFor(backend, local);
    }

    // Holds the temporary folder and the cluster for the whole run. Database objects in the tests
    // are locals, so they are gone before this is.
    TestDatabases m_databases;
};

// When this fails, QTest runs none of the tests, so the others can rely on the isolated
// environment and a running cluster.
void JournalTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

// ---- entries and outcomes ----------------------------------------------------------------

void JournalTest::anAdmittedRequestIsCommittedWithEveryField_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("entry");
}

// Admits one request with every field filled and compares each field as read back, so a field that
// is dropped, swapped or re-encoded on the way in or during the copy shows up here.
void JournalTest::anAdmittedRequestIsCommittedWithEveryField()
{
    QFETCH(QString, backend);
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, kProgram);
    test::JournalWriter gate(journal);
    // The umlaut, the comma and the double quotes have to survive the text encoding of both
    // databases and the copy between them.
    gate.setBoardIdentity(QString::fromUtf8("Zähler 0815, \"rev B\""));

    GatedRequest request;
    request.letter = 'b';
    // Twelve bytes, expected further down as twelve upper-case pairs with a space between them.
    request.frame = QByteArray::fromHex("ff00620701010000003f00e0");
    request.source = QStringLiteral("Current / Voltage Calibration");
    request.parameters = QStringLiteral("phase B, region 10%, channel current");
    // The typed text and the encoded value are stored side by side. 0.5 is 0x3F000000 as a
    // single-precision float, and with the low byte first that is 00 00 00 3F, the same four bytes
    // as in the frame.
    request.typedText = QStringLiteral("0.5");
    request.encodedValue = QStringLiteral("00 00 00 3F");
    request.portEntry = QStringLiteral("COM2");
    request.devicePath = QStringLiteral("/dev/ttyS1");

    // The two clock readings enclose admit(), so the time stored in the entry must lie between
    // them, limits included.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QString problem;
    QVERIFY2(gate.admit(request, problem), qPrintable(problem));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(gate.pendingEntry());

    // Read through a connection of its own: what admit() wrote is committed, not just visible
    // to the connection that wrote it; and in the workshop, as copied there.
    const QString uid = entry(database, *gate.pendingEntry())->uid;
    std::unique_ptr<Database> reader = readerFor(backend, database);
    const std::optional<JournalRow> row = entryByUid(*reader, uid);
    QVERIFY(row);
    QVERIFY(row->atUtcMs >= before && row->atUtcMs <= after);
    QCOMPARE(row->host, QSysInfo::machineHostName());
    QVERIFY(!row->userName.isEmpty());
    QCOMPARE(row->program, kProgram);
    // journal.sessionId() is a row id of the local file. A workshop gives its copied rows ids of
    // its own, so the comparison makes sense only when the file itself is read.
    if (backend == QLatin1String(test::kSqlite))
        QCOMPARE(std::optional<qint64>(row->sessionId), journal.sessionId());
    // Checked for both backends: a copied row still names the database in which it was written,
    // and it keeps its place in that database's chain.
    QCOMPARE(row->dbId, journal.databaseId());
    QCOMPARE(row->chainSeq, 2); // after its session
    QCOMPARE(row->portEntry, QStringLiteral("COM2"));
    QCOMPARE(row->devicePath, QStringLiteral("/dev/ttyS1"));
    QCOMPARE(row->source, QStringLiteral("Current / Voltage Calibration"));
    QCOMPARE(row->command, QStringLiteral("b"));
    QCOMPARE(row->parameters, QStringLiteral("phase B, region 10%, channel current"));
    QCOMPARE(row->typedText, QStringLiteral("0.5"));
    QCOMPARE(row->encodedValue, QStringLiteral("00 00 00 3F"));
    QCOMPARE(row->frameHex, QStringLiteral("FF 00 62 07 01 01 00 00 00 3F 00 E0"));
    QCOMPARE(row->boardIdentity, QString::fromUtf8("Zähler 0815, \"rev B\""));
    // No outcome has been given yet, and the entry reads as open, not as "unknown".
    QCOMPARE(row->outcome, QString());
}

void JournalTest::theBoardAndTheComEntryAreRecordedAsGiven_data()
{
    TestDatabases::addBackendColumn();
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("portEntry");
    QTest::addColumn<QString>("recordedBoard");
    QTest::addColumn<bool>("portIsNull");
    // Each case is run for both backends, which gives three cases times two, six rows.
    for (const char* backend : {test::kSqlite, test::kPostgres}) {
        const QString b = QString::fromLatin1(backend);
        // An empty board identity is not stored as an empty text but as "not given", so a reader
        // of the journal sees that nothing was entered.
        QTest::addRow("no board %s", backend) << b << ""
                                              << "COM1"
                                              << "not given" << false;
        // An empty port entry becomes NULL, unlike the empty board above, which gets a text.
        QTest::addRow("no COM entry %s", backend) << b << "A-17"
                                                  << ""
                                                  << "A-17" << true;
        // The spaces at both ends, the quote and the semicolon must come back unchanged. Trimming
        // would lose the spaces, and a value pasted into a statement would break it.
        QTest::addRow("kept as typed %s", backend) << b << " 12/34 ' ; DROP TABLE x "
                                                   << "COM6"
                                                   << " 12/34 ' ; DROP TABLE x " << false;
    }
}

void JournalTest::theBoardAndTheComEntryAreRecordedAsGiven()
{
    QFETCH(QString, backend);
    QFETCH(QString, board);
    QFETCH(QString, portEntry);
    QFETCH(QString, recordedBoard);
    QFETCH(bool, portIsNull);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, kProgram);
    test::JournalWriter gate(journal);
    gate.setBoardIdentity(board);
    QString problem;
    QVERIFY2(gate.admit(test::pulseConstantRequest(portEntry), problem), qPrintable(problem));
    const QString uid = entry(local, *gate.pendingEntry())->uid;
    std::unique_ptr<Database> reader = readerFor(backend, local);
    Database& database = *reader;
    QCOMPARE(entryByUid(database, uid)->boardIdentity, recordedBoard);
    // Asked in SQL because NULL and an empty text differ there, while two QStrings, one null and
    // one empty, compare as equal. The database holds a single entry, so the count is 1 or 0.
    QCOMPARE(queryNumber(database,
                         QStringLiteral("SELECT COUNT(*) FROM journal_entries WHERE port_entry "
                                        "IS NULL")),
             std::optional<qint64>(portIsNull ? 1 : 0));
}

void JournalTest::theOutcomeIsAddedOnceWhenKnown_data()
{
    TestDatabases::addBackendColumn();
    QTest::addColumn<ExchangeOutcome>("outcome");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("replyHex");
    for (const char* backend : {test::kSqlite, test::kPostgres}) {
        const QString b = QString::fromLatin1(backend);
        // The outcome and the reply are handed to settle() as separate values. The row states what
        // each must become: a word for the outcome, and upper-case hex with spaces for the reply.
        QTest::addRow("OK %s", backend)
            << b << ExchangeOutcome::Ok << QByteArray::fromHex("ff0068009ae0") << "OK"
            << "FF 00 68 00 9A E0";
        QTest::addRow("error %s", backend)
            << b << ExchangeOutcome::Error << QByteArray::fromHex("ff00680011e0") << "error"
            << "FF 00 68 00 11 E0";
        // Without a reply there are no bytes to store, and the recorded hex text is expected to be
        // empty.
        QTest::addRow("time-out %s", backend)
            << b << ExchangeOutcome::Timeout << QByteArray() << "time-out"
            << "";
        QTest::addRow("superseded %s", backend)
            << b << ExchangeOutcome::Superseded << QByteArray() << "superseded"
            << "";
    }
}

// Settles one request, then settles once more with nothing pending. The outcome must be the first
// one, in a single row, with the entry itself left as it was.
void JournalTest::theOutcomeIsAddedOnceWhenKnown()
{
    QFETCH(QString, backend);
    QFETCH(ExchangeOutcome, outcome);
    QFETCH(QByteArray, reply);
    QFETCH(QString, recorded);
    QFETCH(QString, replyHex);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, kProgram);
    test::JournalWriter gate(journal);
    QString problem;
    QVERIFY2(gate.admit(test::pulseConstantRequest(), problem), qPrintable(problem));
    const qint64 id = *gate.pendingEntry();
    const QString uid = entry(local, id)->uid;
    // Taken before the outcome is known and compared afterwards: an outcome is a row of its own in
    // journal_outcomes and must not rewrite the request it belongs to.
    const QStringList before = {entry(local, id)->frameHex, entry(local, id)->typedText};

    // settle() is not checked through a return value here. A failed write would show in
    // outcomeProblem(), so that is looked at before anything else.
    gate.settle(outcome, reply);
    QVERIFY2(gate.outcomeProblem().isEmpty(), qPrintable(gate.outcomeProblem()));
    QVERIFY(!gate.pendingEntry());
    // A late reply after the time-out: nothing is pending, nothing changes.
    gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));

    std::unique_ptr<Database> reader = readerFor(backend, local);
    Database& database = *reader;
    const std::optional<JournalRow> row = entryByUid(database, uid);
    QCOMPARE(row->outcome, recorded);
    QCOMPARE(row->replyHex, replyHex);
    // The optional is tested before it is read. Equal times are allowed, since both steps can fall
    // within the same millisecond.
    QVERIFY(row->outcomeAtUtcMs && *row->outcomeAtUtcMs >= row->atUtcMs);
    // The extra parentheses are needed: without them the preprocessor would take the comma between
    // the braces as the end of the macro's first argument.
    QCOMPARE((QStringList{row->frameHex, row->typedText}), before);
    // Still one row after the late reply, so the second settle() did not add an outcome beside the
    // first.
    QCOMPARE(rowCount(database, "journal_outcomes"), std::optional<qint64>(1));
}

// The gate keeps admitted requests in a queue, and an outcome goes to the oldest one still open.
// With two admitted, the first settle() closes the first and makes the second the pending one, and
// the next settle() closes the second.
void JournalTest::outcomesGoToTheRequestsInTheOrderTheyWentOut()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, kProgram);
    test::JournalWriter gate(journal);
    QString problem;
    QVERIFY(gate.admit(test::pulseConstantRequest(), problem));
    const qint64 first = *gate.pendingEntry();
    // Admitting a second request neither settles the first nor takes its place. Otherwise the
    // reply to the first would be booked on the second.
    QVERIFY(gate.admit(test::pulseConstantRequest(QStringLiteral("COM1"), QStringLiteral("1600")),
                       problem));
    // The second is on record, but not out yet: the first is still the one awaited.
    QCOMPARE(gate.pendingEntry(), std::optional<qint64>(first));
    QCOMPARE(outcomeOf(database, first), QString());

    gate.settle(ExchangeOutcome::Superseded, {}); // the second one written before the reply
    const qint64 second = *gate.pendingEntry();
    QVERIFY(second != first);
    QCOMPARE(outcomeOf(database, first), QStringLiteral("superseded"));
    QCOMPARE(outcomeOf(database, second), QString());
    gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));
    // The first entry is read again to show that the reply went to the second alone.
    QCOMPARE(outcomeOf(database, first), QStringLiteral("superseded"));
    QCOMPARE(outcomeOf(database, second), QStringLiteral("OK"));
    QVERIFY(!gate.pendingEntry());
}

void JournalTest::settlingAgainKeepsTheFirstOutcomeAndAddsNothing_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("again");
    QTest::newRow("the same outcome again") << "OK"
                                            << "OK";
    QTest::newRow("a later outcome") << "time-out"
                                     << "OK";
    QTest::newRow("not sent, then unknown") << "not sent"
                                            << "unknown";
    QTest::newRow("unknown, then not sent") << "unknown"
                                            << "not sent";
}

// Works on the journal directly, because the gate drops a request once it is settled and would not
// pass a second outcome on. The rule under test is that the first outcome stands and that
// repeating the call is not an error.
void JournalTest::settlingAgainKeepsTheFirstOutcomeAndAddsNothing()
{
    QFETCH(QString, first);
    QFETCH(QString, again);
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, kProgram);
    // Counts the signals, so that listeners too are shown to hear of an entry's outcome once and
    // not again for each repeat.
    QSignalSpy settled(&journal, &Journal::entrySettled);
    Fault fault;
    const std::optional<qint64> id = journal.record(test::pulseConstantRequest(), {}, fault);
    QVERIFY2(id, qPrintable(fault.cause));
    QVERIFY2(journal.settle(*id, first, QByteArray::fromHex("ff0068009ae0"), fault),
             qPrintable(fault.cause));
    // The highest chain number among the outcomes, kept for comparison. If a repeat took a new
    // number, even by replacing the row, the maximum would move although the row count stayed at
    // 1.
    const std::optional<qint64> chained =
        queryNumber(database, QStringLiteral("SELECT MAX(chain_seq) FROM journal_outcomes"));
    // The caller tries again after a write it believes failed: harmless however often.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(journal.settle(*id, again, {}, fault), qPrintable(fault.cause));
    QCOMPARE(outcomeOf(database, *id), first);
    // The repeats passed an empty reply, and the bytes stored with the first outcome must not be
    // blanked by it.
    QCOMPARE(entry(database, *id)->replyHex, QStringLiteral("FF 00 68 00 9A E0"));
    QCOMPARE(rowCount(database, "journal_outcomes"), std::optional<qint64>(1));
    QCOMPARE(queryNumber(database, QStringLiteral("SELECT MAX(chain_seq) FROM journal_outcomes")),
             chained);
    QCOMPARE(settled.size(), 1);
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(report.lines().join(QLatin1Char('\n'))));
}

// An outcome needs an entry to belong to. For an id the file does not hold, settle() must fail,
// name the id in the cause and leave the outcomes table empty.
void JournalTest::anOutcomeForAnEntryThatDoesNotExistIsRefused()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, kProgram);
    Fault fault;
    // The journal is begun first, so the missing entry is what is left to refuse.
    QVERIFY2(journal.begin(fault), qPrintable(fault.cause));
    QVERIFY(!journal.settle(4711, QStringLiteral("OK"), {}, fault));
    QVERIFY2(fault.cause.contains(QLatin1String("no entry 4711")), qPrintable(fault.cause));
    QCOMPARE(rowCount(database, "journal_outcomes"), std::optional<qint64>(0));
}

// Two gates share one journal. The pending request and the board belong to the gate, one for each
// port, while the session belongs to the journal and is common to both.
void JournalTest::eachPortKeepsItsOwnPendingEntryAndBoard()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel-cli"));
    test::JournalWriter com1(journal);
    test::JournalWriter com2(journal);
    com1.setBoardIdentity(QStringLiteral("board on COM1"));
    com2.setBoardIdentity(QStringLiteral("board on COM2"));
    QString problem;
    QVERIFY(com1.admit(test::pulseConstantRequest(QStringLiteral("COM1")), problem));
    QVERIFY(com2.admit(test::pulseConstantRequest(QStringLiteral("COM2")), problem));
    const qint64 first = *com1.pendingEntry();
    const qint64 second = *com2.pendingEntry();
    QCOMPARE(outcomeOf(database, first), QString()); // not superseded by the other port

    // Settled in the opposite order to that of admission. With one common queue the time-out would
    // land on the entry of COM1.
    com2.settle(ExchangeOutcome::Timeout, {});
    com1.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));
    QCOMPARE(outcomeOf(database, first), QStringLiteral("OK"));
    QCOMPARE(outcomeOf(database, second), QStringLiteral("time-out"));
    QCOMPARE(entry(database, first)->boardIdentity, QStringLiteral("board on COM1"));
    QCOMPARE(entry(database, second)->boardIdentity, QStringLiteral("board on COM2"));
    QCOMPARE(entry(database, first)->sessionId, entry(database, second)->sessionId);
}

// Covers two ways in which an entry can lose its chance of an outcome: the port is given up while
// the program goes on, and the journal ends while an entry is still open. Both must end as
// "unknown".
void JournalTest::aClosedPortAndAnEndedRunLeaveOpenEntriesUnknown()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    // Declared outside the block because they are needed after the journal has been destroyed,
    // which is what closes the session.
    qint64 abandoned = 0;
    qint64 openAtEnd = 0;
    qint64 session = 0;
    {
        Journal journal(database, kProgram);
        // Declared after the journal, so it is destroyed before it and never refers to a journal
        // that has gone.
        test::JournalWriter gate(journal);
        QString problem;
        QVERIFY(gate.admit(test::pulseConstantRequest(), problem));
        abandoned = *gate.pendingEntry();
        // Gives up the request in flight: its outcome is written at once, without waiting for the
        // journal to end.
        gate.abandon();
        QCOMPARE(outcomeOf(database, abandoned), QStringLiteral("unknown"));

        // An entry whose outcome was never given, as when writing it failed.
        Fault fault;
        // Recorded past the gate, which therefore does not know of it and cannot settle it. Only
        // the end of the journal is left to close this entry.
        const std::optional<qint64> recorded =
            journal.record(test::pulseConstantRequest(), {}, fault);
        QVERIFY2(recorded, qPrintable(fault.cause));
        openAtEnd = *recorded;
        session = *journal.sessionId();
    }
    QCOMPARE(outcomeOf(database, openAtEnd), QStringLiteral("unknown"));
    // The end is a row of its own; the session row is as it was written.
    QCOMPARE(queryNumber(database,
                         QStringLiteral("SELECT COUNT(*) FROM session_ends n JOIN sessions s ON "
                                        "s.uid = n.session_uid WHERE s.id = ? AND n.end_kind = "
                                        "'closed' AND n.closed_by IS NULL"),
                         {session}),
             std::optional<qint64>(1));
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(report.lines().join(QLatin1Char('\n'))));
    QCOMPARE(report.rowsChecked, 6); // session, two entries, two outcomes, end
}

// ---- other programs ------------------------------------------------------------------------

void JournalTest::aProgramKilledRightAfterARequestLeavesItUnknownAtTheNextStart()
{
    const Location location = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    // The arguments are the program name, what to do, the port and the board. The environment
    // makes the child use the same file as this test.
    Child child(
        m_databases.environmentFor(location),
        {kProgram, QStringLiteral("admit"), QStringLiteral("COM2"), QStringLiteral("board K")});
    // The kill must wait for this line, since the child reports the id of the entry only once it
    // has been admitted. The rest of the line is that id.
    const QByteArray admitted = child.waitForLine("admitted ");
    QVERIFY2(!admitted.isEmpty(), child.errorOutput().constData());
    // The child's journal gets no chance to write its end, so the file is left with an open entry
    // and an open session.
    child.killHard();
    const qint64 id = admitted.toLongLong();

    // The next start of the same program on this machine.
    Database database(location);
    Journal journal(database, kProgram);
    Fault fault;
    // begin() is where leftovers are dealt with: it finds the session of the dead process, settles
    // its open entry as "unknown" and adds an end row of kind 'crashed'.
    QVERIFY2(journal.begin(fault), qPrintable(fault.cause));
    const std::optional<JournalRow> row = entry(database, id);
    QVERIFY(row);
    QCOMPARE(row->outcome, QStringLiteral("unknown"));
    QCOMPARE(row->boardIdentity, QStringLiteral("board K"));
    QCOMPARE(row->portEntry, QStringLiteral("COM2"));
    // Built anew from the command letter and its data, then written as the journal stores frames:
    // upper-case pairs with a space between them.
    QCOMPARE(row->frameHex,
             QString::fromLatin1(
                 buildRequestFrame('g', QByteArray::fromHex("6400")).toHex(' ').toUpper()));
    // `closed_by` holds the uid of the session just begun, so the record shows which later run
    // declared the earlier one crashed.
    QCOMPARE(queryNumber(database,
                         QStringLiteral("SELECT COUNT(*) FROM session_ends n JOIN sessions s ON "
                                        "s.uid = n.session_uid WHERE s.id = ? AND n.end_kind = "
                                        "'crashed' AND n.closed_by = ?"),
                         {row->sessionId, journal.sessionUid()}),
             std::optional<qint64>(1));
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(report.lines().join(QLatin1Char('\n'))));
}

// Recovery must leave two kinds of open entry alone: those of another program, even a dead one,
// and those of the same program while its process still runs. The second kind is then killed to
// show that only the running process had held recovery back.
void JournalTest::entriesOfAnotherProgramOrOfARunningOneAreLeftOpen()
{
    const Location location = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    const QProcessEnvironment environment = m_databases.environmentFor(location);

    Child otherProgram(environment, {QStringLiteral("vantrel-cli"), QStringLiteral("admit"),
                                     QStringLiteral("COM1"), QStringLiteral("b1")});
    const qint64 ofOtherProgram = otherProgram.waitForLine("admitted ").toLongLong();
    // An empty line converts to 0, so this also catches a child that ended or never reported.
    QVERIFY(ofOtherProgram > 0);
    otherProgram.killHard();
    Child running(environment, {kProgram, QStringLiteral("admit"), QStringLiteral("COM2"),
                                QStringLiteral("b2")});
    const qint64 ofRunning = running.waitForLine("admitted ").toLongLong();
    QVERIFY(ofRunning > 0);

    Database database(location);
    Journal journal(database, kProgram);
    Fault fault;
    QVERIFY2(journal.begin(fault), qPrintable(fault.cause));
    QCOMPARE(outcomeOf(database, ofOtherProgram), QString());
    QCOMPARE(outcomeOf(database, ofRunning), QString());

    running.killHard();
    // A second start in this process. The dead child's entry is closed now, while the entry of
    // vantrel-cli stays open for the next start of that program.
    Journal nextStart(database, kProgram);
    QVERIFY2(nextStart.begin(fault), qPrintable(fault.cause));
    QCOMPARE(outcomeOf(database, ofRunning), QStringLiteral("unknown"));
    QCOMPARE(outcomeOf(database, ofOtherProgram), QString());
}

// What a session row says about the process that wrote it. A process id alone is not enough, as
// ids are used again: boot id and process start tell whether the process now holding the id is
// still the same one.
struct ForeignSession {
    QString machineId;
    QString host;
    QString program;
    qint64 pid;
    QString bootId;
    QString processStart;
};
// QTest can carry the type in a data column only once the meta-type system knows it.
Q_DECLARE_METATYPE(ForeignSession)

void JournalTest::aSessionIsClosedAsCrashedOnlyByItsOwnMachineWhenItsProcessIsGone_data()
{
    // The stamp of the test process itself, which is certainly running. Each row below starts from
    // it and changes just what the case is about.
    const ProcessStamp me = currentProcess();
    const QString host = QSysInfo::machineHostName();
    // A process id no process has (above the kernel's largest).
    constexpr qint64 kGone = 0x7fffffff;
    QTest::addColumn<ForeignSession>("session");
    QTest::addColumn<bool>("closed");
    QTest::newRow("this machine, process gone")
        << ForeignSession{me.machineId, host, kProgram, kGone, me.bootId, QStringLiteral("1")}
        << true;
    // The id and the start are those of this running process, so only the boot id shows that the
    // writer is gone: no process survives a restart.
    QTest::newRow("this machine, an earlier boot")
        << ForeignSession{me.machineId,   host, kProgram, me.pid, QStringLiteral("an-earlier-boot"),
                          me.processStart}
        << true;
    // Everything matches a live process, so the session must stay open although machine, host and
    // program are the same.
    QTest::newRow("this machine, process still running")
        << ForeignSession{me.machineId, host, kProgram, me.pid, me.bootId, me.processStart}
        << false;
    // A missing process id proves nothing here, since the writer may still be running on the other
    // machine. The same host name is not enough to settle that.
    QTest::newRow("another machine id, same host name")
        << ForeignSession{QStringLiteral("another-machine"),
                          host,
                          kProgram,
                          kGone,
                          me.bootId,
                          QStringLiteral("1")}
        << false;
    // Both the machine id and the host name have to match. With an equal id but a different name
    // the session is left alone.
    QTest::newRow("same machine id, another host name")
        << ForeignSession{me.machineId, QStringLiteral("another-host"),
                          kProgram,     kGone,
                          me.bootId,    QStringLiteral("1")}
        << false;
    // Machine, host and dead process would all allow it, but the session belongs to another
    // program and waits for that one's own next start.
    QTest::newRow("another program")
        << ForeignSession{me.machineId, host,      QStringLiteral("vantrel-cli"),
                          kGone,        me.bootId, QStringLiteral("1")}
        << false;
}

// Writes a session and an open entry as the program in the row would have left them, begins a
// journal and checks whether that session was taken as crashed. Nothing foreign is started: the
// stored stamp alone decides.
void JournalTest::aSessionIsClosedAsCrashedOnlyByItsOwnMachineWhenItsProcessIsGone()
{
    QFETCH(ForeignSession, session);
    QFETCH(bool, closed);
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Fault fault;
    QVERIFY2(database.open(fault), qPrintable(fault.cause));
    // The session as its program wrote it (a file copied from another machine holds these),
    // with one entry left open.
    const QString sessionUid = newUid(1797397440000);
    const QString entryUid = newUid(1797397441000);
    {
        // Both rows are committed together, and the block ends the transaction before the journal
        // begins its own on the same connection.
        WriteTransaction transaction(database);
        QVERIFY(transaction.begin(fault));
        // Appended through the chain like real rows, so that verifyJournal() at the end can vouch
        // for the whole file. The values follow the column order that the row description expects,
        // and the session comes before the entry that names its uid.
        QVERIFY2(appendChained(database, kSessionRow, sessionUid,
                               {session.program, session.host, session.machineId,
                                QStringLiteral("anna"), session.pid, session.bootId,
                                session.processStart, qint64(1797397440000)},
                               fault),
                 qPrintable(fault.cause));
        // 3200 is 0x0C80, and with the low byte first that gives 80 0C, both as the encoded value
        // and inside the frame. No outcome row is added, which is what leaves the entry open.
        QVERIFY2(appendChained(database, kEntryRow, entryUid,
                               {sessionUid, qint64(1797397441000), session.host,
                                QStringLiteral("anna"), QStringLiteral("COM1"),
                                QStringLiteral("/dev/ttyS0"), QStringLiteral("Calibration Setup"),
                                QStringLiteral("g"), QStringLiteral("pulse constant"),
                                QStringLiteral("3200"), QStringLiteral("80 0C"),
                                QStringLiteral("FF 00 67 02 80 0C 17 E0"), QStringLiteral("B-1")},
                               fault),
                 qPrintable(fault.cause));
        QVERIFY(transaction.commit(fault));
    }

    Journal journal(database, kProgram);
    QVERIFY2(journal.begin(fault), qPrintable(fault.cause));
    QCOMPARE(entryByUid(database, entryUid)->outcome,
             closed ? QStringLiteral("unknown") : QString());
    // The entry's outcome and the session's end must agree: either both are written or neither is.
    QCOMPARE(queryNumber(database,
                         QStringLiteral("SELECT COUNT(*) FROM session_ends WHERE session_uid = ? "
                                        "AND end_kind = 'crashed' AND closed_by = ?"),
                         {sessionUid, journal.sessionUid()}),
             std::optional<qint64>(closed ? 1 : 0));
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(report.lines().join(QLatin1Char('\n'))));
}

// Four processes write into one file at the same time. The totals show that no transaction was
// lost, and the chain shows that none overlapped: 4 times 25 gives 100 entries, and 4 times 40
// gives 160 polls.
void JournalTest::severalProgramsWritingAtOnceLoseNothing()
{
    constexpr int kPrograms = 4;
    constexpr int kEntries = 25;
    constexpr int kPolls = 40;
    // An empty database: the programs also race to make the schema.
    const Location location = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    // Held by pointer because a Child can be neither copied nor moved, which a vector of plain
    // objects would need in order to grow.
    std::vector<std::unique_ptr<Child>> children;
    // All are started before the loop below waits for the first. Waiting here would run them one
    // after another, without any contention.
    for (int i = 0; i < kPrograms; ++i) {
        children.push_back(std::make_unique<Child>(m_databases.environmentFor(location),
                                                   QStringList{kProgram, QStringLiteral("write"),
                                                               QString::number(kEntries),
                                                               QString::number(kPolls)}));
    }
    for (const auto& child : children)
        QVERIFY2(child->finish(), child->errorOutput().constData());

    Database database(location);
    Fault fault;
    QVERIFY2(database.open(fault), qPrintable(fault.cause));
    QCOMPARE(rowCount(database, "sessions"), std::optional<qint64>(kPrograms));
    QCOMPARE(rowCount(database, "journal_entries"), std::optional<qint64>(kPrograms * kEntries));
    QCOMPARE(queryNumber(database, QStringLiteral("SELECT COUNT(*) FROM journal_outcomes WHERE "
                                                  "outcome = 'OK'")),
             std::optional<qint64>(kPrograms * kEntries));
    // As many different boards as programs: each program's entries kept the identity it had set.
    QCOMPARE(queryNumber(database, QStringLiteral("SELECT COUNT(DISTINCT board_identity) FROM "
                                                  "journal_entries")),
             std::optional<qint64>(kPrograms));
    QCOMPARE(rowCount(database, "recordings"), std::optional<qint64>(kPrograms));
    QCOMPARE(rowCount(database, "polls"), std::optional<qint64>(kPrograms * kPolls));
    // Each poll stands for 29 readings, so 160 polls give 4640 rows.
    QCOMPARE(rowCount(database, "readings"), std::optional<qint64>(kPrograms * kPolls * 29));
    QCOMPARE(queryNumber(database, QStringLiteral("SELECT COUNT(*) FROM session_ends WHERE "
                                                  "end_kind = 'closed'")),
             std::optional<qint64>(kPrograms));
    // One chain however the programs' transactions fell: every row links to the one committed
    // before it.
    const VerifyReport report = verifyJournal(database);
    QVERIFY2(report.intact(), qPrintable(report.lines().join(QLatin1Char('\n'))));
    // For each program one session, 25 entries with 25 outcomes and one end, 52 rows, so 208 for
    // four. Recordings, polls and readings are not in this number: the chain check does not count
    // them.
    QCOMPARE(report.rowsChecked, kPrograms * (1 + 2 * kEntries + 1));
}

// ---- when the journal cannot be written ----------------------------------------------------

enum class Breakage { ReadOnly, Unreachable, NotLocal };

// The second column holds a part of the advice expected for that cause, so each failure must lead
// to its own remedy and not to a general one.
void JournalTest::aRequestIsRefusedWhenTheJournalCannotBeWritten_data()
{
    QTest::addColumn<Breakage>("breakage");
    QTest::addColumn<QString>("fix");
    QTest::newRow("read-only") << Breakage::ReadOnly << "Make the database writable";
    QTest::newRow("unreachable") << Breakage::Unreachable << "can be created";
    // The journal is the bench's own file: a workshop database only ever receives copies.
    QTest::newRow("given the workshop database") << Breakage::NotLocal << "Check the database";
}

// Breaks the journal's database in one of three ways and checks that admit() refuses, leaves no
// trace of the refused request and explains itself.
void JournalTest::aRequestIsRefusedWhenTheJournalCannotBeWritten()
{
    QFETCH(Breakage, breakage);
    QFETCH(QString, fix);
    Location location = m_databases.fresh(
        QString::fromLatin1(breakage == Breakage::NotLocal ? test::kPostgres : test::kSqlite));
    if (breakage == Breakage::Unreachable) {
        // A regular file where the path needs a folder: nothing can be created beneath it,
        // whatever rights the user has.
        QFile plain(m_databases.folder() + QStringLiteral("/plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        location.sqlitePath = plain.fileName() + QStringLiteral("/vantrel/vantrel.sqlite");
    }
    Database database(location);
    Journal journal(database, kProgram);
    test::JournalWriter gate(journal);
    QString problem;
    if (breakage == Breakage::ReadOnly) {
        // Made read-only the way SQLite itself offers, for this connection: root could write
        // into a file whatever its mode says.
        QVERIFY(gate.admit(test::pulseConstantRequest(), problem));
        const qint64 pending = *gate.pendingEntry();
        // execute() returns the error text, so an empty string means that the statement ran.
        QCOMPARE(execute(database, QStringLiteral("PRAGMA query_only = ON")), QString());
        QVERIFY(!gate.admit(test::pulseConstantRequest(), problem));
        // Nothing else changed: the earlier request is still the pending one.
        QCOMPARE(gate.pendingEntry(), std::optional<qint64>(pending));
        QCOMPARE(execute(database, QStringLiteral("PRAGMA query_only = OFF")), QString());
        QCOMPARE(rowCount(database, "journal_entries"), std::optional<qint64>(1));
        QCOMPARE(outcomeOf(database, pending), QString());
    } else {
        QVERIFY(!gate.admit(test::pulseConstantRequest(), problem));
        QVERIFY(!gate.pendingEntry());
    }
    if (breakage == Breakage::NotLocal) {
        Fault fault;
        // The workshop can be opened and has its tables, so the refusal above came from the kind
        // of database and not from a failed connection. Its entries table must have stayed empty.
        QVERIFY2(database.open(fault), qPrintable(fault.cause));
        QCOMPARE(rowCount(database, "journal_entries"), std::optional<qint64>(0));
        QVERIFY2(problem.contains(QLatin1String("bench's own file only")), qPrintable(problem));
    }
    // The message is checked part by part: the fixed opening, the database concerned, the cause,
    // and the advice for this kind of breakage.
    QVERIFY2(problem.startsWith(QLatin1String(text::kJournalNotWritten)), qPrintable(problem));
    QVERIFY2(problem.contains(location.describe()), qPrintable(problem));
    QVERIFY2(problem.contains(QLatin1String("Cause: ")), qPrintable(problem));
    QVERIFY2(problem.contains(fix), qPrintable(problem));
}

void JournalTest::aDatabaseFullToItsLimitRefusesTheRequest()
{
    // SQLite's own limit on the size of the file stands for a full disk: the same error.
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, kProgram);
    test::JournalWriter gate(journal);
    QString problem;
    // Makes the schema and the session first, so that the limit below meets the entries and not
    // the setting up.
    QVERIFY(gate.admit(test::pulseConstantRequest(), problem));
    const std::optional<qint64> pages = queryNumber(database, QStringLiteral("PRAGMA page_count"));
    QVERIFY(pages);
    // The limit is set to the present size: the file may not grow by a page, but free space inside
    // its pages can still be used.
    QCOMPARE(execute(database, QStringLiteral("PRAGMA max_page_count = %1").arg(*pages)),
             QString());
    int admitted = 0;
    // Some requests may still fit into partly filled pages, so the number admitted is not fixed.
    // The bound of 1000 only keeps the loop from running on if the limit had no effect.
    while (admitted < 1000 && gate.admit(test::pulseConstantRequest(), problem))
        ++admitted;
    QVERIFY2(admitted < 1000, "the database never filled up");
    QVERIFY2(problem.startsWith(QLatin1String(text::kJournalNotWritten)), qPrintable(problem));
    QVERIFY2(problem.contains(QLatin1String("Free space")), qPrintable(problem));
    // The first request plus those counted: the one that failed left no partial row behind.
    QCOMPARE(rowCount(database, "journal_entries"), std::optional<qint64>(1 + admitted));
}

void JournalTest::aDatabaseHeldByAnotherProgramRefusesWithinTheTimeOut()
{
    const Location location = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    Database database(location);
    Journal journal(database, kProgram);
    test::JournalWriter gate(journal);
    QString problem;
    // Opens the journal and writes its session before the lock is taken, so the wait measured
    // below is that of a single entry.
    QVERIFY(gate.admit(test::pulseConstantRequest(), problem));

    // A second connection to the same file stands for the other program. SQLite locks between
    // connections, so no second process is needed.
    Database other(location);
    Fault fault;
    QVERIFY(other.open(fault));
    // BEGIN IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would take none until its
    // first write and would hold nobody up.
    QCOMPARE(execute(other, location.backend == Backend::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                                : QStringLiteral("BEGIN")),
             QString());
    if (location.backend == Backend::Postgres) {
        QCOMPARE(
            execute(other, QStringLiteral("LOCK TABLE journal_entries IN ACCESS EXCLUSIVE MODE")),
            QString());
    }
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!gate.admit(test::pulseConstantRequest(), problem));
    // Bounded by the time-out, not by the other program: it never lets go here.
    QVERIFY2(waited.elapsed() < 4 * kTimeoutSeconds * 1000,
             qPrintable(QString::number(waited.elapsed())));
    QVERIFY2(problem.contains(QLatin1String("Another program is keeping the database busy")),
             qPrintable(problem));

    QCOMPARE(execute(other, QStringLiteral("ROLLBACK")), QString());
    // The same gate works again once the lock is gone, without being opened anew. The count of 2
    // shows that the refused request was not written late.
    QVERIFY2(gate.admit(test::pulseConstantRequest(), problem), qPrintable(problem));
    QCOMPARE(rowCount(database, "journal_entries"), std::optional<qint64>(2));
}

void JournalTest::anUnusableDatabaseAtStartUpIsReportedOnceAndTheRequestIsRefused()
{
    const Location location = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    QFile plain(m_databases.folder() + QStringLiteral("/not-a-folder"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QProcessEnvironment environment = m_databases.environmentFor(location);
    // Replaces the data folder by a plain file, so the child cannot create its database beneath
    // it. The location made above serves only to fill in the rest of the environment.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), plain.fileName());
    Child child(environment, {kProgram, QStringLiteral("startup")});
    QCOMPARE(child.waitForLine("request "), QByteArray("refused"));
    // The child must still exit with status 0: an unusable database refuses the request but does
    // not bring the program down.
    QVERIFY(child.finish());
    const QString errors = QString::fromLocal8Bit(child.errorOutput());
    // The child meets the same fault twice, at start-up and at the request, yet this message may
    // appear only once.
    QCOMPARE(errors.count(QLatin1String(text::kRecordsUnavailable)), 1);
    QVERIFY2(errors.contains(QLatin1String("Then try again.")), qPrintable(errors));
}

// Ways in which the workshop can fail a bench. For OlderSchema the test uses a reachable database
// without any schema.
enum class WorkshopState { Stopped, Silent, OlderSchema };

void JournalTest::aWorkshopThatCannotBeUsedNeverRefusesARequest_data()
{
    QTest::addColumn<WorkshopState>("state");
    QTest::newRow("server stopped") << WorkshopState::Stopped;
    QTest::newRow("server that never answers") << WorkshopState::Silent;
    QTest::newRow("schema not set up") << WorkshopState::OlderSchema;
}

// The journal is written into the bench's own file, so trouble with the workshop must neither
// refuse a request nor print anything. The child runs with both databases configured, and its file
// is read afterwards.
void JournalTest::aWorkshopThatCannotBeUsedNeverRefusesARequest()
{
    QFETCH(WorkshopState, state);
    SilentServer silent;
    // Starts as a real, empty database in the cluster. Two of the states change only the port, to
    // one where nothing listens or one where nothing answers, and the third leaves the location as
    // it is.
    Location workshop = m_databases.emptyWorkshop();
    if (state == WorkshopState::Stopped)
        workshop.port = test::freeLocalPort();
    else if (state == WorkshopState::Silent)
        workshop.port = silent.port();
    const Location local = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    Child child(m_databases.environmentWith(local, workshop),
                {kProgram, QStringLiteral("startup")});
    QCOMPARE(child.waitForLine("request "), QByteArray("admitted"));
    QVERIFY(child.finish());
    // The comparison is with empty output, so even a warning about the workshop would fail the
    // test.
    QCOMPARE(child.errorOutput(), QByteArray());
    Database database(local);
    Fault fault;
    QVERIFY2(database.open(fault), qPrintable(fault.cause));
    QCOMPARE(rowCount(database, "journal_entries"), std::optional<qint64>(1));
}

// Ends the server side of an open connection between two copies. The copy that meets the dead
// connection fails, and the same Database object must then connect again without help.
void JournalTest::aLostServerConnectionIsMadeAgainForTheNextCopy()
{
    const Location location = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    Database workshop(location);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, kProgram);
    test::JournalWriter gate(journal);
    QString problem;
    QVERIFY(gate.admit(test::pulseConstantRequest(), problem));
    Fault fault;
    // Makes the connection that is about to be cut, and takes the session and the first entry
    // across.
    QVERIFY2(copyBatch(local, workshop, fault), qPrintable(fault.cause));

    QString error;
    // Sent through a connection to another database, so it does not end itself. The filter on
    // database and application name limits it to the workshop connection of this test.
    QVERIFY2(m_databases.cluster().execute(
                 QStringLiteral("postgres"),
                 QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                "datname = '%1' AND application_name = 'vantrel'")
                     .arg(location.databaseName),
                 error),
             qPrintable(error));
    // Admitting needs only the local file, so it works while the server connection is dead.
    QVERIFY(gate.admit(test::pulseConstantRequest(), problem));
    // The first copy finds the connection gone and fails; the next connects again.
    QVERIFY(!copyBatch(local, workshop, fault));
    QCOMPARE(fault.kind, Failure::Unreachable);
    const std::optional<int> copied = copyBatch(local, workshop, fault);
    QVERIFY2(copied, qPrintable(fault.cause));
    // Only the entry admitted since the first copy. The failed attempt neither marked it as copied
    // nor caused earlier rows to be sent again.
    QCOMPARE(*copied, 1);
    QCOMPARE(rowCount(workshop, "journal_entries"), std::optional<qint64>(2));
}

void JournalTest::aServerThatDoesNotAnswerIsGivenUpWithinTheTimeOut()
{
    SilentServer silent;
    // A port of 0 would mean that the silent socket could not be set up, and the test would then
    // measure something else.
    QVERIFY(silent.port() > 0);
    Location location = Location::fromAddress(
        QStringLiteral("postgresql://vantrel@127.0.0.1:%1/vantrel").arg(silent.port()),
        QStringLiteral("the test"));
    Database workshop(location);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, kProgram);
    test::JournalWriter gate(journal);
    QString problem;
    QVERIFY(gate.admit(test::pulseConstantRequest(), problem));
    QElapsedTimer waited;
    waited.start();
    Fault fault;
    // The connection is accepted, so no refusal cuts the wait short. Only the time-out on this
    // side can end it.
    QVERIFY(!copyBatch(local, workshop, fault));
    QVERIFY2(waited.elapsed() < 4 * kTimeoutSeconds * 1000,
             qPrintable(QString::number(waited.elapsed())));
    problem = problemText(text::kRecordsNotRead, location, fault);
    QVERIFY2(problem.contains(QLatin1String("Check that the PostgreSQL server is running")),
             qPrintable(problem));
}

void JournalTest::thePasswordComesFromPgpassOrPgpassword_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("connects");
    // Each source is tried alone. The last row sets neither, and its connection must fail, which
    // also shows that the server really asks this role for a password.
    QTest::newRow("PGPASSWORD") << "PGPASSWORD" << true;
    QTest::newRow("PGPASSFILE") << "PGPASSFILE" << true;
    QTest::newRow("nowhere") << "" << false;
}

// Sets up a workshop and copies into it as a role that needs a password, which the address does
// not carry. It has to reach the connection from the environment or the password file.
void JournalTest::thePasswordComesFromPgpassOrPgpassword()
{
    QFETCH(QString, from);
    QFETCH(bool, connects);
    const QString password = QStringLiteral("Tr0ub4dor-and-3");
    const QString role = QLatin1String(test::PostgresCluster::kPasswordUser);
    test::PostgresCluster& cluster = m_databases.cluster();
    QString error;
    // The cluster lives on from row to row, so the role is created only if it is not there yet. If
    // that went wrong, the change of owner below would fail and show the error.
    cluster.execute(QStringLiteral("postgres"),
                    QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE "
                                   "rolname = '%1') THEN CREATE ROLE %1 LOGIN PASSWORD '%2'; "
                                   "END IF; END $$")
                        .arg(role, password),
                    error);
    // A new database for each row, so a schema set up in one row cannot help the next.
    const QString name = cluster.createDatabase(error);
    QVERIFY2(!name.isEmpty(), qPrintable(error));
    QVERIFY2(cluster.execute(QStringLiteral("postgres"),
                             QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(name, role),
                             error),
             qPrintable(error));
    QVERIFY2(
        cluster.execute(name, QStringLiteral("ALTER SCHEMA public OWNER TO %1").arg(role), error),
        qPrintable(error));

    // Kept so that the tests after this one find the variable as initTestCase() left it.
    const QByteArray noFile = qgetenv("PGPASSFILE");
    const QString passFile = m_databases.folder() + QStringLiteral("/pgpass");
    if (from == QLatin1String("PGPASSWORD")) {
        qputenv("PGPASSWORD", password.toUtf8());
    } else if (from == QLatin1String("PGPASSFILE")) {
        QFile file(passFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The fields are host, port, database, user and password, with * standing for any
        // database. Port and host must match those in the address, or the line does not apply.
        file.write(QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                       .arg(cluster.port())
                       .arg(role, password)
                       .toUtf8());
        // Closed before use, so the line is on disk and not still in the buffer when the file is
        // read for the connection.
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)); // or libpq ignores it
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
    }
    // Runs on every way out of the function, also when a check below fails and returns early, so
    // the password does not leak into the next row.
    const auto restore = qScopeGuard([&] {
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", noFile);
    });

    // The role owns the database: it sets the workshop up, and a bench of its own copies there.
    const Location location =
        Location::fromAddress(cluster.address(name, role), QStringLiteral("VANTREL_DATABASE"));
    Database owner(location);
    Fault fault;
    // The first connection with this role: setting up must succeed exactly when a password was
    // provided.
    QCOMPARE(setUpWorkshop(owner, {}, fault).has_value(), connects);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    {
        // The block ends the journal before the copy. That settles the open entry and adds the
        // session's end, so these rows are there to be copied.
        Journal journal(local, kProgram);
        test::JournalWriter gate(journal);
        QString problem;
        QVERIFY(gate.admit(test::pulseConstantRequest(), problem));
    }
    // A connection of its own, which has to find the password again and not rely on the one the
    // owner made.
    Database workshop(location);
    const std::optional<int> copied = copyBatch(local, workshop, fault);
    QCOMPARE(copied.has_value(), connects);
    const QString problem = problemText(text::kRecordsNotRead, location, fault);
    if (!connects) {
        // The failure must be recognised as one of authentication, because the advice that names
        // the two places for a password depends on it.
        QCOMPARE(fault.kind, Failure::Authentication);
        QVERIFY2(problem.contains(QLatin1String("~/.pgpass")), qPrintable(problem));
        QVERIFY2(problem.contains(QLatin1String("PGPASSWORD")), qPrintable(problem));
    } else {
        QCOMPARE(*copied, 4); // the session, its entry, the entry's "unknown", its end
    }
    // Checked for every row: a message shown to the user must not contain the password, wherever
    // it came from.
    QVERIFY(!problem.contains(password));
}

// Runs the tests with an application object that needs no display. The moc file has to be included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(JournalTest)
#include "tst_journal.moc"
