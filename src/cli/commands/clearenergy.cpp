// vantrel-cli clear-energy: "Clear cumulation" of the Energy Cumulation page.
#include "cli/clitexts.h"
#include "cli/subcommand.h"

namespace vantrel::cli {
namespace {

// Turns the command line into a request for the ClearEnergy procedure. The table below sets no run
// function, so this code itself sends nothing and only fills the Invocation.
constexpr Option kOptions[] = {
    {"--yes", nullptr,
     "confirms that the energy registers are to be erased; without it nothing is sent"},
    {"--format", "text|json|csv",
     "text (default): one line per request that was answered, \"<port> TAB <outcome> TAB "
     "<request>\"; json: one object a line (port, board, time_utc, outcome, request); csv: the "
     "same columns under a header"},
};

bool read(OptionReader& reader, Invocation& invocation)
{
    // Stored before the confirmation is asked for, so confirmed() already gets an invocation that
    // names its procedure. The result of confirmed() then decides alone whether read() succeeds.
    invocation.procedure = calibration::ProcedureId::ClearEnergy;
    return reader.confirmed(text::kErasesEnergy, invocation);
}

const Subcommand kClearEnergy{
    .words = {"clear-energy"},
    .rank = 90,
    .about = "Clears the energy registers, as \"Clear cumulation\" of the Energy Cumulation page "
             "does. The request is journaled before it is sent.",
    .usage = "  vantrel-cli clear-energy --port DEV --yes [--format text|json|csv]\n",
    .options = kOptions,
    .read = read,
};
const Registration registration(kClearEnergy);

} // namespace
} // namespace vantrel::cli
