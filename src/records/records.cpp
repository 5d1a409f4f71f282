#include "records.h"

#include "chain.h"
#include "journal.h"
#include "recordstexts.h"
#include "workshopsetup.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>

#include <libpq-fe.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>

namespace vantrel::records {

// The way back from the records' threads to the Records object: closed when it goes, so that a
// thread still running then never posts to an object that no longer exists.
struct Outbox {
    QMutex mutex;
    Records* receiver = nullptr;

    void send(std::function<void()> call)
    {
        const QMutexLocker lock(&mutex);
        if (receiver != nullptr)
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
    }
};

// Lives on the local thread and owns everything that touches the SQLite file there: the
// connection is made on the thread that uses it, and so are the recorder's timer and the retry
// timer.
class LocalWorker : public QObject {
public:
    LocalWorker(RecordsSetup setup, std::shared_ptr<Outbox> outbox)
        : m_setup(std::move(setup)), m_outbox(std::move(outbox))
    {
    }

    Database& database()
    {
        ensure();
        return *m_database;
    }
    Journal& journal()
    {
        ensure();
        return *m_journal;
    }
    Recorder& recorder()
    {
        ensure();
        return *m_recorder;
    }
    Outbox& outbox() { return *m_outbox; }

    // Opens the file and begins the session; the problem text for the user when it cannot.
    QString begin()
    {
        Fault fault;
        if (journal().begin(fault))
            return {};
        return problemText(text::kRecordsUnavailable, m_setup.local, fault);
    }

    void settle(qint64 entryId, const QString& outcome, const QByteArray& reply)
    {
        m_unwritten.push_back({entryId, outcome, reply});
        writeOutcomes();
    }

    // Outcomes that could not be written are tried again before anything else is written, and
    // every few seconds until they are.
    void writeOutcomes()
    {
        while (!m_unwritten.empty()) {
            const Unwritten& next = m_unwritten.front();
            Fault fault;
            if (!journal().settle(next.entryId, next.outcome, next.reply, fault)) {
                m_retry->start();
                return;
            }
            m_unwritten.erase(m_unwritten.begin());
        }
        m_retry->stop();
    }

    // The end of the run, on the local thread: the last pages, the outcomes, the session's
    // end; then the file is closed and the thread's loop ends.
    void finish()
    {
        if (m_database) {
            m_recorder->stop();
            writeOutcomes();
            m_journal->end();
            m_recorder.reset();
            m_journal.reset();
            m_database.reset();
            delete m_retry;
            m_retry = nullptr;
        }
        QThread::currentThread()->quit();
    }

private:
    struct Unwritten {
        qint64 entryId;
        QString outcome;
        QByteArray reply;
    };

    static constexpr int kRetryMs = 2000;

    void ensure()
    {
        if (m_database)
            return;
        m_database = std::make_unique<Database>(m_setup.local);
        m_journal = std::make_unique<Journal>(*m_database, m_setup.program);
        m_recorder = std::make_unique<Recorder>(*m_journal);
        m_retry = new QTimer(this);
        m_retry->setInterval(kRetryMs);
        m_retry->setSingleShot(true);
        QObject::connect(m_retry, &QTimer::timeout, this, [this] { writeOutcomes(); });

        // What the user hears of comes back to the Records object's thread.
        Outbox* outbox = m_outbox.get();
        QObject::connect(m_journal.get(), &Journal::entryAdded, this, [outbox] {
            outbox->send([outbox] { emit outbox->receiver->journalChanged(); });
        });
        QObject::connect(m_journal.get(), &Journal::entrySettled, this, [outbox] {
            outbox->send([outbox] { emit outbox->receiver->journalChanged(); });
        });
        QObject::connect(m_recorder.get(), &Recorder::recordingChanged, this,
                         [outbox](bool recording) {
                             outbox->send([outbox, recording] {
                                 emit outbox->receiver->recordingChanged(recording);
                             });
                         });
        QObject::connect(m_recorder.get(), &Recorder::written, this,
                         [outbox] { outbox->send([outbox] { outbox->receiver->nudgeCopy(); }); });
        QObject::connect(m_recorder.get(), &Recorder::failed, this,
                         [outbox](const QString& problem) {
                             outbox->send([outbox, problem] {
                                 emit outbox->receiver->recordingFailed(problem);
                             });
                         });
    }

