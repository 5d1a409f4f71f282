#pragma once

#include <QLoggingCategory>

// The programs' logging categories. Each can be switched with QT_LOGGING_RULES, for example
// "vantrel.records=false" or "vantrel.line.debug=true". Debug messages are off by default: that
// is the only level at which a frame may be logged.
namespace vantrel::log {

Q_DECLARE_LOGGING_CATEGORY(lcLine)     // vantrel.line: the serial line and its requests
Q_DECLARE_LOGGING_CATEGORY(lcRecords)  // vantrel.records: the journal and recorded readings
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // vantrel.settings: a setting that cannot be used
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)  // vantrel.display: the window's display
Q_DECLARE_LOGGING_CATEGORY(lcCli)      // vantrel.cli: what vantrel-cli says on stderr
Q_DECLARE_LOGGING_CATEGORY(lcMeterSim) // vantrel.meter-sim: the simulated meter's events

} // namespace vantrel::log
