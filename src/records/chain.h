#pragma once

#include "problems.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <span>

// The journal's hash chain: every session, session end, journal entry and outcome row of a
// database carries the hash of its own fields and of the row before it, so that a row changed,
// removed or slipped in afterwards shows.
namespace vantrel::records {

class Database;

// A globally unique id for a row: a UUID (version 7, its first 48 bits the time in ms, the rest
// random) in lower-case text without braces. Time-ordered, so that the unique indexes of uids
// grow at their end instead of all over.
QString newUid(qint64 atUtcMs);

enum class FieldType { Text, Integer };

struct ChainField {
    const char* column;
    FieldType type;
};

// One kind of chained row: the name a report uses, its table and its own recorded fields, in
// the order they are hashed.
struct ChainKind {
    const char* name;  // "session", "session end", "entry", "outcome"
    const char* table; // "sessions", …
    std::span<const ChainField> fields;
};

// The canonical encoding, which `journal verify` and anyone checking a copy by hand recompute.
//
// row_hash is SHA-256, written as 64 lower-case hex digits, over these bytes:
//   the 15 ASCII bytes "vantrel-chain-1" (no terminator), then, each encoded as below:
//     1. the kind's name (text)              "session", "session end", "entry", "outcome",
//                                            "check", "report number"
//     2. db_id (text)                        the database's identity, a UUID
//     3. chain_seq (integer)                 1 for the database's first chained row, then +1
//     4. prev_hash (text)                    the row_hash of the row at chain_seq - 1, or the
//                                            seed for the first row
//     5. uid (text)
//     6. the kind's own fields, in the order of its ChainKind (below): every recorded column
//        except the local integer id (which differs between a database and its copies).
//   A text is 'T', its length in UTF-8 bytes as 4 bytes big-endian, then those bytes; an
//   integer is 'I' and 8 bytes big-endian two's complement; SQL NULL is the single byte 'N'.
//   A value stored with the wrong type (text in an integer column) is encoded as the text it
//   reads as, so it never hashes like the number it replaced.
// The seed (prev_hash of chain_seq 1) is SHA-256 over the ASCII bytes "vantrel-chain-seed:"
// followed by the UTF-8 bytes of db_id, in lower-case hex.
//
// The own fields of each kind:
//   session      program, host, machine_id, user_name, pid (integer), boot_id, process_start,
//                started_utc_ms (integer)
//   session end  session_uid, at_utc_ms (integer), end_kind ("closed" | "crashed"),
//                closed_by (the uid of the session that found it crashed; NULL when it closed
//                itself)
//   entry        session_uid, at_utc_ms (integer), host, user_name, port_entry (NULL: none),
//                device_path, source, command, parameters, typed_text, encoded_value, frame_hex,
//                board_identity
//   outcome      entry_uid, at_utc_ms (integer), outcome, reply_hex (NULL: no reply)
//   check        entry_uid (the verification entry it belongs to), stage ("as found" |
//                "as left"), point_kind ("voltage" | "current" | "apparent power" |
//                "phase lag"), phase (integer, 1..3), region (integer), load_kind ("balanced" |
//                "single phase"), reference_reading, meter_reading, meter_polls (integer),
//                error_percent, limit_percent ("" when not rated), uncertainty_percent,
//                verdict ("PASS" | "FAIL" | "not rated"); every number a decimal text as shown
//   report number  number (integer, 1 for the database's first), board_identity,
//                from_utc_ms (integer), until_utc_ms (integer), issued_utc_ms (integer),
//                session_uid
extern const ChainKind kSessionRow;
extern const ChainKind kSessionEndRow;
extern const ChainKind kEntryRow;
extern const ChainKind kOutcomeRow;
extern const ChainKind kCheckRow;
extern const ChainKind kReportNumberRow;
inline const ChainKind* const kChainKinds[] = {&kSessionRow, &kSessionEndRow, &kEntryRow,
                                               &kOutcomeRow, &kCheckRow,      &kReportNumberRow};
// The kinds a database of schema version 4 holds (before checks and report numbers).
inline const ChainKind* const kChainKindsOfVersion4[] = {&kSessionRow, &kSessionEndRow, &kEntryRow,
                                                         &kOutcomeRow};
using ChainKinds = std::span<const ChainKind* const>;

// Where a new row goes in its database's chain.
struct ChainLink {
    QString dbId;
    qint64 chainSeq = 0;
    QString prevHash;
};

QString chainSeed(const QString& dbId);
// The row_hash of a row: `values` are the kind's own fields in its order.
QString rowHash(const ChainKind& kind, const ChainLink& link, const QString& uid,
                const QVariantList& values);

// The database's own identity (the id of its chain). nullopt, with the fault, when it cannot be
// read or the database has none.
std::optional<QString> databaseId(Database& database, Fault& fault);

// The last row of the chain of `dbId`: (0, seed) while the chain is empty.
struct ChainHeadLink {
    qint64 chainSeq = 0;
    QString rowHash;
};
// `kinds`: the tables that hold the chain (those of the database's schema version).
std::optional<ChainHeadLink> chainHead(Database& database, const QString& dbId, Fault& fault,
                                       ChainKinds kinds = kChainKinds);

// Appends one row to the database's own chain. Call inside a write transaction (BEGIN
// IMMEDIATE on SQLite), so that the head it reads is still the head when the row commits.
// `values` are the kind's own fields; `uid` a new one from newUid(); `id` an explicit integer id
// (for rows carried over by a migration), else the database gives one. The row's id, or nullopt
// with the fault.
std::optional<qint64> appendChained(Database& database, const ChainKind& kind, const QString& uid,
                                    const QVariantList& values, Fault& fault,
                                    std::optional<qint64> id = std::nullopt,
                                    ChainKinds kinds = kChainKinds);

} // namespace vantrel::records
