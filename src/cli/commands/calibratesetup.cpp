// vantrel-cli calibrate setup: the pulse constant or the working mode, as "Calibration Setup"
// sets them.
#include "cli/clitexts.h"
#include "cli/subcommand.h"

#include <utility>

namespace vantrel::cli {
namespace {

constexpr Option kOptions[] = {
    {"--pulse-constant", "N",
     "the meter's pulse constant, a whole number from 0 to 32767, as typed in the window"},
    {"--mode", "normal|calibration", "the working mode"},
    {"--format", "text|json|csv",
     "text (default): one line per request that was answered, \"<port> TAB <outcome> TAB "
     "<request>\"; json: one object a line (port, board, time_utc, outcome, request); csv: the "
     "same columns under a header"},
};

bool read(OptionReader& reader, Invocation& invocation)
{
    if (reader.has("--pulse-constant") == reader.has("--mode"))
        return reader.error(QString::fromUtf8(text::kSetupNeedsOne));
    if (const QString* v = reader.value("--pulse-constant"))
        invocation.pulseConstant = *v;
    static constexpr std::pair<const char*, int> kModes[] = {{"normal", 1}, {"calibration", 0}};
    int mode = 0;
    if (!reader.choice("--mode", kModes, mode))
        return false;
    if (reader.has("--mode"))
        invocation.workingMode = static_cast<std::int16_t>(mode);
    invocation.procedure = calibration::ProcedureId::Setup;
    return true;
}

const Subcommand kCalibrateSetup{
    .words = {"calibrate", "setup"},
    .rank = 40,
    .about = "Sets the pulse constant or the working mode (one of them), as \"Calibration Setup\" "
             "does. The request is journaled before it is sent.",
    .usage = "  vantrel-cli calibrate setup           --port DEV (--pulse-constant N | --mode "
             "normal|calibration) [--format F]\n",
    .family = "calibration",
    .options = kOptions,
    .read = read,
};
const Registration registration(kCalibrateSetup);

} // namespace
} // namespace vantrel::cli
