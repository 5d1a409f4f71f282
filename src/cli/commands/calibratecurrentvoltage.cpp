// vantrel-cli calibrate current-voltage: the standard meter value of one phase, channel and load
// point, as "Current / Voltage Calibration" sends it.
#include "cli/clitexts.h"
#include "cli/subcommand.h"

#include <utility>

namespace vantrel::cli {
namespace {

constexpr Option kOptions[] = {
    {"--phase", "A|B|C", "the phase to calibrate"},
    {"--region", "10%|100%", "the load point; at 10% only the current is calibrated"},
    {"--channel", "current|voltage", "the quantity the standard value is of"},
    {"--standard", "VALUE",
     "the standard meter's value, as typed in the window's entry (6 characters at most, "
     "\"220.00\")"},
    {"--format", "text|json|csv",
     "text (default): one line per request that was answered, \"<port> TAB <outcome> TAB "
     "<request>\"; json: one object a line (port, board, time_utc, outcome, request); csv: the "
     "same columns under a header"},
};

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
    .about = "Sends the standard meter's value of one phase, channel and load point, as \"Current "
             "/ Voltage Calibration\" does. A value the window would refuse is refused here, and "
             "nothing is sent. The request is journaled before it is sent.",
    .usage = "  vantrel-cli calibrate current-voltage --port DEV --phase A|B|C --region 10%|100%\n"
             "                                        --channel current|voltage --standard VALUE "
             "[--format F]\n",
    .family = "calibration",
    .options = kOptions,
    .read = read,
};
const Registration registration(kCalibrateCurrentVoltage);

} // namespace
} // namespace vantrel::cli
