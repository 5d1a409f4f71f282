// The journal as the window reads it, from the bench's file and from the workshop's copy of it: a
// page at a time, the newest first, filtered by dates, COM entry and board; and its CSV export with
// every field.

#include "csvreader.h"
#include "records/chain.h"
#include "records/csv.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/journalmodel.h"
#include "records/journalquery.h"
#include "records/records.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QBuffer>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <functional>

using namespace vantrel;
using namespace vantrel::records;
using test::execute;
using test::TestDatabases;

namespace {

// Typed qint64 so that a count of days times kDay is worked out in 64 bits: one day is 86,400,000
// ms and fits an int, but 25 of them would not.
constexpr qint64 kDay = 24 * 3600 * 1000;
constexpr qint64 kStart = 1797379200000; // 2026-12-16T00:00:00Z

// One generated entry: when, on which port, for which board.
struct Made {
    QString uid;
    // The row's id in the bench's own file. It only breaks ties between equal times in
    // expectedUids; across databases the entries are matched by uid.
    qint64 id;
    qint64 atUtcMs;
    // Empty for an entry made without a port, although makeEntries hands such a port to the
    // journal as a null value.
    QString portEntry;
    QString board;
};

// Entries with the times a test needs, chained into the journal as the journal chains them, in
// one transaction. `at`, `port` and `board` give each entry's values by its number.
std::vector<Made> makeEntries(Journal& journal, int count, const std::function<qint64(int)>& at,
                              const std::function<QString(int)>& port,
                              const std::function<QString(int)>& board)
{
    Database& database = journal.database();
    Fault fault;
    // qFatal stops the whole run here, because QVERIFY returns without a value and so cannot be
    // used in a function that returns one. The journal is begun before the loop, which puts its
    // session uid into each row.
    if (!journal.begin(fault))
        qFatal("%s", qPrintable(fault.cause));
    std::vector<Made> made;
    WriteTransaction transaction(database);
    if (!transaction.begin(fault))
        qFatal("%s", qPrintable(fault.cause));
    for (int i = 0; i < count; ++i) {
        const QString portEntry = port(i);
        // The uid is made here rather than read back, so that the same value goes into the row and
        // into the list the test compares with.
        const QString uid = newUid(at(i));
        // The values must stand in the column order of kEntryRow, as nothing here names them. Only
        // time, port, typed text and board differ between entries; the typed text is the entry's
        // number, so a row can be recognised while debugging.
        const std::optional<qint64> id = appendChained(
            database, kEntryRow, uid,
            {journal.sessionUid(), at(i), QStringLiteral("bench-1"), QStringLiteral("anna"),
             portEntry.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(portEntry),
             QStringLiteral("/dev/ttyS0"), QStringLiteral("Calibration Setup"), QStringLiteral("g"),
             QStringLiteral("pulse constant"), QString::number(i), QStringLiteral("0C 80"),
             QStringLiteral("FF 00 67 02 0C 80 17 E0"), board(i)},
            fault);
        if (!id)
            qFatal("%s", qPrintable(fault.cause));
        made.push_back({uid, *id, at(i), portEntry, board(i)});
    }
    if (!transaction.commit(fault))
        qFatal("%s", qPrintable(fault.cause));
    return made;
}

// The entries the journal should show for `filter`, newest first (by their uids, which are the
// same in the workshop's copy), worked out here from what was made rather than asked of the
// database.
QStringList expectedUids(std::vector<Made> made, const JournalFilter& filter)
{
    // The vector is taken by value, so sorting leaves the caller's list alone. Among equal times
    // the higher id comes first, which makes the order total: with ids 1, 2 and 3 in one
    // millisecond the result is 3, 2, 1. Without that rule the tests could not say which entry
    // ends a page.
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
        return a.atUtcMs != b.atUtcMs ? a.atUtcMs > b.atUtcMs : a.id > b.id;
    });
    QStringList uids;
    for (const Made& m : made) {
        // The range is half open: an entry exactly at fromUtcMs is shown, one exactly at
        // untilUtcMs is not, so two neighbouring days share no entry. A condition that is not set
        // lets every entry pass. Only these four conditions are worked out here; a filter that
        // uses another one needs a line of its own.
        if ((filter.fromUtcMs && m.atUtcMs < *filter.fromUtcMs) ||
            (filter.untilUtcMs && m.atUtcMs >= *filter.untilUtcMs) ||
            (filter.portEntry && m.portEntry != *filter.portEntry) ||
            (filter.boardIdentity && m.board != *filter.boardIdentity))
            continue;
        uids.append(m.uid);
    }
    return uids;
}

