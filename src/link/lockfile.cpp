/*
 * Finds, checks and reads serial-port lock files and names the process that holds a port.
 * obstacleBeforeOpen looks only at the status of the one file QSerialPort would take, while
 * lockHolder goes through the folders in order: it reads each candidate with a bound, parses the
 * process id and then checks that id against the running process and the file's owner. On systems
 * other than Unix, read reports Absent and lockHolder returns 0.
 */
#include "lockfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel::lockfile {

namespace {

constexpr qint64 kLargestProcessId = 2147483647; // 2^31 - 1
constexpr qsizetype kLongestProcessName = 64;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

#ifdef Q_OS_UNIX

bool processRuns(qint64 pid)
{
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it exists but
    // belongs to a user we may not signal.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Reads at most `limit` bytes of a regular file, never following a link or blocking; the file's
// status too. false when it is not a regular file or cannot be read.
bool readRegular(const QByteArray& path, qsizetype limit, QByteArray& head, struct stat& st)
{
    // O_NOFOLLOW makes the open fail on a link in the last part of the path, and O_NONBLOCK
    // returns at once on a named pipe with no writer instead of waiting for one.
    const int fd =
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // The status comes from the open descriptor, not the path, so the file checked is the very
    // file read below.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        head.resize(limit);
        qsizetype got = 0;
        // One read may return fewer bytes than asked for, so it goes on until the limit, the end
        // of the file (0) or an error; an interrupted call is tried again.
        while (got < limit) {
            const ssize_t n = ::read(fd, head.data() + got, static_cast<size_t>(limit - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            got += n;
        }
        head.resize(got);
    }
    ::close(fd);
    return ok;
}

#endif

} // namespace

QString fileName(const QString& devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

QStringList folders()
{
    QStringList list{QStringLiteral("/var/lock"),
                     QStringLiteral("/etc/locks"),
                     QStringLiteral("/var/spool/locks"),
                     QStringLiteral("/var/spool/uucp"),
                     QStringLiteral("/tmp"),
                     QStringLiteral("/var/tmp"),
                     QStringLiteral("/var/lock/lockdev"),
                     QStringLiteral("/run/lock")};
    list.append(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    return list;
}

QString serialPortLockPath(const QString& devicePath)
{
    const QString name = fileName(devicePath);
    for (const QString& folder : folders()) {
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return {};
}

std::optional<qint64> parseProcessId(QByteArrayView head)
{
    head = head.first(std::min(head.size(), kReadLimit));
    const qsizetype end = head.indexOf('\n');
    // A first line cut off by the read limit is not a whole number.
    if (end < 0 && head.size() == kReadLimit)
        return std::nullopt;
    QByteArrayView line = end < 0 ? head : head.first(end);
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    qint64 pid = 0;
    for (const char c : line) {
        if (c < '0' || c > '9')
            return std::nullopt;
        pid = pid * 10 + (c - '0');
        // Checked after every digit, so pid is at most 2147483647 before the next multiplication
        // and a long run of digits cannot overflow 64 bits: 2147483648 is refused at its tenth
        // digit.
        if (pid > kLargestProcessId)
            return std::nullopt;
    }
    // Zero passes the digit loop, but kill would take it as the caller's own process group and
    // report it as running.
    if (pid < 1)
        return std::nullopt;
    return pid;
}

QString kindOf(unsigned mode)
{
#ifdef Q_OS_UNIX
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISREG(mode))
        return QStringLiteral("a plain file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
#else
    Q_UNUSED(mode);
#endif
    return QStringLiteral("not a regular file");
}

Reading read(const QString& path)
{
    Reading r;
#ifdef Q_OS_UNIX
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0) {
        r.state = errno == ENOENT || errno == ENOTDIR ? Reading::State::Absent
                                                      : Reading::State::Unreadable;
        return r;
    }
    r.owner = st.st_uid;
    r.size = st.st_size;
    if (!S_ISREG(st.st_mode)) {
        r.state = Reading::State::NotRegular;
        r.kind = kindOf(st.st_mode);
        return r;
    }
    if (st.st_size > kLongestLockFile) {
        r.state = Reading::State::TooLong;
        return r;
    }
    // Opened without following a link and without blocking, and looked at again once open: what
    // was checked above may have been swapped since.
    struct stat opened {};
    if (!readRegular(encoded, kReadLimit, r.head, opened)) {
        r.head.clear();
        // Opening failed, or the file was no longer regular: a second look tells a path swapped
        // for a pipe or link from a plain read failure such as missing permission.
        if (::lstat(encoded.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            r.state = Reading::State::NotRegular;
            r.kind = kindOf(st.st_mode);
        } else {
            r.state = Reading::State::Unreadable;
        }
        return r;
    }
    // Owner and size are replaced by those of the file actually opened, so lockHolder compares the
    // owner of the bytes it parses.
    r.owner = opened.st_uid;
    r.size = opened.st_size;
    r.state = Reading::State::Read;
#else
    Q_UNUSED(path);
    r.state = Reading::State::Absent;
#endif
    return r;
}

std::optional<Obstacle> obstacleBeforeOpen(const QString& devicePath)
{
    const QString path = serialPortLockPath(devicePath);
    if (path.isEmpty())
        return std::nullopt;
    Reading r;
#ifdef Q_OS_UNIX
    // Only looked at: QSerialPort reads it itself, so nothing here needs its contents.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    r.owner = st.st_uid;
    r.size = st.st_size;
    if (!S_ISREG(st.st_mode)) {
        r.state = Reading::State::NotRegular;
        r.kind = kindOf(st.st_mode);
        return Obstacle{path, r};
    }
    if (st.st_size > kLongestLockFile) {
        r.state = Reading::State::TooLong;
        return Obstacle{path, r};
    }
#endif
    return std::nullopt;
}

qint64 lockHolder(const QString& devicePath)
{
#ifdef Q_OS_UNIX
    QStringList names{fileName(devicePath)};
    // A device opened through a link may be locked under the name of its target, so both names are
    // tried; the canonical path is empty when the device does not exist.
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != devicePath)
        names.append(fileName(canonical));
    for (const QString& folder : folders()) {
        for (const QString& name : names) {
            const Reading r = read(folder + QLatin1Char('/') + name);
            if (r.state != Reading::State::Read)
                continue;
            const std::optional<qint64> pid = parseProcessId(r.head);
            if (!pid || !processRuns(*pid))
                continue;
            struct stat process {};
            const QByteArray proc = "/proc/" + QByteArray::number(*pid);
            // The owner of the process's folder in /proc is the process's user; the stat fails
            // when the process has ended since the check above, and the search goes on.
            if (::stat(proc.constData(), &process) != 0)
                continue;
            // A file of user 1000 that names a process of user 0 is passed over, while a file of
            // root may name any user's process.
            if (r.owner != 0 && r.owner != process.st_uid)
                continue;
            return *pid;
        }
    }
#else
    Q_UNUSED(devicePath);
#endif
    return 0;
}

QString processName(qint64 pid)
{
#ifdef Q_OS_UNIX
    QByteArray head;
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/comm";
    // /proc files report no size; the read limit bounds it instead.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    head.resize(kLongestProcessName);
    const ssize_t n = ::read(fd, head.data(), static_cast<size_t>(head.size()));
    ::close(fd);
    if (n <= 0)
        return {};
    // comm ends in a line break, which trimmed() removes.
    head.resize(n);
    return QString::fromLocal8Bit(head).trimmed();
#else
    Q_UNUSED(pid);
    return {};
#endif
}

} // namespace vantrel::lockfile
