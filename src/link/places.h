#pragma once

#include <QString>

#include <memory>

class QSettings;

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

} // namespace vantrel::places
