// The calibration report of a long run: how long its assembly from the journal's rows takes, and
// how long a report of many points takes to become a PDF (drawn by QPdfWriter into a file), its
// CSV and its JSON.
//
// vantrel-bench-report [--points N] [--runs R] [--keep]
//   N rows in the report (default 200), each found, written and left; R runs of each step
//   (default 15), the median and the slowest printed. The PDF goes to a temporary folder (kept,
//   and its path printed, with --keep).

#include "link/meterfloat.h"
#include "link/requests.h"
#include "verification/check.h"
#include "verification/report.h"
#include "verification/reportoutput.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantrel;
using namespace vantrel::verification;

namespace {

// Picks by nearest rank from its own sorted copy, so the caller's samples keep their order. With
// 15 samples, p 0.5 gives 0.5 * 14 + 0.5 = 7.5, cut to index 7, the eighth smallest; p 1.0 gives
// 14.5, cut to 14, the slowest. With an even count the median is the upper of the two middle
// samples, not their mean.
double percentile(std::vector<double> values, double p)
{
    // size() - 1 is unsigned and would wrap round to a huge number on an empty vector.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// Every point the meter has: 3 voltage, 6 current, 21 apparent power, 21 phase lag.
std::vector<CheckPoint> everyPoint()
{
    std::vector<CheckPoint> points;
    // Each phase adds 1 voltage, 2 current and 7 * 2 region points, 17 in all, so three phases
    // make 51.
    for (int phase = 1; phase <= 3; ++phase) {
        points.push_back({PointKind::Voltage, phase, kRegion100});
        points.push_back({PointKind::Current, phase, kRegion100});
        points.push_back({PointKind::Current, phase, kRegion10});
        for (int region = 1; region <= 7; ++region) {
            points.push_back({PointKind::ApparentPower, phase, region});
            points.push_back({PointKind::PhaseLag, phase, region});
        }
    }
    return points;
}

// Makes one check through makeCheck, so the benchmark's rows pass the same acceptance as any other
// caller's. A refusal ends the process with status 1, since no figure measured afterwards would
// mean anything.
records::CheckRecord check(const CheckPoint& point, Stage stage, int i,
                           const ReportSettings& settings)
{
    CheckInput input;
    input.point = point;
    input.stage = stage;
    // The error in hundredths of a percent: 150 to 186 as found, 20 to 56 as left. A pass has 51
    // points, so from the 38th on the values repeat.
    const int hundredths = (stage == Stage::AsFound ? 150 : 20) + i % 37;
    const QString error =
        QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QChar(u'0'));
    input.reference = QStringLiteral("220");
    // Derived from the same hundredths, so that reading and error agree: 150 is an error of "1.50"
    // and a reading of 220 * 1.015 = 223.30; 20 is "0.20" and 220.44.
    input.meterReading = QString::number(220.0 * (1 + hundredths / 10000.0), 'f', 2);
    input.meterPolls = 3;
    input.error = error;
    QString problem;
    const auto record = makeCheck(input, settings, problem);
    if (!record) {
        std::fprintf(stderr, "check refused: %s\n", qPrintable(problem));
        std::exit(1);
    }
    return *record;
}

// Fills what check rows and write rows have in common. The id is also the place in the chain, and
// it spaces the rows 20 s apart, so ids must rise by one for order and time to stay in step.
records::JournalRow row(qint64 id)
{
    records::JournalRow r;
    r.id = id;
    r.atUtcMs = 1'800'000'000'000 + id * 20'000;
    r.boardIdentity = QStringLiteral("BOARD-BENCH");
    r.dbId = QStringLiteral("db-bench");
    r.chainSeq = id;
    return r;
}

// A run of `rounds` passes over every point: found, written, left.
records::BoardRun journal(int rounds, const ReportSettings& settings)
{
    records::BoardRun run;
    // Raised before each row, so the first row gets id 1 and the variable always holds the id of
    // the last row made.
    qint64 id = 0;
    for (int round = 0; round < rounds; ++round) {
        // Starts again with each pass, so a point has the same errors in every pass; only ids and
        // times differ.
        int i = 0;
        for (const CheckPoint& point : everyPoint()) {
            records::JournalRow found = row(++id);
            found.check = check(point, Stage::AsFound, i, settings);
            run.rows.append(found);
            records::JournalRow write = row(++id);
            const auto p = static_cast<std::int16_t>(point.phase);
            const auto r = static_cast<std::int16_t>(point.region);
            const MeterFloat value = *EncodeMeterFloat(1.5);
            // Voltage and current share the standardValue request and differ in its last argument,
            // 1 for voltage and 0 for current.
            const Request request =
                point.kind == PointKind::ApparentPower ? requests::errorRate(p, r, value)
                : point.kind == PointKind::PhaseLag
                    ? requests::phaseError(p, r, value)
                    : requests::standardValue(p, r, point.kind == PointKind::Voltage ? 1 : 0,
                                              value);
            write.command = QString(QChar::fromLatin1(request.letter));
            write.parameters = request.parameters;
            write.typedText = QStringLiteral("1.5");
            write.encodedValue = request.encodedValue;
            // The frame is built from the same request as the fields above, so the row's hex text
            // and its command, parameters and value cannot disagree.
            write.frameHex = QString::fromLatin1(
                buildRequestFrame(request.letter, request.payload).toHex(' ').toUpper());
            write.outcome = QStringLiteral("OK");
            run.rows.append(write);
            records::JournalRow left = row(++id);
            left.check = check(point, Stage::AsLeft, i, settings);
            run.rows.append(left);
            ++i;
        }
    }
    // The head must name the last row's chainSeq. Four passes of 51 points with 3 rows each end at
    // 612.
    run.heads = {{QStringLiteral("db-bench"), id, QString(64, u'a')}};
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QGuiApplication is constructed, which is when Qt chooses its platform. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    int points = 200;
    int runs = 15;
    bool keep = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--points") && i + 1 < arguments.size())
            points = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--keep"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: vantrel-bench-report [--points N] [--runs R] [--keep]\n");
            return 2;
        }
    }
    // toInt() gives 0 for text that is not a number, so this also catches a mistyped value.
    if (points < 1 || runs < 1) {
        std::fprintf(stderr, "--points and --runs take a whole number above 0\n");
        return 2;
    }

    ReportSettings settings;
    settings.referenceName = QStringLiteral("Bench standard");
    settings.referenceSerial = QStringLiteral("SN-1");
    settings.referenceUncertainty = QStringLiteral("0.05");
    ReportHeader header;
    header.number = 1;
    header.board = QStringLiteral("BOARD-BENCH");
    header.operatorName = QStringLiteral("bench");
    header.program = QStringLiteral("vantrel");
    header.version = QStringLiteral("bench");

    // The report's assembly: a journal of four passes over the meter's 51 points.
    const records::BoardRun run = journal(4, settings);
    std::vector<double> build;
    Report assembled;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        assembled = buildReport(run, settings, header);
        build.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }

    // A report of `points` rows: the meter has 51 points, so its rows are repeated as the run's
    // rows would be on a board calibrated several times over.
    Report report = assembled;
    // Only the rows are replaced; the header and the other contents of the assembled report stay
    // as buildReport made them.
    report.rows.clear();
    for (int i = 0; i < points; ++i)
        report.rows.append(assembled.rows[i % assembled.rows.size()]);

    QTemporaryDir dir;
    dir.setAutoRemove(!keep);
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    std::vector<double> pdf;
    std::vector<double> csv;
    std::vector<double> json;
    // Every run writes to the same path, so the file size printed below is that of the last run's
    // PDF.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QString problem;
        if (!writeReportPdf(report, path, problem)) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return 1;
        }
        pdf.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        const QByteArray c = reportCsv(report);
        csv.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        const QByteArray j = reportJson(report);
        json.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        // Tested after both clocks have been read, so the check adds nothing to the times. It also
        // makes use of both results.
        if (c.isEmpty() || j.isEmpty())
            return 1;
    }

    std::printf("journal of %lld rows, %lld points: buildReport median %.2f ms, slowest %.2f ms\n",
                static_cast<long long>(run.rows.size()),
                static_cast<long long>(assembled.rows.size()), percentile(build, 0.5),
                percentile(build, 1.0));
    std::printf("report of %d points (%lld bytes of PDF): PDF median %.1f ms, slowest %.1f ms\n",
                points, static_cast<long long>(QFileInfo(path).size()), percentile(pdf, 0.5),
                percentile(pdf, 1.0));
    std::printf("  CSV median %.2f ms, JSON median %.2f ms (%d runs each)\n", percentile(csv, 0.5),
                percentile(json, 0.5), runs);
    if (keep)
        std::printf("PDF kept: %s\n", qPrintable(path));
    return 0;
}
