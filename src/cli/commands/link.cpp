// vantrel-cli link: the link check on every board.
#include "cli/plan.h"
#include "cli/subcommand.h"

namespace vantrel::cli {
namespace {

// Supplies a fixed plan of one plain request, 'A', whatever the invocation holds. The command has
// no run() of its own: it is registered with this plan and its options, and the shared batch run
// carries it out.
Plan plan(const Invocation&)
{
    return {{{requests::plain('A'), {}, -1}}, {}};
}

constexpr Option kOptions[] = {
    {"--format", "text|json|csv",
     "text (default): one line per request that was answered, \"<port> TAB <outcome> TAB "
     "<request>\"; json: one object a line (port, board, time_utc, outcome, request); csv: the "
     "same columns under a header"},
};

const Subcommand kLink{
    .words = {"link"},
    .rank = 20,
    .about = "Sends the link check to every board and prints what each answered, as \"Link Check\" "
             "does.",
    .usage = "  vantrel-cli link      --port DEV [--format text|json|csv]\n",
    .options = kOptions,
    .plan = plan,
};
const Registration registration(kLink);

} // namespace
} // namespace vantrel::cli
