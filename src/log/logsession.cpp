#include "logsession.h"

#include "categories.h"
#include "logfile.h"
#include "logline.h"

#include <QCoreApplication>
#include <QDateTime>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

namespace vantrel::log {

namespace {

// After the file could not be written, the writer tries again after this (or at once when
// someone waits for it).
constexpr std::chrono::milliseconds kRetry{1000};
// A fatal message is written before the program aborts, if the file can be had this soon.
constexpr std::chrono::milliseconds kFatalWait{500};

void sayOnStderr(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

struct LogSession::Shared {
    QString program;
    qint64 pid = 0;
    std::unique_ptr<LogFile> file; // none when there is no log; used by the writer alone

    std::mutex mutex;
    std::condition_variable wake;     // lines to write, a retry asked for, or the end
    std::condition_variable progress; // lines written, or the writer ended
    std::deque<QByteArray> waiting;
    qsizetype waitingBytes = 0;
    quint64 accepted = 0; // lines taken for the file
    quint64 written = 0;  // of them, in the file
    quint64 leftOut = 0;  // not taken: too much was waiting
    bool stop = false;
    bool retryNow = false;
    bool writerEnded = false;
    bool failureSaid = false;

    void take(QByteArray line)
    {
        const std::lock_guard lock(mutex);
        if (!file || stop)
            return;
        if (waitingBytes + line.size() > kMostWaiting) {
            ++leftOut;
            return;
        }
        waitingBytes += line.size();
        waiting.push_back(std::move(line));
        ++accepted;
        wake.notify_one();
    }

    // The writer thread: everything waiting goes to the file in one append.
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !waiting.empty(); });
            if (waiting.empty())
                break;
            QList<QByteArray> batch;
            batch.reserve(static_cast<qsizetype>(waiting.size()) + 1);
            if (leftOut > 0)
                batch.append(formatLine(QDateTime::currentDateTime(), program, pid, u"vantrel.log",
                                        QtWarningMsg,
                                        QStringLiteral("%1 lines were left out: the log file "
                                                       "could not be written for too long")
                                            .arg(leftOut)));
            const bool withNote = leftOut > 0;
            for (QByteArray& line : waiting)
                batch.append(std::move(line));
            waiting.clear();
            waitingBytes = 0;
            lock.unlock();

            const qsizetype done = file->append(batch);
            const QString error = file->error();

            lock.lock();
            const qsizetype notes = withNote ? 1 : 0;
            if (withNote && done > 0)
                leftOut = 0;
            written += static_cast<quint64>(std::max<qsizetype>(0, done - notes));
            // What was not written goes back in front, in order.
            for (qsizetype i = batch.size() - 1; i >= std::max(done, notes); --i) {
                waitingBytes += batch[i].size();
                waiting.push_front(std::move(batch[i]));
            }
            progress.notify_all();
            if (done == batch.size())
                continue;
            if (!failureSaid) {
                failureSaid = true;
                sayOnStderr(QStringLiteral("%1: the log: %2; its lines wait and are tried again")
                                .arg(program, error));
            }
            if (stop)
                break;
            retryNow = false;
            wake.wait_for(lock, kRetry, [this] { return stop || retryNow; });
        }
        writerEnded = true;
        progress.notify_all();
    }
};

namespace {

std::mutex sessionMutex;
std::shared_ptr<LogSession::Shared> session;
QtMessageHandler previousHandler = nullptr;
thread_local bool handling = false;

std::shared_ptr<LogSession::Shared> currentSession()
{
    const std::lock_guard lock(sessionMutex);
    return session;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    std::shared_ptr<LogSession::Shared> shared;
    {
        const std::lock_guard lock(sessionMutex);
        previous = previousHandler;
        shared = session;
    }
    // A message raised while one is handled goes the way Qt would send it.
    if (handling || !shared) {
        if (previous)
            previous(type, context, message);
        return;
    }
    handling = true;
    const QByteArrayView category(context.category != nullptr ? context.category : "default");
    if (category.startsWith("vantrel."))
        sayOnStderr(shared->program + QStringLiteral(": ") + message);
    else if (previous)
        previous(type, context, message);
    shared->take(formatLine(QDateTime::currentDateTime(), shared->program, shared->pid,
                            QString::fromLatin1(category), type, message));
    if (type == QtFatalMsg) {
        std::unique_lock lock(shared->mutex);
        shared->retryNow = true;
        shared->wake.notify_all();
        const quint64 target = shared->accepted;
        shared->progress.wait_for(lock, kFatalWait,
                                  [&] { return shared->written >= target || shared->writerEnded; });
    }
    handling = false;
}

} // namespace

