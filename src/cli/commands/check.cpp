// vantrel-cli check voltage|current|apparent-power|phase-lag: one verification check of a
// board, recorded in the journal. Voltage and current read the meter's basic parameters page
// for the meter's own reading; apparent power and phase lag take the error the reference
// standard shows, typed.
#include "verification/check.h"
#include "acquisition/pagecatalogue.h"
#include "cli/batchrun.h"
#include "cli/clitexts.h"
#include "cli/output.h"
#include "cli/ports.h"
#include "cli/recordsrun.h"
#include "cli/subcommand.h"
#include "feedback/echo.h"
#include "log/categories.h"
#include "records/boardidentity.h"
#include "records/records.h"
#include "settings/places.h"
#include "verification/basicreadings.h"

#include <QDateTime>
#include <QEventLoop>
#include <QIODevice>

#include <algorithm>
#include <memory>

namespace vantrel::cli {
namespace {

using verification::PointKind;

constexpr Option kReadOptions[] = {
    {"--port", "COMn|DEV", "the port the meter is read through (COM1, COM2, COM6 or a device)"},
    {"--phase", "A|B|C", "the phase checked"},
    {"--region", "100%|10%",
     "the point, as the current/voltage window names it (voltage: 100% only, as that window "
     "refuses voltage at 10%)"},
    {"--reference", "VALUE",
     "the reference meter's reading, as the window's standard meter entry takes it (\"220.0\")"},
    {"--as-left", nullptr, "a check after calibration (default: as found, before it)"},
    {"--load", "balanced|single-phase",
     "every phase loaded alike (default), or the phase checked alone; the limits differ"},
    {"--polls", "N",
     "the meter's reading is the mean of N polls of the basic parameters page, from 1 to 10 "
     "(default 1), each at most 5 s old"},
    {"--board", "ID", "the identity of the board checked, as the journal records it"},
    {"--retries", "N", "polls repeated after a time-out, as the window repeats them (default 2)"},
    {"--format", "text|json|csv",
     "text (default): \"<local time> TAB <board> TAB <verdict> TAB <check>\"; json: one object "
     "with every field of the check; csv: the same fields under a header"},
};

constexpr Option kTypedOptions[] = {
    {"--phase", "A|B|C", "the phase checked"},
    {"--region", "1..7", "the load region, as the calibration window numbers it"},
    {"--error", "PERCENT",
     "the error the reference standard shows, as the calibration window's entry takes it "
     "(\"-0.25\")"},
    {"--as-left", nullptr, "a check after calibration (default: as found, before it)"},
    {"--load", "balanced|single-phase",
     "every phase loaded alike (default), or the phase checked alone; the limits differ"},
    {"--board", "ID", "the identity of the board checked, as the journal records it"},
    {"--format", "text|json|csv",
     "text (default): \"<local time> TAB <board> TAB <verdict> TAB <check>\"; json: one object "
     "with every field of the check; csv: the same fields under a header"},
};

bool readsTheMeter(PointKind kind)
{
    return kind == PointKind::Voltage || kind == PointKind::Current;
}

bool readCommon(PointKind kind, OptionReader& reader, Invocation& invocation)
{
    invocation.checkKind = static_cast<int>(kind);
    const bool meter = readsTheMeter(kind);
    if (!reader.require(
            meter
                ? std::initializer_list<const char*>{"--port", "--phase", "--region", "--reference"}
                : std::initializer_list<const char*>{"--phase", "--region", "--error", "--board"}))
        return false;
    if (!reader.phaseAndRegion(meter, invocation))
        return false;
    QString problem;
    if (!verification::checkPoint(kind, invocation.phase, invocation.region, problem))
        return reader.error(QStringLiteral("--region: ") + problem);
    static constexpr std::pair<const char*, int> kLoads[] = {{"balanced", 0}, {"single-phase", 1}};
    int load = 0;
    if (!reader.choice("--load", kLoads, load))
        return false;
    invocation.singlePhase = load == 1;
    invocation.asLeft = reader.has("--as-left");
    invocation.value = *reader.value(meter ? "--reference" : "--error");
    if (const QString* board = reader.value("--board")) {
        if (const QString why = records::boardIdentityProblem(*board); !why.isEmpty())
            return reader.error(QString::fromUtf8(text::kBadIdentity)
                                    .arg(echo(*board), why)
                                    .arg(records::kLongestBoardIdentity));
        invocation.checkBoard = *board;
    }
    if (meter) {
        invocation.checkPort = reader.value("--port")->trimmed();
        if (!reader.wholeNumber("--polls", 1, verification::BasicReadings::kMaxPolls,
                                invocation.checkPolls) ||
            !reader.wholeNumber("--retries", 0, 10, invocation.retries))
            return false;
    }
    return reader.format(invocation);
}

bool readVoltage(OptionReader& reader, Invocation& invocation)
{
    return readCommon(PointKind::Voltage, reader, invocation);
}
bool readCurrent(OptionReader& reader, Invocation& invocation)
{
    return readCommon(PointKind::Current, reader, invocation);
}
bool readApparentPower(OptionReader& reader, Invocation& invocation)
{
    return readCommon(PointKind::ApparentPower, reader, invocation);
}
bool readPhaseLag(OptionReader& reader, Invocation& invocation)
{
    return readCommon(PointKind::PhaseLag, reader, invocation);
}

verification::CheckInput inputOf(const Invocation& invocation)
{
    verification::CheckInput in;
    in.point = {static_cast<PointKind>(invocation.checkKind), invocation.phase, invocation.region};
    in.stage = invocation.asLeft ? verification::Stage::AsLeft : verification::Stage::AsFound;
    in.load =
        invocation.singlePhase ? verification::Load::SinglePhase : verification::Load::Balanced;
    if (readsTheMeter(in.point.kind))
        in.reference = invocation.value;
    else
        in.error = invocation.value;
    return in;
}

// The meter's reading of the point: the basic parameters page polled `polls` times in a row by
// the runner `read` uses, each poll repeated after a time-out as the window repeats it. nullopt
// with the exit code when it cannot be had; the runner has said why on `err`.
struct MeterRead {
    std::optional<verification::MeterMean> mean;
    QString device;
    int code = exitcode::kDone;
};

MeterRead readMeter(const Invocation& invocation, QIODevice& err)
{
    MeterRead result;
    const std::vector<const Subcommand*> all = subcommands();
    const auto read = std::find_if(all.begin(), all.end(), [](const Subcommand* c) {
        return c->polls && c->words[1] == nullptr && std::string_view(c->words[0]) == "read";
    });
    const auto basic = std::find_if(catalogue::kPages.begin(), catalogue::kPages.end(),
                                    [](const catalogue::Page& page) {
                                        return std::string_view(page.commandLineName) == "basic";
                                    });
    Invocation polls;
    polls.command = *read;
    polls.pageId = basic->pageId;
    polls.pageName = QString::fromLatin1(basic->commandLineName);
    polls.count = invocation.checkPolls;
    polls.intervalMs = 0; // one after the other: the mean takes polls at most 5 s old
    polls.retries = invocation.retries;
    polls.boards = {BoardPort{invocation.checkPort, invocation.checkBoard}};

    verification::BasicReadings readings;
    qint64 newest = 0;
    Environment env;
    env.err = &err;
    env.onPoll = [&](const BoardPort&, const DecodedPage& page) {
        readings.add(page);
        newest = page.atUtcMs;
    };
    BatchRun run(polls, env);
    QEventLoop loop;
    QObject::connect(&run, &BatchRun::finished, &loop, &QEventLoop::quit);
    run.start();
    loop.exec();
    result.code = run.exitCode();
    if (result.code != exitcode::kDone)
        return result;
    result.device = resolvePort(invocation.checkPort).device;
    // Judged as the window judges it the moment the last reply is in.
    result.mean = readings.mean(static_cast<PointKind>(invocation.checkKind), invocation.phase,
                                invocation.checkPolls, newest);
    if (!result.mean) {
        result.code = exitcode::kBoardFailed;
        writeMessage(err, QString::fromUtf8(text::kNoMeterReading)
                              .arg(echo(invocation.checkPort))
                              .arg(invocation.checkPolls)
                              .arg(verification::BasicReadings::kMaxAgeMs / 1000));
    }
    return result;
}

QByteArray checkOutput(const Invocation& invocation, const records::CheckRecord& c,
                       const QString& words, const QString& device, qint64 atUtcMs)
{
    const QString board = invocation.checkBoard.isEmpty() ? QString::fromUtf8(text::kNotGiven)
                                                          : invocation.checkBoard;
    const QStringList header{QStringLiteral("time_utc"),
                             QStringLiteral("board"),
                             QStringLiteral("stage"),
                             QStringLiteral("kind"),
                             QStringLiteral("phase"),
                             QStringLiteral("region"),
                             QStringLiteral("load"),
                             QStringLiteral("reference"),
                             QStringLiteral("meter_reading"),
                             QStringLiteral("meter_polls"),
                             QStringLiteral("error_percent"),
                             QStringLiteral("limit_percent"),
                             QStringLiteral("uncertainty_percent"),
                             QStringLiteral("verdict"),
                             QStringLiteral("device")};
    const QStringList fields{utcText(atUtcMs),
                             invocation.checkBoard,
                             c.stage,
                             c.pointKind,
                             verification::phaseLetter(c.phase),
                             QString::number(c.region),
                             c.load,
                             c.reference,
                             c.meterReading,
                             QString::number(c.meterPolls),
                             c.errorPercent,
                             c.limitPercent,
                             c.uncertaintyPercent,
                             c.verdict,
                             device};
    switch (invocation.format) {
    case OutputFormat::Text:
        return tsvField(localText(atUtcMs)) + '\t' + tsvField(board) + '\t' + tsvField(c.verdict) +
               '\t' + tsvField(words) + '\n';
    case OutputFormat::Json: {
        QByteArray line = "{";
        for (int i = 0; i < header.size(); ++i) {
            if (i > 0)
                line += ',';
            line += jsonString(header.at(i)) + ':';
            line += header.at(i) == QLatin1String("meter_polls") ? fields.at(i).toUtf8()
                                                                 : jsonString(fields.at(i));
        }
        return line + "}\n";
    }
    case OutputFormat::Csv: {
        QByteArray out;
        for (int i = 0; i < header.size(); ++i)
            out += (i > 0 ? "," : "") + csvField(header.at(i));
        out += "\r\n";
        for (int i = 0; i < fields.size(); ++i)
            out += (i > 0 ? "," : "") + csvField(header.at(i), fields.at(i));
        return out + "\r\n";
    }
    }
    return {};
}

int run(const Invocation& invocation, const Environment& environment)
{
    QIODevice& out = *environment.out;
    QIODevice& err = *environment.err;

    // The limits come from the report settings: one that cannot be used is refused, not
    // replaced.
    verification::ReportSettings settings;
    const std::unique_ptr<QSettings> file = places::openSettings();
    if (const QStringList refused = verification::loadReportSettings(*file, settings);
        !refused.isEmpty()) {
        for (const QString& why : refused)
            writeMessage(err, why);
        return exitcode::kUsage;
    }

    verification::CheckInput in = inputOf(invocation);
    QString problem;
    // The numbers typed are refused before any port is opened.
    {
        verification::CheckInput typed = in;
        if (readsTheMeter(in.point.kind)) {
            typed.meterReading = in.reference;
            typed.meterPolls = 1;
        }
        if (!verification::makeCheck(typed, settings, problem)) {
            writeMessage(err, problem);
            return exitcode::kUsage;
        }
    }
    QString device;
    if (readsTheMeter(in.point.kind)) {
        const MeterRead read = readMeter(invocation, err);
        if (!read.mean)
            return read.code;
        in.meterReading = read.mean->text;
        in.meterPolls = read.mean->polls;
        device = read.device;
    }
    const std::optional<records::CheckRecord> check =
        verification::makeCheck(in, settings, problem);
    if (!check) {
        writeMessage(err, problem);
        return exitcode::kUsage;
    }
    const QString words = verification::checkWords(*check);

    records::Records records(records::configuredRecords(QString::fromLatin1(text::kProgram)));
    QObject::connect(&records, &records::Records::notice, &records, [](const QString& notice) {
        qCWarning(log::lcRecords).noquote() << oneLine(notice);
    });
    QObject context;
    return untilAnswered(records, [&](std::function<void(int)> finish) {
        records.recordCheck(*check, words, invocation.value, device, invocation.checkBoard,
                            &context, [&, finish](std::optional<qint64> entry, const QString& why) {
                                if (!entry) {
                                    writeMessage(err, why);
                                    finish(exitcode::kNotRecorded);
                                    return;
                                }
                                out.write(checkOutput(invocation, *check, words, device,
                                                      QDateTime::currentMSecsSinceEpoch()));
                                finish(check->verdict == QLatin1String("FAIL")
                                           ? exitcode::kCheckFailed
                                           : exitcode::kDone);
                            });
    });
}

const Subcommand kCheckVoltage{
    .words = {"check", "voltage"},
    .rank = 120,
    .about = "Records a check of the board's voltage reading: polls the meter's basic parameters "
             "page (--polls times), takes the mean of its reading of the phase, and records the "
             "reference's reading, the meter's, the error (meter - reference) / reference x 100, "
             "the limit of the accuracy class in the report settings and the verdict in the "
             "journal. Exit code 5 when the check fails its limit.",
    .usage = "  vantrel-cli check voltage         --port DEV --phase A|B|C --region 100% "
             "--reference VALUE\n"
             "                                    [--as-left] [--load balanced|single-phase] "
             "[--polls N] [--board ID]\n",
    .family = "check",
    .target = Target::Records,
    .options = kReadOptions,
    .read = readVoltage,
    .run = run,
};
const Subcommand kCheckCurrent{
    .words = {"check", "current"},
    .rank = 121,
    .about = "Records a check of the board's current reading, as check voltage does for the "
             "voltage. Exit code 5 when the check fails its limit.",
    .usage = "  vantrel-cli check current         --port DEV --phase A|B|C --region 100%|10% "
             "--reference VALUE\n"
             "                                    [--as-left] [--load balanced|single-phase] "
             "[--polls N] [--board ID]\n",
    .family = "check",
    .target = Target::Records,
    .options = kReadOptions,
    .read = readCurrent,
    .run = run,
};
const Subcommand kCheckApparentPower{
    .words = {"check", "apparent-power"},
    .rank = 122,
    .about = "Records a check of the board's apparent power error (PF 1.0) at a load region, as "
             "the reference standard shows it, with the limit of the accuracy class in the "
             "report settings and the verdict, in the journal; no port is opened. Exit code 5 "
             "when the check fails its limit.",
    .usage = "  vantrel-cli check apparent-power  --phase A|B|C --region 1..7 --error PERCENT "
             "--board ID\n"
             "                                    [--as-left] [--load balanced|single-phase]\n",
    .family = "check",
    .target = Target::Records,
    .options = kTypedOptions,
    .read = readApparentPower,
    .run = run,
};
const Subcommand kCheckPhaseLag{
    .words = {"check", "phase-lag"},
    .rank = 123,
    .about = "Records a check of the board's phase lag error (PF 0.5 lagging) at a load region, "
             "as check apparent-power does. Exit code 5 when the check fails its limit.",
    .usage = "  vantrel-cli check phase-lag       --phase A|B|C --region 1..7 --error PERCENT "
             "--board ID\n"
             "                                    [--as-left] [--load balanced|single-phase]\n",
    .family = "check",
    .target = Target::Records,
    .options = kTypedOptions,
    .read = readPhaseLag,
    .run = run,
};
const Registration voltage(kCheckVoltage);
const Registration current(kCheckCurrent);
const Registration apparentPower(kCheckApparentPower);
const Registration phaseLag(kCheckPhaseLag);

} // namespace
} // namespace vantrel::cli
