// Recorded readings: every page given is stored in the bench's file in batches, a recording ends
// with its last poll, a crash loses only what was not yet written, and a page exports to CSV
// with the texts exactly as they were shown, from the file and from the workshop's copy.

#include "csvreader.h"
#include "records/csv.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/recorder.h"
#include "records/recordings.h"
#include "records/recordstexts.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QBuffer>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using namespace vantrel::records;
using test::Child;
using test::execute;
using test::queryNumber;
using test::rowCount;
using test::TestDatabases;

namespace {

// The killed child below gets the same name as the journals here, so the journal begun after the
// kill belongs to the same program as the session left open.
const QString kProgram = QStringLiteral("vantrel");
const QString kBasic = QStringLiteral("Basic Parameters");
// Five hours and four minutes into the day, so the hours and minutes in the CSV's times are not
// zero and a lost part would show.
constexpr qint64 kStart = 1797397440000; // 2026-12-16T05:04:00Z

// Keeps the order of the list, and takes the texts as they are, without any formatting.
QList<BoxReading> boxes(std::initializer_list<std::pair<const char*, QString>> list)
{
    QList<BoxReading> readings;
    for (const auto& [box, text] : list)
        readings.append({QString::fromLatin1(box), text});
    return readings;
}

// Exports into memory and reads the result back as rows, the header first. It returns nothing when
// the export fails, with the reason in the log, so callers check the result before they use it.
// `raw` is filled only after a successful export, for tests that look at the bytes themselves.
std::optional<QList<QStringList>> exported(Database& database, qint64 recording, std::int16_t page,
                                           const QList<CsvColumn>& columns,
                                           QByteArray* raw = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString problem;
    if (!exportReadingsCsv(database, recording, page, columns, buffer, problem)) {
        qWarning("%s", qPrintable(problem));
        return std::nullopt;
    }
    if (raw)
        *raw = bytes;
    return test::readCsv(bytes);
}

// Returns nothing on failure, with the reason in the log; a database without recordings is a
// different case, an empty list.
std::optional<QList<RecordedPage>> listed(Database& database)
{
    QString problem;
    std::optional<QList<RecordedPage>> pages = listRecordedPages(database, problem);
    if (!pages)
        qWarning("%s", qPrintable(problem));
    return pages;
}

// Gives the text from execute, which callers compare with an empty QString for success. The
// setting belongs to the connection and not to the stored data, so it must be made on the same
// Database the journal writes through. In SQLite it takes effect at once; in PostgreSQL it is the
// default for the transactions begun afterwards.
QString makeReadOnly(Database& database, bool readOnly)
{
    if (database.backend() == Backend::Sqlite)
        return execute(database, readOnly ? QStringLiteral("PRAGMA query_only = ON")
                                          : QStringLiteral("PRAGMA query_only = OFF"));
    return execute(database, readOnly ? QStringLiteral("SET default_transaction_read_only = on")
                                      : QStringLiteral("SET default_transaction_read_only = off"));
}

} // namespace

class RecorderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void storesEveryPageItIsGivenAndListsEachRecordingsPages_data();
    void storesEveryPageItIsGivenAndListsEachRecordingsPages();
    void pagesAreKeptAndWrittenByTheFlushTimerWithinASecond();
    void stoppingWritesWhatIsKeptAndEndsTheRecording();
    void aKilledProgramKeepsEveryPageWrittenBeforeTheKill();
    void aRecordingIsRefusedWhenTheDatabaseCannotBeWritten();
    void aFailedWriteEndsTheRecordingAndSaysWhy();

    void exportedTextsAreTheTextsShownByteForByte_data();
    void exportedTextsAreTheTextsShownByteForByte();
    void theCsvHasTheTimeThenTheColumnsAsTheCallerGivesThem_data();
    void theCsvHasTheTimeThenTheColumnsAsTheCallerGivesThem();
    void aLongRecordingExportsEveryPollInOrder_data();
    void aLongRecordingExportsEveryPollInOrder();

private:
    // One set of databases for the whole class; each test takes a fresh one from it, so the counts
    // of rows below start at zero.
    TestDatabases m_databases;
};

void RecorderTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

void RecorderTest::storesEveryPageItIsGivenAndListsEachRecordingsPages_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("pages");
}

void RecorderTest::storesEveryPageItIsGivenAndListsEachRecordingsPages()
{
    QFETCH(QString, backend);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, kProgram);
    Recorder recorder(journal);
    QString problem;
    QVERIFY2(
        recorder.start(
            {QStringLiteral("B-1"), QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")}, problem),
        qPrintable(problem));
    // The id is asked for while the recording runs, as recordingId() is an optional that is
    // dereferenced here. It is the bench's id, translated later for the database that is read.
    const qint64 firstHere = *recorder.recordingId();
    // Page 1 gets polls at 0, 500 and 1000 ms and page 6 at 2000 and 2500 ms, so the two pages of
    // one recording have different counts, first times and last times.
    for (int i = 0; i < 3; ++i) {
        recorder.recordAt(kStart + 500 * i, 1, kBasic,
                          boxes({{"Text10(0)", QStringLiteral("50.0%1").arg(i)},
                                 {"Text10(27)", QStringLiteral("Normal")}}));
    }
    for (int i = 0; i < 2; ++i) {
        recorder.recordAt(
            kStart + 2000 + 500 * i, 6, QStringLiteral("Energy Cumulation"),
            boxes({{"Text44(8)", QStringLiteral("12.5")}, {"Text45(8)", QStringLiteral("KWh")}}));
    }
    recorder.stop();

    // A second recording, without a board or a COM entry.
    QVERIFY(recorder.start({QString(), QString(), QStringLiteral("/dev/pts/7")}, problem));
    const qint64 secondHere = *recorder.recordingId();
    recorder.recordAt(kStart + 9000, 1, kBasic, boxes({{"Text10(0)", QStringLiteral("49.98")}}));
    recorder.stop();

    // Opened only after both recordings are stopped, because until then polls may still be kept in
    // memory and would be missing from the file and from any copy of it.
    std::unique_ptr<Database> reader = m_databases.readerFor(backend, local);
    Database& database = *reader;
    const qint64 first = test::idIn(database, local, "recordings", firstHere);
    const qint64 second = test::idIn(database, local, "recordings", secondHere);
    QVERIFY(first > 0 && second > 0);
    const std::optional<QList<RecordedPage>> pages = listed(database);
    QVERIFY(pages);
    // One line for each page of each recording, not for each recording: two for the first and one
    // for the second. The newest comes first, also within a recording, so page 6 stands before
    // page 1.
    QCOMPARE(pages->size(), 3);
    const RecordedPage& newest = pages->at(0);
    QCOMPARE(newest.recordingId, second);
    // A missing board is listed with a text that says so, while a missing COM entry on the next
    // line stays empty.
    QCOMPARE(newest.boardIdentity, QStringLiteral("not given"));
    QCOMPARE(newest.portEntry, QString());
    QCOMPARE(newest.devicePath, QStringLiteral("/dev/pts/7"));
    QCOMPARE(newest.polls, 1);

    const RecordedPage& energy = pages->at(1);
    QCOMPARE(energy.recordingId, first);
    QCOMPARE(energy.pageId, std::int16_t(6));
    QCOMPARE(energy.pageTitle, QStringLiteral("Energy Cumulation"));
    QCOMPARE(energy.polls, 2);
    QCOMPARE(energy.firstUtcMs, kStart + 2000);
    QCOMPARE(energy.lastUtcMs, kStart + 2500);

    const RecordedPage& basic = pages->at(2);
    QCOMPARE(basic.recordingId, first);
    QCOMPARE(basic.pageId, std::int16_t(1));
    QCOMPARE(basic.pageTitle, kBasic);
    QCOMPARE(basic.polls, 3);
    QCOMPARE(basic.firstUtcMs, kStart);
    QCOMPARE(basic.lastUtcMs, kStart + 1000);
    QCOMPARE(basic.boardIdentity, QStringLiteral("B-1"));
    QCOMPARE(basic.portEntry, QStringLiteral("COM1"));
    QCOMPARE(basic.devicePath, QStringLiteral("/dev/ttyS0"));
    // One row for each box of each poll: 6 for page 1, 4 for page 6 and 1 for the second
    // recording, 11 in all.
    QCOMPARE(rowCount(database, "readings"), std::optional<qint64>(3 * 2 + 2 * 2 + 1));
}

void RecorderTest::pagesAreKeptAndWrittenByTheFlushTimerWithinASecond()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, kProgram);
    Recorder recorder(journal);
    QString problem;
    QVERIFY(recorder.start({}, problem));
    recorder.record(1, kBasic, boxes({{"Text10(1)", QStringLiteral("220.1")}}));
    // Kept for the next batch: the poll that gave it pays nothing for the database.
    QCOMPARE(rowCount(database, "polls"), std::optional<qint64>(0));
    // This macro runs the event loop while it waits, which the timer needs in order to fire. Twice
    // the interval leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(rowCount(database, "polls"), std::optional<qint64>(1),
                              2 * Recorder::kFlushIntervalMs);
    // A flush by the timer writes what is kept and goes on; only stop() or a failed write ends a
    // recording in these tests.
    QVERIFY(recorder.isRecording());
}

