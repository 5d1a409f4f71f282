/*
 * Holds titles, labels and file names as inline constants, so that the sources including it share
 * one definition of each.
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
inline constexpr char kDatesInUtc[] = "(dates in UTC)";
inline constexpr char kComEntry[] = "COM Entry";
inline constexpr char kBoard[] = "Board";
inline constexpr char kAll[] = "All";
inline constexpr char kNoComEntry[] = "No COM entry";

inline constexpr char kCsvFiles[] = "CSV files (*.csv)";
inline constexpr char kJournalFileName[] = "calibration-journal.csv";
// The markers %1 and %2 have to be filled in before this can serve as a file name.
inline constexpr char kReadingsFileName[] = "readings-%1-%2.csv";

inline constexpr char kStartUtc[] = "Start (UTC)";
inline constexpr char kEndUtc[] = "End (UTC)";
inline constexpr char kPage[] = "Page";
inline constexpr char kDevice[] = "Device";
inline constexpr char kPolls[] = "Polls";
// The first marker stands for the number of polls and the second for where they were written, so a
// rewording must keep both numbers.
inline constexpr char kExported[] = "%1 polls written to %2";

} // namespace vantrel::ui::recordstext
