// vantrel-cli journal list: the journal's entries, newest first, as the journal window lists
// them (with a workshop database that answers, every bench's), for scripts.
#include "cli/clitexts.h"
#include "cli/output.h"
#include "cli/ports.h"
#include "cli/recordsrun.h"
#include "cli/subcommand.h"
#include "cli/when.h"
#include "feedback/echo.h"
#include "records/boardidentity.h"
#include "records/database.h"
#include "records/records.h"
#include "records/recordstexts.h"
#include "settings/portmap.h"

#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>

#include <memory>

namespace vantrel::cli {
namespace {

// Lists journal entries page by page, so that memory use does not grow with the length of the
// journal. read() turns the options into the journal filter; run() then opens the records, asks
// for their status and starts fetchFrom(), which prints a page and asks for the next from inside
// its own callback. One EntryFormat serves the whole listing, since it holds the csv writer and
// must be finished once after the last row. The exit code travels through the finish callback,
// which has to be called on every way out of the chain.
constexpr Option kOptions[] = {
    {"--board", "ID", "only the entries of this board identity"},
    {"--port", "COMn|DEV",
     "only the entries made through this COM entry (COM1, COM2, COM6) or device path"},
    {"--since", "T",
     "only the entries made at or after T: an ISO 8601 date or time (2026-03-01, 2026-03-01T14:05, "
     "14:05), local unless it ends in Z or an offset"},
    {"--until", "T", "only the entries made before T; a date alone takes the whole of that day"},
    {"--format", "text|json|csv",
     "text (default): local time, board, COM entry or device, source, parameters, typed text, "
     "outcome (and the host when the workshop lists several benches), tab-separated; json: one "
     "object a line with every field, the frame and reply in hex; csv: every field under a header"},
};
// Entries read from the records in one go: a long journal is printed as it is read.
constexpr int kPageRows = 500;

// Checks the options in turn and stops at the first bad one. The filter is written in place, so
// after a false return it may be partly filled and must not be used.
bool read(OptionReader& reader, Invocation& invocation)
{
    records::JournalFilter& filter = invocation.journalFilter;
    int ports = 0;
    // Counts the occurrences because the filter has room for one port: a second --port is refused
    // even if it repeats the first.
    for (const OptionReader::Given& g : reader.given())
        ports += g.name == QLatin1String("--port") ? 1 : 0;
    if (ports > 1)
        return reader.error(QString::fromUtf8(text::kOptionTwice).arg(QStringLiteral("--port")));
    if (const QString* port = reader.value("--port")) {
        const QString given = port->trimmed();
        // The order matters: a known COM entry is taken first, then a COM name that is refused
        // gets its own message, and only what is left is judged as a device path. COM2 thus ends
        // in portEntry, and at most one of portEntry and devicePath is set here.
        if (const QString entry = comEntry(given); !entry.isEmpty()) {
            filter.portEntry = entry;
        } else if (const QString refusal = comNameRefusal(given); !refusal.isEmpty()) {
            return reader.error(refusal);
        } else if (const QString problem = devicePathProblem(given); !problem.isEmpty()) {
            return reader.error(QString::fromUtf8(text::kBadPort).arg(echo(given), problem));
        } else {
            filter.devicePath = given;
        }
    }
    if (const QString* board = reader.value("--board")) {
        if (const QString problem = records::boardIdentityProblem(*board); !problem.isEmpty())
            return reader.error(QString::fromUtf8(text::kBadIdentity)
                                    .arg(echo(*board), problem)
                                    .arg(records::kLongestBoardIdentity));
        filter.boardIdentity = *board;
    }
    // A bad --since ends the reading before --until is looked at. The day edges make a bare date
    // work on both sides: --since 2026-03-01 --until 2026-03-01 spans that whole day instead of
    // nothing.
    if (!reader.time("--since", DayEdge::Start, filter.fromUtcMs) ||
        !reader.time("--until", DayEdge::End, filter.untilUtcMs))
        return false;
    // Compared only when both bounds are given. Equal bounds are refused too, because the upper
    // one is exclusive: from 14:05 until 14:05 no entry could match.
    if (filter.fromUtcMs && filter.untilUtcMs && *filter.untilUtcMs <= *filter.fromUtcMs)
        return reader.error(QString::fromUtf8(text::kEmptyTimeSpan));
    return reader.format(invocation);
}

// One entry in each format: every field in json and csv (the frame and reply in hex), what the
// journal window shows first in text.
class EntryFormat {
public:
    // The csv header is written on construction, so a listing without entries still yields a
    // header row. The stream is kept by reference and must outlive this object.
    EntryFormat(OutputFormat format, QIODevice& out) : m_format(format), m_out(out)
    {
        if (m_format == OutputFormat::Csv) {
            m_csv = std::make_unique<records::CsvWriter>(m_out);
            m_csv->writeRow(records::journalCsvHeader() +
                            QStringList{QStringLiteral("uid"), QStringLiteral("db_id"),
                                        QStringLiteral("chain_seq"),
                                        QStringLiteral("awaiting_copy")});
        }
    }

