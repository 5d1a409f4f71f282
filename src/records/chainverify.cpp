/*
 * Checks chains by recomputing their hashes and links, compares a bench's chain with the
 * workshop's copy, and words the result as lines of text. Rows come from one cursor per table, are
 * merged into places in chain_seq order, and are walked from the seed upwards until the first
 * problem. The comparison with the workshop builds on the local walk: it covers only the part that
 * walk found whole, then adds what the copy knows about the rest. A problem in the data, a damaged
 * file included, becomes the report's finding, while another failure to read the journal under
 * check makes the report unreadable. A workshop that cannot be read for the comparison only
 * changes the anchor's state.
 */
#include "chainverify.h"

#include "chain.h"
#include "database.h"
#include "recordstexts.h"
#include "schema.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <vector>

namespace vantrel::records {

namespace {

// Serves as the LIMIT of a page and, in TableCursor, as the test for the last one, so both have to
// use the same number.
constexpr int kRowsPerPage = 500;

// One chained row as stored.
struct ChainRow {
    // Points at one of the shared ChainKind objects; walkChain and differingField compare these
    // addresses.
    const ChainKind* kind = nullptr;
    qint64 id = 0;
    QString uid;
    qint64 chainSeq = 0;
    QString prevHash;
    QString rowHash;
    QVariantList values; // the kind's own fields

    // Uses the prev_hash stored in the row, not the hash of the row actually before it. A changed
    // field and a broken link can therefore be told apart: walkChain tests the link separately.
    QString computedHash(const QString& dbId) const
    {
        return records::rowHash(*kind, {dbId, chainSeq, prevHash}, uid, values);
    }
    ChainRowRef ref(const QString& dbId) const
    {
        return {QString::fromLatin1(kind->name), id, uid, dbId, chainSeq};
    }
};

// The five common columns come first and the kind's own fields follow in hashing order; rowOf
// reads them back by these positions, so the two have to change together.
QString selectOf(const ChainKind& kind)
{
    QString sql = QStringLiteral("SELECT id, uid, chain_seq, prev_hash, row_hash");
    for (const ChainField& field : kind.fields)
        sql += QStringLiteral(", ") + QLatin1String(field.column);
    return sql + QStringLiteral(" FROM ") + QLatin1String(kind.table);
}

ChainRow rowOf(const ChainKind& kind, const QSqlQuery& query)
{
    ChainRow row;
    row.kind = &kind;
    row.id = query.value(0).toLongLong();
    row.uid = query.value(1).toString();
    row.chainSeq = query.value(2).toLongLong();
    row.prevHash = query.value(3).toString();
    row.rowHash = query.value(4).toString();
    for (int i = 0; i < static_cast<int>(kind.fields.size()); ++i)
        row.values.append(query.value(5 + i));
    return row;
}

// The rows of one table of one chain in chain_seq order, read a page at a time.
class TableCursor {
public:
    TableCursor(Database& database, const ChainKind& kind, const QString& dbId)
        : m_database(database), m_kind(kind), m_dbId(dbId)
    {
    }

    // The next row, or nullptr at the end (or on failure: `fault` is set, `failed` true).
    const ChainRow* peek(bool& failed, Fault& fault)
    {
        // A page is loaded only once the last one is used up. The row stays in the page, so
        // repeated calls give the same one, and the pointer holds until pop() removes it.
        if (m_page.empty() && !m_done && !fill(fault)) {
            failed = true;
            return nullptr;
        }
        return m_page.empty() ? nullptr : &m_page.front();
    }
    // Needs a row at the front: call it only after peek() has returned one.
    void pop() { m_page.pop_front(); }

private:
    // Continues after the last row read by (chain_seq, id) rather than by chain_seq alone. If a
    // page ends at seq 500 with id 812 and a second row sits at seq 500 with id 900, the next page
    // still begins with that second row, so a place taken twice is not lost at a page's edge.
    bool fill(Fault& fault)
    {
        QSqlQuery query(m_database.connection());
        query.setForwardOnly(true);
        query.prepare(selectOf(m_kind) +
                      QStringLiteral(" WHERE db_id = ? AND (chain_seq > ? OR (chain_seq = ? AND "
                                     "id > ?)) ORDER BY chain_seq, id LIMIT %1")
                          .arg(kRowsPerPage));
        query.addBindValue(m_dbId);
        query.addBindValue(m_afterSeq);
        query.addBindValue(m_afterSeq);
        query.addBindValue(m_afterId);
        if (!run(m_database, query, fault))
            return false;
        int read = 0;
        while (query.next()) {
            m_page.push_back(rowOf(m_kind, query));
            ++read;
        }
        // A short page is the last one. A table of exactly 500 rows fills one page without setting
        // this; the next call reads 0 rows and sets it. next() returns false on an error as well
        // as at the end, hence the look at lastError().
        if (!query.lastError().isValid() && read < kRowsPerPage)
            m_done = true;
        if (query.lastError().isValid()) {
            fault = m_database.faultOf(query.lastError());
            return false;
        }
        if (!m_page.empty()) {
            m_afterSeq = m_page.back().chainSeq;
            m_afterId = m_page.back().id;
        }
        return true;
    }

