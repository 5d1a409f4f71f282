#pragma once

#include "journalquery.h"

#include <QList>
#include <QString>

#include <optional>

// One board's entries between two times with the heads of the chains they come from, as a
// calibration report draws on them: synchronous functions for the records' workshop thread,
// which has its own connection to the local file and the workshop's.
namespace vantrel::records {

class Database;
struct CopyMark;

// One board's entries between two times, as a calibration report draws on them.
struct BoardRun {
    // The board's entries in [from, until), oldest first, of every bench (the workshop's when
    // it answers, and this bench's not yet copied there), checks included.
    QList<JournalRow> rows;
    struct ChainHead {
        QString dbId;
        qint64 seq = 0;
        QString hash;
        friend bool operator==(const ChainHead&, const ChainHead&) = default;
    };
    // The head of each chain the rows come from.
    QList<ChainHead> heads;
    // How the check of those chains came out.
    bool journalIntact = true;
    QString journalProblem;
    bool fromWorkshop = false;
};

// The board's run read from `local` alone (`workshop` null), or from the workshop's entries of
// every bench and this bench's not yet copied there. Each chain the rows come from is checked
// (the bench's own against the workshop's copy when there is one); a chain that does not check
// out makes journalIntact false and says why, it is no failure of the read. nullopt with
// `problem` when a database cannot be read.
std::optional<BoardRun> readBoardRun(Database& local, Database* workshop, const QString& board,
                                     qint64 fromUtcMs, qint64 untilUtcMs, QString& problem);

// The time of the board's newest entry in `database`; nullopt with an empty problem when it has
// none, with `problem` when it cannot be read.
std::optional<qint64> newestBoardEntry(Database& database, const QString& board, QString& problem);

} // namespace vantrel::records
