#include "boardrun.h"

#include "chain.h"
#include "chainverify.h"
#include "database.h"
#include "recordstexts.h"
#include "workshopcopy.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <functional>

namespace vantrel::records {

namespace {

constexpr int kRowsPerPage = 500;

using PageReader =
    std::function<std::optional<QList<JournalRow>>(std::optional<JournalCursor>, QString&)>;

// Every row a reader gives, page by page (each newest first).
bool readAll(const PageReader& read, QList<JournalRow>& rows, QString& problem)
{
    std::optional<JournalCursor> after;
    for (;;) {
        const std::optional<QList<JournalRow>> page = read(after, problem);
        if (!page)
            return false;
        rows << *page;
        if (page->size() < kRowsPerPage)
            return true;
        after = JournalCursor{page->back().atUtcMs, page->back().id};
    }
}

// The first line of a check that did not come out whole: what the report says.
QString problemOf(const VerifyReport& report)
{
    const QStringList lines = report.lines();
    return lines.isEmpty() ? QString() : lines.first();
}

} // namespace

std::optional<BoardRun> readBoardRun(Database& local, Database* workshop, const QString& board,
                                     qint64 fromUtcMs, qint64 untilUtcMs, QString& problem)
{
    JournalFilter filter;
    filter.boardIdentity = board;
    filter.fromUtcMs = fromUtcMs;
    filter.untilUtcMs = untilUtcMs;

    BoardRun run;
    Fault fault;
    if (workshop != nullptr) {
        const std::optional<CopyMark> mark = readCopyMark(local, *workshop, fault);
        if (!mark) {
            problem = problemText(text::kRecordsNotRead, workshop->location(), fault);
            return std::nullopt;
        }
        QList<JournalRow> uncopied;
        if (!readAll(
                [&](std::optional<JournalCursor> after, QString& why) {
                    return fetchJournalPage(*workshop, filter, after, kRowsPerPage, why);
                },
                run.rows, problem) ||
            !readAll(
                [&](std::optional<JournalCursor> after, QString& why) {
                    return fetchUncopiedEntries(local, *mark, filter, after, kRowsPerPage, why);
                },
                uncopied, problem))
            return std::nullopt;
        // A row copied between the two reads is listed once, as the workshop holds it.
        QSet<QString> shared;
        for (const JournalRow& row : std::as_const(run.rows))
            shared.insert(row.uid);
        for (JournalRow& row : uncopied) {
            if (shared.contains(row.uid))
                continue;
            row.awaitingCopy = true;
            run.rows.append(row);
        }
        run.fromWorkshop = true;
    } else if (!readAll(
                   [&](std::optional<JournalCursor> after, QString& why) {
                       return fetchJournalPage(local, filter, after, kRowsPerPage, why);
                   },
                   run.rows, problem)) {
        return std::nullopt;
    }
    std::sort(run.rows.begin(), run.rows.end(), [](const JournalRow& a, const JournalRow& b) {
        if (a.atUtcMs != b.atUtcMs)
            return a.atUtcMs < b.atUtcMs;
        if (a.dbId != b.dbId)
            return a.dbId < b.dbId;
        return a.chainSeq < b.chainSeq;
    });

    // The chains the rows come from, in the order they first appear.
    QStringList chains;
    for (const JournalRow& row : std::as_const(run.rows)) {
        if (!chains.contains(row.dbId))
            chains.append(row.dbId);
    }
    if (chains.isEmpty())
        return run;
    const std::optional<QString> own = databaseId(local, fault);
    if (!own) {
        problem = problemText(text::kRecordsNotRead, local.location(), fault);
        return std::nullopt;
    }
    QList<ChainSummary> checked;
    const auto take = [&run, &checked](const VerifyReport& report) {
        checked << report.chains;
        if (!report.intact() && run.journalIntact) {
            run.journalIntact = false;
            run.journalProblem = problemOf(report);
        }
    };
    if (chains.contains(*own)) // the bench's own, against the workshop's copy of it
        take(verifyJournal(local, workshop));
    QStringList others = chains;
    others.removeAll(*own);
    if (!others.isEmpty()) {
        if (workshop != nullptr) {
            take(verifyChains(*workshop, others));
        } else {
            // Rows of another chain in a bench's own file: the file's check says so.
            take(verifyJournal(local));
        }
    }
    for (const QString& dbId : std::as_const(chains)) {
        const auto summary =
            std::find_if(checked.begin(), checked.end(),
                         [&dbId](const ChainSummary& s) { return s.dbId == dbId; });
        if (summary != checked.end())
            run.heads.append({dbId, summary->headSeq, summary->headHash});
    }
    return run;
}

std::optional<qint64> newestBoardEntry(Database& database, const QString& board, QString& problem)
{
    Fault fault;
    if (!database.open(fault)) {
        problem = problemText(text::kRecordsNotRead, database.location(), fault);
        return std::nullopt;
    }
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT MAX(at_utc_ms) FROM journal_entries WHERE board_identity = ?"));
    query.addBindValue(board);
    if (!run(database, query, fault) || !query.next()) {
        problem = problemText(text::kRecordsNotRead, database.location(), fault);
        return std::nullopt;
    }
    if (query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toLongLong();
}

} // namespace vantrel::records
