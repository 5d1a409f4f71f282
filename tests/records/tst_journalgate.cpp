// The send point over the program's records: MeterLink writes a meter-changing request only
// once the records' thread has committed it to the bench's file, hears of it through the event
// loop, refuses it when the commit does not come back in time, and gives each request the
// outcome of its own exchange. A workshop database that is down never refuses a request; its
// copy catches up once it answers.

#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/meterfloat.h"
#include "link/meterlink.h"
#include "records/journalgate.h"
#include "records/journalquery.h"
#include "records/records.h"
#include "records/recordstexts.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

#include <csignal>

using namespace vantrel;
using namespace vantrel::records;
using test::TestDatabases;

namespace {

// The window's send point on a fake line, over the records a program makes.
struct Bench {
    explicit Bench(RecordsSetup setup) : records(std::move(setup)) {}

    Records records;
    JournalGate gate{records, QStringLiteral("B-12")};
    test::FakeSerialLine line;
    test::FakePrompts prompts;
    StatusPanels status;
    MeterLink link{line, prompts, status, gate};
};

// The journal as another program reads it, through a connection of its own.
QList<JournalRow> journalOf(const Location& location)
{
    Database reader(location);
    QString problem;
    const auto rows = fetchJournalPage(reader, {}, std::nullopt, 1000, problem);
    if (!rows)
        qWarning("journal unreadable: %s", qPrintable(problem));
    return rows.value_or(QList<JournalRow>{});
}

qint64 sessionsIn(const Location& location)
{
    Database reader(location);
    Fault fault;
    if (!reader.open(fault))
        return 0;
    return test::queryNumber(reader, QStringLiteral("SELECT COUNT(*) FROM sessions")).value_or(0);
}

QString outcomeOfNewest(const Location& location)
{
    const QList<JournalRow> rows = journalOf(location);
    return rows.isEmpty() ? QStringLiteral("<no entry>") : rows.first().outcome;
}

// Another program holding the file's write lock, as a long transaction does.
class LockHolder {
public:
    explicit LockHolder(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")))
            qWarning("could not take the lock");
    }
    ~LockHolder()
    {
        release();
        QSqlDatabase::removeDatabase(kName);
    }
    void release()
    {
        if (!QSqlDatabase::contains(kName))
            return;
        QSqlDatabase db = QSqlDatabase::database(kName, false);
        if (db.isOpen()) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
    }

private:
    static inline const QString kName = QStringLiteral("lock-holder");
};

} // namespace

class JournalGateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void aRequestIsCommittedBeforeItsFrameIsWrittenAndTheClickDoesNotWaitForIt();
    void eachRequestGetsTheOutcomeOfItsOwnExchange();
    void aRecordThatCannotBeWrittenIsRefusedAndNothingIsSent();
    void aCommitThatIsLateIsRefusedAndItsEntrySaysNotSentOnceItLands();
    void aRequestDroppedWhileItsRecordIsWrittenIsNotSent();
    void aWorkshopThatIsDownNeverRefusesAndItsCopyCatchesUp();
    void closingCutsOffAWorkshopStatementItsServerNeverAnswers();

private:
    RecordsSetup localOnly()
    {
        return {m_databases.fresh(QString::fromLatin1(test::kSqlite)), std::nullopt,
                QStringLiteral("vantrel")};
    }

    TestDatabases m_databases;
};

void JournalGateTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

void JournalGateTest::aRequestIsCommittedBeforeItsFrameIsWrittenAndTheClickDoesNotWaitForIt()
{
    Bench bench(localOnly());
    bench.link.choosePort(2);
    const Location location = bench.records.localLocation();

    // What another program reading the journal sees at the moment the frame goes out.
    std::optional<qsizetype> onRecordWhenWritten;
    QObject::connect(&bench.link, &MeterLink::requestWritten,
                     [&] { onRecordWhenWritten = journalOf(location).size(); });
    const Request request = requests::pulseConstant(3200);
    QVERIFY(bench.link.SendRequest(request,
                                   {QStringLiteral("Calibration Setup"), QStringLiteral("3200")}));
    QVERIFY(bench.line.written().isEmpty()); // the commit runs on the records' thread
    QVERIFY(bench.link.hasWaiting());
    QTRY_COMPARE(bench.line.written().size(), 1);
    QCOMPARE(onRecordWhenWritten, std::optional<qsizetype>(1));

    const JournalRow row = journalOf(location).first();
    QCOMPARE(row.frameHex, QString::fromLatin1(bench.line.written().first().toHex(' ').toUpper()));
    QCOMPARE(row.portEntry, QStringLiteral("COM2"));
    QCOMPARE(row.devicePath, bench.line.devicePath());
    QCOMPARE(row.source, QStringLiteral("Calibration Setup"));
    QCOMPARE(row.parameters, request.parameters);
    QCOMPARE(row.typedText, QStringLiteral("3200"));
    QCOMPARE(row.encodedValue, request.encodedValue);
    QCOMPARE(row.boardIdentity, QStringLiteral("B-12"));
    QCOMPARE(row.program, QStringLiteral("vantrel"));
    QVERIFY(bench.prompts.shown().isEmpty());
}