    // The database and the kind are held by reference and have to outlive the cursor.
    Database& m_database;
    const ChainKind& m_kind;
    QString m_dbId;
    // Starting from the smallest value also reads rows at place 0 or below, which walkChain then
    // reports as lying outside the chain.
    qint64 m_afterSeq = std::numeric_limits<qint64>::min();
    qint64 m_afterId = std::numeric_limits<qint64>::min();
    std::deque<ChainRow> m_page;
    bool m_done = false;
};

// Every row of one chain, merged from its tables in chain_seq order, a place at a time.
class ChainReader {
public:
    ChainReader(Database& database, const QString& dbId, ChainKinds kinds)
    {
        for (const ChainKind* kind : kinds)
            m_cursors.emplace_back(database, *kind, dbId);
    }

    // The rows at the next place of the chain (more than one when a place is taken twice);
    // empty at the end or on failure.
    std::vector<ChainRow> nextPlace(bool& failed, Fault& fault)
    {
        // Two passes: the first finds the lowest place at the front of any table, the second takes
        // every row at that place from every table. With a session at 1 and entries at 2 and 3,
        // the first call gives the session and the next two an entry each.
        std::vector<ChainRow> place;
        std::optional<qint64> lowest;
        for (TableCursor& cursor : m_cursors) {
            const ChainRow* row = cursor.peek(failed, fault);
            if (failed)
                return {};
            if (row && (!lowest || row->chainSeq < *lowest))
                lowest = row->chainSeq;
        }
        if (!lowest)
            return place;
        for (TableCursor& cursor : m_cursors) {
            // The row is copied before pop(), since the pointer leads into the cursor's page.
            // Peeking again may load a page, so a failure can also come up here, and the rows
            // gathered so far are then dropped.
            for (const ChainRow* row = cursor.peek(failed, fault);
                 row && !failed && row->chainSeq == *lowest; row = cursor.peek(failed, fault)) {
                place.push_back(*row);
                cursor.pop();
            }
            if (failed)
                return {};
        }
        return place;
    }

private:
    std::vector<TableCursor> m_cursors;
};

// Groups the digits the same way whatever the system's locale: 12345 gives "12,345".
QString number(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

// An entry with id 42 at place 57 reads "entry 42 (seq 57, uid …)". A missing row has no kind, id
// or uid and reads "the row (seq 57)"; id 0 stands for an id that is unknown or has no meaning
// here.
QString rowWords(const ChainRowRef& row)
{
    QString words = row.kind.isEmpty() ? QStringLiteral("the row") : row.kind;
    if (row.id != 0)
        words += QLatin1Char(' ') + QString::number(row.id);
    QStringList where{QStringLiteral("seq %1").arg(row.chainSeq)};
    if (!row.uid.isEmpty())
        where << QStringLiteral("uid %1").arg(row.uid);
    return words + QStringLiteral(" (") + where.join(QStringLiteral(", ")) + QLatin1Char(')');
}

ChainFinding finding(ChainProblem problem, const ChainRowRef& row, const QString& detail,
                     const QString& field = {})
{
    return {problem, row, field, detail};
}

// Damage cannot be pinned to a row, so the finding carries an empty reference and only the cause.
ChainFinding damaged(const Fault& fault)
{
    return finding(ChainProblem::DamagedFile, {},
                   QString::fromUtf8(text::kVerifyDamaged).arg(fault.cause));
}

// Walks one chain; false when reading failed (`report` then says why).
struct ChainWalk {
    // Covers only the rows that passed every check, so after a finding the head is the last good
    // row before it.
    ChainSummary summary;
    std::optional<ChainFinding> found;
};

bool walkChain(Database& database, const QString& dbId, ChainKinds kinds, ChainWalk& walk,
               VerifyReport& report)
{
    walk.summary.dbId = dbId;
    ChainReader reader(database, dbId, kinds);
    // On each turn `previous` is the row_hash of the place before `expected`, or the seed while
    // `expected` is 1. Both move on only after a row has passed every check.
    QString previous = chainSeed(dbId);
    qint64 expected = 1;
    bool failed = false;
    Fault fault;
    std::vector<ChainRow> place = reader.nextPlace(failed, fault);
    while (!failed && !place.empty()) {
        // Reads one place ahead, because deciding between two rows at the same place needs the
        // prev_hash of the row that follows.
        std::vector<ChainRow> next = reader.nextPlace(failed, fault);
        if (failed)
            break;
        const qint64 seq = place.front().chainSeq;
        // Places come in rising order and `expected` is one more than the last, so only the first
        // place can get here, with a chain_seq below 1.
        if (seq < expected) {
            walk.found = finding(
                ChainProblem::InsertedRow, place.front().ref(dbId),
                QString::fromUtf8(text::kVerifyOutside).arg(rowWords(place.front().ref(dbId))));
            return true;
        }
        // With 5 expected and 8 found, the text names "seq 5 to 7"; with 6 found, just "seq 5".
        // The reference carries the first missing place, which the comparison with the copy uses
        // later.
        if (seq > expected) {
            const ChainRowRef missing{{}, 0, {}, dbId, expected};
            const QString places = seq - 1 == expected
                                       ? QStringLiteral("seq %1").arg(expected)
                                       : QStringLiteral("seq %1 to %2").arg(expected).arg(seq - 1);
            walk.found = finding(ChainProblem::MissingRow, missing,
                                 QString::fromUtf8(text::kVerifyMissing)
                                     .arg(places, rowWords(place.front().ref(dbId))));
            return true;
        }
        if (place.size() > 1) {
            // A place taken twice: the genuine row is the one that fits the chain (its own hash
            // right and linked to the row before) and that the next row links to; failing that,
            // one of the two.
            std::optional<std::size_t> fits;
            // A row that fits on both sides ends the search; otherwise the first that fits on one
            // side is kept, and row 0 if none does. At the end of the chain `next` is empty, so
            // only the link backwards counts.
            for (std::size_t i = 0; i < place.size(); ++i) {
                const ChainRow& row = place[i];
                const bool linked =
                    row.prevHash == previous && row.computedHash(dbId) == row.rowHash;
                const bool linkedTo =
                    std::any_of(next.begin(), next.end(), [&](const ChainRow& after) {
                        return after.prevHash == row.rowHash;
                    });
                if (linked && linkedTo) {
                    fits = i;
                    break;
                }
                if ((linked || linkedTo) && !fits)
                    fits = i;
            }
            const std::size_t genuine = fits.value_or(0);
            // Names one row other than the genuine one: index 1 when the genuine row is 0, else
            // index 0.
            const std::size_t inserted = genuine == 0 ? 1 : 0;
            walk.found = finding(
                ChainProblem::InsertedRow, place[inserted].ref(dbId),
                QString::fromUtf8(text::kVerifyInserted)
                    .arg(rowWords(place[inserted].ref(dbId)), rowWords(place[genuine].ref(dbId))));
            return true;
        }
        const ChainRow& row = place.front();
        // Tested before the link, so an altered prev_hash counts as a changed field. A broken link
        // then means a row whose own hash is right but which does not follow the row before it.
        if (row.computedHash(dbId) != row.rowHash) {
            walk.found =
                finding(ChainProblem::FieldChanged, row.ref(dbId),
                        QString::fromUtf8(text::kVerifyFieldChanged).arg(rowWords(row.ref(dbId))));
            return true;
        }
        if (row.prevHash != previous) {
            walk.found =
                finding(ChainProblem::BrokenLink, row.ref(dbId),
                        QString::fromUtf8(text::kVerifyBrokenLink).arg(rowWords(row.ref(dbId))));
            return true;
        }
        previous = row.rowHash;
        ++expected;
        ++walk.summary.rows;
        if (row.kind == &kEntryRow)
            ++walk.summary.entries;
        walk.summary.headSeq = row.chainSeq;
        walk.summary.headHash = row.rowHash;
        place = std::move(next);
    }
    if (!failed)
        return true;
    // A damaged file is an answer about the journal, so it becomes a finding and the walk counts
    // as done; other faults leave the question open and go into the report.
    if (fault.kind == Failure::Damaged) {
        walk.found = damaged(fault);
        return true;
    }
    report.readable = false;
    report.fault = fault;
    return false;
}

std::optional<QStringList> chainIds(Database& database, ChainKinds kinds, Fault& fault)
{
    QStringList parts;
    for (const ChainKind* kind : kinds)
        parts << QStringLiteral("SELECT db_id FROM %1").arg(QLatin1String(kind->table));
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    // UNION drops repeated ids, within a table and between tables, and the sorting gives the
    // chains a fixed order in the report.
    query.prepare(QStringLiteral("SELECT db_id FROM (") + parts.join(QStringLiteral(" UNION ")) +
                  QStringLiteral(") AS chains ORDER BY db_id"));
    if (!run(database, query, fault))
        return std::nullopt;
    QStringList ids;
    while (query.next())
        ids << query.value(0).toString();
    return ids;
}

// The row at one place of a chain, when there is one.
std::optional<ChainRow> rowAt(Database& database, ChainKinds kinds, const QString& dbId,
                              qint64 chainSeq, Fault& fault, bool& failed)
{
    // No row at the place gives nullopt with `failed` left as it was. It is only ever set to true
    // here, so the caller has to start it at false and can test it once after several calls.
    for (const ChainKind* kind : kinds) {
        QSqlQuery query(database.connection());
        query.setForwardOnly(true);
        query.prepare(selectOf(*kind) +
                      QStringLiteral(" WHERE db_id = ? AND chain_seq = ? ORDER BY id LIMIT 1"));
        query.addBindValue(dbId);
        query.addBindValue(chainSeq);
        if (!run(database, query, fault)) {
            failed = true;
            return std::nullopt;
        }
        if (query.next())
            return rowOf(*kind, query);
    }
    return std::nullopt;
}

// The first field in which two copies of a row differ ("" when none does).
QString differingField(const ChainRow& local, const ChainRow& copy)
{
    // The local integer id is left out, as it differs between a database and its copy. The
    // row_hash comes last, so it is named only when everything it was computed from looks the
    // same.
    if (local.kind != copy.kind)
        return QStringLiteral("kind");
    if (local.uid != copy.uid)
        return QStringLiteral("uid");
    if (local.prevHash != copy.prevHash)
        return QStringLiteral("prev_hash");
    for (std::size_t i = 0; i < local.kind->fields.size(); ++i) {
        const QVariant& a = local.values.value(static_cast<qsizetype>(i));
        const QVariant& b = copy.values.value(static_cast<qsizetype>(i));
        // Compared as text, so that two drivers returning the same number in different types make
        // no difference, while NULL and an empty text do.
        if (a.isNull() != b.isNull() || a.toString() != b.toString())
            return QLatin1String(local.kind->fields[i].column);
    }
    if (local.rowHash != copy.rowHash)
        return QStringLiteral("row_hash");
    return {};
}

// (chain_seq, row_hash) of a chain after `after`, a page at a time.
std::optional<std::vector<std::pair<qint64, QString>>>
hashesAfter(Database& database, ChainKinds kinds, const QString& dbId, qint64 after, qint64 upTo,
            Fault& fault)
{
    // Gives at most one page, `after` excluded and `upTo` included. The sorting and the LIMIT
    // apply to the tables together, so the page has no gaps from cutting each table separately.
    QStringList parts;
    for (const ChainKind* kind : kinds) {
        parts << QStringLiteral("SELECT chain_seq, row_hash FROM %1 WHERE db_id = :db AND "
                                "chain_seq > :after AND chain_seq <= :upto")
                     .arg(QLatin1String(kind->table));
    }
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT chain_seq, row_hash FROM (") +
                  parts.join(QStringLiteral(" UNION ALL ")) +
                  QStringLiteral(") AS c ORDER BY chain_seq LIMIT %1").arg(kRowsPerPage));
    query.bindValue(QStringLiteral(":db"), dbId);
    query.bindValue(QStringLiteral(":after"), after);
    query.bindValue(QStringLiteral(":upto"), upTo);
    if (!run(database, query, fault))
        return std::nullopt;
    std::vector<std::pair<qint64, QString>> hashes;
    while (query.next())
        hashes.emplace_back(query.value(0).toLongLong(), query.value(1).toString());
    return hashes;
}

// The first place up to `upTo` where the workshop's copy differs from the local chain, or 0.
std::optional<qint64> firstDifference(Database& local, ChainKinds localKinds, Database& workshop,
                                      const QString& dbId, qint64 upTo, Fault& localFault,
                                      Fault& workshopFault)
{
    // Both sides are read from the same `after`, so their pages line up for as long as the chains
    // agree. nullopt means that one of the reads failed and its fault is set.
    qint64 after = 0;
    while (after < upTo) {
        const auto mine = hashesAfter(local, localKinds, dbId, after, upTo, localFault);
        if (!mine)
            return std::nullopt;
        const auto theirs = hashesAfter(workshop, kChainKinds, dbId, after, upTo, workshopFault);
        if (!theirs)
            return std::nullopt;
        const std::size_t both = std::min(mine->size(), theirs->size());
        for (std::size_t i = 0; i < both; ++i) {
            // Place and hash are compared together. With 4, 5, 6 here and 4, 6 there, the second
            // pair is 5 against 6, and the smaller, 5, is the place that only one side has.
            if ((*mine)[i] != (*theirs)[i])
                return std::min((*mine)[i].first, (*theirs)[i].first);
        }
        // The common part agrees, so the first row beyond it exists on one side only and is the
        // difference.
        if (mine->size() != theirs->size())
            return both < mine->size() ? (*mine)[both].first : (*theirs)[both].first;
        // The sizes are equal at this point, so both pages are empty and nothing is left to
        // compare.
        if (mine->empty())
            break;
        after = mine->back().first;
    }
    return 0;
}

// The tables that hold a bench's chain: a file of version 4 (not opened by this program yet)
// has its chain without checks and report numbers; one older has no chain to check (yet).
std::optional<ChainKinds> localKinds(Database& database, Fault& fault)
{
    const std::optional<int> version = schemaVersion(database, fault);
    if (!version)
        return std::nullopt;
    if (*version == kSchemaVersion)
        return ChainKinds(kChainKinds);
    if (*version == 4)
        return ChainKinds(kChainKindsOfVersion4);
    // Neither fault is of the damaged kind, so callers report the file as unreadable instead of as
    // changed.
    fault =
        *version > kSchemaVersion
            ? Fault{Failure::NewerSchema,
                    QString::fromUtf8(text::kCauseNewerSchema).arg(*version).arg(kSchemaVersion)}
            : Fault{Failure::Other, QString::fromUtf8(text::kCauseFileWithoutChain).arg(*version)};
    return std::nullopt;
}

// Leaves the finding alone: the local result stands even when there is no copy to hold it against.
// The note is what lines() prints for these states.
void noAnchor(VerifyReport& report, AnchorState state, const QString& note)
{
    report.anchor = state;
    report.anchorNote = note;
}

} // namespace

VerifyReport verifyJournal(Database& database)
{
    VerifyReport report;
    Fault fault;
    if (!database.connect(fault)) {
        if (fault.kind == Failure::Damaged) {
            report.finding = damaged(fault);
        } else {
            report.readable = false;
            report.fault = fault;
        }
        return report;
    }
    const bool local = database.backend() == Backend::Sqlite;
    if (local) {
        // Damage that leaves the rows readable (a page's structure) shows here first.
        QSqlQuery check(database.connection());
        // quick_check gives the single row "ok" for a sound file and a description of the problem
        // otherwise. It skips the comparison of indexes with their tables that integrity_check
        // makes, which keeps it quicker.
        if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
            fault = database.faultOf(check.lastError());
            if (fault.kind == Failure::Damaged) {
                report.finding = damaged(fault);
                return report;
            }
        } else if (check.next() && check.value(0).toString() != QLatin1String("ok")) {
            report.finding = damaged({Failure::Damaged, check.value(0).toString()});
            return report;
        }
    }
    // Checked as it is: nothing here migrates or writes.
    std::optional<ChainKinds> kinds;
    if (local)
        kinds = localKinds(database, fault);
    else if (checkWorkshopSchema(database, fault))
        kinds = ChainKinds(kChainKinds);
    if (!kinds) {
        if (fault.kind == Failure::Damaged) {
            report.finding = damaged(fault);
        } else {
            report.readable = false;
            report.fault = fault;
        }
        return report;
    }

