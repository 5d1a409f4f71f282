// Another program using the records, for the tests that need one: they kill it, run several at
// once against the same database, or change its file behind the records' back. It finds the
// databases as every program does: its own file in the data folder, the workshop database in
// the environment or the settings file.
//
// vantrel-records-child <program> <mode> [arguments]
//   admit <COM entry> <board>  admits one request, prints "admitted <entry id>", then waits for
//                              its input to end
//   check <board>              admits one request and records a verification check, prints
//                              "checked <request id> <check id>", then waits for its input to end
//   record <flushed> <kept>    records and flushes <flushed> polls, prints "flushed <recording
//                              id>", records <kept> more, prints "kept", then waits
//   write <entries> <polls>    admits and settles <entries> requests and records <polls> polls,
//                              then prints "done"
//   startup                    opens the database as a program does at start, tries one request
//                              and prints "request admitted" or "request refused"
//   copy <rows> [pause]        copies its file to the workshop in batches of <rows> and prints
//                              "copied <rows>"; with pause, prints "uncommitted" with each batch
//                              written and not committed, and goes on when a line comes in
//   sql <statement>...         runs each statement on its file through a plain SQLite connection
//                              of its own (none of the records' code), as any other program
//                              could; prints "done", or "refused <n>: <error>" for the first
//                              statement that failed
//   rehash <seq> <column> <value> [onward]
//                              as someone who knows the chain's encoding: sets a column of the
//                              chained row at <seq> and writes its hash anew (onward: and every
//                              row's after it, so the chain holds together again); prints "done"

#include "link/commandset.h"
#include "records/chain.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/recorder.h"
#include "records/recordstexts.h"
#include "records/workshopcopy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantrel;

namespace {

GatedRequest sampleRequest(const QString& portEntry)
{
    GatedRequest request;
    request.letter = 'g';
    request.frame = buildRequestFrame('g', QByteArray::fromHex("6400"));
    request.source = QStringLiteral("Calibration Setup");
    request.parameters = QStringLiteral("pulse constant");
    request.typedText = QStringLiteral("100");
    request.encodedValue = QStringLiteral("64 00");
    request.portEntry = portEntry;
    request.devicePath = QStringLiteral("/dev/ttyS0");
    return request;
}

QList<records::BoxReading> samplePage(int poll)
{
    QList<records::BoxReading> boxes;
    for (int i = 0; i < 29; ++i)
        boxes.append(
            {QStringLiteral("Text10(%1)").arg(i), QString::number(220.0 + poll + i, 'f', 1)});
    return boxes;
}

void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

void waitForInputToEnd()
{
    while (std::fgetc(stdin) != EOF) {
    }
}

void waitForALine()
{
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
    }
}

