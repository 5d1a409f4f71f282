/*
 * Chooses the log folder and appends batches of lines to a log file of limited size that several
 * processes can share. append() prepares the folder, takes the lock file, opens the log, gathers
 * lines into a chunk and writes it, rotating when the next line would pass the limit. The lock is
 * held from reading the size to the last write, because both the renames and the cut after a
 * failed write rely on no other writer being active. Failures leave their text in m_error.
 */
#include "logfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::log {

namespace {

constexpr mode_t kOthersMayUse = S_IRWXG | S_IRWXO;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString numbered(const QString& path, int n)
{
    return path + u'.' + QString::number(n);
}

} // namespace

LogFolder logFolder(const QString& xdgStateHome, const QString& home)
{
    if (!xdgStateHome.isEmpty()) {
        // A relative XDG_STATE_HOME ends the choice with a problem text instead of falling back to
        // HOME; an empty one counts as unset.
        if (!QDir::isAbsolutePath(xdgStateHome))
            return {{},
                    QStringLiteral("XDG_STATE_HOME=%1 is not an absolute path, so no log is "
                                   "kept: set it to an absolute path, or unset it for "
                                   "~/.local/state")
                        .arg(xdgStateHome)};
        return {QDir::cleanPath(xdgStateHome + QStringLiteral("/vantrel")), {}};
    }
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return {{},
                QStringLiteral("HOME is not an absolute path, so no log is kept: set HOME, or "
                               "XDG_STATE_HOME to an absolute path")};
    return {QDir::cleanPath(home + QStringLiteral("/.local/state/vantrel")), {}};
}

LogFolder logFolderFromEnvironment()
{
    return logFolder(qEnvironmentVariable("XDG_STATE_HOME"), qEnvironmentVariable("HOME"));
}

LogFile::LogFile(QString folder, std::chrono::milliseconds lockWait)
    : m_folder(std::move(folder)), m_lockWait(lockWait)
{
}

QString LogFile::filePath() const
{
    return m_folder + QStringLiteral("/vantrel.log");
}

bool LogFile::prepareFolder()
{
    const QByteArray path = QFile::encodeName(m_folder);
    // Made with owner-only rights from the start, so a new folder is never open to others. ENOENT
    // means that a parent is missing; the result of mkpath() need not be looked at, because the
    // second mkdir() fails if the parents could not be made.
    if (::mkdir(path.constData(), S_IRWXU) != 0) {
        if (errno == ENOENT) {
            // The parents as the umask has them (they are not the log's own), then the folder.
            QDir().mkpath(QFileInfo(m_folder).absolutePath());
            // EEXIST is fine here too: another process may have made the folder in the meantime.
            if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST) {
                m_error = QStringLiteral("cannot make %1: %2").arg(shown(m_folder), errnoText());
                return false;
            }
        } else if (errno != EEXIST) {
            m_error = QStringLiteral("cannot make %1: %2").arg(shown(m_folder), errnoText());
            return false;
        }
    }
    struct stat status {};
    // stat() follows links, so a link to a folder is accepted; the lstat() below looks at the link
    // itself.
    if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        m_error = QStringLiteral("%1 is not a folder").arg(shown(m_folder));
        return false;
    }
    // A folder of ours that others may enter is narrowed; a link is left as the user made it.
    struct stat own {};
    if (::lstat(path.constData(), &own) == 0 && !S_ISLNK(own.st_mode) &&
        (own.st_mode & kOthersMayUse) != 0 && own.st_uid == ::getuid())
        ::chmod(path.constData(), S_IRWXU);
    m_folderReady = true;
    return true;
}

