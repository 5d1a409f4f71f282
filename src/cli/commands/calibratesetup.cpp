// vantrel-cli calibrate setup: the pulse constant or the working mode, as "Calibration Setup"
// sets them.
#include "cli/clitexts.h"
#include "cli/subcommand.h"

#include <utility>

namespace vantrel::cli {
namespace {

constexpr const char* kOptions[] = {"--pulse-constant", "--mode"};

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
    .usage = "  vantrel-cli calibrate setup           --port DEV (--pulse-constant N | --mode "
             "normal|calibration)\n",
    .family = "calibration",
    .options = kOptions,
    .read = read,
};
const Registration registration(kCalibrateSetup);

} // namespace
} // namespace vantrel::cli