void RecorderTest::stoppingWritesWhatIsKeptAndEndsTheRecording()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, kProgram);
    Recorder recorder(journal);
    // Connected before start(), so that it sees both changes: true when the recording begins and
    // false when it ends.
    QSignalSpy changed(&recorder, &Recorder::recordingChanged);
    QString problem;
    QVERIFY(recorder.start({}, problem));
    const qint64 id = *recorder.recordingId();
    recorder.recordAt(kStart, 1, kBasic, boxes({{"Text10(1)", QStringLiteral("220.1")}}));
    recorder.recordAt(kStart + 500, 1, kBasic, boxes({{"Text10(1)", QStringLiteral("220.2")}}));
    // Both polls are still in memory, so the two rows found after stop() were written by stop()
    // and not by the timer.
    QCOMPARE(rowCount(database, "polls"), std::optional<qint64>(0));

    recorder.stop();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(rowCount(database, "polls"), std::optional<qint64>(2));
    // A recording ends with its last poll: its row stays as it was written.
    QCOMPARE(queryNumber(database,
                         QStringLiteral("SELECT COUNT(*) FROM recordings WHERE id = ? AND "
                                        "ended_utc_ms IS NULL"),
                         {id}),
             std::optional<qint64>(1));
    QCOMPARE(listed(database)->at(0).lastUtcMs, kStart + 500);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[0][0].toBool(), true);
    QCOMPARE(changed[1][0].toBool(), false);

    // After stop() a page that is still given is dropped: nothing is kept that the flush could
    // write, and the count stays at two.
    recorder.record(1, kBasic, boxes({{"Text10(1)", QStringLiteral("220.3")}}));
    recorder.flush();
    QCOMPARE(rowCount(database, "polls"), std::optional<qint64>(2));
}

