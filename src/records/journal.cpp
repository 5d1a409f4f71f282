#include "journal.h"

#include "database.h"
#include "processstamp.h"
#include "texts.h"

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

QVariant orNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString unknown()
{
    return QString::fromUtf8(text::kOutcomeUnknown);
}

// Gives "unknown" to the entries of `sessionId` that have no outcome yet. Another program closing
// the same session at the same moment is harmless: each entry keeps the first outcome written.
//
// The queries of these two come from the caller, made before its transaction: a statement
// PostgreSQL prepared is freed when its query goes, which fails in a transaction that a failure
// has aborted and not yet rolled back.
bool settleOpenEntries(Database& database, QSqlQuery& query, qint64 sessionId, qint64 now,
                       Fault& fault)
{
    query.prepare(QStringLiteral(
        "INSERT INTO journal_outcomes (entry_id, at_utc_ms, outcome, reply_hex) "
        "SELECT e.id, ?, ?, NULL FROM journal_entries e WHERE e.session_id = ? AND NOT EXISTS "
        "(SELECT 1 FROM journal_outcomes o WHERE o.entry_id = e.id) "
        "ON CONFLICT (entry_id) DO NOTHING"));
    query.addBindValue(now);
    query.addBindValue(unknown());
    query.addBindValue(sessionId);
    return run(database, query, fault);
}

struct EndQueries {
    explicit EndQueries(const QSqlDatabase& connection)
        : settle(connection), session(connection), recordings(connection)
    {
    }
    QSqlQuery settle;
    QSqlQuery session;
    QSqlQuery recordings;
};

bool endSession(Database& database, EndQueries& queries, qint64 sessionId, const char* kind,
                qint64 now, Fault& fault)
{
    if (!settleOpenEntries(database, queries.settle, sessionId, now, fault))
        return false;
    QSqlQuery& session = queries.session;
    session.prepare(QStringLiteral("UPDATE sessions SET ended_utc_ms = ?, end_kind = ? "
                                   "WHERE id = ? AND ended_utc_ms IS NULL"));
    session.addBindValue(now);
    session.addBindValue(QString::fromLatin1(kind));
    session.addBindValue(sessionId);
    if (!run(database, session, fault))
        return false;
    // A recording its program never stopped ends with its last poll.
    QSqlQuery& recordings = queries.recordings;
    recordings.prepare(QStringLiteral(
        "UPDATE recordings SET ended_utc_ms = "
        "(SELECT MAX(p.at_utc_ms) FROM polls p WHERE p.recording_id = recordings.id) "
        "WHERE session_id = ? AND ended_utc_ms IS NULL"));
    recordings.addBindValue(sessionId);
    return run(database, recordings, fault);
}

} // namespace