    // The severalBenches flag changes the text format alone; json carries the host on every line
    // regardless.
    void write(const records::JournalRow& row, bool severalBenches)
    {
        switch (m_format) {
        case OutputFormat::Text:
            writeText(row, severalBenches);
            break;
        case OutputFormat::Json:
            writeJson(row);
            break;
        case OutputFormat::Csv:
            // These four values must keep the order of the four names the constructor appends to
            // the header, or the columns shift. m_csv is set whenever the format is Csv.
            m_csv->writeRow(
                records::journalCsvRow(row) +
                QStringList{row.uid, row.dbId, QString::number(row.chainSeq),
                            row.awaitingCopy ? QStringLiteral("yes") : QStringLiteral("no")});
            break;
        }
    }

    // To be called after the last row. Only csv can report a failure here; text and json have no
    // writer and give true.
    bool finish() { return m_csv ? m_csv->finish() : true; }

private:
    void writeText(const records::JournalRow& row, bool severalBenches)
    {
        const QString board =
            row.boardIdentity.isEmpty() ? QString::fromUtf8(text::kNotGiven) : row.boardIdentity;
        // The COM entry wins over the device path; the path is shown only for an entry that has
        // none.
        const QString port = row.portEntry.isEmpty() ? row.devicePath : row.portEntry;
        // A check sends nothing and never has an outcome: its verdict stands in its place.
        const QString outcome =
            row.check ? QString::fromUtf8(records::text::kCheckVerdictShown).arg(row.check->verdict)
            : row.outcome.isEmpty() ? QString::fromUtf8(text::kNoOutcomeYet)
                                    : row.outcome;
        // Each value passes through tsvField() and the tabs between are added here, giving seven
        // columns.
        QByteArray line = tsvField(localText(row.atUtcMs)) + '\t' + tsvField(board) + '\t' +
                          tsvField(port) + '\t' + tsvField(row.source) + '\t' +
                          tsvField(row.parameters) + '\t' + tsvField(row.typedText) + '\t' +
                          tsvField(outcome);
        // The host comes last, so the first seven columns keep their positions whether or not it
        // is printed.
        if (severalBenches)
            line += '\t' + tsvField(row.host);
        m_out.write(line + '\n');
    }

    // A verification check's own values; null for a request.
    static QByteArray checkJson(const records::JournalRow& row)
    {
        if (!row.check)
            return "null";
        // Phase, region and the poll count are bare numbers, while the readings, percentages and
        // load are strings, passed on with the text they were recorded with.
        const records::CheckRecord& c = *row.check;
        return "{\"stage\":" + jsonString(c.stage) + ",\"point\":" + jsonString(c.pointKind) +
               ",\"phase\":" + QByteArray::number(c.phase) +
               ",\"region\":" + QByteArray::number(c.region) + ",\"load\":" + jsonString(c.load) +
               ",\"reference\":" + jsonString(c.reference) +
               ",\"meter_reading\":" + jsonString(c.meterReading) +
               ",\"meter_polls\":" + QByteArray::number(c.meterPolls) +
               ",\"error_percent\":" + jsonString(c.errorPercent) +
               ",\"limit_percent\":" + jsonString(c.limitPercent) +
               ",\"uncertainty_percent\":" + jsonString(c.uncertaintyPercent) +
               ",\"verdict\":" + jsonString(c.verdict) + "}";
    }

    void writeJson(const records::JournalRow& row)
    {
        const auto text = [](const QString& v) { return jsonString(v); };
        // Used for the COM entry, board identity and outcome, where empty means there is none; the
        // other text fields stay "" when empty. A script can thus test outcome for null to find
        // entries without one.
        const auto orNull = [](const QString& v) {
            return v.isEmpty() ? QByteArray("null") : jsonString(v);
        };
        QByteArray line =
            "{\"id\":" + QByteArray::number(row.id) +
            ",\"time_utc\":" + text(utcText(row.atUtcMs)) +
            ",\"time_local\":" + text(localText(row.atUtcMs)) + ",\"host\":" + text(row.host) +
            ",\"user\":" + text(row.userName) + ",\"program\":" + text(row.program) +
            ",\"session\":" + QByteArray::number(row.sessionId) +
            ",\"com_entry\":" + orNull(row.portEntry) + ",\"device_path\":" + text(row.devicePath) +
            ",\"source\":" + text(row.source) + ",\"command\":" + text(row.command) +
            ",\"parameters\":" + text(row.parameters) + ",\"typed_text\":" + text(row.typedText) +
            ",\"value_encoded\":" + text(row.encodedValue) +
            ",\"frame_hex\":" + text(row.frameHex) +
            ",\"board_identity\":" + orNull(row.boardIdentity) +
            ",\"outcome\":" + orNull(row.outcome) + ",\"outcome_time_utc\":" +
            (row.outcomeAtUtcMs ? text(utcText(*row.outcomeAtUtcMs)) : QByteArray("null")) +
            ",\"reply_hex\":" + text(row.replyHex) + ",\"uid\":" + text(row.uid) +
            ",\"db_id\":" + text(row.dbId) + ",\"chain_seq\":" + QByteArray::number(row.chainSeq) +
            ",\"awaiting_copy\":" + (row.awaitingCopy ? "true" : "false") +
            ",\"check\":" + checkJson(row) + "}\n";
        m_out.write(line);
    }

