/*
 * Holds the wording of messages and report passages as constant character arrays, inline so that
 * every source file including them shares one copy. Places such as %1 are filled by the code that
 * uses a text, so their count and meaning are a contract with it: a reworded sentence must keep
 * them. The kFix texts are not whole sentences; refusal() sets them into the last place of
 * kSettingRefused, which is why they start in lower case and have no full stop.
 */
#pragma once

// The texts of verification and the calibration report, in one place.
namespace vantrel::verification::text {

// Points.
inline constexpr char kBadPhase[] = "Phase %1 is not a phase of the meter: give A, B or C.";
inline constexpr char kVoltageAt10[] =
    "Voltage is checked at 100% only: the meter has no voltage calibration at 10%.";
// Two region messages are needed because the accepted values differ: percentages in this one, the
// numbers 1 to 7 in the next.
inline constexpr char kBadReadingRegion[] = "Region %1 is not a region of %2: give 100% or 10%.";
inline constexpr char kBadLoadRegion[] = "Region %1 is not a region of %2: give 1 to 7.";

// Limits.
inline constexpr char kTableBasis[] = "%1 class %2, %3, %4, from %5% %6";
inline constexpr char kCustomBasis[] = "custom class: the workshop's limit for %1";
// Names a limit that was typed for voltage or current readings. The next text is for that setting
// left empty, when the class's energy limit stands in and %2 says which one.
inline constexpr char kWorkshopBasis[] = "workshop limit for %1 readings";
inline constexpr char kWorkshopDefaultBasis[] =
    "workshop limit for %1 readings, by default the energy limit of %2";
inline constexpr char kSimpleAcceptance[] =
    "Simple acceptance: a point passes when its error, rounded to the precision shown, lies "
    "within plus or minus the limit (an error exactly at the limit passes); the reference's "
    "uncertainty is 0%.";
// With a limit of 1.0 and an uncertainty of 0.1, an error of 0.90 passes and 0.91 fails. In "%1%"
// only the first sign belongs to the place; the second is printed as the percent sign.
inline constexpr char kGuardBand[] =
    "Guarded acceptance: a point passes when its error, rounded to the precision shown, lies "
    "within plus or minus the limit less the reference's uncertainty of %1% (an error exactly "
    "there passes).";

} // namespace vantrel::verification::text

namespace vantrel::verification::text {

// Report settings: "Report/Key 'value' cannot be used: fix."
inline constexpr char kSettingRefused[] =
    "The setting %1/%2 '%3' cannot be used: %4 (Tools > Report Settings...).";
// Restates the range that ratingProblem enforces through kMaxRating; change both together.
inline constexpr char kFixRating[] = "give a number above 0, at most 1000000";
inline constexpr char kFixImaxBelowIb[] = "give a maximum current no lower than the basic current";
inline constexpr char kFixPercent[] = "give a percentage from 0 to 100, such as 0.1";
// percentProblem picks this one for fields that may be empty, and kFixPercent for those that need
// a number.
inline constexpr char kFixOptionalPercent[] =
    "give a percentage from 0 to 100, or leave it empty for the class's limit";
inline constexpr char kFixClass[] = "give 0.2S, 0.5S, 1, 2 or custom";
// Describes the form that loading reads with Qt::ISODate.
inline constexpr char kFixDate[] = "give a date as YYYY-MM-DD, or leave it empty";
inline constexpr char kFixDecimals[] = "give a whole number from 0 to 6";

} // namespace vantrel::verification::text

namespace vantrel::verification::text {

// Checks. The entries' names in the number rules' messages.
inline constexpr char kEntryReference[] = "Reference Reading";
inline constexpr char kEntryMeterReading[] = "Meter Reading";
inline constexpr char kEntryError[] = "Error (%)";
inline constexpr char kEntryTooLarge[] = "The entry \"%1\" holds \"%2\", which is too large.";
// This text and the others ending in "Nothing was recorded" hold true only if the entry is refused
// before anything is stored.
inline constexpr char kCheckAcceptsDecimal[] =
    "Type a decimal number, for example 220.00 or -0.25: digits, with an optional sign and an "
    "optional \".\" decimal point. No exponent, comma or other character. Nothing was recorded.";
// The error is a share of the reference: 221 against 220 is about 0.45%. A reference of 0 would
// mean dividing by zero.
inline constexpr char kReferenceNotPositive[] =
    "The reference reading %1 cannot be checked against: the error is worked out relative to "
    "it, so it must be above 0. Type the reference meter's reading. Nothing was recorded.";
inline constexpr char kErrorTooLarge[] =
    "The meter reading %1 is too far from the reference reading %2 to be an error of the meter: "
    "check that both are the same quantity. Nothing was recorded.";
// The bounds 1 and 10 are written out as words here, so a change to the permitted number of polls
// has to reach this sentence too.
inline constexpr char kBadPollCount[] =
    "A meter reading is the mean of 1 to 10 polls, not %1. Nothing was recorded.";

} // namespace vantrel::verification::text

namespace vantrel::verification::text {

// The report.
inline constexpr char kUnreadableFrame[] =
    "Entry %1 ('%2', frame %3) does not read as a calibration request: any point may have been "
    "changed by it, so no as-left check before it counts.";
inline constexpr char kUnreadableCheck[] =
    "Check entry %1 names no point that can be checked (%2, phase %3, region %4): it is left out.";
inline constexpr char kUnconfirmed[] = "unconfirmed";
inline constexpr char kNoAsLeft[] = "no as-left check";
inline constexpr char kJournalIntact[] =
    "The journal's chains check out for the entries this report covers.";
// Goes with a report that shows nothing as passed; beside a passed point the sentence would
// contradict the page.
inline constexpr char kJournalBroken[] =
    "THE JOURNAL CHECK FAILED for the entries this report covers (%1). This report cannot "
    "confirm its entries, so no point and not the report are shown as passed.";

} // namespace vantrel::verification::text

namespace vantrel::verification::text {

// The report as written out.
inline constexpr char kNotGiven[] = "not given";
inline constexpr char kTableLegend[] =
    "As found and as left: the error in percent and its verdict (ref: the reference meter's "
    "reading, meter: the meter's own). Written: the value typed = the bytes sent, the outcome. "
    "Limit: the \u00b1 limit in force for the as-left check.";
inline constexpr char kNoCheck[] = "none";
inline constexpr char kFromCalibration[] = "(typed for the calibration)";
inline constexpr char kNothingWritten[] = "nothing written";
inline constexpr char kNoOutcome[] = "no outcome recorded";
inline constexpr char kNoNumber[] = "(preview, no number)";
inline constexpr char kSignHere[] =
    "Name: ____________________   Signature: ____________________   "
    "Date: ______________";
inline constexpr char kFromWorkshop[] =
    "the workshop database, with this bench's entries not yet copied there";
inline constexpr char kFromBench[] = "this bench's journal";
inline constexpr char kNoPoints[] = "The run has no calibration write and no check of this board.";
// The same word as kNoHeads, but for a different list, so either can be reworded alone.
inline constexpr char kNoEvents[] = "none";
inline constexpr char kNoHeads[] = "none";
inline constexpr char kPdfNotWritten[] =
    "The PDF file %1 could not be written: choose a folder you can write to and a file that no "
    "other program holds open.";

} // namespace vantrel::verification::text
