// vantrel-cli report: the calibration report of one board's run, as a PDF or as CSV or JSON on
// stdout, with a report number that the same board and run keep.
#include "calibration/numberentry.h"
#include "cli/clitexts.h"
#include "cli/output.h"
#include "cli/recordsrun.h"
#include "cli/subcommand.h"
#include "cli/when.h"
#include "feedback/echo.h"
#include "log/categories.h"
#include "records/boardidentity.h"
#include "records/processstamp.h"
#include "records/records.h"
#include "settings/places.h"
#include "verification/reportoutput.h"

#include <QDateTime>
#include <QIODevice>
#include <QSysInfo>

namespace vantrel::cli {
namespace {

// Builds the calibration report of one board over one span of time and writes it as a PDF, CSV or
// JSON. read() checks the options, and run() loads the report settings and opens the records. The
// rest is a chain of callbacks: find the span, fetch the board's run, get a report number, write.
// They share from, until and boardRun, each filled before the step that reads it, and a step that
// fails ends the chain through finish() with its exit code.
constexpr Option kOptions[] = {
    {"--board", "ID", "the board identity the report is about, as the journal records it"},
    {"--since", "T",
     "the run's first moment: an ISO 8601 date or time (2026-03-01, 2026-03-01T14:05, 14:05), "
     "local unless it ends in Z or an offset. Without --since and --until, the run is the last "
     "local calendar day on which the board has entries"},
    {"--until", "T",
     "the moment after the run (a date alone takes the whole of that day); without it, now"},
    {"--pdf", "FILE", "writes the report as a PDF (A4 portrait) to FILE"},
    {"--format", "csv|json",
     "the report on stdout instead: csv, one row per point under a header; json, everything"},
    {"--operator", "NAME", "the operator named on the report (default: the user's login name)"},
    {"--ambient", "CELSIUS", "the ambient temperature stated on the report (default: none)"},
};

bool read(OptionReader& reader, Invocation& invocation)
{
    if (!reader.require({"--board"}))
        return false;
    records::JournalFilter& run = invocation.journalFilter;
    const QString& board = *reader.value("--board");
    // An empty identity is refused here even if boardIdentityProblem() has no complaint about it,
    // and then gets words of its own.
    if (const QString why = records::boardIdentityProblem(board); !why.isEmpty() || board.isEmpty())
        return reader.error(
            QString::fromUtf8(text::kBadIdentity)
                .arg(echo(board), why.isEmpty() ? QStringLiteral("it is empty") : why)
                .arg(records::kLongestBoardIdentity));
    run.boardIdentity = board;
    // A date alone means the start of its day for --since and the end for --until, so the same
    // date in both gives that whole day.
    if (!reader.time("--since", DayEdge::Start, run.fromUtcMs) ||
        !reader.time("--until", DayEdge::End, run.untilUtcMs))
        return false;
    // The span includes its start and excludes its end, so equal moments hold nothing. The test
    // needs both limits; run() fills in a missing one.
    if (run.fromUtcMs && run.untilUtcMs && *run.untilUtcMs <= *run.fromUtcMs)
        return reader.error(QString::fromUtf8(text::kEmptyTimeSpan));
    const QString* pdf = reader.value("--pdf");
    const QString* format = reader.value("--format");
    // Exactly one of the two must be given. The comparison is true both when both are absent and
    // when both are present, and either case is refused.
    if ((pdf == nullptr) == (format == nullptr))
        return reader.error(QString::fromUtf8(text::kPdfOrFormat));
    if (pdf != nullptr) {
        // run() takes an empty reportPdf as the sign to write to stdout, so an empty file name
        // must not get through.
        if (pdf->isEmpty())
            return reader.error(QString::fromUtf8(text::kPdfOrFormat));
        invocation.reportPdf = *pdf;
    } else {
        // Has its own list instead of the shared format(), because a report has no text form.
        // choice() works on int, hence the casts in both directions.
        static constexpr std::pair<const char*, int> kFormats[] = {
            {"csv", int(OutputFormat::Csv)}, {"json", int(OutputFormat::Json)}};
        int chosen = int(OutputFormat::Csv);
        if (!reader.choice("--format", kFormats, chosen))
            return false;
        invocation.format = static_cast<OutputFormat>(chosen);
    }
    // A name made of spaces becomes empty here, and run() then uses the login name.
    if (const QString* name = reader.value("--operator"))
        invocation.reportOperator = name->trimmed();
    if (const QString* ambient = reader.value("--ambient")) {
        // The number is parsed as a check and then dropped. The report gets the text as typed, so
        // "23.50" keeps its last zero.
        if (!parseDecimal(*ambient))
            return reader.error(QString::fromUtf8(text::kBadValue)
                                    .arg(QStringLiteral("--ambient"), echo(*ambient),
                                         QStringLiteral("a temperature in degrees Celsius "
                                                        "(\"23.5\")")));
        invocation.reportAmbient = ambient->trimmed();
    }
    return true;
}

int run(const Invocation& invocation, const Environment& environment)
{
    QIODevice& out = *environment.out;
    QIODevice& err = *environment.err;

    verification::ReportSettings settings;
    const std::unique_ptr<QSettings> file = places::openSettings();
    // Settings are checked before the records are opened. Each refused one gets its own message,
    // and no report is made with the remaining ones.
    if (const QStringList refused = verification::loadReportSettings(*file, settings);
        !refused.isEmpty()) {
        for (const QString& why : refused)
            writeMessage(err, why);
        return exitcode::kUsage;
    }

    const records::JournalFilter& wanted = invocation.journalFilter;
    const QString board = *wanted.boardIdentity;
    records::Records records(records::configuredRecords(QString::fromLatin1(text::kProgram)));
    QObject::connect(&records, &records::Records::notice, &records, [](const QString& notice) {
        qCWarning(log::lcRecords).noquote() << oneLine(notice);
    });
    QObject context;
    // Declared out here because the callbacks below hold references to them and run after the
    // lambdas that start them have returned.
    qint64 from = 0;
    qint64 until = 0;
    std::optional<records::BoardRun> boardRun;

    // The last step. It dereferences boardRun, so it may be called only after readRun() has stored
    // the fetched run.
    const auto write = [&](qint64 number, const std::function<void(int)>& finish) {
        verification::ReportHeader header;
        header.number = number;
        header.board = board;
        header.fromUtcMs = from;
        header.untilUtcMs = until;
        // The time of issue is taken anew on each call, even when the board and run get a number
        // they had before.
        header.issuedUtcMs = QDateTime::currentMSecsSinceEpoch();
        header.host = QSysInfo::machineHostName();
        header.operatorName =
            invocation.reportOperator.isEmpty() ? records::loginName() : invocation.reportOperator;
        header.program = QString::fromLatin1(text::kProgram);
        header.version = QStringLiteral(VANTREL_VERSION);
        header.ambient = invocation.reportAmbient;
        const verification::Report report = verification::buildReport(*boardRun, settings, header);
        // On stdout the report stands alone, with no closing message, so that a program can parse
        // it.
        if (invocation.reportPdf.isEmpty()) {
            out.write(invocation.format == OutputFormat::Json ? verification::reportJson(report)
                                                              : verification::reportCsv(report));
            finish(exitcode::kDone);
            return;
        }
        QString problem;
        if (!verification::writeReportPdf(report, invocation.reportPdf, problem)) {
            writeMessage(err, problem);
            finish(exitcode::kNotRecorded);
            return;
        }
        // The texts go in with a single arg() call. With one call each, a "%1" inside the board
        // identity or the file name would be taken as a place to fill.
        out.write(QString::fromUtf8(text::kReportWritten)
                      .arg(number)
                      .arg(board, records::utcText(from), records::utcText(until),
                           verification::overallWords(report.overall), invocation.reportPdf)
                      .toUtf8() +
                  '\n');
        finish(exitcode::kDone);
    };

    // Expects from and until to be set. The number is requested after the run has been fetched, so
    // a run that cannot be read uses none. finish arrives by reference and is copied into each
    // callback, which may outlive it.
    const auto readRun = [&](const std::function<void(int)>& finish) {
        records.fetchBoardRun(
            board, from, until, &context,
            [&, finish](std::optional<records::BoardRun> found, const QString& problem) {
                if (!found) {
                    writeMessage(err, problem);
                    finish(exitcode::kNotRecorded);
                    return;
                }
                boardRun = std::move(found);
                records.issueReportNumber(
                    board, from, until, &context,
                    [&, finish](std::optional<qint64> number, const QString& why) {
                        if (!number) {
                            writeMessage(err, why);
                            finish(exitcode::kNotRecorded);
                            return;
                        }
                        write(*number, finish);
                    });
            });
    };

    return untilAnswered(records, [&](std::function<void(int)> finish) {
        if (wanted.fromUtcMs || wanted.untilUtcMs) {
            from = wanted.fromUtcMs.value_or(0);
            // The end is exclusive, so one millisecond is added to let in an entry made right now:
            // at 1000 the span ends at 1001. A missing start becomes 0, the beginning of 1970 in
            // UTC.
            until = wanted.untilUtcMs.value_or(QDateTime::currentMSecsSinceEpoch() + 1);
            readRun(finish);
            return;
        }
        // The last local calendar day on which the board has entries.
        records.lastBoardEntry(
            board, &context, [&, finish](std::optional<qint64> newest, const QString& problem) {
                // An empty problem means that the search worked and the board has no entries,
                // which counts as a wrong argument. Otherwise the records could not be read, and
                // the exit code says so.
                if (!newest) {
                    writeMessage(err, problem.isEmpty()
                                          ? QString::fromUtf8(text::kNoBoardEntries).arg(board)
                                          : problem);
                    finish(problem.isEmpty() ? exitcode::kUsage : exitcode::kNotRecorded);
                    return;
                }
                const QDate day = QDateTime::fromMSecsSinceEpoch(*newest).toLocalTime().date();
                from = day.startOfDay().toMSecsSinceEpoch();
                // Goes to the start of the next date instead of adding 24 hours, because a day on
                // which the clocks change has 23 or 25. An entry at 14:05 on 1 March gives the
                // span from 1 March 00:00 to 2 March 00:00.
                until = day.addDays(1).startOfDay().toMSecsSinceEpoch();
                readRun(finish);
            });
    });
}

// main() compares the first argument with this same word to create the GUI application that the
// PDF needs, so a new name has to be changed there as well.
const Subcommand kReport{
    .words = {"report"},
    .rank = 130,
    .about = "The calibration report of one board's run: the points checked as found, what was "
             "written into the meter, the points checked as left, each against the limit of the "
             "accuracy class in the report settings, the verdicts, and the head of each journal "
             "chain it draws on. It gets the next report number of this bench's records, or the "
             "one the same board and run got before.",
    .usage = "  vantrel-cli report --board ID [--since T] [--until T] --pdf FILE | --format "
             "csv|json\n"
             "                     [--operator NAME] [--ambient CELSIUS]\n",
    .target = Target::Records,
    .options = kOptions,
    .read = read,
    .run = run,
};
const Registration registration(kReport);

} // namespace
} // namespace vantrel::cli