    OutputFormat m_format;
    QIODevice& m_out;
    // Null unless the format is Csv; finish() depends on that.
    std::unique_ptr<records::CsvWriter> m_csv;
};

// Asks for one page after `from` and prints it; the next one follows until the end.
void fetchFrom(records::Records& records, const Invocation& invocation, EntryFormat& format,
               const records::JournalPosition& from, QObject& context, QIODevice& err,
               const std::function<void(int)>& finish)
{
    // The callback holds records, invocation, format, context and err by reference, so all of them
    // must live until finish is called. finish itself is copied, because the parameter may be gone
    // by then.
    records.fetchJournal(invocation.journalFilter, from, kPageRows, &context,
                         [&records, &invocation, &format, &context, &err, finish](
                             std::optional<records::JournalPage> page, const QString& problem) {
                             // Pages printed before the failure stay in the output. The result of
                             // format.finish() can be ignored, as the exit code already reports a
                             // failure.
                             if (!page) {
                                 format.finish();
                                 writeMessage(err, problem);
                                 finish(exitcode::kNotRecorded);
                                 return;
                             }
                             for (const records::JournalRow& row : page->rows)
                                 format.write(row, page->fromWorkshop);
                             // A page without rows also ends the listing, so one not marked as the
                             // end cannot cause endless requests. With 500 rows a page, 1200
                             // entries come as 500, 500 and 200.
                             if (page->atEnd || page->rows.isEmpty()) {
                                 finish(format.finish() ? exitcode::kDone : exitcode::kNotRecorded);
                                 return;
                             }
                             // Asked for only after this page is written, which keeps the order of
                             // the entries and holds one page at a time.
                             fetchFrom(records, invocation, format, page->next, context, err,
                                       finish);
                         });
}

int run(const Invocation& invocation, const Environment& environment)
{
    QIODevice& out = *environment.out;
    QIODevice& err = *environment.err;
    const records::Location local = records::localLocation();
    // Built before the journal file is looked for, so csv gets its header even when there is no
    // journal yet.
    EntryFormat format(invocation.format, out);
    if (!QFileInfo::exists(local.sqlitePath)) {
        // Nothing to list is no failure; said on stderr so that json and csv stay data.
        writeMessage(err, QString::fromUtf8(text::kNoJournalYet).arg(local.sqlitePath));
        return format.finish() ? exitcode::kDone : exitcode::kNotRecorded;
    }
    records::Records records(
        {local, records::workshopLocation(), QString::fromLatin1(text::kProgram)});
    // Context for the callbacks. Declared after records and format, it is destroyed before them.
    QObject context;
    // The inner callback copies finish, since it may run after this lambda has returned; the rest
    // are locals of run(), which stays in untilAnswered() meanwhile.
    return untilAnswered(records, [&](std::function<void(int)> finish) {
        // Where the workshop stands first: with one that answers, every bench's entries are
        // listed, as the journal window lists them; without, this bench's own, and it is said.
        records.readStatus(&context, [&, finish](const records::RecordsStatus& status) {
            // A workshop that is not configured gives no message; only one that is configured and
            // does not answer does. The listing goes ahead in both cases.
            if (status.copy.configured && !status.copy.reachable)
                writeMessage(err, QString::fromUtf8(text::kListingLocalOnly)
                                      .arg(status.copy.workshop, oneLine(status.copy.problem)));
            fetchFrom(records, invocation, format, {}, context, err, finish);
        });
    });
}

const Subcommand kJournalList{
    .words = {"journal", "list"},
    .rank = 95,
    .about = "Lists the calibration journal, newest first. With a workshop database that answers, "
             "the entries of every bench there and this bench's entries not yet copied (marked "
             "awaiting_copy); otherwise this bench's own file, and stderr says so.",
    .usage = "  vantrel-cli journal list [--board ID] [--port COMn|DEV] [--since T] [--until T]\n"
             "                           [--format text|json|csv]\n",
    .family = "journal",
    .target = Target::Records,
    .options = kOptions,
    .read = read,
    .run = run,
};
const Registration registration(kJournalList);

} // namespace
} // namespace vantrel::cli
