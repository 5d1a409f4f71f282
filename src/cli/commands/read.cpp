// vantrel-cli read PAGE: polls a page of the page catalogue on every board.
#include "acquisition/pagecatalogue.h"
#include "acquisition/pollcycle.h"
#include "calibration/numberentry.h"
#include "cli/clitexts.h"
#include "cli/subcommand.h"
#include "feedback/echo.h"

#include <algorithm>
#include <utility>

namespace vantrel::cli {
namespace {

// Turns the page name and the polling options into an invocation; the polling itself happens in
// the shared batch run. page() looks the operand up in the page catalogue and stores its name and
// id, and read() checks the count and the interval. Neither talks to a board, so a wrong word or
// value is refused before any request is sent.
constexpr Option kOptions[] = {
    {"--count", "N",
     "polls of each board, from 1 to 1000000 (default 1); 0 polls until Ctrl-C or SIGTERM, which "
     "finish the exchange in flight and exit 130 or 143"},
    {"--interval", "0.5|1|2|5",
     "seconds from one poll's start to the next, the window's refresh speeds (default 1)"},
    {"--format", "text|json|csv",
     "text (default): one line per box, \"<local time> TAB [<port> TAB] <caption> TAB <text>\", "
     "the port when several are polled; json: one object a line with port, board, time_utc, page, "
     "the texts under values and the numbers they show under numbers; csv: port, board, time_utc "
     "and one column per box under a header"},
};

// The name must match a catalogue entry exactly, including upper and lower case. A missing word is
// handled first, since the search dereferences it.
bool page(const QString* word, OptionReader& reader, Invocation& invocation)
{
    if (word == nullptr)
        return reader.error(QString::fromUtf8(text::kMissingPage).arg(pageNames()));
    const auto* found = std::find_if(
        catalogue::kPages.begin(), catalogue::kPages.end(),
        [&](const catalogue::Page& p) { return *word == QLatin1String(p.commandLineName); });
    if (found == catalogue::kPages.end())
        return reader.error(QString::fromUtf8(text::kUnknownPage).arg(echo(*word), pageNames()));
    invocation.pageName = *word;
    invocation.pageId = found->pageId;
    return true;
}

bool read(OptionReader& reader, Invocation& invocation)
{
    // The range has to include 0, which stands for polling without end.
    if (!reader.wholeNumber("--count", 0, 1000000, invocation.count))
        return false;
    if (const QString* v = reader.value("--interval")) {
        // The window's refresh speeds only.
        const std::optional<double> seconds = parseDecimal(*v);
        // Compares in milliseconds: "0.5" becomes 500.0 and matches the row with 500, while "3"
        // becomes 3000.0 and matches none. Exact comparison works because the offered speeds have
        // exact binary values. Text that is no number also ends at the table's end, so one refusal
        // covers both cases.
        const auto* speed =
            seconds
                ? std::find_if(std::begin(kRefreshSpeeds), std::end(kRefreshSpeeds),
                               [&](const RefreshSpeedRow& r) {
                                   return *seconds * 1000.0 == static_cast<double>(r.intervalMs);
                               })
                : std::end(kRefreshSpeeds);
        if (speed == std::end(kRefreshSpeeds))
            return reader.error(
                QString::fromUtf8(text::kBadValue)
                    .arg(QStringLiteral("--interval"), echo(*v), QStringLiteral("0.5|1|2|5")));
        invocation.intervalMs = speed->intervalMs;
    }
    return true;
}

// Sets polls and neither plan nor run, so the page id, count and interval in the invocation are
// what this command hands on.
const Subcommand kRead{
    .words = {"read"},
    .rank = 30,
    .about = "Polls PAGE on every board as the window polls it, retrying after a time-out as the "
             "window does, and prints every box's text as the window shows it. PAGE: @PAGES@.",
    .usage = "  vantrel-cli read PAGE --port DEV [--count N] [--interval 0.5|1|2|5] [--format "
             "text|json|csv]\n",
    .options = kOptions,
    .operand = page,
    .read = read,
    .polls = true,
};
const Registration registration(kRead);

} // namespace
} // namespace vantrel::cli