    std::optional<QString> own;
    // Only a bench's file has one chain of its own. For the workshop `own` stays empty, so chains
    // of many databases are no finding there.
    if (local) {
        own = databaseId(database, fault);
        if (!own) {
            report.readable = fault.kind != Failure::Damaged;
            if (fault.kind == Failure::Damaged)
                report.finding = damaged(fault);
            report.fault = fault;
            return report;
        }
    }
    std::optional<QStringList> ids = chainIds(database, *kinds, fault);
    if (!ids) {
        if (fault.kind == Failure::Damaged) {
            report.finding = damaged(fault);
        } else {
            report.readable = false;
            report.fault = fault;
        }
        return report;
    }
    // The file's own chain first, even while it is empty; then any other, which in a bench's
    // file is a row that does not belong there.
    if (own) {
        // Removing before prepending keeps the id from being walked twice. The comparison with the
        // workshop relies on this order: it takes the first summary as the bench's own chain.
        ids->removeAll(*own);
        ids->prepend(*own);
    }
    for (const QString& dbId : *ids) {
        ChainWalk walk;
        if (!walkChain(database, dbId, *kinds, walk, report))
            return report;
        // A foreign chain that is whole in itself is still a finding in a bench's file; a problem
        // found inside it takes precedence. The walk keeps no rows, so a fresh reader fetches the
        // first one to name it.
        if (!walk.found && own && dbId != *own) {
            bool failed = false;
            const std::optional<ChainRow> first = [&]() -> std::optional<ChainRow> {
                ChainReader reader(database, dbId, *kinds);
                std::vector<ChainRow> place = reader.nextPlace(failed, fault);
                return place.empty() ? std::nullopt : std::optional<ChainRow>(place.front());
            }();
            const ChainRowRef row = first ? first->ref(dbId) : ChainRowRef{{}, 0, {}, dbId, 0};
            walk.found =
                finding(ChainProblem::InsertedRow, row,
                        QString::fromUtf8(text::kVerifyOtherChain).arg(rowWords(row), *own));
        }
        // Added before the finding is looked at, so the rows that passed ahead of it still count.
        report.rowsChecked += walk.summary.rows;
        report.chains.append(walk.summary);
        if (walk.found) {
            report.finding = walk.found;
            return report;
        }
    }
    return report;
}

VerifyReport verifyJournal(Database& local, Database* workshop)
{
    // The local walk comes first, because its result sets how far the copy can be compared.
    VerifyReport report = verifyJournal(local);
    if (!report.readable)
        return report;
    if (workshop == nullptr) {
        noAnchor(report, AnchorState::NoWorkshop, QString::fromUtf8(text::kAnchorNoWorkshop));
        return report;
    }
    if (report.chains.isEmpty()) // a damaged file: nothing to compare
        return report;
    const ChainSummary& chain = report.chains.front();
    const QString& dbId = chain.dbId;

    Fault fault;
    // Ends the comparison but keeps whatever the local walk found; only the anchor's state and
    // note are set.
    const auto unreachable = [&](const Fault& why) {
        noAnchor(report, AnchorState::Unreachable,
                 QString::fromUtf8(text::kAnchorUnreachable)
                     .arg(workshop->location().describe(), why.cause));
        return report;
    };
    if (!workshop->open(fault))
        return unreachable(fault);
    Fault localKindsFault;
    const std::optional<ChainKinds> mineKinds = localKinds(local, localKindsFault);
    if (!mineKinds) {
        report.readable = false;
        report.fault = localKindsFault;
        return report;
    }
    const std::optional<ChainHeadLink> copyHead = chainHead(*workshop, dbId, fault);
    if (!copyHead)
        return unreachable(fault);
    report.anchorSeq = copyHead->chainSeq;
    // Place 0 is chainHead's answer for a chain without rows, so the workshop holds nothing of
    // this bench.
    if (copyHead->chainSeq == 0) {
        noAnchor(report, AnchorState::NoCopy, QString::fromUtf8(text::kAnchorNoCopy));
        return report;
    }

    // The local chain is whole up to `checkedTo`: where the copy first differs below that, it
    // is the first change; a finding of the local walk comes at its own place.
    const std::optional<ChainFinding> localFinding =
        report.finding && report.finding->row.dbId == dbId ? report.finding : std::nullopt;
    if (report.finding && !localFinding)
        return report; // a row of another chain: nothing of the anchor changes that
    // A local finding at place 8 leaves 7 as the last sound place; with the copy's head at 10,
    // places up to 7 are compared. Without a finding, a local head of 12 and a copy up to 10
    // compare up to 10, and rows 11 and 12 are no difference.
    const qint64 checkedTo = localFinding ? localFinding->row.chainSeq - 1 : chain.headSeq;
    const qint64 upTo = std::min(checkedTo, copyHead->chainSeq);

    Fault localFault;
    bool failed = false;
    // 0 means no difference, a positive number the first place that differs, and nullopt a failed
    // read.
    std::optional<qint64> differs = 0;
    // Nothing is compared when the local chain is empty or its first place is already at fault.
    if (upTo > 0) {
        // Equal hashes at one place mean equal chains up to it: the hash holds every row before.
        const std::optional<ChainRow> mine =
            rowAt(local, *mineKinds, dbId, upTo, localFault, failed);
        const std::optional<ChainRow> theirs =
            rowAt(*workshop, kChainKinds, dbId, upTo, fault, failed);
        if (failed)
            return unreachable(fault.cause.isEmpty() ? localFault : fault);
        // The page-by-page search runs only when the hashes at the last common place differ or a
        // row is missing there; when they match, two single rows are enough.
        if (!mine || !theirs || mine->rowHash != theirs->rowHash)
            differs = firstDifference(local, *mineKinds, *workshop, dbId, upTo, localFault, fault);
    }
    if (!differs)
        return unreachable(fault.cause.isEmpty() ? localFault : fault);

    report.anchor = AnchorState::Agrees;
    // A difference lies at or below `upTo`, thus before any local finding, and so replaces it as
    // the earlier change. If the row is gone here, only its place can be named.
    if (*differs > 0) {
        const std::optional<ChainRow> mine =
            rowAt(local, *mineKinds, dbId, *differs, localFault, failed);
        const std::optional<ChainRow> theirs =
            rowAt(*workshop, kChainKinds, dbId, *differs, fault, failed);
        const ChainRowRef row = mine ? mine->ref(dbId) : ChainRowRef{{}, 0, {}, dbId, *differs};
        const QString field = mine && theirs ? differingField(*mine, *theirs) : QString();
        report.anchor = AnchorState::Disagrees;
        report.finding =
            finding(ChainProblem::DiffersFromCopy, row,
                    QString::fromUtf8(text::kVerifyDiffersFromCopy)
                        .arg(rowWords(row), field.isEmpty() ? QStringLiteral("a field") : field),
                    field);
        return report;
    }
    if (localFinding) {
        // The copy of the row the local walk stopped at tells what it was.
        const std::optional<ChainRow> theirs =
            rowAt(*workshop, kChainKinds, dbId, localFinding->row.chainSeq, fault, failed);
        const std::optional<ChainRow> mine =
            rowAt(local, *mineKinds, dbId, localFinding->row.chainSeq, localFault, failed);
        // The finding itself stays; the copy only adds which field was changed. When no field
        // differs from the copy, the text is left as it was.
        if (theirs && localFinding->problem == ChainProblem::FieldChanged && mine) {
            const QString field = differingField(*mine, *theirs);
            if (!field.isEmpty()) {
                report.finding->field = field;
                report.finding->detail += QString::fromUtf8(text::kVerifyCopySays).arg(field);
            }
        } else if (theirs && localFinding->problem == ChainProblem::MissingRow) {
            // The copy supplies the kind and uid of the missing row, but its integer id belongs to
            // the workshop's database and is cleared.
            report.finding->row = theirs->ref(dbId);
            report.finding->row.id = 0;
            report.finding->detail +=
                QString::fromUtf8(text::kVerifyCopyHolds).arg(rowWords(report.finding->row));
        }
        return report;
    }
    // A shortened chain still walks as whole, so only the copy can show the loss: with the local
    // head at 40 and the copy at 43, the finding names place 41 as the first row cut off.
    if (copyHead->chainSeq > chain.headSeq) {
        const std::optional<ChainRow> theirs =
            rowAt(*workshop, kChainKinds, dbId, chain.headSeq + 1, fault, failed);
        ChainRowRef row =
            theirs ? theirs->ref(dbId) : ChainRowRef{{}, 0, {}, dbId, chain.headSeq + 1};
        row.id = 0; // the workshop's own id means nothing here
        report.anchor = AnchorState::Disagrees;
        report.finding = finding(ChainProblem::CutOffTail, row,
                                 QString::fromUtf8(text::kVerifyCutOff)
                                     .arg(copyHead->chainSeq)
                                     .arg(chain.headSeq)
                                     .arg(rowWords(row)));
    }
    return report;
}

VerifyReport verifyChains(Database& workshop, const QStringList& dbIds)
{
    VerifyReport report;
    Fault fault;
    if (!workshop.open(fault) || !checkWorkshopSchema(workshop, fault)) {
        report.readable = false;
        report.fault = fault;
        return report;
    }
    // An id without rows in the workshop passes as an empty chain with nothing checked. The first
    // finding ends the run, so chains later in the list are then neither walked nor listed.
    for (const QString& dbId : dbIds) {
        ChainWalk walk;
        if (!walkChain(workshop, dbId, kChainKinds, walk, report))
            return report;
        report.rowsChecked += walk.summary.rows;
        report.chains.append(walk.summary);
        if (walk.found) {
            report.finding = walk.found;
            return report;
        }
    }
    return report;
}

QStringList VerifyReport::lines() const
{
    QStringList out;
    // Without a readable journal the cause is the only line, as neither counts nor heads would
    // mean anything.
    if (!readable) {
        out << QString::fromUtf8(text::kVerifyUnreadable).arg(fault.cause);
        return out;
    }
    if (finding) {
        out << QString::fromUtf8(text::kVerifyChanged).arg(finding->detail);
        if (rowsChecked > 0)
            out << QString::fromUtf8(text::kVerifyCheckedBefore).arg(number(rowsChecked));
    } else {
        qint64 entries = 0;
        for (const ChainSummary& chain : chains)
            entries += chain.entries;
        out << QString::fromUtf8(text::kVerifyIntact).arg(number(rowsChecked), number(entries));
    }
    for (const ChainSummary& chain : chains) {
        // Heads are printed after a finding too, and then give the last good place; a chain with
        // no row that passed is left out.
        if (chain.headSeq > 0)
            out << QString::fromUtf8(text::kVerifyHead)
                       .arg(chain.dbId)
                       .arg(chain.headSeq)
                       .arg(chain.headHash);
    }
    // A local check alone leaves the state at NotAsked and adds no line about the workshop.
    switch (anchor) {
    case AnchorState::NotAsked:
        break;
    case AnchorState::Agrees:
        out << QString::fromUtf8(text::kAnchorAgrees).arg(anchorSeq);
        break;
    case AnchorState::Disagrees:
        out << QString::fromUtf8(text::kAnchorDisagrees).arg(anchorSeq);
        break;
    case AnchorState::NoWorkshop:
    case AnchorState::Unreachable:
    case AnchorState::NoCopy:
        out << anchorNote;
        break;
    }
    return out;
}

} // namespace vantrel::records
