// vantrel-cli ports: the serial ports present.
#include "cli/ports.h"
#include "cli/clitexts.h"
#include "cli/subcommand.h"

#include <QIODevice>

namespace vantrel::cli {
namespace {

// Lists the serial ports through a PortLister and writes them in the chosen format. read() reduces
// the two ways of asking for JSON to one format value, which is all that run() looks at.
constexpr Option kOptions[] = {
    {"--format", "text|json|csv",
     "text (default): device, by-id path, description, manufacturer, serial number, tab-separated; "
     "json: one object a line; csv: the same columns under a header"},
    {"--json", nullptr, "the same as --format json"},
};

bool read(OptionReader& reader, Invocation& invocation)
{
    if (!reader.format(invocation))
        return false;
    // The first way of asking for JSON, kept for the scripts that use it.
    invocation.json = reader.has("--json");
    // --json with --format csv is a contradiction and is refused, while --json with --format json
    // passes. The test for --format keeps the default text format from counting as a conflict when
    // --json stands alone.
    if (invocation.json && reader.has("--format") && invocation.format != OutputFormat::Json)
        return reader.error(QString::fromUtf8(text::kJsonAndFormat));
    if (invocation.json)
        invocation.format = OutputFormat::Json;
    return true;
}

int run(const Invocation& invocation, const Environment& environment)
{
    const SystemPortLister system;
    // A lister in the environment replaces the system's own. system is a local of run() so that
    // the reference stays valid until the output is written.
    const PortLister& lister = environment.lister != nullptr ? *environment.lister : system;
    if (environment.out != nullptr)
        environment.out->write(portsOutput(lister.ports(), invocation.format));
    return exitcode::kDone;
}

const Subcommand kPorts{
    .words = {"ports"},
    .rank = 10,
    .about = "Lists the serial ports present, with the stable /dev/serial/by-id path of each where "
             "there is one.",
    .usage = "  vantrel-cli ports [--format text|json|csv]\n",
    .target = Target::Program,
    .options = kOptions,
    .read = read,
    .run = run,
};
const Registration registration(kPorts);

} // namespace
} // namespace vantrel::cli
