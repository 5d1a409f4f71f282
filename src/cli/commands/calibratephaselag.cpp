// vantrel-cli calibrate phase-lag: the opening and "Set" of "Phase Lag Calibration".
#include "cli/subcommand.h"

namespace vantrel::cli {
namespace {

constexpr const char* kOptions[] = {"--phase", "--region", "--error"};

bool read(OptionReader& reader, Invocation& invocation)
{
    return reader.regionAndError(calibration::ProcedureId::PhaseLag, invocation);
}

const Subcommand kCalibratePhaseLag{
    .words = {"calibrate", "phase-lag"},
    .rank = 70,
    .usage = "  vantrel-cli calibrate phase-lag       --port DEV --phase A|B|C --region 1..7 "
             "--error VALUE\n",
    .family = "calibration",
    .options = kOptions,
    .read = read,
};
const Registration registration(kCalibratePhaseLag);

} // namespace
} // namespace vantrel::cli
