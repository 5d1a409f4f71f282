#include "records.h"

#include "journal.h"
#include "link/places.h"
#include "texts.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>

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

Records::Records(RecordsSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_outbox(std::make_shared<Outbox>())
{
    m_outbox->receiver = this;
    // Kept current here, so that isRecording() answers without asking the thread.
    connect(this, &Records::recordingChanged, this,
            [this](bool recording) { m_recording = recording; });
}

Records::~Records()
{
    shutdown();
    const QMutexLocker lock(&m_outbox->mutex);
    m_outbox->receiver = nullptr;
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

void Records::start()
{
    if (m_started)
        return;
    m_started = true;
    post([](LocalWorker& worker) {
        const QString problem = worker.begin();
        if (!problem.isEmpty()) {
            worker.outbox().send(
                [outbox = &worker.outbox(), problem] { emit outbox->receiver->notice(problem); });
        }
    });
}

bool Records::shutdown(int ms)
{
    if (m_down)
        return true;
    m_down = true;
    if (m_localThread == nullptr)
        return true;
    const QDeadlineTimer deadline(ms);
    LocalWorker* worker = m_local;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->finish(); }, Qt::QueuedConnection);
    if (!m_localThread->wait(deadline)) {
        // Never destroyed while it runs: the process's exit ends it.
        m_localThread = nullptr;
        m_local = nullptr;
        return false;
    }
    delete m_local;
    m_local = nullptr;
    delete m_localThread;
    m_localThread = nullptr;
    return true;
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

void Records::fetchJournalPage(const JournalFilter& filter, std::optional<JournalCursor> after,
                               int limit, QObject* context, Answer<QList<JournalRow>> answer)
{
    struct Result {
        std::optional<QList<JournalRow>> rows;
        QString problem;
    };
    ask<Result>(
        [filter, after, limit](LocalWorker& worker) {
            Result result;
            result.rows =
                records::fetchJournalPage(worker.database(), filter, after, limit, result.problem);
            return result;
        },
        context,
        [answer = std::move(answer)](Result result) { answer(result.rows, result.problem); });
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
    return {Location::sqliteFile(places::dataDirectory() + QStringLiteral("/vantrel.sqlite")),
            program};
}

} // namespace vantrel::records
