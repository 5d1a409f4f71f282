// vantrel-cli calibrate phase-lag: the opening and "Set" of "Phase Lag Calibration".
#include "cli/subcommand.h"

namespace vantrel::cli {
namespace {

constexpr Option kOptions[] = {
    {"--phase", "A|B|C", "the phase to calibrate"},
    {"--region", "1..7", "the load region, as numbered in the window"},
    {"--error", "VALUE",
     "the phase error the standard meter shows, as typed in the window's entry"},
    {"--format", "text|json|csv",
     "text (default): one line per request that was answered, \"<port> TAB <outcome> TAB "
     "<request>\"; json: one object a line (port, board, time_utc, outcome, request); csv: the "
     "same columns under a header"},
};

bool read(OptionReader& reader, Invocation& invocation)
{
    return reader.regionAndError(calibration::ProcedureId::PhaseLag, invocation);
}

const Subcommand kCalibratePhaseLag{
    .words = {"calibrate", "phase-lag"},
    .rank = 70,
    .about = "Enters phase lag calibration for the phase and sends the error of one region, as "
             "\"Phase Lag Calibration\" does when it opens and on \"Set\". Each request is "
             "journaled before it is sent.",
    .usage = "  vantrel-cli calibrate phase-lag       --port DEV --phase A|B|C --region 1..7 "
             "--error VALUE [--format F]\n",
    .family = "calibration",
    .options = kOptions,
    .read = read,
};
const Registration registration(kCalibratePhaseLag);

} // namespace
} // namespace vantrel::cli
