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

// Accessible names of the two Work Status boxes and the logo, for screen readers.
inline constexpr char kText5AccessibleName[] = "Work Status page shown";
inline constexpr char kText6AccessibleName[] = "Work Status refresh speed";
inline constexpr char kLogoAccessibleName[] = "Meter dial logo";

} // namespace vantrel::text::window
