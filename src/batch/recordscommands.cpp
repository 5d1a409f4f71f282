/*
 * Runs the commands that work on the records databases: checking the journal and setting up the
 * workshop database. runRecordsCommand picks verify or setUp; each opens the database it needs,
 * leaves the work to the records code and turns the result into an exit code. Results go to `out`,
 * failures and notices to `err` behind the program's name.
 */
#include "recordscommands.h"

#include "batchrun.h"
#include "records/chainverify.h"
#include "records/database.h"
#include "records/texts.h"
#include "records/workshopsetup.h"
#include "texts.h"

#include <QFileInfo>
#include <QIODevice>

#include <optional>

namespace vantrel::batch {

namespace {

void writeLines(QIODevice& device, const QStringList& lines)
{
    for (const QString& line : lines)
        device.write(line.toUtf8() + '\n');
}

void writeNotices(records::Database& database, QIODevice& err)
{
    // Called after verifyJournal, so notices that gathered during the check are printed too.
    for (const QString& notice : database.takeNotices())
        err.write(QByteArray(text::kProgram) + ": " + notice.toUtf8() + '\n');
}

bool isAddress(const QString& given)
{
    return given.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive) ||
           given.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive);
}

int printReport(const records::VerifyReport& report, const records::Location& location,
                QIODevice& out, QIODevice& err)
{
    // A journal that could not be read gets a different code from one that was read and found not
    // intact, so a calling script can tell the two apart.
    if (!report.readable) {
        err.write(
            QByteArray(text::kProgram) + ": " +
            records::problemText(records::text::kRecordsNotRead, location, report.fault).toUtf8() +
            '\n');
        return exitcode::kNotRecorded;
    }
    writeLines(out, report.lines());
    return report.intact() ? exitcode::kDone : exitcode::kBoardFailed;
}

int verify(const Invocation& invocation, QIODevice& out, QIODevice& err)
{
    if (!invocation.database.isEmpty()) {
        // That database on its own: a workshop's copies of every bench, or a file.
        const records::Location location =
            isAddress(invocation.database)
                ? records::Location::fromAddress(invocation.database, QStringLiteral("--database"))
                : records::Location::sqliteFile(invocation.database);
        // Tested before the Database is made, because SQLite by default creates a file that is
        // missing when it is opened. An address has no path to test.
        if (location.backend == records::Backend::Sqlite &&
            !QFileInfo::exists(location.sqlitePath)) {
            err.write(QByteArray(text::kProgram) + ": " +
                      QString::fromUtf8(text::kNoJournalYet).arg(location.sqlitePath).toUtf8() +
                      '\n');
            return exitcode::kNotRecorded;
        }
        records::Database database(location);
        const int code = printReport(records::verifyJournal(database), location, out, err);
        writeNotices(database, err);
        return code;
    }

    const records::Location local = records::localLocation();
    // Without --database a missing journal is no failure: the message goes to `out` and the code
    // is kDone, whereas a missing file named by the user ends in kNotRecorded.
    if (!QFileInfo::exists(local.sqlitePath)) {
        writeLines(out, {QString::fromUtf8(text::kNoJournalYet).arg(local.sqlitePath)});
        return exitcode::kDone;
    }
    records::Database database(local);
    const std::optional<records::Location> workshopAt = records::workshopLocation();
    // Declared outside the `if` so that the workshop database still lives while verifyJournal uses
    // the pointer to it. Without a workshop the pointer is null.
    std::optional<records::Database> workshop;
    if (workshopAt)
        workshop.emplace(*workshopAt);
    const records::VerifyReport report =
        records::verifyJournal(database, workshop ? &*workshop : nullptr);
    const int code = printReport(report, local, out, err);
    writeNotices(database, err);
    return code;
}

int setUp(const Invocation& invocation, QIODevice& out, QIODevice& err)
{
    const records::Location location =
        records::Location::fromAddress(invocation.owner, QStringLiteral("--owner"));
    records::Database owner(location);
    records::Fault fault;
    // `fault` is read only when no setup comes back.
    const std::optional<records::WorkshopSetup> setup =
        records::setUpWorkshop(owner, invocation.benchRole, fault);
    if (!setup) {
        err.write(QByteArray(text::kProgram) + ": " +
                  records::problemText(text::kSetupFailed, location, fault).toUtf8() + '\n');
        return exitcode::kNotRecorded;
    }
    writeLines(out, setup->lines);
    return exitcode::kDone;
}

} // namespace

bool isRecordsCommand(Command command)
{
    // Keep in step with the switch in runRecordsCommand: a command named here without a case there
    // ends in kUsage.
    return command == Command::JournalVerify || command == Command::DatabaseSetup;
}

int runRecordsCommand(const Invocation& invocation, QIODevice& out, QIODevice& err)
{
    switch (invocation.command) {
    case Command::JournalVerify:
        return verify(invocation, out, err);
    case Command::DatabaseSetup:
        return setUp(invocation, out, err);
    default:
        return exitcode::kUsage;
    }
}

} // namespace vantrel::batch
