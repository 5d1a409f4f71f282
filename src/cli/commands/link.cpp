// vantrel-cli link: the link check on every board.
#include "cli/plan.h"
#include "cli/subcommand.h"

namespace vantrel::cli {
namespace {

Plan plan(const Invocation&)
{
    return {{{requests::plain('A'), {}, -1}}, {}};
}

const Subcommand kLink{
    .words = {"link"},
    .rank = 20,
    .usage = "  vantrel-cli link      --port DEV\n",
    .plan = plan,
};
const Registration registration(kLink);

} // namespace
} // namespace vantrel::cli