QString outcomeText(ExchangeOutcome outcome)
{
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

Journal::~Journal()
{
    end();
}

bool Journal::begin(Fault& fault)
{
    if (!m_database.open(fault))
        return false;
    if (m_sessionId)
        return true;

    const ProcessStamp me = currentProcess();
    QSqlQuery query(m_database.connection());
    query.prepare(QStringLiteral(
        "INSERT INTO sessions (program, host, machine_id, user_name, pid, boot_id, "
        "process_start, started_utc_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    query.addBindValue(m_program);
    query.addBindValue(nonNull(m_host));
    query.addBindValue(me.machineId);
    query.addBindValue(nonNull(m_user));
    query.addBindValue(me.pid);
    query.addBindValue(nonNull(me.bootId));
    query.addBindValue(nonNull(me.processStart));
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    if (!run(m_database, query, fault))
        return false;
    if (!query.next()) {
        fault = m_database.faultOf(query.lastError());
        return false;
    }
    m_sessionId = query.value(0).toLongLong();
    query.finish();

    closeDeadSessions();
    return true;
}

void Journal::closeDeadSessions()
{
    const ProcessStamp me = currentProcess();
    std::vector<std::pair<qint64, ProcessStamp>> open;
    {
        QSqlQuery query(m_database.connection());
        query.prepare(QStringLiteral(
            "SELECT id, pid, boot_id, process_start FROM sessions WHERE program = ? AND "
            "machine_id = ? AND ended_utc_ms IS NULL AND id <> ?"));
        query.addBindValue(m_program);
        query.addBindValue(me.machineId);
        query.addBindValue(*m_sessionId);
        Fault ignored;
        if (!run(m_database, query, ignored))
            return; // tried again at the next start
        while (query.next()) {
            ProcessStamp stamp;
            stamp.pid = query.value(1).toLongLong();
            stamp.machineId = me.machineId;
            stamp.bootId = query.value(2).toString();
            stamp.processStart = query.value(3).toString();
            open.emplace_back(query.value(0).toLongLong(), stamp);
        }
    }
    for (const auto& [sessionId, stamp] : open) {
        if (stillRunning(stamp))
            continue;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        Fault fault;
        EndQueries queries(m_database.connection());
        WriteTransaction transaction(m_database);
        if (!transaction.begin(fault) ||
            !endSession(m_database, queries, sessionId, "crashed", now, fault) ||
            !transaction.commit(fault))
            return;
    }
}

std::optional<qint64> Journal::record(const GatedRequest& request, const QString& boardIdentity,
                                      Fault& fault)
{
    if (!begin(fault))
        return std::nullopt;

    QSqlQuery query(m_database.connection());
    query.prepare(QStringLiteral(
        "INSERT INTO journal_entries (session_id, at_utc_ms, host, user_name, port_entry, "
        "device_path, source, command, parameters, typed_text, encoded_value, frame_hex, "
        "board_identity) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    query.addBindValue(*m_sessionId);
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    query.addBindValue(nonNull(m_host));
    query.addBindValue(nonNull(m_user));
    query.addBindValue(orNull(request.portEntry));
    query.addBindValue(nonNull(request.devicePath));
    query.addBindValue(nonNull(request.source));
    query.addBindValue(QString(QLatin1Char(static_cast<char>(request.letter))));
    query.addBindValue(nonNull(request.parameters));
    query.addBindValue(nonNull(request.typedText));
    query.addBindValue(nonNull(request.encodedValue));
    query.addBindValue(hex(request.frame));
    query.addBindValue(boardIdentity.isEmpty() ? QString::fromUtf8(text::kNotGiven)
                                               : boardIdentity);

    // One transaction whose commit is the durable point: the entry is on disk (or on the
    // server) before the frame may go out.
    WriteTransaction transaction(m_database);
    if (!transaction.begin(fault) || !run(m_database, query, fault))
        return std::nullopt;
    if (!query.next()) {
        fault = m_database.faultOf(query.lastError());
        return std::nullopt;
    }
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    if (!transaction.commit(fault))
        return std::nullopt;
    emit entryAdded(id);
    return id;
}

bool Journal::settle(qint64 entryId, const QString& outcome, const QByteArray& reply, Fault& fault)
{
    if (!m_database.open(fault))
        return false;
    QSqlQuery query(m_database.connection());
    query.prepare(QStringLiteral("INSERT INTO journal_outcomes (entry_id, at_utc_ms, outcome, "
                                 "reply_hex) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT (entry_id) DO NOTHING"));
    query.addBindValue(entryId);
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    query.addBindValue(outcome);
    query.addBindValue(reply.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                       : QVariant(hex(reply)));
    if (!run(m_database, query, fault))
        return false;
    emit entrySettled(entryId);
    return true;
}

void Journal::end()
{
    if (!m_sessionId)
        return;
    const qint64 sessionId = *m_sessionId;
    m_sessionId.reset();
    Fault fault;
    if (!m_database.open(fault))
        return; // the next run of this program closes it as one that died
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    EndQueries queries(m_database.connection());
    WriteTransaction transaction(m_database);
    if (transaction.begin(fault) &&
        endSession(m_database, queries, sessionId, "closed", now, fault))
        transaction.commit(fault);
}

} // namespace vantrel::records
