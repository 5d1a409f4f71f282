/*
 * Sorts database driver errors into the kinds of trouble a user can act on, and turns such a fault
 * into the text of a problem box. faultOf picks the backend's own sorter, SQLite by result code
 * and PostgreSQL by SQLSTATE and then by message words, and pairs the kind with the driver's words
 * on one line. problemText is the second step: it looks at the disk again for SQLite faults that
 * may really mean a full disk, then joins what failed, the database, the cause and the fix.
 * Nothing is kept between calls, so a Fault can be stored or passed around before its text is
 * built.
 */
#include "problems.h"

#include "database.h"
#include "recordstexts.h"
#include "settings/places.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStorageInfo>
#include <QStringList>

namespace vantrel::records {

namespace {

// SQLite result codes (the low byte of an extended code).
enum SqliteCode {
    kSqlitePerm = 3,
    kSqliteBusy = 5,
    kSqliteLocked = 6,
    kSqliteReadOnly = 8,
    kSqliteCorrupt = 11,
    kSqliteFull = 13,
    kSqliteCantOpen = 14,
    kSqliteAuth = 23,
    kSqliteNotADatabase = 26,
};

// Masks the native code down to its primary result code, so extended variants need no cases of
// their own: 261 is 5 + 256, and 261 & 0xFF gives 5, which is Busy. A code without a case, such as
// 10 (disk I/O error), falls through to the end.
Failure sqliteFailure(const QSqlError& error, bool connecting)
{
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber) & 0xFF;
    // Text that is no number converts to 0, so the flag is what keeps it out of the switch.
    if (isNumber) {
        switch (code) {
        case kSqliteFull:
            return Failure::DiskFull;
        case kSqliteReadOnly:
        case kSqlitePerm:
        case kSqliteAuth:
            return Failure::ReadOnly;
        case kSqliteBusy:
        case kSqliteLocked:
            return Failure::Busy;
        case kSqliteCantOpen:
            return Failure::Unreachable;
        case kSqliteCorrupt:
        case kSqliteNotADatabase:
            return Failure::Damaged;
        default:
            break;
        }
    }
    // Without a known code, the moment of the error decides: while connecting the database counts
    // as unreachable, later the kind stays open.
    return connecting ? Failure::Unreachable : Failure::Other;
}

// Tests run from the exact SQLSTATE to looser signs, and the first match wins, so their order
// matters. The words of the message are consulted when no state matched.
Failure postgresFailure(const QSqlError& error, bool connecting)
{
    const QString state = error.nativeErrorCode();
    // Must come before the test for class 53, which would otherwise report 53300 as a full disk.
    if (state == QLatin1String("53300"))
        return Failure::Busy; // too many connections
    if (state.startsWith(QLatin1String("53")))
        return Failure::DiskFull;
    if (state == QLatin1String("25006") || state == QLatin1String("42501"))
        return Failure::ReadOnly;
    // Class 08 is connection exceptions, and 57P covers server shutdown and startup. 57014 does
    // not begin with 57P, so a cancelled statement still reaches the Busy test below.
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        return Failure::Unreachable;
    // In order: a lock that was not available, a cancelled statement, a deadlock and a
    // serialization failure. Each may succeed when tried again.
    if (state == QLatin1String("55P03") || state == QLatin1String("57014") ||
        state == QLatin1String("40P01") || state == QLatin1String("40001"))
        return Failure::Busy;
    if (state.startsWith(QLatin1String("28")))
        return Failure::Authentication;
    if (state == QLatin1String("3D000"))
        return Failure::MissingDatabase;

    // A failed connection carries no SQLSTATE, only libpq's words.
    const QString words = error.text();
    // Looked for before the word "connection", because libpq's "connection to server … failed:
    // FATAL: password authentication failed" holds both and would otherwise end as Unreachable.
    if (words.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
        words.contains(QLatin1String("authentication"), Qt::CaseInsensitive))
        return Failure::Authentication;
    if (connecting && words.contains(QLatin1String("database")) &&
        words.contains(QLatin1String("does not exist")))
        return Failure::MissingDatabase;
    if (connecting || words.contains(QLatin1String("connection"), Qt::CaseInsensitive))
        return Failure::Unreachable;
    return Failure::Other;
}

// Prefers the database's own words and falls back to the driver's when there are none. The result
// may still be empty, in which case problemText leaves the cause line out.
QString causeOf(const QSqlError& error)
{
    QString words = error.databaseText().trimmed();
    if (words.isEmpty())
        words = error.driverText().trimmed();
    // libpq writes several lines ("connection to server … failed: FATAL: …"); one box line reads
    // better.
    words.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Also shrinks runs of spaces, such as those left where an indented line was joined to the one
    // before.
    return words.simplified();
}

// Chooses the advice by kind; for Unreachable and Driver the backend matters too. The switch has
// no default, so a compiler that warns about unhandled enum values can point here when a Failure
// is added.
QString fixFor(const Location& location, const Fault& fault)
{
    const QString settings = places::settingsFilePath();
    switch (fault.kind) {
    case Failure::DiskFull:
        return QString::fromUtf8(text::kFixDiskFull);
    case Failure::ReadOnly:
        return QString::fromUtf8(text::kFixReadOnly);
    case Failure::Unreachable:
        if (location.backend == Backend::Sqlite) {
            // Both values go into one arg() call, which substitutes them in a single pass: a
            // folder name that happens to contain "%2" is left alone.
            return QString::fromUtf8(text::kFixSqliteUnreachable)
                .arg(QFileInfo(location.sqlitePath).absolutePath(), settings);
        }
        return QString::fromUtf8(text::kFixServerUnreachable).arg(settings);
    case Failure::Busy:
        return QString::fromUtf8(text::kFixBusy);
    case Failure::Authentication:
        return QString::fromUtf8(text::kFixAuthentication);
    case Failure::MissingDatabase:
        return QString::fromUtf8(text::kFixMissingDatabase).arg(settings);
    case Failure::NewerSchema:
        return QString::fromUtf8(text::kFixNewerSchema);
    case Failure::OlderSchema:
        return QString::fromUtf8(text::kFixOlderSchema);
    case Failure::Damaged:
        return QString::fromUtf8(text::kFixDamaged);
    case Failure::Driver:
        return QString::fromUtf8(text::kFixDriver)
            .arg(location.backend == Backend::Sqlite ? QStringLiteral("libqt6sql6-sqlite")
                                                     : QStringLiteral("libqt6sql6-psql"));
    case Failure::Address:
        return QString::fromUtf8(text::kFixAddress).arg(settings);
    case Failure::File:
        return QString::fromUtf8(text::kFixFile);
    case Failure::Other:
        break;
    }
    return QString::fromUtf8(text::kFixOther);
}

// Less room than SQLite needs to grow its write-ahead log and the index beside it.
constexpr qint64 kNoRoom = 64 * 1024;

// SQLite reports a full disk as "disk I/O error" when the index file beside its write-ahead log
// cannot grow, and as "unable to open database file" when the file cannot be made: the free
// space of the disk tells. Looked at only once something has failed.
Fault asSeenOnDisk(const Location& location, Fault fault)
{
    // Other and Unreachable are the two kinds that a full disk can hide behind here: the I/O error
    // has no case in sqliteFailure and becomes Other, and the failed open becomes Unreachable.
    if (location.backend != Backend::Sqlite ||
        (fault.kind != Failure::Other && fault.kind != Failure::Unreachable))
        return fault;
    // The nearest folder that exists: the data folder itself may be what could not be made.
    QDir folder = QFileInfo(location.sqlitePath).absoluteDir();
    // Climbs one level per turn: with /home/u/data/vantrel missing, it tries /home/u/data, then
    // /home/u. The root ends the loop even if nothing exists.
    while (!folder.exists() && !folder.isRoot())
        folder.setPath(QFileInfo(folder.absolutePath()).absolutePath());
    const QStorageInfo disk(folder.absolutePath());
    // When the disk cannot be queried, the fault stays as reported. The limit itself counts as
    // enough room: 65536 free bytes keep the old kind, 65535 turn it into DiskFull.
    if (!disk.isValid() || !disk.isReady() || disk.bytesAvailable() >= kNoRoom)
        return fault;
    fault.kind = Failure::DiskFull;
    fault.cause = QString::fromUtf8(text::kCauseNoSpace)
                      .arg(fault.cause.isEmpty() ? QStringLiteral("no room") : fault.cause,
                           QDir::toNativeSeparators(location.sqlitePath));
    return fault;
}

} // namespace

Fault faultOf(Backend backend, const QSqlError& error, bool connecting)
{
    const Failure kind = backend == Backend::Sqlite ? sqliteFailure(error, connecting)
                                                    : postgresFailure(error, connecting);
    return {kind, causeOf(error)};
}

// Works on its own adjusted copy, so the caller's fault keeps its kind. The fix is chosen from
// that copy, and thus agrees with the cause shown above it.
QString problemText(const char* whatFailed, const Location& location, const Fault& reported)
{
    const Fault fault = asSeenOnDisk(location, reported);
    QStringList lines{QString::fromUtf8(whatFailed)};
    // A File fault concerns the export's target file, so naming the database would point the user
    // to the wrong place.
    if (fault.kind != Failure::File)
        lines.append(QString::fromUtf8(text::kDatabaseLine).arg(location.describe()));
    if (!fault.cause.isEmpty())
        lines.append(QString::fromUtf8(text::kCauseLine).arg(fault.cause));
    lines.append(fixFor(location, fault));
    return lines.join(QLatin1Char('\n'));
}

} // namespace vantrel::records
