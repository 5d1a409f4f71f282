#pragma once

#include "link/commandset.h"
#include "link/sendgate.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/problems.h"
#include "records/recordstexts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <deque>
#include <optional>
#include <vector>

namespace vantrel::test {

// A pulse-constant request as the calibration setup window makes it.
inline GatedRequest pulseConstantRequest(const QString& portEntry = QStringLiteral("COM1"),
                                         const QString& typed = QStringLiteral("3200"))
{
    GatedRequest request;
    request.letter = 'g';
    request.frame = buildRequestFrame('g', QByteArray::fromHex("800c"));
    request.source = QStringLiteral("Calibration Setup");
    request.parameters = QStringLiteral("pulse constant");
    request.typedText = typed;
    request.encodedValue = QStringLiteral("80 0C");
    request.portEntry = portEntry;
    request.devicePath = portEntry.isEmpty() ? QStringLiteral("/dev/serial/by-id/usb-board")
                                             : QStringLiteral("/dev/ttyS0");
    return request;
}

// One number the database answers, or nullopt with the failure printed.
inline std::optional<qint64> queryNumber(records::Database& database, const QString& sql,
                                         const QVariantList& values = {})
{
    QSqlQuery query(database.connection());
    query.prepare(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    if (!query.exec() || !query.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

inline std::optional<qint64> rowCount(records::Database& database, const char* table)
{
    return queryNumber(database,
                       QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
}

// Runs a statement (prepared when it has values: PostgreSQL prepares only some kinds); the
// driver's error text, or an empty string when it succeeded.
inline QString execute(records::Database& database, const QString& sql,
                       const QVariantList& values = {})
{
    QSqlQuery query(database.connection());
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql);
    } else {
        query.prepare(sql);
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(static_cast<int>(i), values[i]);
        done = query.exec();
    }
    if (done)
        return {};
    const QString text = query.lastError().text();
    return text.isEmpty() ? QStringLiteral("failed") : text;
}

// Writes the journal of one port the way a send point does, on the test's own thread: each
// request recorded in a committed transaction, then the outcomes in the order the requests went
// out. The tests of the journal itself use it; the program's own gate (journalgate.h) does the
// same on the records' thread.
class JournalWriter {
public:
    explicit JournalWriter(records::Journal& journal) : m_journal(journal) {}
    ~JournalWriter() { abandon(); }
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    void setBoardIdentity(const QString& identity) { m_boardIdentity = identity; }
    const QString& boardIdentity() const { return m_boardIdentity; }

    // Records the request; false, with the problem text of a box, when it could not.
    bool admit(const GatedRequest& request, QString& problem)
    {
        writeOutcomes();
        records::Fault fault;
        const std::optional<qint64> id = m_journal.record(request, m_boardIdentity, fault);
        if (!id) {
            problem = records::problemText(records::text::kJournalNotWritten,
                                           m_journal.database().location(), fault);
            return false;
        }
        m_open.push_back(*id);
        return true;
    }
    // The outcome of the oldest recorded request without one.
    void settle(ExchangeOutcome outcome, const QByteArray& reply)
    {
        const bool withReply = outcome == ExchangeOutcome::Ok || outcome == ExchangeOutcome::Error;
        settleOldest(records::outcomeText(outcome), withReply ? reply : QByteArray());
    }
    // Every request without an outcome gets "unknown".
    void abandon()
    {
        while (!m_open.empty())
            settleOldest(QString::fromUtf8(records::text::kOutcomeUnknown), {});
    }
    std::optional<qint64> pendingEntry() const
    {
        return m_open.empty() ? std::nullopt : std::optional<qint64>(m_open.front());
    }
    // Why the last outcome could not be written; empty when all were.
    const QString& outcomeProblem() const { return m_outcomeProblem; }

private:
    struct Unwritten {
        qint64 entryId;
        QString outcome;
        QByteArray reply;
    };
    void settleOldest(const QString& outcome, const QByteArray& reply)
    {
        if (m_open.empty())
            return;
        m_unwritten.push_back({m_open.front(), outcome, reply});
        m_open.pop_front();
        writeOutcomes();
    }
    void writeOutcomes()
    {
        while (!m_unwritten.empty()) {
            const Unwritten& next = m_unwritten.front();
            records::Fault fault;
            if (!m_journal.settle(next.entryId, next.outcome, next.reply, fault)) {
                m_outcomeProblem = records::problemText(records::text::kOutcomeNotWritten,
                                                        m_journal.database().location(), fault);
                return;
            }
            m_unwritten.erase(m_unwritten.begin());
        }
        m_outcomeProblem.clear();
    }

    records::Journal& m_journal;
    QString m_boardIdentity;
    std::deque<qint64> m_open;
    std::vector<Unwritten> m_unwritten;
    QString m_outcomeProblem;
};

} // namespace vantrel::test
