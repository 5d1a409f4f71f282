// The journal as the window reads it, on both databases: a page at a time, the newest first,
// filtered by dates, COM entry and board; and its CSV export with every field.

#include "csvreader.h"
#include "records/csv.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/journalmodel.h"
#include "records/journalquery.h"
#include "recordsfixture.h"
#include "testdatabases.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace vantrel;
using namespace vantrel::records;
using test::execute;
using test::TestDatabases;

namespace {

constexpr qint64 kDay = 24 * 3600 * 1000;
constexpr qint64 kStart = 1797379200000; // 2026-12-16T00:00:00Z

// One generated entry: when, on which port, for which board.
struct Made {
    qint64 id;
    qint64 atUtcMs;
    QString portEntry;
    QString board;
};

// Entries written straight into the table with the times a test needs, in one transaction.
// `at`, `port` and `board` give each entry's values by its number.
std::vector<Made> makeEntries(Journal& journal, int count, const std::function<qint64(int)>& at,
                              const std::function<QString(int)>& port,
                              const std::function<QString(int)>& board)
{
    Database& database = journal.database();
    Fault fault;
    if (!journal.begin(fault))
        qFatal("%s", qPrintable(fault.cause));
    std::vector<Made> made;
    QSqlQuery insert(database.connection());
    insert.prepare(QStringLiteral(
        "INSERT INTO journal_entries (session_id, at_utc_ms, host, user_name, port_entry, "
        "device_path, source, command, parameters, typed_text, encoded_value, frame_hex, "
        "board_identity) VALUES (?, ?, 'bench-1', 'anna', ?, '/dev/ttyS0', "
        "'Calibration Setup', 'g', 'pulse constant', ?, '0C 80', 'FF 00 67 02 0C 80 17 E0', ?) "
        "RETURNING id"));
    execute(database, QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i) {
        const QString portEntry = port(i);
        insert.bindValue(0, *journal.sessionId());
        insert.bindValue(1, at(i));
        insert.bindValue(2, portEntry.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                : QVariant(portEntry));
        insert.bindValue(3, QString::number(i));
        insert.bindValue(4, board(i));
        if (!insert.exec() || !insert.next())
            qFatal("%s", qPrintable(insert.lastError().text()));
        made.push_back({insert.value(0).toLongLong(), at(i), portEntry, board(i)});
        insert.finish();
    }
    execute(database, QStringLiteral("COMMIT"));
    return made;
}

// The ids the journal should show for `filter`, newest first, worked out here from what was
// made rather than asked of the database.
QList<qint64> expectedIds(std::vector<Made> made, const JournalFilter& filter)
{
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
        return a.atUtcMs != b.atUtcMs ? a.atUtcMs > b.atUtcMs : a.id > b.id;
    });
    QList<qint64> ids;
    for (const Made& m : made) {
        if ((filter.fromUtcMs && m.atUtcMs < *filter.fromUtcMs) ||
            (filter.untilUtcMs && m.atUtcMs >= *filter.untilUtcMs) ||
            (filter.portEntry && m.portEntry != *filter.portEntry) ||
            (filter.boardIdentity && m.board != *filter.boardIdentity))
            continue;
        ids.append(m.id);
    }
    return ids;
}

QList<qint64> shownIds(JournalModel& model)
{
    while (model.canFetchMore({}))
        model.fetchMore({});
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.entry(row).id);
    return ids;
}

// Sixty entries over six days: ports COM1, COM2, none in turn; boards A and B in turn.
std::vector<Made> sixtyEntries(Journal& journal)
{
    static const QStringList ports{QStringLiteral("COM1"), QStringLiteral("COM2"), QString()};
    return makeEntries(
        journal, 60, [](int i) { return kStart + (i / 10) * kDay + (i % 10) * 60000; },
        [](int i) { return ports[i % 3]; },
        [](int i) { return i % 2 ? QStringLiteral("B") : QStringLiteral("A"); });
}

} // namespace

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
    void aReadThatFailsIsReportedOnceAndNotTriedAgainUntilReloaded_data();
    void aReadThatFailsIsReportedOnceAndNotTriedAgainUntilReloaded();

private:
    TestDatabases m_databases;
};

void JournalModelTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
}

void JournalModelTest::pagesThroughTheJournalNewestFirst_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("paging");
}

void JournalModelTest::pagesThroughTheJournalNewestFirst()
{
    QFETCH(QString, backend);
    Database database(m_databases.fresh(backend));
    Journal journal(database, QStringLiteral("vantrel"));
    // Threes share a millisecond, so pages also end in the middle of equal times.
    const std::vector<Made> made = makeEntries(
        journal, 2 * JournalModel::kPageSize + 50, [](int i) { return kStart + (i / 3) * 1000; },
        [](int) { return QStringLiteral("COM1"); }, [](int) { return QStringLiteral("A"); });

    JournalModel model(database);
    model.reload();
    QCOMPARE(model.rowCount(), JournalModel::kPageSize);
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    QCOMPARE(model.rowCount(), 2 * JournalModel::kPageSize);
    model.fetchMore({});
    QCOMPARE(model.rowCount(), 2 * JournalModel::kPageSize + 50);
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(shownIds(model), expectedIds(made, {}));
}

