// vantrel-cli calibrate apparent-power: "Set Apparent", "Set" and "Close Window" of "Apparent
// Power Calibration".
#include "cli/subcommand.h"

namespace vantrel::cli {
namespace {

constexpr Option kOptions[] = {
    {"--phase", "A|B|C", "the phase to calibrate"},
    {"--region", "1..7", "the load region, as numbered in the window"},
    {"--error", "PERCENT",
     "the error rate the standard meter shows, as typed in the window's entry (\"-0.25\")"},
    {"--format", "text|json|csv",
     "text (default): one line per request that was answered, \"<port> TAB <outcome> TAB "
     "<request>\"; json: one object a line (port, board, time_utc, outcome, request); csv: the "
     "same columns under a header"},
};

bool read(OptionReader& reader, Invocation& invocation)
{
    return reader.regionAndError(calibration::ProcedureId::ApparentPower, invocation);
}

const Subcommand kCalibrateApparentPower{
    .words = {"calibrate", "apparent-power"},
    .rank = 60,
    .about = "Enters calibration for the phase's apparent power, sends the error rate of one "
             "region and leaves calibration, as \"Set Apparent\", \"Set\" and \"Close Window\" of "
             "\"Apparent Power Calibration\" do. Calibration is left even when the error rate "
             "fails. Each request is journaled before it is sent.",
    .usage = "  vantrel-cli calibrate apparent-power  --port DEV --phase A|B|C --region 1..7 "
             "--error PERCENT [--format F]\n",
    .family = "calibration",
    .options = kOptions,
    .read = read,
};
const Registration registration(kCalibrateApparentPower);

} // namespace
} // namespace vantrel::cli
