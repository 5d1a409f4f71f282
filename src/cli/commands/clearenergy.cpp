// vantrel-cli clear-energy: "Clear cumulation" of the Energy Cumulation page.
#include "cli/clitexts.h"
#include "cli/subcommand.h"

namespace vantrel::cli {
namespace {

constexpr const char* kOptions[] = {"--yes"};

bool read(OptionReader& reader, Invocation& invocation)
{
    invocation.procedure = calibration::ProcedureId::ClearEnergy;
    return reader.confirmed(text::kErasesEnergy, invocation);
}

const Subcommand kClearEnergy{
    .words = {"clear-energy"},
    .rank = 90,
    .usage = "  vantrel-cli clear-energy --port DEV --yes\n",
    .options = kOptions,
    .read = read,
};
const Registration registration(kClearEnergy);

} // namespace
} // namespace vantrel::cli
