#pragma once

#include "problems.h"

#include <QString>
#include <QStringList>

#include <optional>

// The workshop database's two roles: an owner that creates and migrates its schema, and the
// benches' role, which may only insert and read. A bench never migrates the workshop; it copies
// into it (workshopcopy.h) and its rows cannot be changed or deleted afterwards, not even by a
// bench that wanted to.
namespace vantrel::records {

class Database;

struct WorkshopSetup {
    int versionBefore = 0; // 0: the database had no schema
    int versionAfter = 0;
    QString benchRole; // empty: none was named
    bool roleCreated = false;
    // What was done, a line each, for vantrel-cli to print.
    QStringList lines;
};

// Run by the owner (a connection as the role that is to own the tables): creates the schema or
// brings it to this program's version, then, when `benchRole` is given, makes that role (without
// login, a group the benches' login roles join) unless it exists and lets it insert and select
// in the schema's tables, and nothing else. Fails for a database newer than this program, a role
// name that is not a plain identifier, or a bench role that is the owner itself.
std::optional<WorkshopSetup> setUpWorkshop(Database& owner, const QString& benchRole, Fault& fault);

// Whether the connection's role owns the tables (or is a superuser), so could change or delete
// the copies: the journal window warns then. False for an SQLite file.
std::optional<bool> connectedAsOwner(Database& database, Fault& fault);

} // namespace vantrel::records
