#pragma once

#include "faults.h"
#include "metermodel.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace vantrel::sim {

enum class AfterHangup {
    Exit,   // report the counts, remove the link and end
    NewPty, // open a fresh pseudo-terminal, print its path, point the link at it, go on
};

struct SimOptions {
    QString linkPath;
    bool quiet = false;
    QString logFile;
    std::uint64_t seed = 1; // of the fault choices and of the meter's own errors
    bool accurate = false;  // a meter without errors of its own
    std::array<FaultSetting, FaultKindCount> faults{};
    int hangupAfter = 0; // 0: never
    AfterHangup afterHangup = AfterHangup::Exit;
    double energyScale = 1.0;
    std::optional<std::uint8_t> status;
    Source source;
};

struct ParsedOptions {
    std::optional<SimOptions> options; // empty on error, help or version
    QString error;                     // what was wrong, for the user
    bool help = false;
    bool version = false;
};

// `arguments` holds the program name first, as QCoreApplication::arguments() does.
ParsedOptions parseSimOptions(const QStringList& arguments);

QString simHelpText();

} // namespace vantrel::sim
