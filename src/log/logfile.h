#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

// The log file that every program of the project shares: one folder, one lock, rotation.
namespace vantrel::log {

// A file is rotated before a line would take it past this size; the three files before it are
// kept as vantrel.log.1 (the newest) to vantrel.log.3.
inline constexpr qint64 kRotateAt = 1024 * 1024;
inline constexpr int kOldFiles = 3;

// Where the log is: $XDG_STATE_HOME/vantrel, by default ~/.local/state/vantrel. When it cannot
// be there, `problem` says why and what to do, and `path` is empty.
struct LogFolder {
    QString path;
    QString problem;
};
LogFolder logFolder(const QString& xdgStateHome, const QString& home);
LogFolder logFolderFromEnvironment();

// The log file of one folder. Each append takes the folder's lock (a QLockFile, waited for at
// most `lockWait`: a program that holds it longer, or hangs, never holds the caller), rotates when
// a line would take the file past kRotateAt, writes whole lines with single writes and lets the
// lock go: several programs appending at once never mix or lose lines. The folder is made 0700
// and the files 0600, or narrowed to that when others may use them.
class LogFile {
public:
    explicit LogFile(QString folder,
                     std::chrono::milliseconds lockWait = std::chrono::milliseconds(2000));

    QString folder() const { return m_folder; }
    QString filePath() const;

    // Makes the folder, or checks it, without the lock; false with error() when it cannot be used.
    bool prepare() { return m_folderReady || prepareFolder(); }

    // Writes `lines`, each ending in '\n', in order. Returns how many were written: all of them,
    // or fewer with error() saying why (the lock not had in time, the folder or file unusable, the
    // disk full); a line is never written in part.
    qsizetype append(const QList<QByteArray>& lines);
    QString error() const { return m_error; }

private:
    bool prepareFolder();
    int openFile(qint64* size);
    bool rotate();
    bool writeAll(int fd, const QByteArray& bytes, qint64 sizeBefore);

    QString m_folder;
    std::chrono::milliseconds m_lockWait;
    bool m_folderReady = false;
    QString m_error;
};

} // namespace vantrel::log
