// vantrel-cli journal status: where the records are, what waits for the workshop, whether it
// answers, and the last check of the journal.
#include "cli/clitexts.h"
#include "cli/output.h"
#include "cli/recordsrun.h"
#include "cli/subcommand.h"
#include "records/database.h"
#include "records/records.h"

#include <QFileInfo>
#include <QIODevice>

namespace vantrel::cli {
namespace {

// Prints the state of the records as text lines or as one JSON object. read() settles the format,
// then run() makes sure the bench's own file exists, opens the records and asks for their status.
// The answer arrives in a callback, which hands it with the file's location to asText() or
// asJson(), writes the bytes and ends the command through finish().
constexpr Option kOptions[] = {
    {"--format", "text|json", "text (default): one line per fact; json: one object"},
};

bool read(OptionReader& reader, Invocation& invocation)
{
    if (!reader.format(invocation))
        return false;
    // The shared format() also knows csv, so it is refused here. run() treats whatever is not Json
    // as text and would otherwise answer a csv request with text lines.
    if (invocation.format == OutputFormat::Csv)
        return reader.error(QString::fromUtf8(text::kBadValue)
                                .arg(QStringLiteral("--format"), QStringLiteral("csv"),
                                     QStringLiteral("text|json")));
    return true;
}

QString tr(const char* pattern)
{
    return QString::fromUtf8(pattern);
}

QByteArray asText(const records::Location& local, const records::RecordsStatus& status)
{
    const records::CopyStatus& copy = status.copy;
    QStringList lines{tr(text::kStatusDatabase).arg(local.describe())};
    if (!copy.configured) {
        lines << tr(text::kStatusNoWorkshop);
    } else {
        lines << tr(text::kStatusWorkshop).arg(copy.workshop);
        lines << (copy.reachable ? tr(text::kStatusAnswers)
                                 : tr(text::kStatusDoesNotAnswer).arg(oneLine(copy.problem)));
        // Both counts must be zero: 0 entries with 3 rows still gets the pending line.
        if (copy.pendingEntries == 0 && copy.pendingRows == 0) {
            lines << tr(text::kStatusNothingPending);
        } else {
            // The counts need two arg() calls, because arg(number, number) would take the second
            // one as a field width.
            lines << tr(text::kStatusPending).arg(copy.pendingEntries).arg(copy.pendingRows);
            if (copy.oldestPendingUtcMs)
                lines << tr(text::kStatusOldest).arg(localText(*copy.oldestPendingUtcMs));
        }
    }
    // The read problem is tested first, so that a last result that cannot be read is not shown as
    // a journal that was never verified.
    if (!status.lastVerifyProblem.isEmpty())
        lines << tr(text::kStatusVerifyUnreadable).arg(status.lastVerifyProblem);
    else if (!status.lastVerify)
        lines << tr(text::kStatusNeverVerified);
    else
        lines << tr(text::kStatusLastVerify)
                     .arg(localText(status.lastVerify->atUtcMs), status.lastVerify->result);
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + '\n';
    return out;
}

// Writes the same keys in every state and puts null where a value does not apply. Without a
// workshop pending_entries is null, while 0 means that a configured one lacks nothing.
QByteArray asJson(const records::Location& local, const records::RecordsStatus& status)
{
    const records::CopyStatus& copy = status.copy;
    const auto orNull = [](bool present, const QByteArray& value) {
        return present ? value : QByteArray("null");
    };
    // Both arguments of orNull() are evaluated before it chooses, so the absent time needs
    // value_or(0). Dereferencing the empty optional would be undefined even though the result is
    // dropped.
    QByteArray out =
        "{\"database\":" + jsonString(local.describe()) +
        ",\"workshop\":" + orNull(copy.configured, jsonString(copy.workshop)) +
        ",\"workshop_answers\":" + orNull(copy.configured, copy.reachable ? "true" : "false") +
        ",\"workshop_problem\":" +
        orNull(!copy.problem.isEmpty(), jsonString(oneLine(copy.problem))) +
        ",\"pending_entries\":" + orNull(copy.configured, QByteArray::number(copy.pendingEntries)) +
        ",\"pending_rows\":" + orNull(copy.configured, QByteArray::number(copy.pendingRows)) +
        ",\"oldest_pending_utc\":" +
        orNull(copy.oldestPendingUtcMs.has_value(),
               jsonString(utcText(copy.oldestPendingUtcMs.value_or(0))));
    out += ",\"last_verify\":";
    if (status.lastVerify) {
        out += "{\"time_utc\":" + jsonString(utcText(status.lastVerify->atUtcMs)) +
               ",\"intact\":" + (status.lastVerify->intact ? "true" : "false") +
               ",\"result\":" + jsonString(status.lastVerify->result) + '}';
    } else {
        out += "null";
    }
    out += ",\"last_verify_problem\":" +
           orNull(!status.lastVerifyProblem.isEmpty(), jsonString(status.lastVerifyProblem)) +
           "}\n";
    return out;
}

int run(const Invocation& invocation, const Environment& environment)
{
    QIODevice& out = *environment.out;
    QIODevice& err = *environment.err;
    const records::Location local = records::localLocation();
    // A missing file is an error here, with kNotRecorded, whereas 'journal verify' without
    // --database reports it on stdout and returns kDone.
    if (!QFileInfo::exists(local.sqlitePath)) {
        writeMessage(err, QString::fromUtf8(text::kNoJournalYet).arg(local.sqlitePath));
        return exitcode::kNotRecorded;
    }
    records::Records records(
        {local, records::workshopLocation(), QString::fromLatin1(text::kProgram)});
    QObject context;
    return untilAnswered(records, [&](std::function<void(int)> finish) {
        // finish is copied because it is a parameter of the outer lambda and may be gone when the
        // status arrives.
        records.readStatus(&context, [&, finish](const records::RecordsStatus& status) {
            out.write(invocation.format == OutputFormat::Json ? asJson(local, status)
                                                              : asText(local, status));
            // The exit code says that the status was read, not that it is good. A workshop that
            // does not answer or a failed last check still gives kDone, so a script has to look at
            // the output.
            finish(exitcode::kDone);
        });
    });
}

const Subcommand kJournalStatus{
    .words = {"journal", "status"},
    .rank = 105,
    .about = "Says which database the journal is in, whether a workshop database is configured and "
             "answers, how many entries it does not hold yet and the oldest of them, and when the "
             "journal was last verified, with the result. Nothing is copied or changed.",
    .usage = "  vantrel-cli journal status [--format text|json]\n",
    .family = "journal",
    .target = Target::Records,
    .options = kOptions,
    .read = read,
    .run = run,
};
const Registration registration(kJournalStatus);

} // namespace
} // namespace vantrel::cli
