#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// Where every program of the project keeps its settings and its data. The window and any later
// program use the same names, so they share one settings file and one data folder.
namespace vantrel::places {

// Organization and application name of every program of the project.
inline constexpr char kName[] = "vantrel";

// $XDG_CONFIG_HOME/vantrel/vantrel.conf (default ~/.config/vantrel/vantrel.conf).
QString settingsFilePath();

// $XDG_DATA_HOME/vantrel (default ~/.local/share/vantrel), without a trailing slash. Not created
// here: whoever writes into it creates it.
QString dataDirectory();

// The settings file, in INI format, at settingsFilePath().
std::unique_ptr<QSettings> openSettings();

// Whether `settings` (from openSettings()) read the file whole. QSettings parses a file once per
// process and serves later objects from that parse without its status, so a file that could not
// be parsed reads as fine the second time; this remembers what the parse said for as long as the
// file stays as it was then.
QSettings::Status settingsStatus(const QSettings& settings);

} // namespace vantrel::places
