// vantrel-cli --help, -h and help [COMMAND]: the usage of every subcommand and what they share,
// or one subcommand's help with every option explained.
#include "cli/subcommand.h"

#include <QIODevice>

namespace vantrel::cli {
namespace {

int help(const Invocation& invocation, const Environment& environment)
{
    if (environment.out != nullptr)
        environment.out->write(invocation.helpFor != nullptr
                                   ? QString::fromUtf8(commandHelp(*invocation.helpFor))
                                         .replace(QLatin1String("@PAGES@"), pageNames())
                                         .toUtf8()
                                   : usageText());
    return exitcode::kDone;
}

const Subcommand kHelp{
    .flags = {"--help", "-h"},
    .rank = 1,
    .usage = "  vantrel-cli help [COMMAND]    or    vantrel-cli COMMAND --help\n",
    .target = Target::Program,
    .run = help,
};
const Registration registration(kHelp);

} // namespace
} // namespace vantrel::cli
