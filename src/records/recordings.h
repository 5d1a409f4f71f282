#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QIODevice;

namespace vantrel::records {

class Database;

// The polls of one page within one recording.
struct RecordedPage {
    qint64 recordingId = 0;
    std::int16_t pageId = 0;
    QString pageTitle;
    qint64 firstUtcMs = 0; // the page's first and last poll
    qint64 lastUtcMs = 0;
    qint64 polls = 0;
    QString boardIdentity;
    QString portEntry; // empty when the device was given by its path
    QString devicePath;
};

// Every recording's pages, the newest first. nullopt, with a problem text, when the database
// cannot be read.
std::optional<QList<RecordedPage>> listRecordedPages(Database& database, QString& problem);

// A column of the CSV file: the box's object name and the header over it (its row and column
// captions, which only the window's page tables know).
struct CsvColumn {
    QString box;
    QString header;
    friend bool operator==(const CsvColumn&, const CsvColumn&) = default;
};

// One recorded poll: its time and each box's text as it was shown (its object name first).
struct RecordedPoll {
    qint64 atUtcMs = 0;
    QList<QPair<QString, QString>> boxes;
};

// Every poll of one page of one recording, oldest first, read a page of polls at a time. False,
// with a problem text, when the database cannot be read.
bool forEachRecordedPoll(Database& database, qint64 recordingId, std::int16_t pageId,
                         const std::function<void(const RecordedPoll&)>& visit, QString& problem);

// One page of one recording as CSV (RFC 4180, UTF-8): `time_utc` (ISO 8601 with milliseconds),
// then `columns` in their order; one row per poll, each box's text exactly as it was shown (an
// empty field for a box the poll did not have).
bool exportReadingsCsv(Database& database, qint64 recordingId, std::int16_t pageId,
                       const QList<CsvColumn>& columns, QIODevice& out, QString& problem);
// The same into a file, which is replaced only once it is whole.
bool exportReadingsCsvFile(Database& database, qint64 recordingId, std::int16_t pageId,
                           const QList<CsvColumn>& columns, const QString& path, QString& problem);

} // namespace vantrel::records