// The records as the window has them: the local file, and for PostgreSQL the workshop copy in
// `reader` (the records then list the workshop's entries once they have reached it).
std::unique_ptr<Records> recordsFor(Database& local, Database& reader)
{
    // With no workshop set, the records have only the local file to read, which is what the SQLite
    // rows test.
    RecordsSetup setup{local.location(), std::nullopt, QStringLiteral("vantrel")};
    if (reader.backend() == Backend::Postgres)
        setup.workshop = reader.location();
    auto records = std::make_unique<Records>(setup);
    if (setup.workshop) {
        // The copy is started only when there is one to reach. qWaitFor runs the event loop for up
        // to 20 seconds while it asks for the status. A copy that stays unreachable gives only a
        // warning with its reason, and the records are still returned, so the test then fails on
        // its own comparison with the cause already in the log.
        records->start();
        if (!QTest::qWaitFor([&] { return records->copyStatus().reachable; }, 20000))
            qWarning("the workshop copy was not reached: %s",
                     qPrintable(records->copyStatus().problem));
    }
    return records;
}

// Asks for the next page (or the first, after a reload) and waits for it.
bool arrives(JournalModel& model, const std::function<void()>& ask)
{
    // The spy is connected before the question is asked. Its wait() counts only signals that come
    // while it runs the event loop, so this helper relies on the page arriving after ask() has
    // returned, not inside it. False means that no page came within 20 seconds.
    QSignalSpy arrived(&model, &JournalModel::pageArrived);
    ask();
    return arrived.wait(20000);
}

// Also true for a read that failed, since the model signals pageArrived then too; a caller that
// cares must look at the model's problem.
bool reloaded(JournalModel& model)
{
    return arrives(model, [&] { model.reload(); });
}

// Fetches whatever pages are left before it reads the rows, so the model holds the whole filtered
// list afterwards. The row counts of single pages must therefore be checked before this is called.
QStringList shownUids(JournalModel& model)
{
    while (model.canFetchMore({})) {
        if (!arrives(model, [&] { model.fetchMore({}); }))
            return {QStringLiteral("a page did not arrive")};
    }
    QStringList uids;
    for (int row = 0; row < model.rowCount(); ++row)
        uids.append(model.entry(row).uid);
    return uids;
}

// Sixty entries over six days: ports COM1, COM2, none in turn; boards A and B in turn.
std::vector<Made> sixtyEntries(Journal& journal)
{
    static const QStringList ports{QStringLiteral("COM1"), QStringLiteral("COM2"), QString()};
    // Entry i falls on day i / 10, at minute i % 10. Entry 37, for example, is on day 3 at 00:07,
    // on COM2 (37 % 3 is 1) and for board B. As 3 and 2 have no common factor, each port meets
    // both boards.
    return makeEntries(
        journal, 60, [](int i) { return kStart + (i / 10) * kDay + (i % 10) * 60000; },
        [](int i) { return ports[i % 3]; },
        [](int i) { return i % 2 ? QStringLiteral("B") : QStringLiteral("A"); });
}

} // namespace

// Lets Qt Test keep a filter in a data column, for addColumn and QFETCH. The macro specialises a
// template of Qt's global namespace, so it stands outside the namespaces above.
Q_DECLARE_METATYPE(vantrel::records::JournalFilter)

class JournalModelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void pagesThroughTheJournalNewestFirst_data();
    void pagesThroughTheJournalNewestFirst();
    void showsTheEntriesTheFilterLetsThrough_data();
    void showsTheEntriesTheFilterLetsThrough();
    void showsEveryFieldOfAnEntry_data();
    void showsEveryFieldOfAnEntry();
    void exportsEveryFieldOfTheEntriesShown_data();
    void exportsEveryFieldOfTheEntriesShown();
    void aReadThatFailsIsReportedOnceAndNotTriedAgainUntilReloaded();

private:
    // Shared by all the tests of the class. Each test asks it for a fresh database, so no test
    // sees the entries of another.
    TestDatabases m_databases;
};

// Qt Test runs this before the other tests and skips them all if it fails, so they can take the
// databases and the time zone as given.
void JournalModelTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
    // A zone far from UTC (+05:45, no tz database needed), so that a time shown in UTC instead
    // of local shows.
    qputenv("TZ", "<+0545>-05:45");
    tzset();
    QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 5 * 3600 + 45 * 60);
}