void RecorderTest::aKilledProgramKeepsEveryPageWrittenBeforeTheKill()
{
    const Location location = m_databases.fresh(QString::fromLatin1(test::kSqlite));
    // A second process records ten polls that it writes and three more that it only keeps, as its
    // last two arguments say. It must be a real process, since a kill inside this one would end
    // the test too.
    Child child(m_databases.environmentFor(location),
                {kProgram, QStringLiteral("record"), QStringLiteral("10"), QStringLiteral("3")});
    // What follows the prefix is the recording's id. Without such a line the conversion gives 0,
    // and the check then shows what the child wrote to its error output.
    const qint64 recording = child.waitForLine("flushed ").toLongLong();
    QVERIFY2(recording > 0, child.errorOutput().constData());
    // The kill waits for this line, so that the three polls are certain to be in memory by then.
    // Killed earlier, the child might not have taken them yet, and the test would prove nothing
    // about their loss.
    QVERIFY(!child.waitForLine("kept").isNull());
    child.killHard();

    // Opened by this process only after the child is gone, so it reads what the file holds without
    // any help from the program that wrote it.
    Database database(location);
    std::optional<QList<RecordedPage>> pages = listed(database);
    QVERIFY(pages);
    QCOMPARE(pages->size(), 1);
    QCOMPARE(pages->at(0).recordingId, recording);
    QCOMPARE(pages->at(0).polls, 10); // the three kept in memory went with the program
    QCOMPARE(pages->at(0).boardIdentity, QStringLiteral("board 7"));
    // The readings are complete as well: 29 for each of the ten polls, 290 in all, so no poll was
    // stored with only a part of its boxes.
    QCOMPARE(rowCount(database, "readings"), std::optional<qint64>(10 * 29));

    // Ten polls 500 ms apart have nine steps between them, 4500 ms from the first to the last.
    QCOMPARE(pages->at(0).lastUtcMs - pages->at(0).firstUtcMs, 9 * 500);

    // The next start of the program closes the session the recording belongs to as crashed;
    // the recording itself ends with its last poll written, as it is.
    Journal journal(database, kProgram);
    Fault fault;
    QVERIFY(journal.begin(fault));
    // The session's end is a row of its own in session_ends, joined to the recording by the
    // session's uid; the recording's row is not touched.
    QCOMPARE(queryNumber(database,
                         QStringLiteral("SELECT COUNT(*) FROM session_ends n JOIN recordings r ON "
                                        "r.session_uid = n.session_uid WHERE r.id = ? AND "
                                        "n.end_kind = 'crashed'"),
                         {recording}),
             std::optional<qint64>(1));
    QCOMPARE(listed(database)->at(0).lastUtcMs, pages->at(0).lastUtcMs);
}

void RecorderTest::aRecordingIsRefusedWhenTheDatabaseCannotBeWritten()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, kProgram);
    Fault fault;
    // The journal is begun while the database can still be written, so that the refusal below
    // comes from starting the recording and not from opening the session.
    QVERIFY(journal.begin(fault));
    QCOMPARE(makeReadOnly(database, true), QString());
    Recorder recorder(journal);
    QSignalSpy changed(&recorder, &Recorder::recordingChanged);
    QString problem;
    // A refusal is told only through the return value and `problem`. No recordingChanged is sent,
    // because nothing changed: it was not recording before either.
    QVERIFY(!recorder.start({}, problem));
    QVERIFY(!recorder.isRecording());
    QVERIFY(changed.isEmpty());
    QVERIFY2(problem.startsWith(QLatin1String(text::kRecordingNotStarted)), qPrintable(problem));
    QVERIFY2(problem.contains(QLatin1String("Make the database writable")), qPrintable(problem));
}

void RecorderTest::aFailedWriteEndsTheRecordingAndSaysWhy()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, kProgram);
    Recorder recorder(journal);
    QString problem;
    QVERIFY(recorder.start({}, problem));
    // Both spies are made after start(), so the change to recording is not counted and the single
    // change seen below is the end.
    QSignalSpy failed(&recorder, &Recorder::failed);
    QSignalSpy changed(&recorder, &Recorder::recordingChanged);
    recorder.record(1, kBasic, boxes({{"Text10(1)", QStringLiteral("220.1")}}));
    // Switched between record() and flush(): the page is already accepted and kept, and only
    // writing it can fail. The event loop does not run in between, so the timer cannot write it
    // first.
    QCOMPARE(makeReadOnly(database, true), QString());
    recorder.flush();
    QCOMPARE(failed.size(), 1);
    const QString said = failed[0][0].toString();
    QVERIFY2(said.startsWith(QLatin1String(text::kRecordingEnded)), qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("Make the database writable")), qPrintable(said));
    QVERIFY(!recorder.isRecording());
    // The recorder stops by itself after the failure and says so through both signals, failed with
    // the reason and recordingChanged with false. It does not keep trying with the pages that
    // follow.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toBool(), false);
    // With writing allowed again the count is still zero: the batch that failed left no poll
    // behind.
    QCOMPARE(makeReadOnly(database, false), QString());
    QCOMPARE(rowCount(database, "polls"), std::optional<qint64>(0));
}

