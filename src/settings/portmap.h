#pragma once

#include <QString>

#include <array>

namespace vantrel {

struct PortEntry {
    const char* objectName; // menu entry
    const char* caption;    // menu caption and status panel 1 text
    int number;
};

inline constexpr std::array<PortEntry, 3> kPortEntries{{
    {"CO1", "COM1", 1},
    {"CO2", "COM2", 2},
    {"CO6", "COM6", 6},
}};

// The row for a port number, or nullptr.
const PortEntry* findPortEntry(int number);

// Why a COM entry opens nothing: what it was given cannot be used, and nothing else is opened in
// its place (another device could be another meter).
struct PortRefusal {
    enum class Kind {
        None,
        Value,        // the entry's value in the settings file
        SettingsFile, // the settings file itself cannot be read
        Variable,     // VANTREL_COM<n>
    };
    Kind kind = Kind::None;
    QString key;     // "ports/COM1" or "VANTREL_COM1"
    QString file;    // the settings file
    QString problem; // "it is not an absolute path", "it is not in the INI format"...
};

// Where the device of a COM entry comes from.
struct PortDevice {
    enum class Source { Default, Settings, Environment };
    QString path; // empty when refused
    Source source = Source::Default;
    QString variable; // "VANTREL_COM1" when the environment sets it
    PortRefusal refusal;
    // The stored value as text, also when refused (a list is joined again with commas), for the
    // Port Settings dialog to show what is there.
    QString stored;

    bool usable() const { return refusal.kind == PortRefusal::Kind::None; }
};

// /dev/ttyS<n-1> on Linux, COM<n> on Windows.
QString defaultPortDevice(int number);

// The device COM entry `number` opens: VANTREL_COM<n> when set (a USB adapter, a by-id path, the
// simulated meter's pty), else the port settings, else the default. Never the default in place
// of a value that is there but cannot be used, nor when the settings file cannot be read: the
// entry is refused instead, and explainRefusedPort() says why and how to fix it.
PortDevice resolvePortDevice(int number);
// The device path, or an empty string when the entry is refused.
inline QString portDevicePath(int number)
{
    return resolvePortDevice(number).path;
}

// The whole explanation of a refused entry, for the informative text of the "Serial Port
// Failure" box and for the command-line program: the key, the file, what is wrong and the fix.
// `entry` names it as the user chose it ("COM1").
QString explainRefusedPort(const QString& entry, const PortDevice& device);

// Why a typed device path cannot be used, or an empty string when it can: empty, not absolute
// (on Linux), longer than 4,096 bytes, or holding control characters.
QString devicePathProblem(const QString& path);

// The settings key of a COM entry ("ports/COM1").
QString portSettingsKey(int number);

// Why the settings file cannot be used as it is ("it is not in the INI format"), or an empty
// string when it can (also when it does not exist yet).
QString settingsFileProblem();

// Stores a COM entry's device in the settings file exactly as given (a by-id link stays a
// link; commas, quotes, spaces and other letters come back as written); an empty path removes
// it, so that the default applies. Returns why it could not be stored (the path cannot be a
// device, the settings file cannot be read or written), or an empty string.
QString savePortDevice(int number, const QString& path);

} // namespace vantrel
