// vantrel-cli --version and -V.
#include "cli/clitexts.h"
#include "cli/subcommand.h"

#include <QIODevice>

namespace vantrel::cli {
namespace {

// Writes the program's name and version on one line, or nothing when there is no output device,
// and succeeds either way. It is registered under flags and has no command word.
int version(const Invocation&, const Environment& environment)
{
    if (environment.out != nullptr)
        environment.out->write(QByteArray(text::kProgram) + ' ' + QByteArray(VANTREL_VERSION) +
                               '\n');
    return exitcode::kDone;
}

const Subcommand kVersion{
    .flags = {"--version", "-V"},
    .rank = 2,
    .usage = "  vantrel-cli --version | -V\n",
    .target = Target::Program,
    .run = version,
};
const Registration registration(kVersion);

} // namespace
} // namespace vantrel::cli
