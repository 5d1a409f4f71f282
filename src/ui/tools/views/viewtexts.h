/*
 * Holds the captions, messages and accessible names shown by the line traffic, harmonic spectrum
 * and trends windows, grouped by window. They are plain char arrays that the trends window turns
 * into QString with fromUtf8(), and the %1, %2 and %3 in them are places for QString::arg(), so
 * their numbering has to agree with the order in which the callers pass values.
 */
#pragma once

// Texts of the windows under "Tools", in one place.
namespace vantrel::text::tools {

// Line Traffic
inline constexpr char kLineTraffic[] = "Line Traffic";
inline constexpr char kPause[] = "Pause";
inline constexpr char kClear[] = "Clear";
inline constexpr char kCopy[] = "Copy";
inline constexpr char kTimeColumn[] = "Time";
inline constexpr char kDirectionColumn[] = "Direction";
inline constexpr char kBytesColumn[] = "Bytes (hex)";
inline constexpr char kNoteColumn[] = "Meaning / Outcome";
inline constexpr char kSent[] = "sent";
inline constexpr char kReceived[] = "received";
inline constexpr char kTrafficTableName[] = "Line traffic, newest last";
inline constexpr char kTrafficKept[] =
    "Every frame since the program started is kept here (the newest %1 rows), whether or not "
    "this window is open.";

// Harmonic Spectrum
inline constexpr char kHarmonicSpectrum[] = "Harmonic Spectrum";
inline constexpr char kOrderColumn[] = "Order";
inline constexpr char kNoSpectrumYet[] = "No harmonics page polled yet.";
// Phase, time of the reply.
inline constexpr char kSpectrumOf[] = "%1, reply at %2";
// Takes the same two values in the same order as kSpectrumOf.
inline constexpr char kSpectrumKept[] = "%1, last reply at %2 (another page is polled now)";
inline constexpr char kSpectrumTableName[] = "Harmonic content by order";
// Chart caption, bar's text: "Voltage(%) order 5: 3.2".
inline constexpr char kBarValue[] = "%1 order %2: %3";
// The range of orders is written out here, so it has to be changed along with the chart's.
inline constexpr char kBarChartName[] = "%1 bar chart of orders 2 to 31";

// Trends
inline constexpr char kTrends[] = "Trends";
// The limit is spelled out here and in kChooseBoxes, so both must follow kMaxTrends.
inline constexpr char kTrendBoxes[] = "Boxes (up to six)";
inline constexpr char kZoomIn[] = "Zoom In";
inline constexpr char kZoomOut[] = "Zoom Out";
inline constexpr char kWholeRange[] = "Whole Range";
// Used both as the button's caption and as the title of the file dialog.
inline constexpr char kSavePicture[] = "Save Picture...";
inline constexpr char kLive[] = "Live";
inline constexpr char kRecordedSession[] = "Recorded Session...";
inline constexpr char kLiveSource[] = "Live: the basic parameters as they are polled";
inline constexpr char kLiveKept[] =
    "The last hour is kept from the program's start, whether or not this window is open.";
inline constexpr char kRecordedSource[] = "Recorded: %1";
inline constexpr char kNoTrendYet[] = "No basic parameters polled yet.";
inline constexpr char kChooseBoxes[] = "Choose up to six boxes on the left.";
inline constexpr char kTimeAxis[] = "Local time, %1";
// Caption, value, time.
inline constexpr char kPointValue[] = "%1: %2 at %3";
inline constexpr char kTrendChartName[] = "Trend chart";
// Qt reads the pattern in the parentheses as the filter and the words before it as its label.
inline constexpr char kPictureFilter[] = "PNG pictures (*.png)";
inline constexpr char kPictureDefaultName[] = "trends.png";
inline constexpr char kPictureNotSaved[] = "The picture could not be saved to %1.";

} // namespace vantrel::text::tools
