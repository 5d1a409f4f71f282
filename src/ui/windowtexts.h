#pragma once

// Texts of the main window shown to the user, exactly as the meter engineer knows them.
namespace vantrel::text::window {

inline constexpr char kCaption[] = "Vantrel";
inline constexpr char kWorkStatus[] = "Work Status";
inline constexpr char kStartTest[] = "Start Test";
inline constexpr char kStopTest[] = "Stop Test";

// Port settings, beside the "Comm Port" entries.
inline constexpr char kPortSettingsEntry[] = "Port Settings...";
inline constexpr char kPortSettingsTitle[] = "Port Settings";
inline constexpr char kRestoreDefaults[] = "Restore Defaults";

// The "Tools" menu, between "Calibration" and "Exit".
inline constexpr char kToolsMenu[] = "Tools";
inline constexpr char kBoardIdentityEntry[] = "Board Identity...";
inline constexpr char kCalibrationJournalEntry[] = "Calibration Journal";
inline constexpr char kRecordReadingsEntry[] = "Record Readings";
inline constexpr char kExportReadingsEntry[] = "Export Readings...";
inline constexpr char kLineTrafficEntry[] = "Line Traffic";
inline constexpr char kHarmonicSpectrumEntry[] = "Harmonic Spectrum";
inline constexpr char kTrendsEntry[] = "Trends";
// Verification of a board and its calibration report, after the entries above.
inline constexpr char kVerifyBoardEntry[] = "Verify Board...";
inline constexpr char kCalibrationReportEntry[] = "Calibration Report...";
inline constexpr char kReportSettingsEntry[] = "Report Settings...";
inline constexpr char kRecordedTrendsTitle[] = "Recorded Session";
inline constexpr char kChooseRecording[] = "Recorded basic parameters:";
inline constexpr char kNoRecordedTrends[] =
    "No basic parameters have been recorded yet. Choose \"Record Readings\" under \"Tools\" while "
    "the basic parameters are polled.";
inline constexpr char kRecordReadingsTitle[] = "Record Readings";
// A window built without records (a test or benchmark of the window alone).
inline constexpr char kNoRecords[] = "This window keeps no records.";
inline constexpr char kRecordingSign[] = "\u25CF Recording";
inline constexpr char kRecordingSignTip[] = "Every decoded page is being recorded";

// Accessible names of the two Work Status boxes and the logo, for screen readers.
inline constexpr char kText5AccessibleName[] = "Work Status page shown";
inline constexpr char kText6AccessibleName[] = "Work Status refresh speed";
inline constexpr char kLogoAccessibleName[] = "Meter dial logo";

} // namespace vantrel::text::window
