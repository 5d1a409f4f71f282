#pragma once

#include "chainverify.h"
#include "database.h"

#include <QString>

#include <optional>

// The last check of a bench's own journal, kept beside its file so that any later run of any
// program (`vantrel-cli journal status`) can say when the chain was last checked and how it stood.
namespace vantrel::records {

struct VerifyRecord {
    qint64 atUtcMs = 0;
    bool intact = false;
    QString result; // the report's first line: "Journal intact: …" or "Journal changed: …"
    friend bool operator==(const VerifyRecord&, const VerifyRecord&) = default;
};

// Where the record of the local file `local` is kept: beside it, private like it.
QString verifyRecordPath(const Location& local);

// The record of a report that could be read; nullopt for one that could not (a check that did
// not run is no result).
std::optional<VerifyRecord> verifyRecordOf(const VerifyReport& report, qint64 atUtcMs);

// Replaces the record at `path` whole (never half written), 0600; false with `problem`.
bool saveVerifyRecord(const QString& path, const VerifyRecord& record, QString& problem);

// The record at `path`. nullopt with an empty `problem` when there is none yet, with the problem
// when one is there but cannot be read (never taken for "no check yet").
std::optional<VerifyRecord> readVerifyRecord(const QString& path, QString& problem);

} // namespace vantrel::records
