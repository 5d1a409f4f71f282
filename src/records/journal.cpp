/*
 * Keeps the calibration journal in the bench's local SQLite file. An entry is one row, and what
 * becomes of it later, an outcome or the end of its session, is added as a further row naming its
 * uid. record(), recordCheck() and issueReportNumber() start a session through begin() when none
 * is running; settle() needs only an entry id. end(), which the destructor also runs, closes the
 * session, and sessions whose process died are closed when a later one starts. Each write runs in
 * a WriteTransaction, and the signals go out after its commit.
 */
#include "journal.h"

#include "chain.h"
#include "csv.h"
#include "database.h"
#include "processstamp.h"
#include "recordstexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>

namespace vantrel::records {

namespace {

// A null QString is bound as SQL NULL; the journal's text columns hold "" for "nothing typed".
QString nonNull(const QString& text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// The opposite choice to nonNull(): an empty text counts as absent and becomes NULL, so the column
// tells "none" from a typed value.
QVariant orNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Two upper-case digits for each byte with a space between: the bytes 0x0A 0xFF become "0A FF".
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString unknown()
{
    return QString::fromUtf8(text::kOutcomeUnknown);
}

// A NULL that still carries the string type, for the value lists handed to appendChained().
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// The entries of a session without an outcome, oldest first: (id, uid).
std::optional<std::vector<std::pair<qint64, QString>>>
openEntriesOf(Database& database, const QString& sessionUid, Fault& fault)
{
    QSqlQuery query(database.connection());
    // A check entry has no outcome by design, so its check row counts as its completion; without
    // the second NOT EXISTS a closing session would mark its checks "unknown". An empty vector
    // means nothing is open, nullopt that the query failed.
    query.prepare(QStringLiteral(
        "SELECT e.id, e.uid FROM journal_entries e WHERE e.session_uid = ? AND NOT EXISTS "
        "(SELECT 1 FROM journal_outcomes o WHERE o.entry_uid = e.uid) AND NOT EXISTS "
        "(SELECT 1 FROM journal_checks c WHERE c.entry_uid = e.uid) ORDER BY e.id"));
    query.addBindValue(sessionUid);
    if (!run(database, query, fault))
        return std::nullopt;
    std::vector<std::pair<qint64, QString>> entries;
    while (query.next())
        entries.emplace_back(query.value(0).toLongLong(), query.value(1).toString());
    return entries;
}

// nullopt is a failed query and must be kept apart from false: taken for "not ended", it would let
// a second end row be written.
std::optional<bool> hasEnded(Database& database, const QString& sessionUid, Fault& fault)
{
    QSqlQuery query(database.connection());
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM session_ends WHERE session_uid = ?"));
    query.addBindValue(sessionUid);
    if (!run(database, query, fault) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong() > 0;
}

// Ends a session by a row of its own, after giving "unknown" to its entries still without an
// outcome (their reply never came while it ran). Inside a write transaction; a session that has
// ended already is left as it is. `closedBy` is the uid of the session that found it crashed.
bool endSession(Database& database, const QString& sessionUid, const char* kind,
                const QVariant& closedBy, Fault& fault)
{
    // Asked under the write lock of the caller's transaction. Two programs that start together can
    // both find the same dead session; the second one to get here sees the first one's end row and
    // adds nothing.
    const std::optional<bool> ended = hasEnded(database, sessionUid, fault);
    if (!ended)
        return false;
    if (*ended)
        return true;
    const std::optional<std::vector<std::pair<qint64, QString>>> open =
        openEntriesOf(database, sessionUid, fault);
    if (!open)
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A failure part way leaves the earlier rows appended but uncommitted, so the caller must give
    // up its transaction on false.
    for (const auto& [id, uid] : *open) {
        if (!appendChained(database, kOutcomeRow, newUid(now), {uid, now, unknown(), nullText()},
                           fault))
            return false;
    }
    return appendChained(database, kSessionEndRow, newUid(now),
                         {sessionUid, now, QString::fromLatin1(kind), closedBy}, fault)
        .has_value();
}

QString oneOf(const QStringList& words)
{
    QStringList quoted;
    for (const QString& word : words)
        quoted << QLatin1Char('"') + word + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

} // namespace

// Returns the first problem in the order of the list below, or an empty text when the check may be
// written. Words are compared exactly, case included, so "pass" is refused where "PASS" is
// accepted. The free texts, such as the reference and the meter reading, are not examined.
QString checkRefusal(const CheckRecord& check)
{
    // The three texts go into one arg() call, so a value that itself contains "%1" is not expanded
    // a second time.
    const auto word = [](const char* field, const QString& value, const QStringList& allowed) {
        return allowed.contains(value) ? QString()
                                       : QString::fromUtf8(text::kCauseCheckField)
                                             .arg(QLatin1String(field), value, oneOf(allowed));
    };
    // Both bounds are allowed: phase 3 is accepted, while phase 4 is refused with the range shown
    // as "1..3".
    const auto number = [](const char* field, int value, int low, int high) {
        return value >= low && value <= high
                   ? QString()
                   : QString::fromUtf8(text::kCauseCheckNumber)
                         .arg(QLatin1String(field))
                         .arg(value)
                         .arg(QStringLiteral("%1..%2").arg(low).arg(high));
    };
    const QString problems[] = {
        word("stage", check.stage, {QStringLiteral("as found"), QStringLiteral("as left")}),
        word("point kind", check.pointKind,
             {QStringLiteral("voltage"), QStringLiteral("current"),
              QStringLiteral("apparent power"), QStringLiteral("phase lag")}),
        number("phase", check.phase, 1, 3),
        number("region", check.region, 1, 7),
        word("load", check.load, {QStringLiteral("balanced"), QStringLiteral("single phase")}),
        number("count of polls", check.meterPolls, 0, 1000000),
        word("verdict", check.verdict,
             {QStringLiteral("PASS"), QStringLiteral("FAIL"), QStringLiteral("not rated")}),
    };
    for (const QString& problem : problems) {
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QString outcomeText(ExchangeOutcome outcome)
{
    // Without a default label a compiler can warn when an enumerator has no case. Unknown, and a
    // number outside the enum, leave the switch and get the unknown text.
    switch (outcome) {
    case ExchangeOutcome::Ok:
        return QString::fromUtf8(text::kOutcomeOk);
    case ExchangeOutcome::Error:
        return QString::fromUtf8(text::kOutcomeError);
    case ExchangeOutcome::Timeout:
        return QString::fromUtf8(text::kOutcomeTimeout);
    case ExchangeOutcome::Superseded:
        return QString::fromUtf8(text::kOutcomeSuperseded);
    case ExchangeOutcome::Unknown:
        break;
    case ExchangeOutcome::NotSent:
        return QString::fromUtf8(text::kOutcomeNotSent);
    }
    return unknown();
}

// ---- Journal -------------------------------------------------------------------------------

Journal::Journal(Database& database, QString program, QObject* parent)
    : QObject(parent), m_database(database), m_program(std::move(program)),
      m_host(QSysInfo::machineHostName()), m_user(loginName())
{
}

// end() may still write, so the database, held by reference, must outlive the journal.
Journal::~Journal()
{
    end();
}

bool Journal::begin(Fault& fault)
{
    if (m_database.backend() != Backend::Sqlite) {
        fault = {Failure::Other,
                 QString::fromUtf8(text::kCauseNotLocal).arg(m_database.location().describe())};
        return false;
    }
    if (!m_database.open(fault))
        return false;
    // Tested after open(), so a call during a running session still gets a lost connection back
    // but adds no second session row.
    if (m_sessionId)
        return true;

    const ProcessStamp me = currentProcess();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString uid = newUid(now);
    WriteTransaction transaction(m_database);
    if (!transaction.begin(fault))
        return false;
    const std::optional<QString> dbId = records::databaseId(m_database, fault);
    if (!dbId)
        return false;
    const std::optional<qint64> id =
        appendChained(m_database, kSessionRow, uid,
                      {m_program, nonNull(m_host), me.machineId, nonNull(m_user), me.pid,
                       nonNull(me.bootId), nonNull(me.processStart), now},
                      fault);
    if (!id || !transaction.commit(fault))
        return false;
    // The members are set only once the row is committed. After a failed start m_sessionId stays
    // empty, and the next call tries again in full with a new uid.
    m_sessionId = *id;
    m_sessionUid = uid;
    m_databaseId = *dbId;

    // Runs after the commit because it opens transactions of its own, and after m_sessionUid is
    // set because its query leaves out this session by that uid. A failure in there does not fail
    // begin(): the new session is already valid.
    closeDeadSessions();
    return true;
}

void Journal::closeDeadSessions()
{
    // Only this machine's sessions, known by its machine id and its host name both: a file
    // copied from another machine, or a cloned one, never has its sessions closed here.
    const ProcessStamp me = currentProcess();
    struct Open {
        QString uid;
        ProcessStamp stamp;
    };
    // The rows are collected first and the query is destroyed at the end of the block, so no read
    // is still stepping through session_ends while endSession() adds rows to it.
    std::vector<Open> open;
    {
        QSqlQuery query(m_database.connection());
        query.prepare(QStringLiteral(
            "SELECT s.uid, s.pid, s.boot_id, s.process_start FROM sessions s WHERE "
            "s.machine_id = ? AND s.host = ? AND s.program = ? AND s.uid <> ? AND NOT EXISTS "
            "(SELECT 1 FROM session_ends e WHERE e.session_uid = s.uid) ORDER BY s.id"));
        query.addBindValue(me.machineId);
        query.addBindValue(nonNull(m_host));
        query.addBindValue(m_program);
        query.addBindValue(m_sessionUid);
        Fault ignored;
        if (!run(m_database, query, ignored))
            return; // tried again at the next start
        while (query.next()) {
            ProcessStamp stamp;
            stamp.pid = query.value(1).toLongLong();
            stamp.machineId = me.machineId;
            stamp.bootId = query.value(2).toString();
            stamp.processStart = query.value(3).toString();
            open.push_back({query.value(0).toString(), stamp});
        }
    }
    for (const Open& session : open) {
        // The system gives a pid out again once its process has gone, so the stamp also carries
        // the boot id and process start stored when the session began.
        if (stillRunning(session.stamp))
            continue;
        Fault fault;
        // One transaction for each session: those closed before a failure stay closed, and the
        // rest wait for the next start.
        WriteTransaction transaction(m_database);
        if (!transaction.begin(fault) ||
            !endSession(m_database, session.uid, "crashed", m_sessionUid, fault) ||
            !transaction.commit(fault))
            return;
    }
}

std::optional<qint64> Journal::record(const GatedRequest& request, const QString& boardIdentity,
                                      Fault& fault)
{
    // Commits the session row in a transaction of its own, so the entry below never names a
    // session that is not in the file.
    if (!begin(fault))
        return std::nullopt;

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The values are matched by position, so the order and number here must agree with what
    // kEntryRow expects and with the entry list in recordCheck().
    const QVariantList values{
        m_sessionUid,
        now,
        nonNull(m_host),
        nonNull(m_user),
        orNull(request.portEntry),
        nonNull(request.devicePath),
        nonNull(request.source),
        QString(QLatin1Char(static_cast<char>(request.letter))),
        nonNull(request.parameters),
        nonNull(request.typedText),
        nonNull(request.encodedValue),
        hex(request.frame),
        boardIdentity.isEmpty() ? QString::fromUtf8(text::kNotGiven) : boardIdentity,
    };
    // One transaction whose commit is the durable point: the entry is on disk before the frame
    // may go out. The head of the chain is read inside it, so that two programs writing the
    // same file at once each link to the row the other committed.
    WriteTransaction transaction(m_database);
    if (!transaction.begin(fault))
        return std::nullopt;
    const std::optional<qint64> id =
        appendChained(m_database, kEntryRow, newUid(now), values, fault);
    if (!id || !transaction.commit(fault))
        return std::nullopt;
    // A directly connected slot runs before this method returns and already finds the entry in the
    // file.
    emit entryAdded(*id);
    return id;
}

std::optional<qint64> Journal::recordCheck(const CheckRecord& check, const QString& parameters,
                                           const QString& typedText, const QString& devicePath,
                                           const QString& boardIdentity, Fault& fault)
{
    // Refused before begin(), so a check with a bad field writes nothing, not even a session row.
    if (const QString refusal = checkRefusal(check); !refusal.isEmpty()) {
        fault = {Failure::Other, refusal};
        return std::nullopt;
    }
    if (!begin(fault))
        return std::nullopt;

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Made ahead of the append because the check row has to name the same uid.
    const QString entryUid = newUid(now);
    const QVariantList entry{
        m_sessionUid,
        now,
        nonNull(m_host),
        nonNull(m_user),
        nullText(), // no COM entry: nothing was sent
        nonNull(devicePath),
        QString::fromUtf8(text::kCheckSource),
        QString::fromUtf8(text::kCheckCommand),
        nonNull(parameters),
        nonNull(typedText),
        QString(QLatin1String("")),
        QString(QLatin1String("")),
        boardIdentity.isEmpty() ? QString::fromUtf8(text::kNotGiven) : boardIdentity,
    };
    const QVariantList fields{
        entryUid,
        check.stage,
        check.pointKind,
        qint64(check.phase),
        qint64(check.region),
        check.load,
        nonNull(check.reference),
        nonNull(check.meterReading),
        qint64(check.meterPolls),
        nonNull(check.errorPercent),
        nonNull(check.limitPercent),
        nonNull(check.uncertaintyPercent),
        check.verdict,
    };
    // The entry and its check commit together: no entry is ever seen without its check (and
    // taken for a request whose outcome never came).
    WriteTransaction transaction(m_database);
    if (!transaction.begin(fault))
        return std::nullopt;
    // The id handed back and signalled is the entry's; the check row's own id is only tested for
    // success.
    const std::optional<qint64> id = appendChained(m_database, kEntryRow, entryUid, entry, fault);
    if (!id || !appendChained(m_database, kCheckRow, newUid(now), fields, fault) ||
        !transaction.commit(fault))
        return std::nullopt;
    emit entryAdded(*id);
    return id;
}

std::optional<qint64> Journal::issueReportNumber(const QString& boardIdentity, qint64 fromUtcMs,
                                                 qint64 untilUtcMs, Fault& fault)
{
    // Equal times are accepted: a run may begin and end in the same millisecond.
    if (untilUtcMs < fromUtcMs) {
        fault = {Failure::Other, QString::fromUtf8(text::kCauseNoReportTimes)
                                     .arg(utcText(fromUtcMs), utcText(untilUtcMs))};
        return std::nullopt;
    }
    if (!begin(fault))
        return std::nullopt;
    // Replaced before the lookup as well as the insert; otherwise a run without an identity would
    // not be found again and would get a new number each time.
    const QString board =
        boardIdentity.isEmpty() ? QString::fromUtf8(text::kNotGiven) : boardIdentity;
    // Read and given inside one write transaction: two programs asking at once never get the
    // same number, and the same run asked twice gets the number it had.
    WriteTransaction transaction(m_database);
    if (!transaction.begin(fault))
        return std::nullopt;
    qint64 next = 1;
    {
        QSqlQuery query(m_database.connection());
        query.prepare(QStringLiteral(
            "SELECT number FROM report_numbers WHERE db_id = ? AND board_identity = ? AND "
            "from_utc_ms = ? AND until_utc_ms = ?"));
        query.addBindValue(m_databaseId);
        query.addBindValue(board);
        query.addBindValue(fromUtcMs);
        query.addBindValue(untilUtcMs);
        if (!run(m_database, query, fault))
            return std::nullopt;
        // Leaves without a commit, which loses nothing because the transaction has only read so
        // far.
        if (query.next())
            return query.value(0).toLongLong();
        query.finish();
        // Counted for this database id alone. With 1, 2 and 5 already given the next is 6, so gaps
        // are not filled; with none given COALESCE turns the NULL maximum into 0 and the first
        // number is 1.
        query.prepare(QStringLiteral(
            "SELECT COALESCE(MAX(number), 0) + 1 FROM report_numbers WHERE db_id = ?"));
        query.addBindValue(m_databaseId);
        if (!run(m_database, query, fault) || !query.next())
            return std::nullopt;
        next = query.value(0).toLongLong();
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The number counts as given only with this commit. If the append or the commit fails, the row
    // is rolled back and a later call can work out the same number again.
    if (!appendChained(m_database, kReportNumberRow, newUid(now),
                       {next, board, fromUtcMs, untilUtcMs, now, m_sessionUid}, fault) ||
        !transaction.commit(fault))
        return std::nullopt;
    return next;
}

bool Journal::settle(qint64 entryId, const QString& outcome, const QByteArray& reply, Fault& fault)
{
    // Checked here because settle() does not go through begin(): the outcome row belongs to the
    // entry, not to a session, so an entry can be settled with no session running.
    if (m_database.backend() != Backend::Sqlite) {
        fault = {Failure::Other,
                 QString::fromUtf8(text::kCauseNotLocal).arg(m_database.location().describe())};
        return false;
    }
    if (!m_database.open(fault))
        return false;
    WriteTransaction transaction(m_database);
    if (!transaction.begin(fault))
        return false;
    QString entryUid;
    bool settled = false;
    {
        QSqlQuery query(m_database.connection());
        // Both flags come from the transaction that also inserts, so no other program can add an
        // outcome between this test and the append.
        query.prepare(QStringLiteral(
            "SELECT e.uid, EXISTS (SELECT 1 FROM journal_outcomes o WHERE o.entry_uid = e.uid), "
            "EXISTS (SELECT 1 FROM journal_checks c WHERE c.entry_uid = e.uid) "
            "FROM journal_entries e WHERE e.id = ?"));
        query.addBindValue(entryId);
        if (!run(m_database, query, fault))
            return false;
        if (!query.next()) {
            fault = {Failure::Other, QString::fromUtf8(text::kCauseNoEntry).arg(entryId)};
            return false;
        }
        entryUid = query.value(0).toString();
        settled = query.value(1).toBool();
        // A check carries its verdict in its own row, so giving it an outcome is an error of the
        // caller and not a repeat to be passed over.
        if (query.value(2).toBool()) {
            fault = {Failure::Other, QString::fromUtf8(text::kCauseCheckHasNoOutcome).arg(entryId)};
            return false;
        }
    }
    // The first outcome stays: the same outcome written again (after a write that failed as
    // far as the caller knows) or a later one changes nothing.
    if (settled)
        return true;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // No reply is stored as NULL, the same form endSession() uses for entries that never got one.
    const QVariant replyHex = reply.isEmpty() ? nullText() : QVariant(hex(reply));
    if (!appendChained(m_database, kOutcomeRow, newUid(now), {entryUid, now, outcome, replyHex},
                       fault) ||
        !transaction.commit(fault))
        return false;
    emit entrySettled(entryId);
    return true;
}

void Journal::end()
{
    if (!m_sessionId)
        return;
    // Cleared before any write, so the destructor does nothing after an explicit end(), even one
    // that failed, and a later begin() starts a new session. m_sessionUid keeps its value because
    // the closing row below needs it.
    m_sessionId.reset();
    Fault fault;
    if (!m_database.open(fault))
        return; // the next run of this program closes it as one that died
    WriteTransaction transaction(m_database);
    // On any failure the transaction is rolled back and the session stays open in the file. A
    // "closed" row has no closing session, whereas a "crashed" one names the session that found
    // it.
    if (transaction.begin(fault) &&
        endSession(m_database, m_sessionUid, "closed", nullText(), fault))
        transaction.commit(fault);
}

} // namespace vantrel::records
