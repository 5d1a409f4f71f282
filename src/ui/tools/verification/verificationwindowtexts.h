#pragma once

// Texts of the windows under "Tools" that check a board and report on it.
namespace vantrel::ui::verifytext {

inline constexpr char kVerifyBoardTitle[] = "Verify Board";
inline constexpr char kBoard[] = "Board";
// Shown in place of an empty identity; the code tests the identity itself, never this text.
inline constexpr char kNoBoard[] = "(not given)";
inline constexpr char kGiveBoard[] = "Board Identity...";
inline constexpr char kStage[] = "Stage";
inline constexpr char kAsFound[] = "As found";
inline constexpr char kAsLeft[] = "As left";
inline constexpr char kLoad[] = "Load";
// Wording for the list alone: the item's data holds the load, so this can be reworded without
// changing what is recorded.
inline constexpr char kBalanced[] = "Balanced (every phase loaded)";
inline constexpr char kSinglePhase[] = "This phase alone";
inline constexpr char kPoint[] = "Point";
inline constexpr char kKind[] = "Kind";
inline constexpr char kVoltage[] = "Voltage";
inline constexpr char kCurrent[] = "Current";
inline constexpr char kApparentPower[] = "Apparent power (PF 1.0)";
inline constexpr char kPhaseLag[] = "Phase lag (PF 0.5L)";
inline constexpr char kPhase[] = "Phase";
inline constexpr char kRegion[] = "Region";
inline constexpr char kReference[] = "Reference meter's reading";
inline constexpr char kPolls[] = "Polls averaged";
inline constexpr char kMeterReading[] = "Meter's reading";
inline constexpr char kErrorTyped[] = "Error from the reference standard (%)";
// %1 is the number of polls and %2 the local time of the newest, as in "The mean of the last 5
// basic-parameters polls, the newest at 14:03:20."
inline constexpr char kMeanOfPolls[] = "The mean of the last %1 basic-parameters polls, the newest "
                                       "at %2.";
// A single poll has its own sentence, in which %1 is the time and not the count.
inline constexpr char kMeanOfOnePoll[] = "The last basic-parameters poll, at %1.";
// %1 is the phase letter, %2 the greatest age of a poll in whole seconds, and %3 the number of
// polls asked for.
inline constexpr char kNoReading[] =
    "No basic-parameters reading of phase %1 from the last %2 s (%3 wanted): poll the Basic "
    "Parameters page, or type the meter's reading.";
inline constexpr char kResult[] = "Error %1 %, limit %2, %3";
inline constexpr char kNotRated[] = "not rated";
inline constexpr char kLimitShown[] = "\u00B1%1 %";
inline constexpr char kRecord[] = "Record";
inline constexpr char kChecksSoFar[] = "Checks of this board, newest first";
inline constexpr char kRecorded[] = "Recorded: %1";
inline constexpr char kRecording[] = "Recording the check...";
inline constexpr char kCannotRecord[] = "The check was not recorded";
inline constexpr char kNoBoardGiven[] =
    "No board identity is given, so the check would belong to no board. Give one with \"Board "
    "Identity...\" first.";
// %1 takes the problems joined by spaces, with the next sentence right behind, so each problem has
// to bring its own full stop.
inline constexpr char kSettingsRefused[] =
    "The report settings cannot be used, so no limit can be judged: %1 Fix them in \"Tools \u2192 "
    "Report Settings...\".";

// The columns of the checks so far.
inline constexpr char kTime[] = "Time";
inline constexpr char kStageColumn[] = "Stage";
inline constexpr char kPointColumn[] = "Point";
inline constexpr char kLoadColumn[] = "Load";
inline constexpr char kReferenceColumn[] = "Reference";
inline constexpr char kMeterColumn[] = "Meter";
// The unit stands in the heading, here and for the limit, so the cells carry bare numbers.
inline constexpr char kErrorColumn[] = "Error %";
inline constexpr char kLimitColumn[] = "Limit %";
inline constexpr char kVerdictColumn[] = "Verdict";

inline constexpr char kCalibrationReportTitle[] = "Calibration Report";
inline constexpr char kRunFrom[] = "From";
inline constexpr char kRunUntil[] = "Until";
inline constexpr char kLastDay[] = "Last Day";
inline constexpr char kOperator[] = "Operator";
inline constexpr char kAmbient[] = "Ambient temperature (\u00B0C, optional)";
inline constexpr char kShow[] = "Show";
inline constexpr char kSavePdf[] = "Save PDF...";
inline constexpr char kSaveCsv[] = "Save CSV...";
inline constexpr char kPdfFiles[] = "PDF files (*.pdf)";
inline constexpr char kCsvFiles[] = "CSV files (*.csv)";
inline constexpr char kReportFileName[] = "calibration-report-%1-%2.%3";
inline constexpr char kNoBoards[] = "The journal holds no board yet.";
inline constexpr char kNoEntries[] = "The board has no entries in the journal.";
inline constexpr char kReading[] = "Reading the journal...";
inline constexpr char kShown[] = "%1 entries of %2 from %3 until %4.";
inline constexpr char kSaved[] = "Report %1 saved to %2";
inline constexpr char kEmptyRun[] =
    "The run ends before it begins: choose an \"Until\" after \"From\".";
inline constexpr char kBadAmbient[] =
    "The ambient temperature \"%1\" is not a number: type it in degrees Celsius (\"23.5\"), or "
    "leave it empty.";
inline constexpr char kCannotSave[] = "The report was not saved";
inline constexpr char kPdfNotDrawn[] = "The report could not be drawn as a PDF for %1.";
inline constexpr char kWriteTimedOut[] =
    "%1 did not take the report within %2 s: it is not saved. Choose a folder on a disk that "
    "answers.";

inline constexpr char kReportSettingsTitle[] = "Report Settings";
inline constexpr char kClass[] = "Accuracy class";
inline constexpr char kMeterType[] = "Meter type";
inline constexpr char kUn[] = "Rated voltage Un (V)";
inline constexpr char kIb[] = "Basic current Ib, or In (A)";
inline constexpr char kImax[] = "Maximum current Imax (A)";
inline constexpr char kMeterConstant[] = "Meter constant (imp/kWh)";
inline constexpr char kReferenceName[] = "Reference instrument";
inline constexpr char kReferenceSerial[] = "Its serial number";
// Serves both as the row's label and as the accessible name of the date field; the check box
// beside it has its own caption.
inline constexpr char kReferenceDue[] = "Its calibration due";
inline constexpr char kReferenceDueOn[] = "Given";
inline constexpr char kReferenceUncertainty[] = "Its uncertainty (%)";
inline constexpr char kVoltageReadingLimit[] =
    "Voltage reading limit (\u00B1%, empty: the class's)";
inline constexpr char kCurrentReadingLimit[] =
    "Current reading limit (\u00B1%, empty: the class's)";
// %1 is the kind of point, which gives four rows from one text.
inline constexpr char kCustomLimit[] = "Custom class: %1 limit (\u00B1%)";
inline constexpr char kDecimals[] = "Decimals of the errors";
// The problems follow after a blank line and are themselves joined by blank lines, so each stands
// as its own paragraph.
inline constexpr char kSettingsCannotBeUsed[] = "These report settings cannot be used:\n\n%1";
// %1 is the path of the settings file itself, not of its folder.
inline constexpr char kSettingsNotSaved[] =
    "The report settings could not be kept in %1. Check that the folder can be written.";

} // namespace vantrel::ui::verifytext