// The chained rows from `from` on, in chain order, read and rewritten through `db`: one column
// of the first set to `value`, then each row hashed again and linked to the one before it.
bool rehash(QSqlDatabase& db, qint64 from, const QString& column, const QString& value, bool onward,
            QString& error)
{
    struct Row {
        const records::ChainKind* kind;
        qint64 id;
        QString uid;
        QString dbId;
        qint64 seq;
        QString prevHash;
        QVariantList values;
    };
    std::vector<Row> rows;
    for (const records::ChainKind* kind : records::kChainKinds) {
        QStringList columns;
        for (const records::ChainField& field : kind->fields)
            columns << QLatin1String(field.column);
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT id, uid, db_id, chain_seq, prev_hash, %1 FROM %2 "
                                     "WHERE chain_seq >= ?")
                          .arg(columns.join(QStringLiteral(", ")), QLatin1String(kind->table)));
        query.addBindValue(from);
        if (!query.exec()) {
            error = query.lastError().text();
            return false;
        }
        while (query.next()) {
            Row row{kind,
                    query.value(0).toLongLong(),
                    query.value(1).toString(),
                    query.value(2).toString(),
                    query.value(3).toLongLong(),
                    query.value(4).toString(),
                    {}};
            for (int i = 0; i < columns.size(); ++i)
                row.values.append(query.value(5 + i));
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.seq < b.seq; });
    QString previous;
    for (Row& row : rows) {
        if (row.seq != from && !onward)
            break;
        if (row.seq == from) {
            if (column == QLatin1String("prev_hash")) {
                row.prevHash = value;
            } else {
                for (std::size_t i = 0; i < row.kind->fields.size(); ++i) {
                    if (column == QLatin1String(row.kind->fields[i].column))
                        row.values[static_cast<qsizetype>(i)] = value;
                }
            }
        } else {
            row.prevHash = previous;
        }
        const QString hash =
            records::rowHash(*row.kind, {row.dbId, row.seq, row.prevHash}, row.uid, row.values);
        QStringList sets{QStringLiteral("prev_hash = ?"), QStringLiteral("row_hash = ?")};
        for (const records::ChainField& field : row.kind->fields)
            sets << QLatin1String(field.column) + QStringLiteral(" = ?");
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
                           .arg(QLatin1String(row.kind->table), sets.join(QStringLiteral(", "))));
        update.addBindValue(row.prevHash);
        update.addBindValue(hash);
        for (const QVariant& v : row.values)
            update.addBindValue(v);
        update.addBindValue(row.id);
        if (!update.exec()) {
            error = update.lastError().text();
            return false;
        }
        previous = hash;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return 2;
    const QString program = arguments[1];
    const QString mode = arguments[2];
    auto number = [&](int at) { return arguments.size() > at ? arguments[at].toInt() : 0; };

    if (mode == QLatin1String("sql") || mode == QLatin1String("rehash")) {
        bool done = true;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(records::localLocation().sqlitePath);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (!db.open()) {
                std::fputs(qPrintable(db.lastError().text()), stderr);
                return 1;
            }
            if (mode == QLatin1String("rehash")) {
                QString error;
                done = rehash(db, arguments.value(3).toLongLong(), arguments.value(4),
                              arguments.value(5), arguments.value(6) == QLatin1String("onward"),
                              error);
                if (!done)
                    say(QStringLiteral("refused 0: %1").arg(error).toUtf8());
            }
            for (int i = 3; mode == QLatin1String("sql") && i < arguments.size() && done; ++i) {
                QSqlQuery query(db);
                if (!query.exec(arguments[i])) {
                    say(QStringLiteral("refused %1: %2")
                            .arg(i - 3)
                            .arg(query.lastError().text())
                            .toUtf8());
                    done = false;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        if (done)
            say("done");
        return 0;
    }
    if (mode == QLatin1String("copy")) {
        records::Database local(records::localLocation());
        const std::optional<records::Location> where = records::workshopLocation();
        if (!where)
            return 2;
        records::Database workshop(*where);
        records::CopyOptions options;
        options.maxRows = number(3);
        if (arguments.value(4) == QLatin1String("pause")) {
            options.beforeCommit = [&] {
                say("uncommitted");
                waitForALine();
            };
        }
        int total = 0;
        for (;;) {
            records::Fault fault;
            const std::optional<int> copied = records::copyBatch(local, workshop, fault, options);
            if (!copied) {
                std::fputs(qPrintable(fault.cause), stderr);
                return 1;
            }
            if (*copied == 0)
                break;
            total += *copied;
        }
        say("copied " + QByteArray::number(total));
        return 0;
    }

    records::Database database(records::localLocation());
    records::Journal journal(database, program);
    if (mode == QLatin1String("startup")) {
        // As a program's start says it: once, on stderr.
        records::Fault fault;
        if (!journal.begin(fault)) {
            std::fputs(qPrintable(records::problemText(records::text::kRecordsUnavailable,
                                                       database.location(), fault) +
                                  QLatin1Char('\n')),
                       stderr);
        }
        say(journal.record(sampleRequest(QStringLiteral("COM1")), {}, fault) ? "request admitted"
                                                                             : "request refused");
        return 0;
    }
    if (mode == QLatin1String("admit")) {
        records::Fault fault;
        const std::optional<qint64> id =
            journal.record(sampleRequest(arguments.value(3)), arguments.value(4), fault);
        if (!id) {
            std::fputs(qPrintable(fault.cause), stderr);
            return 1;
        }
        say("admitted " + QByteArray::number(*id));
        waitForInputToEnd();
        return 0;
    }
    if (mode == QLatin1String("check")) {
        records::Fault fault;
        const std::optional<qint64> request =
            journal.record(sampleRequest(QStringLiteral("COM1")), arguments.value(3), fault);
        records::CheckRecord check;
        check.stage = QStringLiteral("as found");
        check.pointKind = QStringLiteral("voltage");
        check.phase = 1;
        check.region = 2;
        check.load = QStringLiteral("balanced");
        check.reference = QStringLiteral("220.00");
        check.meterReading = QStringLiteral("222.20");
        check.meterPolls = 3;
        check.errorPercent = QStringLiteral("1.00");
        check.limitPercent = QStringLiteral("1.0");
        check.uncertaintyPercent = QStringLiteral("0");
        check.verdict = QStringLiteral("PASS");
        const std::optional<qint64> id =
            request ? journal.recordCheck(check, QStringLiteral("voltage, phase A, 100%"),
                                          QStringLiteral("220.00"), QStringLiteral("/dev/ttyS0"),
                                          arguments.value(3), fault)
                    : std::nullopt;
        if (!id) {
            std::fputs(qPrintable(fault.cause), stderr);
            return 1;
        }
        say("checked " + QByteArray::number(*request) + " " + QByteArray::number(*id));
        waitForInputToEnd();
        return 0;
    }
    if (mode == QLatin1String("record")) {
        records::Recorder recorder(journal);
        QString problem;
        if (!recorder.start(
                {QStringLiteral("board 7"), QStringLiteral("COM2"), QStringLiteral("/dev/ttyS1")},
                problem)) {
            std::fputs(qPrintable(problem), stderr);
            return 1;
        }
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < number(3); ++i)
            recorder.recordAt(start + 500 * i, 1, QStringLiteral("Basic Parameters"),
                              samplePage(i));
        recorder.flush();
        if (!recorder.isRecording())
            return 1;
        say("flushed " + QByteArray::number(*recorder.recordingId()));
        for (int i = 0; i < number(4); ++i)
            recorder.record(1, QStringLiteral("Basic Parameters"), samplePage(i));
        say("kept");
        waitForInputToEnd();
        return 0;
    }
    if (mode == QLatin1String("write")) {
        const QString board = QStringLiteral("board of pid %1").arg(app.applicationPid());
        for (int i = 0; i < number(3); ++i) {
            records::Fault fault;
            const std::optional<qint64> id =
                journal.record(sampleRequest(QStringLiteral("COM6")), board, fault);
            if (!id || !journal.settle(*id, records::outcomeText(ExchangeOutcome::Ok),
                                       QByteArray::fromHex("ff0068009ae0"), fault)) {
                std::fputs(qPrintable(fault.cause), stderr);
                return 1;
            }
        }
        records::Recorder recorder(journal);
        QString problem;
        if (!recorder.start({board, QStringLiteral("COM6"), QStringLiteral("/dev/ttyS5")},
                            problem)) {
            std::fputs(qPrintable(problem), stderr);
            return 1;
        }
        bool failed = false;
        QObject::connect(&recorder, &records::Recorder::failed, [&](const QString& why) {
            std::fputs(qPrintable(why), stderr);
            failed = true;
        });
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < number(4); ++i) {
            recorder.recordAt(start + 500 * i, 1, QStringLiteral("Basic Parameters"),
                              samplePage(i));
            if (i % 5 == 4)
                recorder.flush();
        }
        recorder.stop();
        if (failed)
            return 1;
        say("done");
        return 0;
    }
    return 2;
}
