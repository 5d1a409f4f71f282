// vantrel-cli calibrate current-voltage: the standard meter value of one phase, channel and load
// point, as "Current / Voltage Calibration" sends it.
#include "cli/clitexts.h"
#include "cli/subcommand.h"

#include <utility>

namespace vantrel::cli {
namespace {

constexpr const char* kOptions[] = {"--phase", "--region", "--channel", "--standard"};

bool read(OptionReader& reader, Invocation& invocation)
{
    if (!reader.require({"--phase", "--region", "--channel", "--standard"}) ||
        !reader.phaseAndRegion(true, invocation))
        return false;
    static constexpr std::pair<const char*, int> kChannels[] = {{"current", 0}, {"voltage", 1}};
    int channel = 0;
    if (!reader.choice("--channel", kChannels, channel))
        return false;
    invocation.channel = static_cast<std::int16_t>(channel);
    // The window disables the voltage channel at 10%.
    if (invocation.region == 1 && invocation.channel == 1)
        return reader.error(QString::fromUtf8(text::kVoltageAt10));
    invocation.value = *reader.value("--standard");
    invocation.procedure = calibration::ProcedureId::CurrentVoltage;
    return true;
}

const Subcommand kCalibrateCurrentVoltage{
    .words = {"calibrate", "current-voltage"},
    .rank = 50,
    .usage = "  vantrel-cli calibrate current-voltage --port DEV --phase A|B|C --region 10%|100%\n"
             "                                        --channel current|voltage --standard VALUE\n",
    .family = "calibration",
    .options = kOptions,
    .read = read,
};
const Registration registration(kCalibrateCurrentVoltage);

} // namespace
} // namespace vantrel::cli
