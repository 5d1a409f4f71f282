#pragma once

#include "problems.h"

#include <optional>

namespace vantrel::records {

class Database;

// The newest schema this program writes. Each version only adds to the one before; the table
// schema_version holds one row per version applied.
//   1  sessions, the journal's entries and their outcomes (append-only)
//   2  recorded readings: recordings, polls, readings
//   3  indexes for paging through the journal and finding open sessions
//   4  a database identity, a uid on every row, a hash chain over sessions, session ends,
//      entries and outcomes; session ends as rows of their own; the outcome "not sent"
//   5  verification checks (a chained row beside their journal entry) and report numbers, both
//      in the hash chain
inline constexpr int kSchemaVersion = 5;

// The version the database is at: 0 for a database without the schema.
std::optional<int> schemaVersion(Database& database, Fault& fault);

// Brings the database forward to `targetVersion` (the newest unless a test asks for an earlier
// one), in one transaction that other programs starting at the same moment wait for. Fails with
// Failure::NewerSchema for a database newer than this program. A workshop database is migrated
// only by its owner (setUpWorkshop), never by a bench.
bool migrate(Database& database, int targetVersion, Fault& fault);

// For a database this program must not migrate (the workshop's): true when its version is this
// program's; otherwise Failure::OlderSchema (or none at all) or Failure::NewerSchema, saying
// which.
bool checkWorkshopSchema(Database& database, Fault& fault);

} // namespace vantrel::records
