#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// Serial-port lock files ("LCK..ttyUSB0"), read only as far as is safe. They live in folders
// anyone may write to (/tmp, /run/lock), so what lies there may be a named pipe that blocks a
// reader for good, a file of gigabytes, a link elsewhere or contents made up to mislead.
namespace vantrel::lockfile {

// The most bytes read of a lock file: the process id is on its first line.
inline constexpr qsizetype kReadLimit = 128;
// A regular lock file longer than this is no lock file; Qt's own lock reads it whole.
inline constexpr qint64 kLongestLockFile = 4096;

// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3, "LCK.._tmp_meter" for /tmp/meter,
// as QSerialPort names them.
QString fileName(const QString& devicePath);

// The folders QSerialPort looks in for its lock file, in its order.
QStringList folders();

// The lock file QSerialPort takes when it opens `devicePath`: in the first folder that is
// readable and either holds the file already or is writable. Empty when there is none.
QString serialPortLockPath(const QString& devicePath);

// A process id from the start of a lock file: its first line, a plain decimal (blanks around it
// allowed, as older tools pad it) from 1 to 2^31 - 1. Only the first kReadLimit bytes are looked
// at; a first line that does not end within them is refused.
std::optional<qint64> parseProcessId(QByteArrayView head);

struct Reading {
    enum class State {
        Absent,     // no such file
        NotRegular, // a named pipe, a link, a folder, a device...: never opened
        TooLong,    // a regular file longer than kLongestLockFile
        Unreadable, // it exists but could not be opened or read
        Read,
    };
    State state = State::Absent;
    QString kind;    // NotRegular: "a named pipe", "a symbolic link", ...
    qint64 size = 0; // TooLong: its size in bytes
    QByteArray head; // Read: at most kReadLimit bytes from its start
    unsigned owner = 0;
};

// Looks at a lock file without following a link and without blocking: only a regular file is
// opened, and at most kReadLimit bytes are read.
Reading read(const QString& path);

// What a path is, in words: "a named pipe", "a folder", "a symbolic link" (not followed).
QString kindOf(unsigned mode);

// Why QSerialPort must not be let near the lock file it would take for `devicePath` (it follows
// links and reads the file whole, with no bound and a blocking read), as the lock file's path
// and its problem ("is a named pipe, not a regular file"); nullopt when the way is clear.
struct Obstacle {
    QString path;
    Reading reading;
};
std::optional<Obstacle> obstacleBeforeOpen(const QString& devicePath);

// The live process a lock file of `devicePath` names (its own name and that of the device it
// leads to, in every lock folder), or 0. A process counts only when its id is in range, it runs,
// and it belongs to the user who owns the lock file (or the file is root's), so that a file
// anyone planted in /tmp cannot name another user's process.
qint64 lockHolder(const QString& devicePath);

// The name of a running process (its /proc comm, at most 64 bytes), or empty.
QString processName(qint64 pid);

} // namespace vantrel::lockfile