int LogFile::openFile(qint64* size)
{
    const QByteArray name = QFile::encodeName(filePath());
    // Never through a link, and never blocking on a named pipe put in the file's place.
    const int fd = ::open(name.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(shown(filePath()), errnoText());
        if (errno == ENOENT)
            m_folderReady = false; // the folder went away: made again next time
        return -1;
    }
    struct stat status {};
    // Asks about the open descriptor, not the name, so the answer holds for the very file that
    // will be written.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        m_error = QStringLiteral("%1 is not a regular file").arg(shown(filePath()));
        ::close(fd);
        return -1;
    }
    // The mode given to open() counts only for a new file; one that already exists with wider
    // rights is narrowed here.
    if ((status.st_mode & kOthersMayUse) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    *size = status.st_size;
    return fd;
}

bool LogFile::rotate()
{
    const QString path = filePath();
    // Goes from the oldest to the newest, so that each rename frees the name the next one needs.
    // With two old files kept, .1 replaces .2 and then the log becomes .1; the other way round,
    // the log would overwrite .1 before it was moved. A missing file (ENOENT) only means that
    // there are not that many yet.
    for (int n = kOldFiles; n >= 1; --n) {
        const QString from = n == 1 ? path : numbered(path, n - 1);
        if (::rename(QFile::encodeName(from).constData(),
                     QFile::encodeName(numbered(path, n)).constData()) != 0 &&
            errno != ENOENT) {
            m_error = QStringLiteral("cannot rename %1 to %2: %3")
                          .arg(shown(from), shown(numbered(path, n)), errnoText());
            return false;
        }
    }
    return true;
}

bool LogFile::writeAll(int fd, const QByteArray& bytes, qint64 sizeBefore)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        // write() may take only part of the bytes; the loop goes on from there.
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        m_error = QStringLiteral("cannot write %1: %2")
                      .arg(shown(filePath()), n < 0 ? errnoText() : QStringLiteral("no space"));
        // Under the lock nobody else has written since: take back the part, so that no half
        // line is left for the next writer to continue.
        [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(sizeBefore));
        return false;
    }
    return true;
}

qsizetype LogFile::append(const QList<QByteArray>& lines)
{
    m_error.clear();
    if (lines.isEmpty())
        return 0;
    if (!m_folderReady && !prepareFolder())
        return 0;

    const QString lockPath = m_folder + QStringLiteral("/vantrel.log.lock");
    QLockFile lock(lockPath);
    if (!lock.tryLock(static_cast<int>(m_lockWait.count()))) {
        qint64 pid = 0;
        QString host;
        QString program;
        if (lock.error() == QLockFile::LockFailedError && lock.getLockInfo(&pid, &host, &program))
            m_error = QStringLiteral("%1 was held by process %2 (%3) for more than %4 ms")
                          .arg(shown(lockPath))
                          .arg(pid)
                          .arg(program)
                          .arg(m_lockWait.count());
        else
            m_error = QStringLiteral("cannot take %1").arg(shown(lockPath));
        return 0;
    }

    qint64 size = 0;
    int fd = openFile(&size);
    if (fd < 0)
        return 0;
    // Counts lines only once their chunk is in the file, so the result is always the number of
    // lines stored from the front of the list.
    qsizetype written = 0;
    QByteArray chunk;
    qsizetype inChunk = 0;
    // Captures by reference, so after a rotation it writes to the new descriptor with the new
    // size.
    const auto writeChunk = [&] {
        if (chunk.isEmpty())
            return true;
        if (!writeAll(fd, chunk, size))
            return false;
        size += chunk.size();
        written += inChunk;
        chunk.clear();
        inChunk = 0;
        return true;
    };
    for (const QByteArray& line : lines) {
        // A line that does not fit starts the next file; an empty file takes any line.
        if (size + chunk.size() > 0 && size + chunk.size() + line.size() > kRotateAt) {
            // The gathered lines belong to the old file and must be written before it is renamed.
            if (!writeChunk()) {
                ::close(fd);
                return written;
            }
            ::close(fd);
            if (!rotate())
                return written;
            fd = openFile(&size);
            if (fd < 0)
                return written;
        }
        chunk += line;
        ++inChunk;
    }
    // A failure here needs no branch: written then leaves out this chunk, and m_error has the
    // reason.
    writeChunk();
    ::close(fd);
    return written;
}

} // namespace vantrel::log
