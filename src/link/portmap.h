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

// Where the device of a COM entry comes from.
struct PortDevice {
    enum class Source { Default, Settings, Environment };
    QString path;
    Source source = Source::Default;
    QString variable; // "VANTREL_COM1" when the environment sets it
};

// /dev/ttyS<n-1> on Linux, COM<n> on Windows.
QString defaultPortDevice(int number);

// The device COM entry `number` opens: VANTREL_COM<n> when set (a USB adapter, a by-id path, the
// simulated meter's pty), else the port settings, else the default. A settings value that
// cannot be a device path falls back to the default, said once on stderr.
PortDevice resolvePortDevice(int number);
inline QString portDevicePath(int number)
{
    return resolvePortDevice(number).path;
}

// Why a typed device path cannot be used, or an empty string when it can: empty, not absolute
// (on Linux), longer than 4,096 bytes, or holding control characters.
QString devicePathProblem(const QString& path);

// The settings key of a COM entry ("ports/COM1").
QString portSettingsKey(int number);

// Stores a COM entry's device in the settings file exactly as given (a by-id link stays a
// link); an empty path removes it, so that the default applies.
void savePortDevice(int number, const QString& path);

} // namespace vantrel
