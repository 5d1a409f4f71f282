#pragma once

#include "boardrun.h"
#include "chainverify.h"
#include "checkrecord.h"
#include "database.h"
#include "journalquery.h"
#include "link/sendgate.h"
#include "recorder.h"
#include "recordings.h"
#include "verifyrecord.h"
#include "workshopcopy.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;
class QTimer;

namespace vantrel::records {

class LocalWorker;
class WorkshopWorker;
struct Outbox;
struct WorkshopWatch;

// Where a program keeps its records.
struct RecordsSetup {
    // The SQLite file every entry is committed to first, whatever else is configured.
    Location local;
    // The PostgreSQL database the local records are copied to; none when not configured.
    std::optional<Location> workshop;
    QString program; // "vantrel", "vantrel-cli": names its sessions
};

// How the copy to the workshop database stands, as the journal window's status line says it.
struct CopyStatus {
    bool configured = false; // a workshop database is configured
    QString workshop;        // which one, in words (never a password)
    bool reachable = false;  // its last attempt answered
    std::optional<qint64> unreachableSinceUtcMs;
    qint64 pendingEntries = 0; // local journal entries not yet in the workshop
    qint64 pendingRows = 0;    // every row not yet there
    std::optional<qint64> oldestPendingUtcMs;
    QString problem;      // why nothing is copied now: unreachable, another schema version, …
    bool asOwner = false; // connected as the tables' owner: the copies could be changed
    // How far the workshop's copy of this bench reaches, as last read.
    std::optional<CopyMark> mark;
};

// What `vantrel-cli journal status` says: how the copy stands, read afresh (nothing is copied
// for it), and the last check of the bench's journal by any program.
struct RecordsStatus {
    CopyStatus copy;
    std::optional<VerifyRecord> lastVerify;
    QString lastVerifyProblem; // a record of a check that is there but cannot be read
};

// Where the journal window's paging stands in each source: the workshop's entries of every
// bench, and this bench's entries not yet copied there (or the local file alone).
struct JournalPosition {
    std::optional<JournalCursor> shared;
    std::optional<JournalCursor> local;
    bool sharedDone = false;
    bool localDone = false;
};

// One page of the journal window: the newest first, this bench's entries not yet copied
// marked so.
struct JournalPage {
    QList<JournalRow> rows;
    JournalPosition next;
    bool atEnd = false;
    bool fromWorkshop = false; // false: the local file alone
};

// The newest `limit` of two newest-first lists, and where each source goes on from.
JournalPage mergeJournalPages(const QList<JournalRow>& shared, const QList<JournalRow>& local,
                              const JournalPosition& from, int limit);

// The records as the window and vantrel-cli see them: every statement runs on a thread of the
// records' own, so that no event loop ever waits on a database or a disk. Callers post work and
// get its result later through the event loop, on their own thread, as a call of the function
// they gave (never once the object they named as its context is gone).
//
// The local thread owns the SQLite file: the session, the journal's entries and outcomes, the
// recorder and every read. Work posted to it runs in the order it was posted.
class Records : public QObject {
    Q_OBJECT
public:
    // How long closing may wait for the local thread's last commit.
    static constexpr int kShutdownMs = 1000;
    // A statement of the workshop database that has not returned by then is cut off: its
    // server may be stopped while its host still answers, which libpq alone never notices.
    static constexpr int kWorkshopDeadlineMs = 10000;
    // How long closing gives the workshop thread to end once its statement was cut off.
    static constexpr int kWorkshopGraceMs = 200;

    explicit Records(RecordsSetup setup, QObject* parent = nullptr);
    ~Records() override; // shutdown()

    const Location& localLocation() const { return m_setup.local; }
    const QString& program() const { return m_setup.program; }

    // Opens the local file, begins this run's session and closes the sessions of this
    // machine's runs that died. What cannot be used is said once through notice(). Called
    // again, it does nothing; a record() before it starts it.
    void start();
    // Ends the run: whatever was posted is done, outcomes still unwritten are tried once more,
    // the session is ended, the file closed. Waits at most `ms`; false when a thread is still
    // busy then (a disk that hangs): it is left to the process's exit. The workshop's copy is
    // never waited for: what it has not copied stays in the local file for the next start.
    bool shutdown(int ms = kShutdownMs);

    const std::optional<Location>& workshopLocation() const { return m_setup.workshop; }
    // How long the workshop statement under way has run; 0 when none is.
    qint64 workshopStatementMs() const;
    const CopyStatus& copyStatus() const { return m_copyStatus; }

    // Recomputes the journal's chains (and compares with the workshop's copy when there is
    // one), on the workshop thread; `answer` gets the report. The last one is kept.
    void verify(QObject* context, std::function<void(const VerifyReport&)> answer);
    const std::optional<VerifyReport>& lastVerify() const { return m_lastVerify; }
    // Checks `location` on its own (a workshop database's copies of every bench, or a file),
    // on the workshop thread and under its deadline.
    void verifyDatabase(const Location& location, QObject* context,
                        std::function<void(const VerifyReport&)> answer);
    qint64 lastVerifyUtcMs() const { return m_lastVerifyUtcMs; }
    // Asks the workshop (when one is configured) where its copy of this bench stands and counts
    // what it does not hold yet, without copying anything, and reads the last check's record;
    // on the workshop thread, under its deadline. copyStatus() follows what it found.
    void readStatus(QObject* context, std::function<void(const RecordsStatus&)> answer);

    // The board identity the window's entries and recordings carry (empty: "not given").
    void setBoardIdentity(const QString& identity) { m_boardIdentity = identity; }
    const QString& boardIdentity() const { return m_boardIdentity; }