LogSession::LogSession(const QString& program)
{
    const LogFolder folder = logFolderFromEnvironment();
    begin(program, folder.path, folder.problem, std::chrono::milliseconds(2000));
}

LogSession::LogSession(const QString& program, const QString& folder,
                       std::chrono::milliseconds lockWait)
{
    begin(program, folder, {}, lockWait);
}

void LogSession::begin(const QString& program, const QString& folder, const QString& problem,
                       std::chrono::milliseconds lockWait)
{
    m_shared = std::make_shared<Shared>();
    m_shared->program = program;
    m_shared->pid = QCoreApplication::applicationPid();
    QString why = problem;
    if (why.isEmpty()) {
        auto file = std::make_unique<LogFile>(folder, lockWait);
        if (file->prepare())
            m_shared->file = std::move(file);
        else
            why = QStringLiteral("no log is kept: ") + file->error();
    }
    if (m_shared->file)
        m_writer = std::thread([shared = m_shared] { shared->run(); });
    {
        const std::lock_guard lock(sessionMutex);
        session = m_shared;
    }
    m_previous = qInstallMessageHandler(handleMessage);
    {
        const std::lock_guard lock(sessionMutex);
        previousHandler = m_previous;
    }
    if (!why.isEmpty())
        qCWarning(lcSettings).noquote() << why;
}

LogSession::~LogSession()
{
    qInstallMessageHandler(m_previous);
    {
        const std::lock_guard lock(sessionMutex);
        if (session == m_shared) {
            session.reset();
            previousHandler = nullptr;
        }
    }
    if (!m_writer.joinable())
        return;
    std::unique_lock lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->wake.notify_all();
    const bool ended =
        m_shared->progress.wait_for(lock, kExitWait, [this] { return m_shared->writerEnded; });
    const quint64 missing = m_shared->accepted - m_shared->written;
    lock.unlock();
    if (ended)
        m_writer.join();
    else
        m_writer.detach(); // it holds what it needs; the program's end takes it away
    if (missing > 0)
        sayOnStderr(QStringLiteral("%1: %2 lines did not reach the log %3")
                        .arg(m_shared->program)
                        .arg(missing)
                        .arg(filePath()));
}

void LogSession::record(const QLoggingCategory& category, QtMsgType type, const QString& text)
{
    const auto shared = currentSession();
    if (!shared || !category.isEnabled(type))
        return;
    shared->take(formatLine(QDateTime::currentDateTime(), shared->program, shared->pid,
                            QString::fromLatin1(category.categoryName()), type, text));
}

bool LogSession::flush(std::chrono::milliseconds wait)
{
    if (!m_shared->file)
        return false;
    std::unique_lock lock(m_shared->mutex);
    const quint64 target = m_shared->accepted;
    m_shared->retryNow = true;
    m_shared->wake.notify_all();
    return m_shared->progress.wait_for(lock, wait,
                                       [this, target] { return m_shared->written >= target; });
}

QString LogSession::filePath() const
{
    return m_shared->file ? m_shared->file->filePath() : QString();
}

TeeToLog::TeeToLog(QIODevice& target, const QLoggingCategory& category, const QString& program)
    : m_target(target), m_category(category), m_prefix(program.toUtf8() + ": ")
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TeeToLog::~TeeToLog()
{
    if (!m_partial.isEmpty())
        recordLine(m_partial);
}

qint64 TeeToLog::readData(char*, qint64)
{
    return -1;
}

qint64 TeeToLog::writeData(const char* data, qint64 size)
{
    const qint64 n = m_target.write(data, size);
    if (n <= 0)
        return n;
    m_partial.append(data, static_cast<qsizetype>(n));
    qsizetype end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        recordLine(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
    return n;
}

void TeeToLog::recordLine(const QByteArray& line)
{
    const QByteArray text = line.startsWith(m_prefix) ? line.mid(m_prefix.size()) : line;
    LogSession::record(m_category, QtWarningMsg, QString::fromUtf8(text));
}

} // namespace vantrel::log