void RecorderTest::exportedTextsAreTheTextsShownByteForByte_data()
{
    TestDatabases::addBackendColumn();
    QTest::addColumn<QString>("shown");
    // Each text is one that some step could alter: a number that might be reformatted, spaces that
    // might be trimmed, and characters with a meaning in CSV. Eleven texts on two backends make 22
    // rows.
    const QList<std::pair<const char*, QString>> texts{
        {"number", QStringLiteral("220.15")},
        {"negative zero kept", QStringLiteral("-0.00")},
        {"word", QStringLiteral("Normal")},
        {"empty", QString()},
        {"spaces", QStringLiteral("  5.0  ")},
        {"comma", QStringLiteral("1,234.5")},
        {"quotes", QStringLiteral("\"quoted\" and \"\"")},
        {"line breaks", QStringLiteral("one\r\ntwo\nthree\r")},
        {"non-ASCII", QString::fromUtf8("宋体 Ω µA °C")},
        {"outside the BMP", QString::fromUtf8("\xF0\x9F\x94\x8C plug")},
        {"tab", QStringLiteral("a\tb")},
    };
    for (const auto& [name, shown] : texts) {
        for (const char* backend : {test::kSqlite, test::kPostgres})
            QTest::addRow("%s %s", name, backend) << QString::fromLatin1(backend) << shown;
    }
}

void RecorderTest::exportedTextsAreTheTextsShownByteForByte()
{
    QFETCH(QString, backend);
    QFETCH(QString, shown);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, kProgram);
    Recorder recorder(journal);
    QString problem;
    QVERIFY(recorder.start({}, problem));
    const qint64 localId = *recorder.recordingId();
    recorder.recordAt(kStart, 1, kBasic,
                      boxes({{"Text10(1)", shown}, {"Text10(2)", QStringLiteral("plain")}}));
    recorder.stop();
    // Read where the row says: the bench's file, or the workshop's copy of it.
    std::unique_ptr<Database> reader = m_databases.readerFor(backend, local);
    Database& database = *reader;
    const qint64 id = test::idIn(database, local, "recordings", localId);
    QVERIFY(id > 0);

    QByteArray raw;
    const auto rows =
        exported(database, id, 1,
                 {{QStringLiteral("Text10(1)"), QStringLiteral("Voltage(V) Phase A")},
                  {QStringLiteral("Text10(2)"), QStringLiteral("Voltage(V) Phase B")}},
                 &raw);
    QVERIFY(rows);
    // Still only the header and one poll, even for the text with line breaks: inside a quoted
    // field they belong to the field and do not start a new row.
    QCOMPARE(rows->size(), 2);
    // Field 0 is the time, so the first column asked for is field 1.
    QCOMPARE(rows->at(1).at(1), shown);
    // In the file itself: the text's own UTF-8 bytes, quotes doubled where RFC 4180 wants.
    QVERIFY(raw.contains(QByteArray(shown.toUtf8()).replace("\"", "\"\"")));
}

void RecorderTest::theCsvHasTheTimeThenTheColumnsAsTheCallerGivesThem_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("columns");
}