void JournalModelTest::showsTheEntriesTheFilterLetsThrough_data()
{
    TestDatabases::addBackendColumn();
    QTest::addColumn<JournalFilter>("filter");
    const auto on = [](int day) { return kStart + day * kDay; };
    const QList<std::pair<const char*, JournalFilter>> filters{
        {"everything", {}},
        {"from a day", {on(2), {}, {}, {}}},
        {"until a day", {{}, on(3), {}, {}}},
        {"one day", {on(4), on(5), {}, {}}},
        {"COM2", {{}, {}, QStringLiteral("COM2"), {}}},
        {"no COM entry", {{}, {}, QString(QLatin1String("")), {}}},
        {"board", {{}, {}, {}, QStringLiteral("B")}},
        {"a board never seen", {{}, {}, {}, QStringLiteral("Z")}},
        {"everything at once", {on(1), on(5), QStringLiteral("COM1"), QStringLiteral("A")}},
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
    Database database(m_databases.fresh(backend));
    Journal journal(database, QStringLiteral("vantrel"));
    const std::vector<Made> made = sixtyEntries(journal);
    JournalModel model(database);
    model.setFilter(filter);
    QCOMPARE(model.filter(), filter);
    QCOMPARE(shownIds(model), expectedIds(made, filter));
}

void JournalModelTest::showsEveryFieldOfAnEntry_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("fields");
}

void JournalModelTest::showsEveryFieldOfAnEntry()
{
    QFETCH(QString, backend);
    Database database(m_databases.fresh(backend));
    Journal journal(database, QStringLiteral("vantrel"));
    JournalGate gate(journal);
    gate.setBoardIdentity(QStringLiteral("B-9"));
    QString problem;
    QVERIFY(gate.admit(test::pulseConstantRequest(QStringLiteral("COM6")), problem));
    const qint64 id = *gate.pendingEntry();
    gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));

    JournalModel model(database);
    model.reload();
    QCOMPARE(model.rowCount(), 1);
    const JournalRow row = *readJournalEntry(database, id, problem);
    const auto shown = [&](int column) { return model.data(model.index(0, column)).toString(); };
    QCOMPARE(model.columnCount(), int(JournalModel::ColumnCount));
    QCOMPARE(shown(JournalModel::Time), QDateTime::fromMSecsSinceEpoch(row.atUtcMs, Qt::UTC)
                                            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    QCOMPARE(shown(JournalModel::ComEntry), QStringLiteral("COM6"));
    QCOMPARE(shown(JournalModel::Source), QStringLiteral("Calibration Setup"));
    QCOMPARE(shown(JournalModel::Parameters), QStringLiteral("pulse constant"));
    QCOMPARE(shown(JournalModel::TypedText), QStringLiteral("3200"));
    QCOMPARE(shown(JournalModel::ValueEncoded), QStringLiteral("80 0C"));
    QCOMPARE(shown(JournalModel::Frame), row.frameHex);
    QCOMPARE(shown(JournalModel::Board), QStringLiteral("B-9"));
    QCOMPARE(shown(JournalModel::Outcome), QStringLiteral("OK"));
    QCOMPARE(shown(JournalModel::Reply), QStringLiteral("FF 00 68 00 9A E0"));
    QCOMPARE(shown(JournalModel::Program), QStringLiteral("vantrel"));
    QCOMPARE(model.headerData(JournalModel::Frame, Qt::Horizontal).toString(),
             QStringLiteral("Frame (hex)"));
}

void JournalModelTest::exportsEveryFieldOfTheEntriesShown_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("export");
}

void JournalModelTest::exportsEveryFieldOfTheEntriesShown()
{
    QFETCH(QString, backend);
    Database database(m_databases.fresh(backend));
    Journal journal(database, QStringLiteral("vantrel"));
    // More entries on COM1 than one query reads.
    const std::vector<Made> made = makeEntries(
        journal, 1300, [](int i) { return kStart + (i / 2) * 1000; },
        [](int i) { return i % 2 ? QStringLiteral("COM1") : QStringLiteral("COM2"); },
        [](int i) { return QStringLiteral("board, \"%1\"").arg(i % 4); });
    JournalFilter filter;
    filter.portEntry = QStringLiteral("COM1");

    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QString problem;
    QVERIFY2(exportJournalCsv(database, filter, buffer, problem), qPrintable(problem));
    const std::optional<QList<QStringList>> rows = test::readCsv(bytes);
    QVERIFY(rows);
    QCOMPARE(rows->first(), journalCsvHeader());

    const QList<qint64> expected = expectedIds(made, filter);
    QCOMPARE(rows->size(), expected.size() + 1);
    const std::optional<QList<JournalRow>> all =
        fetchJournalPage(database, filter, std::nullopt, 100000, problem);
    QVERIFY(all);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QStringList& csv = rows->at(i + 1);
        const JournalRow& row = all->at(i);
        QCOMPARE(row.id, expected[i]);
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
        QCOMPARE(csv, fields);
    }
}

void JournalModelTest::aReadThatFailsIsReportedOnceAndNotTriedAgainUntilReloaded_data()
{
    TestDatabases::addBackendColumn();
    TestDatabases::addRows("failing");
}

void JournalModelTest::aReadThatFailsIsReportedOnceAndNotTriedAgainUntilReloaded()
{
    QFETCH(QString, backend);
    Location location = m_databases.fresh(backend);
    if (location.backend == Backend::Sqlite) {
        QFile plain(m_databases.folder() + QStringLiteral("/plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        location.sqlitePath = plain.fileName() + QStringLiteral("/vantrel.sqlite");
    } else {
        location.port = test::freeLocalPort();
    }
    Database database(location);
    JournalModel model(database);
    QSignalSpy problems(&model, &JournalModel::problemOccurred);
    model.reload();
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems[0][0].toString().startsWith(QLatin1String("The records could not be read.")));
    QCOMPARE(model.problem(), problems[0][0].toString());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.canFetchMore({}));
    model.reload();
    QCOMPARE(problems.size(), 2);
}

QTEST_GUILESS_MAIN(JournalModelTest)
#include "tst_journalmodel.moc"