void JournalGateTest::eachRequestGetsTheOutcomeOfItsOwnExchange()
{
    Bench bench(localOnly());
    bench.link.choosePort(1);
    const RequestNote note{QStringLiteral("Calibration Setup"), QString()};
    const QByteArray reply = QByteArray::fromHex("ff0069009be0");

    bench.link.SendRequest(requests::workingMode(0), note); // overtaken by the link check
    bench.link.linkCheck();
    QTRY_COMPARE(bench.line.written().size(), 2);
    bench.link.SendRequest(requests::workingMode(1), note);
    QTRY_COMPARE(bench.line.written().size(), 3);
    bench.link.settle(ExchangeOutcome::Ok, reply);
    bench.link.SendRequest(requests::pulseConstant(1600), note);
    QTRY_COMPARE(bench.line.written().size(), 4);
    bench.link.settle(ExchangeOutcome::Timeout);
    bench.link.settle(ExchangeOutcome::Ok, reply); // a late reply changes nothing
    bench.link.SendRequest(requests::pulseConstant(800), note);
    QTRY_COMPARE(bench.line.written().size(), 5);
    bench.link.choosePort(2); // its reply can no longer come

    const Location location = bench.records.localLocation();
    QTRY_COMPARE(journalOf(location).value(0).outcome, QStringLiteral("unknown"));
    const QList<JournalRow> rows = journalOf(location); // newest first
    QCOMPARE(rows.size(), 4);                           // not the link check
    QCOMPARE(rows[3].outcome, QStringLiteral("superseded"));
    QCOMPARE(rows[2].outcome, QStringLiteral("OK"));
    QCOMPARE(rows[2].replyHex, QStringLiteral("FF 00 69 00 9B E0"));
    QCOMPARE(rows[1].outcome, QStringLiteral("time-out"));
    QCOMPARE(rows[0].outcome, QStringLiteral("unknown"));
    QCOMPARE(bench.gate.openTickets(), 0);
}

void JournalGateTest::aRecordThatCannotBeWrittenIsRefusedAndNothingIsSent()
{
    // The data folder cannot be made: a plain file stands where it should be.
    QFile plain(m_databases.folder() +
                QStringLiteral("/plain-%1").arg(QTest::currentTestFunction()));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    Bench bench({Location::sqliteFile(plain.fileName() + QStringLiteral("/vantrel.sqlite")),
                 std::nullopt, QStringLiteral("vantrel")});
    bench.link.choosePort(1);
    bench.link.SendRequest(requests::leaveCalibration());
    QTRY_COMPARE(bench.prompts.shown().size(), 1);
    QVERIFY(bench.line.written().isEmpty());
    QCOMPARE(bench.link.LastCommand(), CommandLetter(0));
    QCOMPARE(bench.prompts.shown()[0].title, QStringLiteral("Not Sent"));
    const QString text = bench.prompts.shown()[0].text;
    QVERIFY2(text.startsWith(QLatin1String(text::kJournalNotWritten)), qPrintable(text));
    QVERIFY2(text.endsWith(QLatin1String("Request: enter or leave calibration: leave calibration")),
             qPrintable(text));
    QVERIFY(!bench.link.hasWaiting());
}

