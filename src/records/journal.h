#pragma once

#include "checkrecord.h"
#include "link/sendgate.h"
#include "problems.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace vantrel::records {

class Database;

// The stored text of an outcome: "OK", "error", "time-out", "superseded". The journal also
// stores "unknown" (text::kOutcomeUnknown) and "not sent" (text::kOutcomeNotSent).
QString outcomeText(ExchangeOutcome outcome);

// Why the journal cannot keep `check` as it is (a word outside its set, a phase outside 1..3):
// an empty text when it can.
QString checkRefusal(const CheckRecord& check);

// One run of one program in the records (a session), and the calibration journal it writes into
// the bench's own SQLite file (a workshop database receives copies, workshopcopy.h). One per
// program, shared by every port's gate and recorder; the database outlives it. Its functions run
// on whatever thread calls them, which must be the thread that owns the database's connection.
//
// Every session, entry, outcome and session end is a row of the database's hash chain
// (chain.h), written in a transaction that takes the write lock first, so that the window and
// vantrel-cli writing the same file each link to the row the other committed.
class Journal : public QObject {
    Q_OBJECT
public:
    // `program` names the program ("vantrel", "vantrel-cli"): when a run begins, the earlier
    // runs of the same program on this machine (the same machine id and host name) that belong
    // to an earlier boot or whose process is gone are closed as crashed: their entries without
    // an outcome get "unknown" (never a check's: it sent nothing), and the session a "crashed"
    // end. Other programs' runs, another
    // machine's and runs still going are never touched.
    Journal(Database& database, QString program, QObject* parent = nullptr);
    ~Journal() override; // end()

    Database& database() const { return m_database; }
    const QString& program() const { return m_program; }
    std::optional<qint64> sessionId() const { return m_sessionId; }
    // This run's uid and the id of the database's chain; empty until begin() succeeded.
    const QString& sessionUid() const { return m_sessionUid; }
    const QString& databaseId() const { return m_databaseId; }

    // Opens the database when it is not open, registers this run once and closes the earlier
    // runs that died. The first entry or recording calls it; a program may call it at start.
    // Fails for a database that is not an SQLite file.
    bool begin(Fault& fault);

    // Records one request in a committed transaction; returns the entry's id.
    std::optional<qint64> record(const GatedRequest& request, const QString& boardIdentity,
                                 Fault& fault);
    // Records a verification check: an entry of its own (source "Verification", command
    // "check", no frame) and the check's chained row, in one committed transaction; returns the
    // entry's id. Such an entry never gets an outcome.
    std::optional<qint64> recordCheck(const CheckRecord& check, const QString& parameters,
                                      const QString& typedText, const QString& devicePath,
                                      const QString& boardIdentity, Fault& fault);
    // The report number of the board's run [fromUtcMs, untilUtcMs): the one given already, or
    // the file's next (1 for its first), kept as a chained row.
    std::optional<qint64> issueReportNumber(const QString& boardIdentity, qint64 fromUtcMs,
                                            qint64 untilUtcMs, Fault& fault);
    // Records the outcome of an entry (an outcome text of the journal; `reply` may be empty).
    // The first outcome stays: settling an entry that has one already changes nothing and
    // succeeds, so an outcome whose write failed can be given again, however often. A check's
    // entry is refused: it sent nothing.
    bool settle(qint64 entryId, const QString& outcome, const QByteArray& reply, Fault& fault);

    // Ends this run by a "closed" end of its own: its entries still without an outcome get
    // "unknown" first (their reply never came while the program ran).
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
    QString m_sessionUid;
    QString m_databaseId;
};

} // namespace vantrel::records
