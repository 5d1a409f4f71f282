// vantrel-cli ports: the serial ports present.
#include "cli/ports.h"
#include "cli/subcommand.h"

#include <QIODevice>

namespace vantrel::cli {
namespace {

constexpr const char* kOptions[] = {"--json"};

bool read(OptionReader& reader, Invocation& invocation)
{
    invocation.json = reader.has("--json");
    return true;
}

int run(const Invocation& invocation, const Environment& environment)
{
    const SystemPortLister system;
    const PortLister& lister = environment.lister != nullptr ? *environment.lister : system;
    if (environment.out != nullptr)
        environment.out->write(portsOutput(lister.ports(), invocation.json));
    return exitcode::kDone;
}

const Subcommand kPorts{
    .words = {"ports"},
    .rank = 10,
    .usage = "  vantrel-cli ports [--json]\n",
    .target = Target::Program,
    .options = kOptions,
    .read = read,
    .run = run,
};
const Registration registration(kPorts);

} // namespace
} // namespace vantrel::cli