    RecordsSetup m_setup;
    std::shared_ptr<Outbox> m_outbox;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<Journal> m_journal;
    std::unique_ptr<Recorder> m_recorder;
    QTimer* m_retry = nullptr;
    std::vector<Unwritten> m_unwritten;
};

// What the Records object's thread knows of the workshop thread's current statement, to cut off
// one that a server never answers: the statement's start, and the connection's socket. The
// socket is cleared, under the lock, before the connection is closed, so a socket number the
// system has given to something else since is never touched.
struct WorkshopWatch {
    QMutex mutex;
    int socket = -1;
    std::atomic<qint64> busySinceMs{0}; // 0: idle
    std::atomic<bool> stopping{false};

    void setSocket(int fd)
    {
        const QMutexLocker lock(&mutex);
        socket = fd;
    }
    // Shuts the connection's socket down: the blocked call returns with a lost connection.
    void cutOff()
    {
        const QMutexLocker lock(&mutex);
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
    }
};

namespace {

// The socket of a PostgreSQL connection, or -1.
int socketOf(const QSqlDatabase& connection)
{
    const QVariant handle =
        connection.driver() != nullptr ? connection.driver()->handle() : QVariant();
    // Qt names the type after libpq's struct.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return -1;
    auto* conn = *static_cast<PGconn* const*>(handle.data());
    return conn != nullptr ? PQsocket(conn) : -1;
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Lives on the workshop thread. It has a connection of its own to the local file (which the
// write-ahead log lets it read while the local thread writes) and the workshop's, and copies
// from one to the other in the background, with back-off while the workshop does not answer.
// The checks of the chains run here too, so that a long check never holds a commit back.
class WorkshopWorker : public QObject {
public:
    WorkshopWorker(RecordsSetup setup, std::shared_ptr<Outbox> outbox,
                   std::shared_ptr<WorkshopWatch> watch)
        : m_setup(std::move(setup)), m_outbox(std::move(outbox)), m_watch(std::move(watch))
    {
        m_status.configured = m_setup.workshop.has_value();
        if (m_setup.workshop)
            m_status.workshop = m_setup.workshop->describe();
    }

    Outbox& outbox() { return *m_outbox; }
    Database& local()
    {
        ensure();
        return *m_local;
    }
    Database* workshop()
    {
        ensure();
        return m_workshop.get();
    }

    // A local commit happened: copy soon, not at the next poll (a workshop that does not
    // answer keeps its back-off).
    void nudge()
    {
        ensure();
        if (m_workshop && m_backoffMs == 0 && m_timer->remainingTime() > kNudgeMs)
            m_timer->start(kNudgeMs);
    }

    void startCopying()
    {
        ensure();
        if (m_workshop)
            m_timer->start(0);
    }

    VerifyReport verify()
    {
        ensure();
        VerifyReport report;
        {
            const Busy busy(*this);
            report = verifyJournal(*m_local, m_workshop.get());
        }
        // Kept for whoever asks later how the chain last stood; a record that cannot be written
        // is said, never taken for a check that did not happen.
        if (const std::optional<VerifyRecord> record = verifyRecordOf(report, now())) {
            QString problem;
            if (!saveVerifyRecord(verifyRecordPath(m_setup.local), *record, problem)) {
                m_outbox->send([outbox = m_outbox.get(), problem] {
                    emit outbox->receiver->notice(
                        QString::fromUtf8(text::kVerifyNotKept).arg(problem));
                });
            }
        }
        return report;
    }

    RecordsStatus status()
    {
        ensure();
        RecordsStatus result;
        if (m_workshop) {
            Fault fault;
            std::optional<CopyMark> mark;
            {
                const Busy busy(*this);
                mark = readCopyMark(*m_local, *m_workshop, fault);
            }
            if (mark) {
                m_status.mark = *mark;
                m_status.reachable = true;
                m_status.unreachableSinceUtcMs.reset();
                m_status.problem.clear();
                Fault backlogFault;
                if (const auto backlog = copyBacklog(*m_local, *mark, backlogFault)) {
                    m_status.pendingEntries = backlog->entries;
                    m_status.pendingRows = backlog->rows;
                    m_status.oldestPendingUtcMs = backlog->oldestUtcMs;
                } else {
                    m_status.problem =
                        problemText(text::kRecordsNotRead, m_setup.local, backlogFault);
                }
                publish();
            } else {
                noteUnreachable(fault);
            }
        }
        result.copy = m_status;
        result.lastVerify =
            readVerifyRecord(verifyRecordPath(m_setup.local), result.lastVerifyProblem);
        return result;
    }

    // A database checked on its own (a workshop's copies of every bench, or a file), under the
    // same watch.
    VerifyReport verifyAlone(const Location& location)
    {
        Database database(location);
        Fault fault;
        if (location.backend == Backend::Postgres && database.connect(fault))
            m_watch->setSocket(socketOf(database.connection()));
        m_watch->busySinceMs.store(now());
        VerifyReport report = verifyJournal(database);
        m_watch->busySinceMs.store(0);
        m_watch->setSocket(-1);
        noteSocket();
        return report;
    }

    // The window's page: the workshop's entries and this bench's not yet copied, merged.
    std::optional<JournalPage> fetch(const JournalFilter& filter, const JournalPosition& from,
                                     int limit, QString& problem)
    {
        ensure();
        if (!m_workshop) {
            problem = QString::fromUtf8(text::kRecordsNotRead);
            return std::nullopt;
        }
        const Busy busy(*this);
        Fault fault;
        const std::optional<CopyMark> mark = readCopyMark(*m_local, *m_workshop, fault);
        if (!mark) {
            noteUnreachable(fault);
            problem = problemText(text::kRecordsNotRead, m_workshop->location(), fault);
            return std::nullopt;
        }
        QList<JournalRow> shared;
        if (!from.sharedDone) {
            const auto read = fetchJournalPage(*m_workshop, filter, from.shared, limit, problem);
            if (!read)
                return std::nullopt;
            shared = *read;
        }
        QList<JournalRow> local;
        if (!from.localDone) {
            const auto read =
                fetchUncopiedEntries(*m_local, *mark, filter, from.local, limit, problem);
            if (!read)
                return std::nullopt;
            local = *read;
            for (JournalRow& row : local)
                row.awaitingCopy = true;
        }
        JournalPage page = mergeJournalPages(shared, local, from, limit);
        page.fromWorkshop = true;
        return page;
    }

    // The board's run: from the workshop when `tryWorkshop` and it answers, else this bench's
    // own file (fromWorkshop says which).
    std::optional<BoardRun> boardRun(const QString& board, qint64 fromUtcMs, qint64 untilUtcMs,
                                     bool tryWorkshop, QString& problem)
    {
        ensure();
        if (m_workshop && tryWorkshop) {
            std::optional<BoardRun> run;
            QString workshopProblem;
            {
                const Busy busy(*this);
                run = readBoardRun(*m_local, m_workshop.get(), board, fromUtcMs, untilUtcMs,
                                   workshopProblem);
            }
            if (run)
                return run;
        }
        return readBoardRun(*m_local, nullptr, board, fromUtcMs, untilUtcMs, problem);
    }

    // The newest of the board's entries in this bench's file and, when it answers, the
    // workshop's.
    std::optional<qint64> newestEntry(const QString& board, bool tryWorkshop, QString& problem)
    {
        ensure();
        std::optional<qint64> newest = newestBoardEntry(*m_local, board, problem);
        if (!problem.isEmpty())
            return std::nullopt;
        if (m_workshop && tryWorkshop) {
            QString workshopProblem;
            std::optional<qint64> shared;
            {
                const Busy busy(*this);
                shared = newestBoardEntry(*m_workshop, board, workshopProblem);
            }
            if (shared && (!newest || *shared > *newest))
                newest = shared;
        }
        return newest;
    }

    void finish()
    {
        if (m_timer != nullptr)
            m_timer->stop();
        m_watch->setSocket(-1);
        m_workshop.reset();
        m_local.reset();
        delete m_timer;
        m_timer = nullptr;
        QThread::currentThread()->quit();
    }

private:
    static constexpr int kPollMs = 5000; // looks for new rows this often when idle
    static constexpr int kNudgeMs = 200; // gathers a burst of commits into one copy
    static constexpr int kFirstBackoffMs = 1000;
    static constexpr int kMaxBackoffMs = 60000;

    // Marks the workshop statement under way for the watchdog, and notes the socket of a
    // connection made meanwhile.
    struct Busy {
        explicit Busy(WorkshopWorker& worker) : m_worker(worker)
        {
            // Connected first (libpq bounds that itself), so that the socket is known to the
            // watchdog before any statement can hang.
            if (m_worker.m_workshop && !m_worker.m_workshop->isOpen()) {
                Fault ignored;
                m_worker.m_workshop->connect(ignored);
            }
            m_worker.noteSocket();
            m_worker.m_watch->busySinceMs.store(now());
        }
        ~Busy()
        {
            m_worker.m_watch->busySinceMs.store(0);
            m_worker.noteSocket();
        }
        WorkshopWorker& m_worker;
    };

    void ensure()
    {
        if (m_local)
            return;
        m_local = std::make_unique<Database>(m_setup.local);
        if (m_setup.workshop)
            m_workshop = std::make_unique<Database>(*m_setup.workshop);
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { copy(); });
    }

    void noteSocket()
    {
        if (!m_workshop)
            return;
        const int fd = m_workshop->isOpen() ? socketOf(m_workshop->connection()) : -1;
        if (fd < 0) {
            // Closed, or about to be: never cut off a socket number given out again since.
            m_watch->setSocket(-1);
            return;
        }
        m_watch->setSocket(fd);
    }

    void copy()
    {
        if (m_watch->stopping.load())
            return;
        std::optional<int> copied;
        Fault fault;
        {
            const Busy busy(*this);
            const std::optional<CopyMark> mark = readCopyMark(*m_local, *m_workshop, fault);
            if (mark) {
                if (!m_ownerChecked) {
                    Fault ignored;
                    m_status.asOwner = connectedAsOwner(*m_workshop, ignored).value_or(false);
                    m_ownerChecked = true;
                }
                m_status.mark = *mark;
                copied = copyBatch(*m_local, *m_workshop, fault);
                // Where it stands now, for the status line.
                Fault ignored;
                if (const auto after =
                        copied ? readCopyMark(*m_local, *m_workshop, ignored) : std::nullopt)
                    m_status.mark = *after;
            }
        }
        if (!copied) {
            noteUnreachable(fault);
            m_backoffMs =
                m_backoffMs == 0 ? kFirstBackoffMs : std::min(m_backoffMs * 2, kMaxBackoffMs);
            m_timer->start(m_backoffMs);
            return;
        }
        m_backoffMs = 0;
        m_status.reachable = true;
        m_status.unreachableSinceUtcMs.reset();
        m_status.problem.clear();
        Fault ignored;
        if (m_status.mark) {
            if (const auto backlog = copyBacklog(*m_local, *m_status.mark, ignored)) {
                m_status.pendingEntries = backlog->entries;
                m_status.pendingRows = backlog->rows;
                m_status.oldestPendingUtcMs = backlog->oldestUtcMs;
            }
        }
        publish();
        m_timer->start(*copied > 0 ? 0 : kPollMs);
    }

    void noteUnreachable(const Fault& fault)
    {
        m_status.reachable = false;
        if (!m_status.unreachableSinceUtcMs)
            m_status.unreachableSinceUtcMs = now();
        m_status.problem = problemText(text::kWorkshopNotCopied, *m_setup.workshop, fault);
        m_ownerChecked = false;
        // What waits is counted from the local file against the last mark known (none known:
        // the whole of this file's chain).
        Fault ignored;
        CopyMark mark = m_status.mark.value_or(CopyMark{});
        if (mark.dbId.isEmpty() && m_local->open(ignored))
            mark.dbId = databaseId(*m_local, ignored).value_or(QString());
        if (const auto backlog = copyBacklog(*m_local, mark, ignored)) {
            m_status.pendingEntries = backlog->entries;
            m_status.pendingRows = backlog->rows;
            m_status.oldestPendingUtcMs = backlog->oldestUtcMs;
        }
        publish();
    }

    void publish()
    {
        m_outbox->send([outbox = m_outbox.get(), status = m_status] {
            outbox->receiver->takeCopyStatus(status);
        });
    }

    RecordsSetup m_setup;
    std::shared_ptr<Outbox> m_outbox;
    std::shared_ptr<WorkshopWatch> m_watch;
    std::unique_ptr<Database> m_local;
    std::unique_ptr<Database> m_workshop;
    QTimer* m_timer = nullptr;
    int m_backoffMs = 0;
    bool m_ownerChecked = false;
    CopyStatus m_status;
};

JournalPage mergeJournalPages(const QList<JournalRow>& shared, const QList<JournalRow>& local,
                              const JournalPosition& from, int limit)
{
    JournalPage page;
    page.next = from;
    qsizetype s = 0;
    qsizetype l = 0;
    const auto newer = [](const JournalRow& a, const JournalRow& b) {
        return a.atUtcMs > b.atUtcMs;
    };
    while (page.rows.size() < limit && (s < shared.size() || l < local.size())) {
        const bool takeShared =
            l >= local.size() || (s < shared.size() && !newer(local[l], shared[s]));
        const JournalRow& row = takeShared ? shared[s++] : local[l++];
        (takeShared ? page.next.shared : page.next.local) = JournalCursor{row.atUtcMs, row.id};
        page.rows.append(row);
    }
    // A source is done when it gave fewer than asked and every row it gave was taken.
    page.next.sharedDone = from.sharedDone || (shared.size() < limit && s == shared.size());
    page.next.localDone = from.localDone || (local.size() < limit && l == local.size());
    page.atEnd = page.next.sharedDone && page.next.localDone;
    return page;
}

Records::Records(RecordsSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_outbox(std::make_shared<Outbox>()),
      m_watch(std::make_shared<WorkshopWatch>())
{
    m_outbox->receiver = this;
    m_copyStatus.configured = m_setup.workshop.has_value();
    if (m_setup.workshop)
        m_copyStatus.workshop = m_setup.workshop->describe();
    // Kept current here, so that isRecording() answers without asking the thread.
    connect(this, &Records::recordingChanged, this,
            [this](bool recording) { m_recording = recording; });
    // Every commit may give the workshop something to copy.
    connect(this, &Records::journalChanged, this, &Records::nudgeCopy);
}

Records::~Records()
{
    shutdown();
    const QMutexLocker lock(&m_outbox->mutex);
    m_outbox->receiver = nullptr;
}

qint64 Records::workshopStatementMs() const
{
    const qint64 since = m_watch->busySinceMs.load();
    return since == 0 ? 0 : now() - since;
}

void Records::nudgeCopy()
{
    if (m_workshopThread != nullptr)
        postWorkshop([](WorkshopWorker& worker) { worker.nudge(); });
}

void Records::takeCopyStatus(const CopyStatus& status)
{
    m_copyStatus = status;
    emit copyStatusChanged(status);
}

void Records::post(std::function<void(LocalWorker&)> job)
{
    if (m_down)
        return;
    if (m_localThread == nullptr) {
        m_localThread = new QThread;
        m_localThread->setObjectName(QStringLiteral("vantrel-records"));
        m_local = new LocalWorker(m_setup, m_outbox);
        m_local->moveToThread(m_localThread);
        m_localThread->start();
    }
    LocalWorker* worker = m_local;
    QMetaObject::invokeMethod(
        worker, [worker, job = std::move(job)] { job(*worker); }, Qt::QueuedConnection);
}

void Records::postWorkshop(std::function<void(WorkshopWorker&)> job)
{
    if (m_down)
        return;
    if (m_workshopThread == nullptr) {
        m_workshopThread = new QThread;
        m_workshopThread->setObjectName(QStringLiteral("vantrel-workshop"));
        m_workshop = new WorkshopWorker(m_setup, m_outbox, m_watch);
        m_workshop->moveToThread(m_workshopThread);
        m_workshopThread->start();
        watchWorkshop();
    }
    WorkshopWorker* worker = m_workshop;
    QMetaObject::invokeMethod(
        worker, [worker, job = std::move(job)] { job(*worker); }, Qt::QueuedConnection);
}

void Records::watchWorkshop()
{
    // From this thread, which never waits on the workshop: a statement that has run past the
    // deadline is cut off, and the copy tries again later.
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(1000);
    connect(m_watchdog, &QTimer::timeout, this, [this] {
        const qint64 since = m_watch->busySinceMs.load();
        if (since != 0 && now() - since > kWorkshopDeadlineMs)
            m_watch->cutOff();
    });
    m_watchdog->start();
}

template <typename Result>
void Records::ask(std::function<Result(LocalWorker&)> job, QObject* context,
                  std::function<void(Result)> deliver)
{
    QPointer<QObject> guard(context);
    post([job = std::move(job), guard, deliver = std::move(deliver)](LocalWorker& worker) {
        auto result = std::make_shared<Result>(job(worker));
        worker.outbox().send([guard, deliver, result] {
            if (guard)
                deliver(std::move(*result));
        });
    });
}

template <typename Result>
void Records::askWorkshop(std::function<Result(WorkshopWorker&)> job, QObject* context,
                          std::function<void(Result)> deliver)
{
    QPointer<QObject> guard(context);
    postWorkshop(
        [job = std::move(job), guard, deliver = std::move(deliver)](WorkshopWorker& worker) {
            auto result = std::make_shared<Result>(job(worker));
            worker.outbox().send([guard, deliver, result] {
                if (guard)
                    deliver(std::move(*result));
            });
        });
}

void Records::start()
{
    if (m_started)
        return;
    m_started = true;
    post([](LocalWorker& worker) {
        const QString problem = worker.begin();
        Outbox* outbox = &worker.outbox();
        for (const QString& notice : worker.database().takeNotices())
            outbox->send([outbox, notice] { emit outbox->receiver->notice(notice); });
        if (!problem.isEmpty())
            outbox->send([outbox, problem] { emit outbox->receiver->notice(problem); });
    });
    if (m_setup.workshop && m_setup.workshop->unusable) {
        // Said once, and on the journal window's status line; the records stay local.
        m_copyStatus.problem =
            problemText(text::kWorkshopUnusable, *m_setup.workshop, *m_setup.workshop->unusable);
        emit notice(m_copyStatus.problem);
        emit copyStatusChanged(m_copyStatus);
    } else if (m_setup.workshop) {
        postWorkshop([](WorkshopWorker& worker) { worker.startCopying(); });
    }
}

namespace {

// A thread still busy when the program closes is not waited for: it and its worker are deleted
// once it ends, if the process lives that long.
void leaveRunning(QThread* thread, QObject* worker)
{
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

} // namespace

bool Records::shutdown(int ms)
{
    if (m_down)
        return true;
    m_down = true;
    const QDeadlineTimer deadline(ms);
    bool whole = true;
    m_watch->stopping.store(true);
    if (m_workshopThread != nullptr) {
        // Never waited for beyond a moment: a statement under way is cut off, and what is not
        // copied stays in the local file.
        m_watch->cutOff();
        WorkshopWorker* worker = m_workshop;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->finish(); }, Qt::QueuedConnection);
    }
    if (m_localThread != nullptr) {
        LocalWorker* worker = m_local;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->finish(); }, Qt::QueuedConnection);
        if (m_localThread->wait(deadline)) {
            delete m_local;
            delete m_localThread;
        } else {
            // Never destroyed while it runs: it goes once it ends, or with the process.
            whole = false;
            leaveRunning(m_localThread, m_local);
        }
        m_local = nullptr;
        m_localThread = nullptr;
    }
    if (m_workshopThread != nullptr) {
        if (m_workshopThread->wait(QDeadlineTimer(std::min<qint64>(
                std::max<qint64>(deadline.remainingTime(), 0), kWorkshopGraceMs)))) {
            delete m_workshop;
            delete m_workshopThread;
        } else {
            whole = false;
            leaveRunning(m_workshopThread, m_workshop);
        }
        m_workshop = nullptr;
        m_workshopThread = nullptr;
    }
    return whole;
}

void Records::record(const GatedRequest& request, const QString& boardIdentity, QObject* context,
                     Recorded done)
{
    start();
    struct Result {
        std::optional<qint64> id;
        QString problem;
    };
    ask<Result>(
        [request, boardIdentity](LocalWorker& worker) {
            Result result;
            Fault fault;
            worker.writeOutcomes();
            result.id = worker.journal().record(request, boardIdentity, fault);
            if (!result.id) {
                result.problem =
                    problemText(text::kJournalNotWritten, worker.database().location(), fault);
            }
            return result;
        },
        context, [done = std::move(done)](Result result) { done(result.id, result.problem); });
}

void Records::recordCheck(const CheckRecord& check, const QString& parameters,
                          const QString& typedText, const QString& devicePath,
                          const QString& boardIdentity, QObject* context, Recorded done)
{
    start();
    struct Result {
        std::optional<qint64> id;
        QString problem;
    };
    ask<Result>(
        [check, parameters, typedText, devicePath, boardIdentity](LocalWorker& worker) {
            Result result;
            Fault fault;
            worker.writeOutcomes();
            result.id = worker.journal().recordCheck(check, parameters, typedText, devicePath,
                                                     boardIdentity, fault);
            if (!result.id) {
                result.problem =
                    problemText(text::kCheckNotWritten, worker.database().location(), fault);
            }
            return result;
        },
        context, [done = std::move(done)](Result result) { done(result.id, result.problem); });
}

void Records::issueReportNumber(const QString& board, qint64 fromUtcMs, qint64 untilUtcMs,
                                QObject* context, Answer<qint64> answer)
{
    start();
    struct Result {
        std::optional<qint64> number;
        QString problem;
    };
    ask<Result>(
        [board, fromUtcMs, untilUtcMs](LocalWorker& worker) {
            Result result;
            Fault fault;
            result.number = worker.journal().issueReportNumber(board, fromUtcMs, untilUtcMs, fault);
            if (!result.number) {
                result.problem =
                    problemText(text::kReportNumberNotIssued, worker.database().location(), fault);
            }
            return result;
        },
        context,
        [answer = std::move(answer)](Result result) { answer(result.number, result.problem); });
}

bool Records::workshopUsable() const
{
    return m_setup.workshop && !m_setup.workshop->unusable;
}

void Records::fetchBoardRun(const QString& board, qint64 fromUtcMs, qint64 untilUtcMs,
                            QObject* context, Answer<BoardRun> answer)
{
    struct Result {
        std::optional<BoardRun> run;
        QString problem;
    };
    // On the workshop thread even without a workshop: the check of the chains never holds a
    // commit back, and a workshop that stops answering is cut off at its deadline.
    askWorkshop<Result>(
        [board, fromUtcMs, untilUtcMs, tryWorkshop = workshopUsable()](WorkshopWorker& worker) {
            Result result;
            result.run = worker.boardRun(board, fromUtcMs, untilUtcMs, tryWorkshop, result.problem);
            return result;
        },
        context,
        [answer = std::move(answer)](Result result) {
            answer(std::move(result.run), result.problem);
        });
}

void Records::lastBoardEntry(const QString& board, QObject* context, Answer<qint64> answer)
{
    struct Result {
        std::optional<qint64> atUtcMs;
        QString problem;
    };
    askWorkshop<Result>(
        [board, tryWorkshop = workshopUsable()](WorkshopWorker& worker) {
            Result result;
            result.atUtcMs = worker.newestEntry(board, tryWorkshop, result.problem);
            return result;
        },
        context,
        [answer = std::move(answer)](Result result) { answer(result.atUtcMs, result.problem); });
}

void Records::settle(qint64 entryId, const QString& outcome, const QByteArray& reply)
{
    post(
        [entryId, outcome, reply](LocalWorker& worker) { worker.settle(entryId, outcome, reply); });
}

void Records::startRecording(const RecordingSource& source, QObject* context,
                             std::function<void(const QString&)> done)
{
    start();
    ask<QString>(
        [source](LocalWorker& worker) {
            QString problem;
            worker.recorder().start(source, problem);
            return problem;
        },
        context, [done = std::move(done)](QString problem) { done(problem); });
}

void Records::recordPage(qint64 atUtcMs, std::int16_t pageId, const QString& pageTitle,
                         const QList<BoxReading>& boxes)
{
    if (!m_recording)
        return;
    post([atUtcMs, pageId, pageTitle, boxes](LocalWorker& worker) {
        worker.recorder().recordAt(atUtcMs, pageId, pageTitle, boxes);
    });
}

void Records::stopRecording()
{
    if (m_localThread == nullptr)
        return;
    post([](LocalWorker& worker) { worker.recorder().stop(); });
}

void Records::fetchJournal(const JournalFilter& filter, const JournalPosition& from, int limit,
                           QObject* context, Answer<JournalPage> answer)
{
    struct Result {
        std::optional<JournalPage> page;
        QString problem;
    };
    const auto deliver = [answer = std::move(answer)](Result result) {
        answer(std::move(result.page), result.problem);
    };
    if (m_setup.workshop && m_copyStatus.reachable) {
        askWorkshop<Result>(
            [filter, from, limit](WorkshopWorker& worker) {
                Result result;
                result.page = worker.fetch(filter, from, limit, result.problem);
                return result;
            },
            context, deliver);
        return;
    }
    // The local file alone: with a workshop configured, what it does not hold (as far as last
    // known) is marked.
    const std::optional<qint64> copiedUpTo =
        !m_setup.workshop
            ? std::nullopt
            : std::optional<qint64>(m_copyStatus.mark ? m_copyStatus.mark->chainSeq : 0);
    ask<Result>(
        [filter, from, limit, copiedUpTo](LocalWorker& worker) {
            Result result;
            const auto rows = records::fetchJournalPage(worker.database(), filter, from.local,
                                                        limit, result.problem);
            if (!rows)
                return result;
            JournalPosition local = from;
            local.sharedDone = true;
            QList<JournalRow> marked = *rows;
            for (JournalRow& row : marked)
                row.awaitingCopy = copiedUpTo && row.chainSeq > *copiedUpTo;
            result.page = mergeJournalPages({}, marked, local, limit);
            return result;
        },
        context, deliver);
}

void Records::verifyDatabase(const Location& location, QObject* context,
                             std::function<void(const VerifyReport&)> answer)
{
    askWorkshop<VerifyReport>(
        [location](WorkshopWorker& worker) { return worker.verifyAlone(location); }, context,
        [answer = std::move(answer)](VerifyReport report) { answer(report); });
}

void Records::verify(QObject* context, std::function<void(const VerifyReport&)> answer)
{
    askWorkshop<VerifyReport>([](WorkshopWorker& worker) { return worker.verify(); }, this,
                              [this, guard = QPointer<QObject>(context),
                               answer = std::move(answer)](VerifyReport report) {
                                  m_lastVerify = report;
                                  m_lastVerifyUtcMs = now();
                                  emit verified(report);
                                  if (guard && answer)
                                      answer(report);
                              });
}

void Records::readStatus(QObject* context, std::function<void(const RecordsStatus&)> answer)
{
    askWorkshop<RecordsStatus>(
        [](WorkshopWorker& worker) { return worker.status(); }, context,
        [answer = std::move(answer)](RecordsStatus status) { answer(status); });
}

void Records::journalBoardIdentities(QObject* context, Answer<QStringList> answer)
{
    struct Result {
        std::optional<QStringList> boards;
        QString problem;
    };
    ask<Result>(
        [](LocalWorker& worker) {
            Result result;
            result.boards = records::journalBoardIdentities(worker.database(), result.problem);
            return result;
        },
        context,
        [answer = std::move(answer)](Result result) { answer(result.boards, result.problem); });
}

namespace {
struct DoneResult {
    bool done = false;
    QString problem;
};
} // namespace

void Records::exportJournalCsvFile(const JournalFilter& filter, const QString& path,
                                   QObject* context, Done done)
{
    ask<DoneResult>(
        [filter, path](LocalWorker& worker) {
            DoneResult result;
            result.done =
                records::exportJournalCsvFile(worker.database(), filter, path, result.problem);
            return result;
        },
        context,
        [done = std::move(done)](DoneResult result) { done(result.done, result.problem); });
}

void Records::listRecordedPages(QObject* context, Answer<QList<RecordedPage>> answer)
{
    struct Result {
        std::optional<QList<RecordedPage>> pages;
        QString problem;
    };
    ask<Result>(
        [](LocalWorker& worker) {
            Result result;
            result.pages = records::listRecordedPages(worker.database(), result.problem);
            return result;
        },
        context,
        [answer = std::move(answer)](Result result) { answer(result.pages, result.problem); });
}

void Records::readRecordedPolls(qint64 recordingId, std::int16_t pageId, QObject* context,
                                Answer<std::vector<RecordedPoll>> answer)
{
    struct Result {
        std::optional<std::vector<RecordedPoll>> polls;
        QString problem;
    };
    ask<Result>(
        [recordingId, pageId](LocalWorker& worker) {
            Result result;
            std::vector<RecordedPoll> polls;
            if (records::forEachRecordedPoll(
                    worker.database(), recordingId, pageId,
                    [&polls](const RecordedPoll& poll) { polls.push_back(poll); }, result.problem))
                result.polls = std::move(polls);
            return result;
        },
        context,
        [answer = std::move(answer)](Result result) { answer(result.polls, result.problem); });
}

void Records::exportReadingsCsvFile(qint64 recordingId, std::int16_t pageId,
                                    const QList<CsvColumn>& columns, const QString& path,
                                    QObject* context, Done done)
{
    ask<DoneResult>(
        [recordingId, pageId, columns, path](LocalWorker& worker) {
            DoneResult result;
            result.done = records::exportReadingsCsvFile(worker.database(), recordingId, pageId,
                                                         columns, path, result.problem);
            return result;
        },
        context,
        [done = std::move(done)](DoneResult result) { done(result.done, result.problem); });
}

RecordsSetup configuredRecords(const QString& program)
{
    return {localLocation(), workshopLocation(), program};
}

} // namespace vantrel::records
