// vantrel-cli database setup: creates or migrates the workshop database as its owner and lets the
// benches' role use it.
#include "cli/clitexts.h"
#include "cli/subcommand.h"
#include "records/database.h"
#include "records/problems.h"
#include "records/workshopsetup.h"

#include <QIODevice>

namespace vantrel::cli {
namespace {

// Splits the work into parsing and execution: read() checks the options and stores the owner
// address and role in the Invocation, and run() passes that to setUp() with the two output
// streams. setUp() does the database work, writes the result lines to out or the problem to err,
// and turns the outcome into the exit code.
constexpr Option kOptions[] = {
    {"--owner", "ADDRESS",
     "the workshop database as its owner: postgresql://OWNER@HOST[:PORT]/DATABASE (the password "
     "from ~/.pgpass, PGPASSFILE or PGPASSWORD)"},
    {"--bench-role", "NAME",
     "the PostgreSQL role the benches connect as: it may insert and read the records, nothing "
     "else"},
};

bool read(OptionReader& reader, Invocation& invocation)
{
    if (!reader.require({"--owner"}))
        return false;
    // The dereference relies on require() having refused a command line without --owner. Trimming
    // comes before the empty test, so an address of nothing but blanks is refused as well.
    invocation.owner = reader.value("--owner")->trimmed();
    if (invocation.owner.isEmpty())
        return reader.error(QString::fromUtf8(text::kEmptyValue).arg(QStringLiteral("--owner")));
    // The role is optional: left out, benchRole stays as it was and goes to setUpWorkshop() like
    // that. Given but empty it is an error, and otherwise it is taken exactly as typed, untrimmed.
    if (const QString* role = reader.value("--bench-role")) {
        if (role->isEmpty())
            return reader.error(
                QString::fromUtf8(text::kEmptyValue).arg(QStringLiteral("--bench-role")));
        invocation.benchRole = *role;
    }
    return true;
}

int setUp(const Invocation& invocation, QIODevice& out, QIODevice& err)
{
    const records::Location location =
        records::Location::fromAddress(invocation.owner, QStringLiteral("--owner"));
    records::Database owner(location);
    records::Fault fault;
    const std::optional<records::WorkshopSetup> setup =
        records::setUpWorkshop(owner, invocation.benchRole, fault);
    // The fault is read only on this path, where no setup came back.
    if (!setup) {
        writeMessage(err, records::problemText(text::kSetupFailed, location, fault));
        return exitcode::kNotRecorded;
    }
    writeLines(out, setup->lines);
    return exitcode::kDone;
}

int run(const Invocation& invocation, const Environment& environment)
{
    return setUp(invocation, *environment.out, *environment.err);
}

const Subcommand kDatabaseSetup{
    .words = {"database", "setup"},
    .rank = 110,
    .about = "Creates or migrates the workshop database's schema as its owner, and lets the "
             "benches' role use it. Run it once per workshop database, and again after an upgrade.",
    .usage = "  vantrel-cli database setup --owner ADDRESS [--bench-role NAME]\n",
    .target = Target::Records,
    .options = kOptions,
    .read = read,
    .run = run,
};
const Registration registration(kDatabaseSetup);

} // namespace
} // namespace vantrel::cli
