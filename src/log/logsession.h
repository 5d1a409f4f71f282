#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>

// The log of one program run.
namespace vantrel::log {

// How long a program's end waits for its last lines to reach the file.
inline constexpr std::chrono::milliseconds kExitWait{3000};
// Lines waiting for the file beyond this many bytes are left out (and counted in the file).
inline constexpr qsizetype kMostWaiting = 4 * 1024 * 1024;

// While a session exists, Qt's messages go to stderr as before (the programs' own categories,
// vantrel.*, as "program: text"; every other as Qt prints it) and also, one line each, to the
// log file (see formatLine and LogFile). A thread of the session's own writes the file, so that
// no caller ever waits for its lock. One session at a time, made in main().
class LogSession {
public:
    // The log in the folder the environment names. A folder that cannot be used is said once on
    // stderr, and the program runs on without a log file.
    explicit LogSession(const QString& program);
    LogSession(const QString& program, const QString& folder,
               std::chrono::milliseconds lockWait = std::chrono::milliseconds(2000));
    // Writes what is left, waiting at most kExitWait; what still waits then is said on stderr.
    ~LogSession();
    LogSession(const LogSession&) = delete;
    LogSession& operator=(const LogSession&) = delete;

    // A message the program has already shown itself (on its own stderr), for the file alone.
    // Nothing when the category is off for `type`, or when no session exists.
    static void record(const QLoggingCategory& category, QtMsgType type, const QString& text);

    // Waits at most `wait` until every line so far is in the file (trying a held lock again at
    // once); false when some are not, or when there is no file.
    bool flush(std::chrono::milliseconds wait);
    // The log file, empty when there is none.
    QString filePath() const;

    struct Shared;

private:
    void begin(const QString& program, const QString& folder, const QString& problem,
               std::chrono::milliseconds lockWait);

    std::shared_ptr<Shared> m_shared;
    std::thread m_writer;
    QtMessageHandler m_previous = nullptr;
};

// A device that hands everything to `target` unchanged and records each whole line it carries
// under `category`, less a leading "program: ": for a program that prints its messages itself.
class TeeToLog : public QIODevice {
public:
    TeeToLog(QIODevice& target, const QLoggingCategory& category, const QString& program);
    ~TeeToLog() override;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void recordLine(const QByteArray& line);

    QIODevice& m_target;
    const QLoggingCategory& m_category;
    QByteArray m_prefix;
    QByteArray m_partial;
};

} // namespace vantrel::log
