// vantrel-cli --help: the usage of every subcommand and what they share.
#include "cli/subcommand.h"

#include <QIODevice>

namespace vantrel::cli {
namespace {

int help(const Invocation&, const Environment& environment)
{
    if (environment.out != nullptr)
        environment.out->write(usageText());
    return exitcode::kDone;
}

const Subcommand kHelp{.flags = {"--help", "-h"}, .target = Target::Program, .run = help};
const Registration registration(kHelp);

} // namespace
} // namespace vantrel::cli