void JournalModelTest::pagesThroughTheJournalNewestFirst_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("paging");
}

void JournalModelTest::pagesThroughTheJournalNewestFirst()
{
    QFETCH(QString, backend);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, QStringLiteral("vantrel"));
    // Threes share a millisecond, so pages also end in the middle of equal times.
    const std::vector<Made> made = makeEntries(
        journal, 2 * JournalModel::kPageSize + 50, [](int i) { return kStart + (i / 3) * 1000; },
        [](int) { return QStringLiteral("COM1"); }, [](int) { return QStringLiteral("A"); });
    // Opened after the entries are made, so that the reader has all of them to show, whichever
    // backend the row names.
    std::unique_ptr<Database> reader = m_databases.readerFor(backend, local);
    const std::unique_ptr<Records> records = recordsFor(local, *reader);

    JournalModel model(*records);
    QVERIFY(reloaded(model));
    QCOMPARE(model.fromWorkshop(), reader->backend() == Backend::Postgres);
    QCOMPARE(model.rowCount(), JournalModel::kPageSize);
    QVERIFY(model.canFetchMore({}));
    QVERIFY(arrives(model, [&] { model.fetchMore({}); }));
    QCOMPARE(model.rowCount(), 2 * JournalModel::kPageSize);
    QVERIFY(arrives(model, [&] { model.fetchMore({}); }));
    QCOMPARE(model.rowCount(), 2 * JournalModel::kPageSize + 50);
    // The page of 50 was shorter than kPageSize, and that ends the list. As nothing is left to
    // fetch, shownUids only reads the rows here; comparing the uids shows that no entry was lost
    // or repeated where two pages meet.
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(shownUids(model), expectedUids(made, {}));
}

void JournalModelTest::showsTheEntriesTheFilterLetsThrough_data()
{
    TestDatabases::addBackendColumn();
    QTest::addColumn<JournalFilter>("filter");
    // Midnight UTC at the start of the given day, counted from kStart. Each day has its first
    // entry exactly at midnight, so the filters also test both ends of the range.
    const auto on = [](int day) { return kStart + day * kDay; };
    // The members are given by position: from, until, port, one that these rows leave unset, and
    // board. An empty pair of braces means no condition. The last row keeps days 1 to 4, entries
    // 10 to 49, then those divisible by 3 for COM1 and even for board A, which leaves the seven
    // entries 12, 18, 24, 30, 36, 42 and 48.
    const QList<std::pair<const char*, JournalFilter>> filters{
        {"everything", {}},
        {"from a day", {on(2), {}, {}, {}, {}}},
        {"until a day", {{}, on(3), {}, {}, {}}},
        {"one day", {on(4), on(5), {}, {}, {}}},
        {"COM2", {{}, {}, QStringLiteral("COM2"), {}, {}}},
        {"no COM entry", {{}, {}, QString(QLatin1String("")), {}, {}}},
        {"board", {{}, {}, {}, {}, QStringLiteral("B")}},
        {"a board never seen", {{}, {}, {}, {}, QStringLiteral("Z")}},
        {"everything at once", {on(1), on(5), QStringLiteral("COM1"), {}, QStringLiteral("A")}},
    };
    for (const auto& [name, filter] : filters) {
        for (const char* backend : {test::kSqlite, test::kPostgres})
            QTest::addRow("%s %s", name, backend) << QString::fromLatin1(backend) << filter;
    }
}

void JournalModelTest::showsTheEntriesTheFilterLetsThrough()
{
    QFETCH(QString, backend);
    QFETCH(JournalFilter, filter);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, QStringLiteral("vantrel"));
    const std::vector<Made> made = sixtyEntries(journal);
    std::unique_ptr<Database> reader = m_databases.readerFor(backend, local);
    const std::unique_ptr<Records> records = recordsFor(local, *reader);
    JournalModel model(*records);
    // Setting a filter reads the first page by itself, without a reload.
    QVERIFY(arrives(model, [&] { model.setFilter(filter); }));
    QCOMPARE(model.filter(), filter);
    QCOMPARE(shownUids(model), expectedUids(made, filter));
}

void JournalModelTest::showsEveryFieldOfAnEntry_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("fields");
}

