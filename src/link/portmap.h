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

// The device that COM port `number` opens: VANTREL_COM<n> when set (a USB adapter, a by-id path,
// the simulated meter's pty), otherwise /dev/ttyS<n-1> on Linux and COM<n> on Windows.
QString portDevicePath(int number);

} // namespace vantrel
