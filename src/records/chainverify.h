#pragma once

#include "problems.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Checking the journal's hash chains (chain.h), without widgets: `vantrel-cli journal verify`
// prints the result, the journal window shows it. Runs on whatever thread owns the connections.
namespace vantrel::records {

class Database;

enum class ChainProblem {
    FieldChanged,    // a row's hash does not match its fields
    MissingRow,      // a place of the chain has no row
    InsertedRow,     // a row outside the chain: a place taken twice, or another chain's row
    BrokenLink,      // a row's prev_hash is not the hash of the row before it
    DamagedFile,     // SQLite reports the file as damaged
    CutOffTail,      // the workshop's copy goes on past the local chain's head
    DiffersFromCopy, // the workshop's copy of a row differs: the chain was recomputed after a
                     // change
};

// A row of a chain, as far as it is known.
struct ChainRowRef {
    QString kind;  // "session", "session end", "entry", "outcome"; empty when unknown
    qint64 id = 0; // its integer id in the database that holds it; 0 when there is none
    QString uid;
    QString dbId;
    qint64 chainSeq = 0;
};

struct ChainFinding {
    ChainProblem problem = ChainProblem::FieldChanged;
    ChainRowRef row;
    QString field;  // the field that differs, when known
    QString detail; // what was found, in words, naming the row
};

// One chain as far as it was checked.
struct ChainSummary {
    QString dbId;
    qint64 rows = 0;
    qint64 entries = 0;
    qint64 headSeq = 0;
    QString headHash;
};

enum class AnchorState {
    NotAsked,    // a database checked on its own (such as the workshop's)
    NoWorkshop,  // no workshop database is configured
    Unreachable, // configured, but it could not be read
    NoCopy,      // it holds nothing of this chain yet
    Agrees,      // it holds the chain up to anchorSeq and agrees with it
    Disagrees,   // it reaches further, or its copy differs (the finding says where)
};

struct VerifyReport {
    // False when the database could not be read at all (not damaged: busy, unreachable, of
    // another version); `fault` says why.
    bool readable = true;
    Fault fault;
    QList<ChainSummary> chains;
    qint64 rowsChecked = 0;
    std::optional<ChainFinding> finding; // the first row that does not match
    AnchorState anchor = AnchorState::NotAsked;
    qint64 anchorSeq = 0; // how far the workshop's copy reaches
    QString anchorNote;   // why there is no anchor, in words

    bool intact() const { return readable && !finding; }
    // What vantrel-cli prints: the result, the head of each chain, and the anchor.
    QStringList lines() const;
};

// Recomputes every chain the database holds, each in chain_seq order, and reports the first row
// that does not match or, when all do, the count of rows checked and each chain's head. In a
// bench's own file every row belongs to the file's own chain.
VerifyReport verifyJournal(Database& database);

// Checks the bench's own file as above, then compares its chain with the workshop's copy of it
// (its anchor): a workshop that holds rows past the local head shows a cut-off tail, a copy
// whose row differs shows a chain recomputed after a change (naming the field). `workshop` null:
// none is configured, and the report says there is no anchor.
VerifyReport verifyJournal(Database& local, Database* workshop);

// Checks only the chains `dbIds` of a workshop database (the benches a report draws on), each
// as verifyJournal() does; a chain it holds no row of is reported with no rows.
VerifyReport verifyChains(Database& workshop, const QStringList& dbIds);

} // namespace vantrel::records