    // ---- the journal ---------------------------------------------------------------------
    // Commits one entry; `done` gets its id, or nullopt with a problem text for a box.
    using Recorded = std::function<void(std::optional<qint64> entryId, const QString& problem)>;
    void record(const GatedRequest& request, const QString& boardIdentity, QObject* context,
                Recorded done);
    // Commits one verification check: an entry of its own (no frame, never an outcome) and
    // its chained check row, in one transaction. `done` as for record().
    void recordCheck(const CheckRecord& check, const QString& parameters, const QString& typedText,
                     const QString& devicePath, const QString& boardIdentity, QObject* context,
                     Recorded done);
    // Writes an entry's outcome ("OK", "time-out", … as outcomeText() gives them). One that
    // cannot be written now is kept and written when the file answers again.
    void settle(qint64 entryId, const QString& outcome, const QByteArray& reply);

    // ---- recorded readings ---------------------------------------------------------------
    // Starts a recording; `done` gets an empty text, or the problem for a box.
    void startRecording(const RecordingSource& source, QObject* context,
                        std::function<void(const QString& problem)> done);
    // One decoded page; dropped when no recording runs.
    void recordPage(qint64 atUtcMs, std::int16_t pageId, const QString& pageTitle,
                    const QList<BoxReading>& boxes);
    void stopRecording();
    // As last heard from the local thread.
    bool isRecording() const { return m_recording; }

    // ---- reading -------------------------------------------------------------------------
    template <typename T> using Answer = std::function<void(std::optional<T>, const QString&)>;
    using Done = std::function<void(bool done, const QString& problem)>;

    // The journal as the window lists it: with a workshop database that answers, the entries
    // of every bench there and this bench's entries not yet copied; otherwise the local file.
    void fetchJournal(const JournalFilter& filter, const JournalPosition& from, int limit,
                      QObject* context, Answer<JournalPage> answer);
    void journalBoardIdentities(QObject* context, Answer<QStringList> answer);
    // The board's entries in [fromUtcMs, untilUtcMs), oldest first, the heads of the chains
    // they come from and how those chains check out.
    void fetchBoardRun(const QString& board, qint64 fromUtcMs, qint64 untilUtcMs, QObject* context,
                       Answer<BoardRun> answer);
    // The time of the board's newest entry (for the default run: its local calendar day);
    // nullopt with an empty problem when the board has none.
    void lastBoardEntry(const QString& board, QObject* context, Answer<qint64> answer);
    // The report number of the board's run: the next one of this bench's file, or the one
    // already given to the same board and run.
    void issueReportNumber(const QString& board, qint64 fromUtcMs, qint64 untilUtcMs,
                           QObject* context, Answer<qint64> answer);
    void exportJournalCsvFile(const JournalFilter& filter, const QString& path, QObject* context,
                              Done done);
    void listRecordedPages(QObject* context, Answer<QList<RecordedPage>> answer);
    void readRecordedPolls(qint64 recordingId, std::int16_t pageId, QObject* context,
                           Answer<std::vector<RecordedPoll>> answer);
    void exportReadingsCsvFile(qint64 recordingId, std::int16_t pageId,
                               const QList<CsvColumn>& columns, const QString& path,
                               QObject* context, Done done);

signals:
    // Something the user should read once: the records cannot be used at start-up, a folder's
    // rights were narrowed. The program prints it (vantrel-cli) or shows it in its status.
    void notice(const QString& text);
    // An entry or an outcome was committed.
    void journalChanged();
    void recordingChanged(bool recording);
    // A recording stopped because its readings could not be stored.
    void recordingFailed(const QString& problem);
    void copyStatusChanged(const vantrel::records::CopyStatus& status);
    void verified(const vantrel::records::VerifyReport& report);

private:
    // Runs `job` on the local thread, in the order posted.
    void post(std::function<void(LocalWorker&)> job);
    // Runs `job` on the local thread and hands its result to `deliver` on this thread, unless
    // `context` is gone by then.
    template <typename Result>
    void ask(std::function<Result(LocalWorker&)> job, QObject* context,
             std::function<void(Result)> deliver);
    // The same on the workshop thread, made when first needed.
    template <typename Result>
    void askWorkshop(std::function<Result(WorkshopWorker&)> job, QObject* context,
                     std::function<void(Result)> deliver);
    void postWorkshop(std::function<void(WorkshopWorker&)> job);
    void watchWorkshop();
    // A workshop database is configured and its settings can be used.
    bool workshopUsable() const;
    void takeCopyStatus(const CopyStatus& status);
    // Something was committed that the workshop may not hold yet.
    void nudgeCopy();

    friend class LocalWorker;
    friend class WorkshopWorker;

    RecordsSetup m_setup;
    QString m_boardIdentity;
    std::shared_ptr<Outbox> m_outbox;
    QThread* m_localThread = nullptr;
    LocalWorker* m_local = nullptr;
    std::shared_ptr<WorkshopWatch> m_watch;
    QThread* m_workshopThread = nullptr;
    WorkshopWorker* m_workshop = nullptr;
    QTimer* m_watchdog = nullptr;
    CopyStatus m_copyStatus;
    std::optional<VerifyReport> m_lastVerify;
    qint64 m_lastVerifyUtcMs = 0;
    bool m_started = false;
    bool m_down = false;
    bool m_recording = false;
};

// The records of `program` as configured: the local file in the data folder.
RecordsSetup configuredRecords(const QString& program);

} // namespace vantrel::records