void RecorderTest::theCsvHasTheTimeThenTheColumnsAsTheCallerGivesThem()
{
    QFETCH(QString, backend);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, kProgram);
    Recorder recorder(journal);
    QString problem;
    QVERIFY(recorder.start({}, problem));
    const qint64 localId = *recorder.recordingId();
    // The 123 ms must come out in the time column, where a time cut to whole seconds would show
    // 05:04:00 for this poll and the next alike.
    recorder.recordAt(kStart + 123, 1, kBasic,
                      boxes({{"Text10(0)", QStringLiteral("50.01")},
                             {"Text10(1)", QStringLiteral("220.1")},
                             {"Text10(27)", QStringLiteral("Normal")}}));
    // A poll that did not show Text10(27): its field stays empty.
    recorder.recordAt(
        kStart + 623, 1, kBasic,
        boxes({{"Text10(0)", QStringLiteral("50.02")}, {"Text10(1)", QStringLiteral("220.2")}}));
    // Another page of the same recording is another export.
    recorder.recordAt(kStart + 700, 5, QStringLiteral("Distortion Rate"),
                      boxes({{"Text9(0)", QStringLiteral("1.2")}}));
    recorder.stop();
    // Read where the row says: the bench's file, or the workshop's copy of it.
    std::unique_ptr<Database> reader = m_databases.readerFor(backend, local);
    Database& database = *reader;
    const qint64 id = test::idIn(database, local, "recordings", localId);
    QVERIFY(id > 0);

    // Neither the order nor the selection is that of the recording: Text10(27) was given last and
    // is asked for first. Text10(5) was never recorded, yet its column is there and stays empty.
    // The last title holds a comma and quotes, so the header must be quoted like any other row.
    const QList<CsvColumn> columns{
        {QStringLiteral("Text10(27)"), QStringLiteral("Voltage Phase Order")},
        {QStringLiteral("Text10(0)"), QStringLiteral("Frequency(Hz)")},
        {QStringLiteral("Text10(5)"), QStringLiteral("Current(A) Phase B")},
        {QStringLiteral("Text10(1)"), QStringLiteral("Voltage(V), \"A\"")},
    };
    const auto rows = exported(database, id, 1, columns);
    QVERIFY(rows);
    const QList<QStringList> expected{
        {QStringLiteral("time_utc"), QStringLiteral("Voltage Phase Order"),
         QStringLiteral("Frequency(Hz)"), QStringLiteral("Current(A) Phase B"),
         QStringLiteral("Voltage(V), \"A\"")},
        {QStringLiteral("2026-12-16T05:04:00.123Z"), QStringLiteral("Normal"),
         QStringLiteral("50.01"), QString(), QStringLiteral("220.1")},
        {QStringLiteral("2026-12-16T05:04:00.623Z"), QString(), QStringLiteral("50.02"), QString(),
         QStringLiteral("220.2")},
    };
    // Compares the whole file, so an extra row from the poll of page 5 would fail as well as a
    // wrong field.
    QCOMPARE(*rows, expected);
}

void RecorderTest::aLongRecordingExportsEveryPollInOrder_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("long");
}

void RecorderTest::aLongRecordingExportsEveryPollInOrder()
{
    QFETCH(QString, backend);
    constexpr int kPolls = 1234; // more than one query's worth
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, kProgram);
    Recorder recorder(journal);
    QString problem;
    QVERIFY(recorder.start({}, problem));
    const qint64 localId = *recorder.recordingId();
    for (int i = 0; i < kPolls; ++i) {
        // Pairs of polls share a millisecond: the order between them is the order given.
        recorder.recordAt(kStart + 500 * (i / 2), 1, kBasic,
                          boxes({{"Text10(0)", QString::number(i)}}));
        // The loop never returns to the event loop, so the flush timer cannot write in between.
        // Flushing after poll 99, 199 and so on makes twelve batches of 100, and stop() writes the
        // remaining 34.
        if (i % 100 == 99)
            recorder.flush();
    }
    recorder.stop();
    // Read where the row says: the bench's file, or the workshop's copy of it.
    std::unique_ptr<Database> reader = m_databases.readerFor(backend, local);
    Database& database = *reader;
    const qint64 id = test::idIn(database, local, "recordings", localId);
    QVERIFY(id > 0);

    const auto rows =
        exported(database, id, 1, {{QStringLiteral("Text10(0)"), QStringLiteral("n")}});
    QVERIFY(rows);
    QCOMPARE(rows->size(), kPolls + 1);
    for (int i = 0; i < kPolls; ++i) {
        // Row 0 is the header, so poll i is row i + 1. Comparing the number before the time tells
        // a swapped pair, whose times are equal, from a wrong time.
        const QStringList& row = rows->at(i + 1);
        QCOMPARE(row.at(1), QString::number(i));
        QCOMPARE(row.at(0), utcText(kStart + 500 * (i / 2)));
    }
}

// The flush timer and the waits need an event loop but no display, so the test runs on a
// QCoreApplication.
QTEST_GUILESS_MAIN(RecorderTest)
#include "tst_recorder.moc"