void JournalModelTest::showsEveryFieldOfAnEntry()
{
    QFETCH(QString, backend);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, QStringLiteral("vantrel"));
    test::JournalWriter gate(journal);
    // Set before the request is admitted, so that the entry written by admit carries this board.
    gate.setBoardIdentity(QStringLiteral("B-9"));
    QString problem;
    QVERIFY(gate.admit(test::pulseConstantRequest(QStringLiteral("COM6")), problem));
    // Taken between admit and settle, while the entry is the pending one.
    const qint64 localId = *gate.pendingEntry();
    gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));
    std::unique_ptr<Database> reader = m_databases.readerFor(backend, local);
    Database& database = *reader;
    // The entry's id in the copy need not be the one it has on the bench, so it is looked up in
    // the database that is read.
    const qint64 id = test::idIn(database, local, "journal_entries", localId);
    const std::unique_ptr<Records> records = recordsFor(local, database);

    JournalModel model(*records);
    QVERIFY(reloaded(model));
    QCOMPARE(model.rowCount(), 1);
    // Read directly from the same database, to give the expected values that depend on the machine
    // or the session, such as the user name. Values the test itself decided are compared with
    // literals below.
    const JournalRow row = *readJournalEntry(database, id, problem);
    const auto shown = [&](int column) { return model.data(model.index(0, column)).toString(); };
    QCOMPARE(model.columnCount(), int(JournalModel::ColumnCount));
    // The workshop's list holds every bench's entries: the host is worth a column there.
    QCOMPARE(model.severalBenches(), backend == QLatin1String(test::kPostgres));
    // The cell shows local time to the second, the tooltip UTC to the millisecond. In the zone set
    // by initTestCase the two differ by 5:45, so mixing them up fails here.
    QCOMPARE(shown(JournalModel::Time), QDateTime::fromMSecsSinceEpoch(row.atUtcMs, Qt::LocalTime)
                                            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QCOMPARE(model.data(model.index(0, JournalModel::Time), Qt::ToolTipRole).toString(),
             QDateTime::fromMSecsSinceEpoch(row.atUtcMs, Qt::UTC)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                 QStringLiteral(" UTC"));
    QCOMPARE(shown(JournalModel::ComEntry), QStringLiteral("COM6"));
    QCOMPARE(shown(JournalModel::Source), QStringLiteral("Calibration Setup"));
    QCOMPARE(shown(JournalModel::Parameters), QStringLiteral("pulse constant"));
    QCOMPARE(shown(JournalModel::TypedText), QStringLiteral("3200"));
    QCOMPARE(shown(JournalModel::Board), QStringLiteral("B-9"));
    QCOMPARE(shown(JournalModel::Outcome), QStringLiteral("OK"));
    QCOMPARE(model.data(model.index(0, JournalModel::Outcome), JournalModel::FailedRole).toBool(),
             false);
    QCOMPARE(model.headerData(JournalModel::Outcome, Qt::Horizontal).toString(),
             QStringLiteral("Outcome"));

    // The fields the table leaves out are in the details, each once.
    QMap<QString, QString> details;
    for (const auto& [caption, value] : journalDetails(model.entry(0))) {
        // Checked before the insert, because QMap::insert would silently replace the earlier value
        // of a caption that comes twice.
        QVERIFY2(!details.contains(caption), qPrintable(caption));
        details.insert(caption, value);
    }
    // The typed 3200 is 0x0C80, and the encoded value holds its low byte first.
    QCOMPARE(details.value(QStringLiteral("Value Encoded")), QStringLiteral("80 0C"));
    QCOMPARE(details.value(QStringLiteral("Frame (hex)")), row.frameHex);
    QCOMPARE(details.value(QStringLiteral("Reply (hex)")), QStringLiteral("FF 00 68 00 9A E0"));
    QCOMPARE(details.value(QStringLiteral("Program")), QStringLiteral("vantrel"));
    QCOMPARE(details.value(QStringLiteral("User")), row.userName);
    QCOMPARE(details.value(QStringLiteral("Device")), row.devicePath);
    QCOMPARE(details.value(QStringLiteral("Session")), QString::number(row.sessionId));
    QCOMPARE(details.value(QStringLiteral("Command")), row.command);
    QCOMPARE(details.value(QStringLiteral("Time (UTC)")),
             QDateTime::fromMSecsSinceEpoch(row.atUtcMs, Qt::UTC)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                 QStringLiteral(" UTC"));
    QVERIFY(details.contains(QStringLiteral("Outcome Time (UTC)")));
    QVERIFY(journalDetailsText(model.entry(0))
                .contains(QStringLiteral("Frame (hex): ") + row.frameHex));
}

