// An hour of recorded readings at "0.5S": 7,200 polls of the basic-parameters page (29 boxes
// each) stored through the recorder as the window stores them, then that page exported to CSV.
// Prints the CPU and wall time of each part and how long one batch took to write; exits 1 when
// storing takes 5 s of CPU or more, or exporting 2 s or more.
//
// vantrel-bench-records [--polls N] [--database postgresql://user@host:port/db] [--keep]
//   The records go to the bench's SQLite file in a temporary folder (kept with --keep). With
//   --database they are then copied into that workshop database (set up as its owner would) and
//   the export reads the copy there.

#include "acquisition/decoders.h"
#include "drivesupport.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/recorder.h"
#include "records/recordings.h"
#include "records/workshopcopy.h"
#include "records/workshopsetup.h"
#include "samplereplies.h"
#include "ui/tools/records/readingcolumns.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace vantrel;

namespace {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    int polls = 7200;
    QString address;
    bool keep = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--polls") && i + 1 < arguments.size())
            polls = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--database") && i + 1 < arguments.size())
            address = arguments[++i];
        else if (arguments[i] == QLatin1String("--keep"))
            keep = true;
    }

    QTemporaryDir folder;
    folder.setAutoRemove(!keep);
    const records::Location location =
        records::Location::sqliteFile(folder.filePath(QStringLiteral("vantrel.sqlite")));
    records::Database database(location);
    records::Journal journal(database, QStringLiteral("vantrel-bench-records"));
    records::Fault fault;
    if (!journal.begin(fault)) {
        std::fprintf(stderr, "%s\n", qPrintable(fault.cause));
        return 2;
    }

    // The decoded page as the window shows it; the frequency changes from poll to poll so that
    // no two polls are alike.
    const PageTexts decoded = decodeBasicParameters(samples::basicParametersReply());
    const QString title = ui::pageTitle(1);

    // ---- store ----
    const double cpu0 = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    records::Recorder recorder(journal);
    QString problem;
    if (!recorder.start(
            {QStringLiteral("bench board"), QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")},
            problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 2;
    }
    const qint64 recording = *recorder.recordingId();
    bool failed = false;
    QObject::connect(&recorder, &records::Recorder::failed, [&failed](const QString& why) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        failed = true;
    });
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    std::vector<double> batchMs;
    PageTexts page = decoded;
    for (int i = 0; i < polls; ++i) {
        page[0].text = formatFixed(49.9 + 0.001 * (i % 200), 2);
        recorder.recordAt(start + 500 * qint64(i), 1, title, ui::boxReadings(page));
        // The flush timer fires once a second: every second poll at "0.5S".
        if (i % 2 == 1) {
            QElapsedTimer batch;
            batch.start();
            recorder.flush();
            batchMs.push_back(static_cast<double>(batch.nsecsElapsed()) / 1e6);
        }
    }
    recorder.stop();
    const double storeCpu = bench::cpuSeconds() - cpu0;
    const double storeWall = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    if (failed)
        return 2;

    // ---- copy into the workshop database ----
    std::optional<records::Database> workshop;
    qint64 exported = recording;
    double copyWall = 0;
    int copied = 0;
    if (!address.isEmpty()) {
        workshop.emplace(records::Location::fromAddress(address, QStringLiteral("--database")));
        if (!records::setUpWorkshop(*workshop, {}, fault)) {
            std::fprintf(stderr, "%s\n", qPrintable(fault.cause));
            return 2;
        }
        records::Database reader(location);
        wall.restart();
        for (;;) {
            const std::optional<int> rows = records::copyBatch(reader, *workshop, fault);
            if (!rows) {
                std::fprintf(stderr, "%s\n", qPrintable(fault.cause));
                return 2;
            }
            if (*rows == 0)
                break;
            copied += *rows;
        }
        copyWall = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        // The same recording in the workshop's own ids.
        const std::optional<QList<records::RecordedPage>> pages =
            records::listRecordedPages(*workshop, problem);
        if (!pages || pages->isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return 2;
        }
        exported = pages->front().recordingId;
    }
    records::Database& source = workshop ? *workshop : database;

    // ---- export ----
    const QString csv = folder.filePath(QStringLiteral("basic.csv"));
    const double cpu1 = bench::cpuSeconds();
    wall.restart();
    if (!records::exportReadingsCsvFile(source, exported, 1, ui::readingColumns(1), csv, problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 2;
    }
    const double exportCpu = bench::cpuSeconds() - cpu1;
    const double exportWall = static_cast<double>(wall.nsecsElapsed()) / 1e9;

    const bool met = storeCpu < 5.0 && exportCpu < 2.0 && exportWall < 2.0;
    std::printf("database            %s\n", qPrintable(location.describe()));
    if (workshop) {
        std::printf("copied to           %s\n", qPrintable(workshop->location().describe()));
        std::printf("copy   wall         %.2f s (%d rows: sessions, recording, polls with their "
                    "readings)\n",
                    copyWall, copied);
    }
    std::printf("polls               %d (%d boxes each, %lld readings)\n", polls,
                static_cast<int>(decoded.size()), qint64(polls) * qint64(decoded.size()));
    std::printf("store  CPU          %.2f s   (target < 5 s)\n", storeCpu);
    std::printf("store  wall         %.2f s\n", storeWall);
    std::printf("batch  wall         median %.2f ms, p99 %.2f ms, max %.2f ms (%zu batches of 2 "
                "polls)\n",
                percentile(batchMs, 0.5), percentile(batchMs, 0.99), percentile(batchMs, 1.0),
                batchMs.size());
    std::printf("export CPU          %.2f s   (target < 2 s)\n", exportCpu);
    std::printf("export wall         %.2f s   (target < 2 s)\n", exportWall);
    std::printf("CSV                 %lld bytes\n", QFileInfo(csv).size());
    {
        std::printf("SQLite file         %lld bytes (+ WAL %lld bytes)\n",
                    QFileInfo(location.sqlitePath).size(),
                    QFileInfo(location.sqlitePath + QStringLiteral("-wal")).size());
    }
    if (keep)
        std::printf("kept in             %s\n", qPrintable(folder.path()));
    std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
    return met ? 0 : 1;
}
