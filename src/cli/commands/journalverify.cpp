// vantrel-cli journal verify: checks the journal's hash chains, in this bench's own file and its
// workshop copy, or in one database given.
#include "cli/clitexts.h"
#include "cli/subcommand.h"
#include "records/chainverify.h"
#include "records/database.h"
#include "records/problems.h"
#include "records/records.h"
#include "records/recordstexts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>

#include <cstdio>
#include <cstdlib>

namespace vantrel::cli {
namespace {

// Checks either the bench's own journal with its workshop copy, or a single database named by the
// user. verify() chooses the location and opens the records for it, and checked() starts the check
// and runs the event loop until the report comes. printReport() then writes the report and turns
// it into the exit code, which is kept while the records shut down.
constexpr Option kOptions[] = {
    {"--database", "ADDRESS|FILE",
     "check this database on its own: a workshop database (postgresql://...) or an SQLite file"},
};

bool read(OptionReader& reader, Invocation& invocation)
{
    if (const QString* database = reader.value("--database")) {
        // An empty value is refused because verify() reads an empty database as "option not
        // given". A script passing an unset variable would otherwise check the bench's own journal
        // instead.
        if (database->trimmed().isEmpty())
            return reader.error(
                QString::fromUtf8(text::kEmptyValue).arg(QStringLiteral("--database")));
        invocation.database = database->trimmed();
    }
    return true;
}

// Looks at the start of the text alone, in either case: "PostgreSQL:" makes an address, and what
// matches neither prefix is taken as a file path. Both tests are needed, since "postgresql:" does
// not begin with "postgres:".
bool isAddress(const QString& given)
{
    return given.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive) ||
           given.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive);
}

// A report that could not be read gives a message and kNotRecorded. A readable one is printed
// whether or not the chains match, and a mismatch shows in the exit code as kBoardFailed.
int printReport(const records::VerifyReport& report, const records::Location& location,
                QIODevice& out, QIODevice& err)
{
    if (!report.readable) {
        writeMessage(err,
                     records::problemText(records::text::kRecordsNotRead, location, report.fault));
        return exitcode::kNotRecorded;
    }
    writeLines(out, report.lines());
    return report.intact() ? exitcode::kDone : exitcode::kBoardFailed;
}

// Runs the check on the records' workshop thread, under its deadline: a workshop server that
// stops answering cannot hold the command for ever.
int checked(records::Records& records, const records::Location& location, bool alone,
            QIODevice& out, QIODevice& err)
{
    // Stays kNotRecorded if the event loop ends before a report has arrived.
    int code = exitcode::kNotRecorded;
    QObject context;
    // The result travels in code and the loop's own return value is ignored. The report has to be
    // delivered by the running loop, because exit() does nothing before exec() has started.
    const auto print = [&](const records::VerifyReport& report) {
        code = printReport(report, location, out, err);
        QCoreApplication::exit(0);
    };
    if (alone)
        records.verifyDatabase(location, &context, print);
    else
        records.verify(&context, print);
    QCoreApplication::exec();
    if (!records.shutdown()) {
        // A server that was cut off may still hold its thread: the exit ends it.
        std::fflush(nullptr);
        // _Exit() runs no destructors and flushes no streams, hence the flush above it.
        std::_Exit(code);
    }
    return code;
}

int verify(const Invocation& invocation, QIODevice& out, QIODevice& err)
{
    if (!invocation.database.isEmpty()) {
        // That database on its own: a workshop's copies of every bench, or a file.
        const records::Location location =
            isAddress(invocation.database)
                ? records::Location::fromAddress(invocation.database, QStringLiteral("--database"))
                : records::Location::sqliteFile(invocation.database);
        // File existence can be tested for SQLite alone; a server that cannot be reached shows up
        // later as an unreadable report.
        if (location.backend == records::Backend::Sqlite &&
            !QFileInfo::exists(location.sqlitePath)) {
            writeMessage(err, QString::fromUtf8(text::kNoJournalYet).arg(location.sqlitePath));
            return exitcode::kNotRecorded;
        }
        records::Records records({location, std::nullopt, QString::fromLatin1(text::kProgram)});
        return checked(records, location, true, out, err);
    }

    const records::Location local = records::localLocation();
    if (!QFileInfo::exists(local.sqlitePath)) {
        // A bench that has recorded nothing yet has nothing to verify, so this counts as success,
        // unlike a missing file named with --database.
        writeLines(out, {QString::fromUtf8(text::kNoJournalYet).arg(local.sqlitePath)});
        return exitcode::kDone;
    }
    records::Records records(
        {local, records::workshopLocation(), QString::fromLatin1(text::kProgram)});
    // Connected before the check starts, so that notices raised during it reach stderr.
    QObject::connect(&records, &records::Records::notice, &records,
                     [&err](const QString& notice) { writeMessage(err, notice); });
    return checked(records, local, false, out, err);
}

int run(const Invocation& invocation, const Environment& environment)
{
    return verify(invocation, *environment.out, *environment.err);
}

const Subcommand kJournalVerify{
    .words = {"journal", "verify"},
    .rank = 100,
    .about = "Checks the journal's hash chain in this bench's own file and, when a workshop "
             "database is configured and answers, compares it with the copy there. Prints the "
             "first row that does not match, or the rows checked and the head of each chain. The "
             "result is kept for 'journal status'.",
    .usage = "  vantrel-cli journal verify [--database ADDRESS|FILE]\n",
    .family = "journal",
    .target = Target::Records,
    .options = kOptions,
    .read = read,
    .run = run,
};
const Registration registration(kJournalVerify);

} // namespace
} // namespace vantrel::cli
