/*
 * Defines the logging categories, each with QtInfoMsg as its threshold, so debug messages need a
 * logging rule to appear.
 */
#include "categories.h"

namespace vantrel::log {

Q_LOGGING_CATEGORY(lcLine, "vantrel.line", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRecords, "vantrel.records", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "vantrel.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDisplay, "vantrel.display", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCli, "vantrel.cli", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeterSim, "vantrel.meter-sim", QtInfoMsg)

} // namespace vantrel::log
