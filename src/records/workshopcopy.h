#pragma once

#include "journalquery.h"
#include "problems.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Copying a bench's records into the workshop database: synchronous functions for a thread
// that owns both connections (a connection of its own to the local file, which SQLite's
// write-ahead log lets it read while another thread writes, and the workshop's). A caller runs
// copyBatch() in a loop, with back-off while the workshop does not answer.
//
// The copy needs no bookkeeping in the local file: where it stands is read from the workshop
// itself (the last place of the bench's chain it holds, its last recording and poll), so a copy
// killed at any moment, a workshop restored from a backup or a bench that copies from two
// programs at once all go on from what the workshop really holds. Every row is inserted with
// ON CONFLICT (uid) DO NOTHING, so nothing is ever there twice.
namespace vantrel::records {

class Database;

// Rows copied in one batch (one transaction in the workshop database).
inline constexpr int kCopyBatchRows = 500;

// How far the workshop's copy of one bench's records reaches.
struct CopyMark {
    QString dbId;           // the bench's database (its chain)
    qint64 chainSeq = 0;    // the last place of the chain the workshop holds; 0: none
    QString chainHash;      // that row's hash
    qint64 recordingId = 0; // the local id of the last recording it holds; 0: none
    qint64 pollId = 0;      // the local id of the last poll it holds (with its readings)
};

// What the workshop does not hold yet.
struct CopyBacklog {
    qint64 entries = 0; // journal entries
    qint64 rows = 0;    // every row: sessions, session ends, entries, outcomes, checks, report
                        // numbers, recordings, polls
    std::optional<qint64> oldestUtcMs; // the time of the oldest of them
};

struct CopyOptions {
    int maxRows = kCopyBatchRows;
    // Called with the batch written and not yet committed (a test kills the copy there).
    std::function<void()> beforeCommit;
};

// Where the workshop's copy of the local file's records stands. Fails when either database
// cannot be read, or the workshop's version is not this program's (it is never migrated here).
std::optional<CopyMark> readCopyMark(Database& local, Database& workshop, Fault& fault);

// What the local file holds beyond `mark` (the last mark read, while the workshop is down).
std::optional<CopyBacklog> copyBacklog(Database& local, const CopyMark& mark, Fault& fault);

// Copies the next batch: first the chained rows in chain_seq order, then (once the chain is
// all there) recordings, then polls with their readings, oldest first. The rows of the batch
// (polls counted once, with their readings), 0 when nothing was left to copy; nullopt with the
// fault when it failed (nothing of the batch is then in the workshop).
std::optional<int> copyBatch(Database& local, Database& workshop, Fault& fault,
                             const CopyOptions& options = {});

// The local entries the workshop does not hold yet (beyond `mark`), newest first, filtered and
// paged as fetchJournalPage() does, for the journal window to list beside the workshop's.
std::optional<QList<JournalRow>> fetchUncopiedEntries(Database& local, const CopyMark& mark,
                                                      const JournalFilter& filter,
                                                      std::optional<JournalCursor> after, int limit,
                                                      QString& problem);

} // namespace vantrel::records