void JournalGateTest::aCommitThatIsLateIsRefusedAndItsEntrySaysNotSentOnceItLands()
{
    Bench bench(localOnly());
    bench.gate.setDeadlineMs(300);
    bench.link.choosePort(1);
    const Location location = bench.records.localLocation();
    bench.records.start();
    // The session on record first, so that only the request waits for the lock.
    QTRY_VERIFY(QFile::exists(location.sqlitePath) && sessionsIn(location) > 0);

    auto holder = std::make_unique<LockHolder>(location.sqlitePath);
    bench.link.SendRequest(requests::workingMode(0), {QStringLiteral("Calibration Setup"), {}});
    QTRY_COMPARE(bench.prompts.shown().size(), 1);
    QVERIFY(bench.line.written().isEmpty());
    QVERIFY(!bench.link.hasWaiting());
    const QString text = bench.prompts.shown()[0].text;
    QVERIFY2(text.contains(QLatin1String("did not confirm the record within 0.3 seconds")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QLatin1String("Request: working mode: calibration mode")),
             qPrintable(text));

    // The other program lets go: the late commit lands, and says the frame never went out.
    holder.reset();
    QTRY_COMPARE_WITH_TIMEOUT(outcomeOfNewest(location), QStringLiteral("not sent"), 10000);
    QVERIFY(bench.line.written().isEmpty());
}

void JournalGateTest::aRequestDroppedWhileItsRecordIsWrittenIsNotSent()
{
    Bench bench(localOnly());
    bench.link.choosePort(1);
    bench.link.SendRequest(requests::resetAll());
    bench.link.choosePort(2); // before the commit came back
    const Location location = bench.records.localLocation();
    QTRY_COMPARE(outcomeOfNewest(location), QStringLiteral("not sent"));
    QVERIFY(bench.line.written().isEmpty());
    QVERIFY(bench.prompts.shown().isEmpty());
}

void JournalGateTest::aWorkshopThatIsDownNeverRefusesAndItsCopyCatchesUp()
{
    const Location workshop = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    m_databases.cluster().stop();
    RecordsSetup setup = localOnly();
    setup.workshop = workshop;
    Bench bench(setup);
    bench.records.start();
    bench.link.choosePort(1);
    for (const double value : {231.5, 0.5}) {
        bench.link.SendRequest(requests::standardValue(1, 2, 1, *EncodeMeterFloat(value)),
                               {QStringLiteral("Current / Voltage Calibration"), {}});
        QTRY_VERIFY(!bench.link.hasWaiting());
        bench.link.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0063009ce0"));
    }
    QCOMPARE(bench.line.written().size(), 2);
    QVERIFY(bench.prompts.shown().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(bench.records.copyStatus().unreachableSinceUtcMs.has_value(), 20000);
    QTRY_COMPARE(bench.records.copyStatus().pendingEntries, 2);
    QVERIFY(!bench.records.copyStatus().reachable);

    QString error;
    QVERIFY2(m_databases.cluster().resume(error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(bench.records.copyStatus().reachable &&
                                 bench.records.copyStatus().pendingEntries == 0,
                             120000);
    QVERIFY(!bench.records.copyStatus().unreachableSinceUtcMs);
    const QList<JournalRow> copied = journalOf(workshop);
    QCOMPARE(copied.size(), 2);
    for (const JournalRow& row : copied) {
        QCOMPARE(row.outcome, QStringLiteral("OK"));
        QCOMPARE(row.source, QStringLiteral("Current / Voltage Calibration"));
    }
}

void JournalGateTest::closingCutsOffAWorkshopStatementItsServerNeverAnswers()
{
    RecordsSetup setup = localOnly();
    setup.workshop = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    Bench bench(setup);
    bench.records.start();
    QTRY_VERIFY_WITH_TIMEOUT(bench.records.copyStatus().reachable, 20000);

    // The copy's server process stops, its host still answering: the next copy hangs.
    QString error;
    const QString pid = m_databases.cluster().query(
        setup.workshop->databaseName,
        QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = 'vantrel'"),
        error);
    QVERIFY2(!pid.isEmpty(), qPrintable(error));
    QCOMPARE(::kill(static_cast<pid_t>(pid.toLongLong()), SIGSTOP), 0);
    bench.link.choosePort(1);
    bench.link.SendRequest(requests::resetAll());
    QTRY_VERIFY(!bench.link.hasWaiting()); // the bench's own file is never held up
    QTRY_VERIFY_WITH_TIMEOUT(bench.records.workshopStatementMs() > 300, 10000);

    const bool whole = bench.records.shutdown();
    ::kill(static_cast<pid_t>(pid.toLongLong()), SIGCONT);
    QVERIFY(whole); // its thread ended: nothing was left waiting on the server
}

QTEST_GUILESS_MAIN(JournalGateTest)
#include "tst_journalgate.moc"
