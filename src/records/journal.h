#pragma once

#include "link/sendgate.h"
#include "problems.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace vantrel::records {

class Database;

// The stored text of an outcome: "OK", "error", "time-out", "superseded".
QString outcomeText(ExchangeOutcome outcome);

// One run of one program in the records (a session), and the calibration journal it writes. One
// per program, shared by every port's gate and recorder; the database outlives it.
class Journal : public QObject {
    Q_OBJECT
public:
    // `program` names the program ("vantrel", "vantrel-cli"): when a run begins, entries left
    // open by an earlier run of the same program on this machine whose process is gone get the
    // outcome "unknown". Other programs' runs, and runs still going, are never touched.
    Journal(Database& database, QString program, QObject* parent = nullptr);
    ~Journal() override; // end()

    Database& database() const { return m_database; }
    const QString& program() const { return m_program; }
    std::optional<qint64> sessionId() const { return m_sessionId; }

    // Opens the database when it is not open, registers this run once and closes the earlier
    // runs that died. The first entry or recording calls it; a program may call it at start.
    bool begin(Fault& fault);

    // Records one request in a committed transaction; returns the entry's id.
    std::optional<qint64> record(const GatedRequest& request, const QString& boardIdentity,
                                 Fault& fault);
    // Records the outcome of an entry; an entry that has one already keeps it. `reply` may be
    // empty.
    bool settle(qint64 entryId, const QString& outcome, const QByteArray& reply, Fault& fault);

    // Ends this run: its entries still without an outcome get "unknown" (their reply never came
    // while the program ran).
    void end();

signals:
    void entryAdded(qint64 entryId);
    void entrySettled(qint64 entryId);

private:
    void closeDeadSessions();

    Database& m_database;
    QString m_program;
    QString m_host;
    QString m_user;
    std::optional<qint64> m_sessionId;
};

} // namespace vantrel::records
