/*
 * Holds the English captions, file names and status lines as char arrays, some with %1 and %2
 * places for QString::arg to fill. Being inline constexpr, each text has one definition however
 * many sources include it. Some status lines are whole sentences; others are fragments that read
 * well only when joined to a count.
 */
#pragma once

// Texts of the windows under "Tools" that show the records.
namespace vantrel::ui::recordstext {

inline constexpr char kBoardIdentityTitle[] = "Board Identity";
inline constexpr char kBoardIdentityLabel[] =
    "Identity of the board on the bench (serial number or label):";

inline constexpr char kCalibrationJournalTitle[] = "Calibration Journal";
inline constexpr char kExportReadingsTitle[] = "Export Readings";
inline constexpr char kExportCsv[] = "Export CSV...";

inline constexpr char kFrom[] = "From";
inline constexpr char kTo[] = "To";
inline constexpr char kLocalDates[] = "(local dates)";
inline constexpr char kDetails[] = "Details of the chosen entry";
inline constexpr char kCopyDetails[] = "Copy Details";
inline constexpr char kComEntry[] = "COM Entry";
inline constexpr char kBoard[] = "Board";
inline constexpr char kAll[] = "All";
inline constexpr char kNoComEntry[] = "No COM entry";

// In a Qt file filter the parentheses hold the pattern that selects files, so a rewording must
// keep (*.csv).
inline constexpr char kCsvFiles[] = "CSV files (*.csv)";
inline constexpr char kJournalFileName[] = "calibration-journal.csv";
inline constexpr char kReadingsFileName[] = "readings-%1-%2.csv";

inline constexpr char kStartUtc[] = "Start (UTC)";
inline constexpr char kEndUtc[] = "End (UTC)";
inline constexpr char kPage[] = "Page";
inline constexpr char kDevice[] = "Device";
inline constexpr char kPolls[] = "Polls";
// QString::arg fills the lowest-numbered place first, so chained calls must give the count before
// the file.
inline constexpr char kExported[] = "%1 polls written to %2";

// The journal window's status lines.
inline constexpr char kNoWorkshop[] =
    "No workshop database is configured: the journal is this bench's file alone.";
inline constexpr char kAllCopied[] = "Every entry is in the workshop database";
// One and many need separate texts, because filling in the number does not change the noun.
inline constexpr char kOneNotCopied[] = "%1 entry not yet in the workshop database";
inline constexpr char kNotCopied[] = "%1 entries not yet in the workshop database";
// The leading space lets this follow a count, as in "3 entries not yet in the workshop database
// (the oldest from ...)".
inline constexpr char kOldestNotCopied[] = " (the oldest from %1)";
// Opens with a semicolon because it continues the count's sentence, as kNotReachedYet does.
inline constexpr char kUnreachableSince[] =
    "; the workshop database has not answered since %1. They stay in this bench's file and are "
    "copied once it answers.";
inline constexpr char kNotReachedYet[] = "; copying to the workshop database.";
inline constexpr char kAsOwner[] =
    "Warning: this bench connects to the workshop database as the owner of its tables, so it "
    "could change or delete the copies there. Connect as the benches' role (see \"vantrel-cli "
    "database setup\").";
inline constexpr char kNotChecked[] = "Journal not checked yet.";
inline constexpr char kCheckFailed[] = "Journal not checked: %1";
inline constexpr char kJournalIntact[] = "Journal intact: %1 entries, checked %2";
inline constexpr char kJournalIntactOne[] = "Journal intact: %1 entry, checked %2";
inline constexpr char kJournalChanged[] = "Journal changed: %1";
inline constexpr char kCheckJournal[] = "Check Journal";

} // namespace vantrel::ui::recordstext