void JournalModelTest::exportsEveryFieldOfTheEntriesShown_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("export");
}

void JournalModelTest::exportsEveryFieldOfTheEntriesShown()
{
    QFETCH(QString, backend);
    Database local(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(local, QStringLiteral("vantrel"));
    // More entries on COM1 than one query reads.
    const std::vector<Made> made = makeEntries(
        journal, 1300, [](int i) { return kStart + (i / 2) * 1000; },
        [](int i) { return i % 2 ? QStringLiteral("COM1") : QStringLiteral("COM2"); },
        [](int i) { return QStringLiteral("board, \"%1\"").arg(i % 4); });
    JournalFilter filter;
    filter.portEntry = QStringLiteral("COM1");
    std::unique_ptr<Database> reader = m_databases.readerFor(backend, local);
    Database& database = *reader;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QString problem;
    QVERIFY2(exportJournalCsv(database, filter, buffer, problem), qPrintable(problem));
    const std::optional<QList<QStringList>> rows = test::readCsv(bytes);
    QVERIFY(rows);
    QCOMPARE(rows->first(), journalCsvHeader());

    const QStringList expected = expectedUids(made, filter);
    QCOMPARE(rows->size(), expected.size() + 1);
    // The whole filtered list as one page from the top, since the limit is far above 650. It is
    // read apart from the export, so the two can be compared row by row.
    const std::optional<QList<JournalRow>> all =
        fetchJournalPage(database, filter, std::nullopt, 100000, problem);
    QVERIFY(all);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QStringList& csv = rows->at(i + 1);
        const JournalRow& row = all->at(i);
        // Compared first, so that a difference in order shows as such before the fields are looked
        // at.
        QCOMPARE(row.uid, expected[i]);
        // In the order of the CSV's columns. A column added to the export before the check's
        // columns must be added here at the same place, or each later field is compared with its
        // neighbour.
        const QStringList fields{QString::number(row.id),
                                 utcText(row.atUtcMs),
                                 row.host,
                                 row.userName,
                                 row.program,
                                 QString::number(row.sessionId),
                                 row.portEntry,
                                 row.devicePath,
                                 row.source,
                                 row.command,
                                 row.parameters,
                                 row.typedText,
                                 row.encodedValue,
                                 row.frameHex,
                                 row.boardIdentity,
                                 row.outcome,
                                 row.outcomeAtUtcMs ? utcText(*row.outcomeAtUtcMs) : QString(),
                                 row.replyHex};
        QCOMPARE(csv.mid(0, fields.size()), fields);
        // These entries are no checks: the check's columns are there, empty.
        QVERIFY(!row.check);
        // The rest of the row must have as many fields as the header still names, each of them
        // empty, so that rows of every kind have the same width.
        QCOMPARE(csv.mid(fields.size()),
                 QStringList(journalCsvHeader().size() - fields.size(), QString()));
    }
}

void JournalModelTest::aReadThatFailsIsReportedOnceAndNotTriedAgainUntilReloaded()
{
    // The local file cannot be made (a plain file stands where its folder should be); a
    // workshop that does not answer is never read, the local file is.
    QFile plain(m_databases.folder() + QStringLiteral("/plain"));
    // Opening for writing creates the file, and a path that goes on below a plain file cannot be
    // opened.
    QVERIFY(plain.open(QIODevice::WriteOnly));
    Location workshop = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    // The location is otherwise a proper one; only the port is changed, to one where no server is
    // expected to answer.
    workshop.port = test::freeLocalPort();
    Records records({Location::sqliteFile(plain.fileName() + QStringLiteral("/vantrel.sqlite")),
                     workshop, QStringLiteral("vantrel")});
    JournalModel model(records);
    QSignalSpy problems(&model, &JournalModel::problemOccurred);
    QVERIFY(reloaded(model));
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems[0][0].toString().startsWith(QLatin1String("The records could not be read.")));
    QCOMPARE(model.problem(), problems[0][0].toString());
    QCOMPARE(model.rowCount(), 0);
    // A view asks for more whenever canFetchMore says yes, so a model that still said yes after a
    // failure would read and report again and again. Only a reload tries again, and it then
    // reports a second problem.
    QVERIFY(!model.canFetchMore({}));
    QVERIFY(reloaded(model));
    QCOMPARE(problems.size(), 2);
}

// A QCoreApplication is enough: the waits need an event loop, but nothing here draws a window.
QTEST_GUILESS_MAIN(JournalModelTest)
#include "tst_journalmodel.moc"
