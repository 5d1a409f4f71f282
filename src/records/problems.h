#pragma once

#include <QString>

class QSqlError;

namespace vantrel::records {

struct Location;
enum class Backend;

// Why the database could not be used, sorted by what the user can do about it.
enum class Failure {
    DiskFull,
    ReadOnly,
    Unreachable,
    Busy, // locked by another program, or a statement ran out of time
    Authentication,
    MissingDatabase,
    NewerSchema,
    OlderSchema, // a workshop database its owner has not brought up to this version
    Damaged,     // SQLite finds the file corrupt or not a database at all
    Driver,
    Address, // the configured address cannot be used as it is
    File,    // a file chosen for export
    Other,
};

struct Fault {
    Failure kind = Failure::Other;
    QString cause; // in words: the driver's own, or ours
};

// Sorts a driver error. `connecting` is true for an error of opening the connection.
Fault faultOf(Backend backend, const QSqlError& error, bool connecting = false);

// The whole text of a problem box: what failed, the database, the cause, how to fix it.
QString problemText(const char* whatFailed, const Location& location, const Fault& fault);

} // namespace vantrel::records
