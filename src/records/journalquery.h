#pragma once

#include "checkrecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class QIODevice;

namespace vantrel::records {

class Database;

// Which entries to show. Every part left empty lets every entry through.
struct JournalFilter {
    std::optional<qint64> fromUtcMs;  // entries at or after
    std::optional<qint64> untilUtcMs; // entries before
    // "COM1"…; an empty string selects the entries made with no COM entry (a device path).
    std::optional<QString> portEntry;
    // The device the entries were sent through, as recorded (vantrel-cli's --port DEV).
    std::optional<QString> devicePath;
    std::optional<QString> boardIdentity;
    friend bool operator==(const JournalFilter&, const JournalFilter&) = default;
};

// One entry with its outcome, every field.
struct JournalRow {
    qint64 id = 0;
    qint64 atUtcMs = 0;
    QString host;
    QString userName;
    QString program;
    qint64 sessionId = 0;
    QString portEntry; // empty: none
    QString devicePath;
    QString source;
    QString command; // the request letter
    QString parameters;
    QString typedText;
    QString encodedValue;
    QString frameHex;
    QString boardIdentity;
    QString outcome; // empty while none is known
    std::optional<qint64> outcomeAtUtcMs;
    QString replyHex;
    // A verification check's own fields; nullopt for every other entry.
    std::optional<CheckRecord> check;
    // The entry's place in its bench's chain; not part of the CSV export.
    QString uid;
    QString dbId;
    qint64 chainSeq = 0;
    // This bench's entry, listed beside the workshop's but not copied there yet.
    bool awaitingCopy = false;
};

// Where a page of entries ends: the next page starts after it.
struct JournalCursor {
    qint64 atUtcMs;
    qint64 id;
};

// Up to `limit` entries, the newest first, after `after` when given. nullopt, with a problem
// text, when the database cannot be read.
std::optional<QList<JournalRow>> fetchJournalPage(Database& database, const JournalFilter& filter,
                                                  std::optional<JournalCursor> after, int limit,
                                                  QString& problem);

// The same with one more condition on the entries (`e`), whose values are bound: for the
// records' own queries (the entries not yet copied).
std::optional<QList<JournalRow>>
fetchJournalPageWhere(Database& database, const JournalFilter& filter,
                      std::optional<JournalCursor> after, int limit, const QString& condition,
                      const QVariantList& conditionValues, QString& problem);

// One entry by its id.
std::optional<JournalRow> readJournalEntry(Database& database, qint64 id, QString& problem);

// The board identities the journal holds, for the window's filter.
std::optional<QStringList> journalBoardIdentities(Database& database, QString& problem);

// The CSV header of the journal, one name per field of JournalRow in its order (up to replyHex),
// then the check's fields (empty for an entry that is no check).
QStringList journalCsvHeader();
// The fields of one entry under that header.
QStringList journalCsvRow(const JournalRow& row);

// Every entry the filter lets through, newest first, one row each with every field (RFC 4180,
// UTF-8). Read page by page, never the whole journal at once.
bool exportJournalCsv(Database& database, const JournalFilter& filter, QIODevice& out,
                      QString& problem);
bool exportJournalCsvFile(Database& database, const JournalFilter& filter, const QString& path,
                          QString& problem);

} // namespace vantrel::records
