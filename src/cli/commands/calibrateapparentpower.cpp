// vantrel-cli calibrate apparent-power: "Set Apparent", "Set" and "Close Window" of "Apparent
// Power Calibration".
#include "cli/subcommand.h"

namespace vantrel::cli {
namespace {

constexpr const char* kOptions[] = {"--phase", "--region", "--error"};

bool read(OptionReader& reader, Invocation& invocation)
{
    return reader.regionAndError(calibration::ProcedureId::ApparentPower, invocation);
}

const Subcommand kCalibrateApparentPower{
    .words = {"calibrate", "apparent-power"},
    .rank = 60,
    .usage = "  vantrel-cli calibrate apparent-power  --port DEV --phase A|B|C --region 1..7 "
             "--error PERCENT\n",
    .family = "calibration",
    .options = kOptions,
    .read = read,
};
const Registration registration(kCalibrateApparentPower);

} // namespace
} // namespace vantrel::cli
