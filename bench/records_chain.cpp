// The journal's chain and its copy into the workshop database: how long one entry takes to
// commit to the bench's own file (the time a request waits before its frame may go out), how
// long verify takes over the whole chain, and how many entries a second the copy moves into a
// workshop PostgreSQL database.
//
// vantrel-bench-chain [--entries N] [--workshop postgresql://owner@host:port/db] [--keep]
//   The bench's file goes to a temporary folder (kept with --keep). The workshop database is set
//   up as its owner would; without --workshop there is no copy.

#include "link/commandset.h"
#include "link/sendgate.h"
#include "records/chainverify.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/workshopcopy.h"
#include "records/workshopsetup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantrel;

namespace {

double percentile(std::vector<double> values, double p)
{
    // An empty list, as after "--entries 0", must return here: size() - 1 is unsigned and would
    // wrap round to a huge index.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// Builds one journal entry's worth of request without opening a port; the port and device are only
// text. The frame is the same for each i, and only typedText changes, from "0.5000" at i = 0 to
// "2.4990" at i = 1999.
GatedRequest request(int i)
{
    GatedRequest r;
    r.letter = 'b';
    r.frame = buildRequestFrame('b', QByteArray::fromHex("0101000000003f"));
    r.source = QStringLiteral("Current / Voltage Calibration");
    r.parameters = QStringLiteral("phase A, region 10%, channel current");
    r.typedText = QString::number(0.5 + 0.001 * i, 'f', 4);
    r.encodedValue = QStringLiteral("00 00 00 3F");
    r.portEntry = QStringLiteral("COM1");
    r.devicePath = QStringLiteral("/dev/ttyS0");
    return r;
}

} // namespace

// The phases build on each other: entries are written to a new file, that file's chain is
// verified, and only an intact chain is reported and then copied. A step that fails prints its
// cause to stderr and ends the run with 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    int entries = 2000;
    QString workshopAddress;
    bool keep = false;
    // Taking a value advances i past it, so it is not read as an option itself. An option that
    // lacks its value at the end of the line is ignored, and a count that is not a number becomes
    // 0.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--entries") && i + 1 < arguments.size())
            entries = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--workshop") && i + 1 < arguments.size())
            workshopAddress = arguments[++i];
        else if (arguments[i] == QLatin1String("--keep"))
            keep = true;
    }

    // Declared before the database objects and so destroyed after them: the folder outlasts
    // whatever uses the file in it, on the early returns too.
    QTemporaryDir folder;
    folder.setAutoRemove(!keep);
    const records::Location location =
        records::Location::sqliteFile(folder.filePath(QStringLiteral("vantrel.sqlite")));
    records::Database database(location);

    // ---- entries committed one by one, each with its outcome, as the gate writes them ----
    std::vector<double> recordMs;
    std::vector<double> settleMs;
    {
        // The journal lives only in this block, so it is gone before the chain is read back.
        records::Journal journal(database, QStringLiteral("vantrel-bench-chain"));
        records::Fault fault;
        if (!journal.begin(fault)) {
            std::fprintf(stderr, "%s\n", qPrintable(fault.cause));
            return 2;
        }
        for (int i = 0; i < entries; ++i) {
            QElapsedTimer timer;
            timer.start();
            // The timed span also covers building the request, not the commit alone.
            const std::optional<qint64> id =
                journal.record(request(i), QStringLiteral("bench board"), fault);
            recordMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            if (!id) {
                std::fprintf(stderr, "%s\n", qPrintable(fault.cause));
                return 2;
            }
            // Restarted so that the settle figure leaves out the record before it.
            timer.restart();
            if (!journal.settle(*id, QStringLiteral("OK"), QByteArray::fromHex("ff0062009ae0"),
                                fault)) {
                std::fprintf(stderr, "%s\n", qPrintable(fault.cause));
                return 2;
            }
            settleMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
    }

    // ---- verify the whole chain ----
    QElapsedTimer timer;
    timer.start();
    const records::VerifyReport report = records::verifyJournal(database);
    const double verifyS = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (!report.intact()) {
        std::fprintf(stderr, "%s\n", qPrintable(report.lines().join(QLatin1Char('\n'))));
        return 2;
    }

    std::printf("bench file          %s\n", qPrintable(location.sqlitePath));
    std::printf("entries             %d (each with its outcome; %lld chained rows)\n", entries,
                report.rowsChecked);
    std::printf("record (commit)     median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                percentile(recordMs, 0.5), percentile(recordMs, 0.99), percentile(recordMs, 1.0));
    std::printf("settle (commit)     median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                percentile(settleMs, 0.5), percentile(settleMs, 0.99), percentile(settleMs, 1.0));
    std::printf("verify              %.2f s (%.0f rows a second)\n", verifyS,
                static_cast<double>(report.rowsChecked) / verifyS);

    if (!workshopAddress.isEmpty()) {
        const records::Location workshopAt =
            records::Location::fromAddress(workshopAddress, QStringLiteral("--workshop"));
        records::Database workshop(workshopAt);
        records::Fault fault;
        // Setup comes before the timer is restarted, so its cost stays out of the copy rate.
        if (!records::setUpWorkshop(workshop, {}, fault)) {
            std::fprintf(stderr, "%s\n", qPrintable(fault.cause));
            return 2;
        }
        records::Database reader(location); // the copy's own connection to the file
        std::vector<double> batchMs;
        int rows = 0;
        timer.restart();
        // An empty optional is a failure, while 0 means nothing is left to copy. That last empty
        // call counts towards the total time but adds no batch sample, so it cannot pull the batch
        // median down.
        for (;;) {
            QElapsedTimer batch;
            batch.start();
            const std::optional<int> copied = records::copyBatch(reader, workshop, fault);
            if (!copied) {
                std::fprintf(stderr, "%s\n", qPrintable(fault.cause));
                return 2;
            }
            if (*copied == 0)
                break;
            batchMs.push_back(static_cast<double>(batch.nsecsElapsed()) / 1e6);
            rows += *copied;
        }
        const double copyS = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        const records::VerifyReport anchored = records::verifyJournal(reader, &workshop);
        const double anchoredS = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        std::printf("workshop            %s\n", qPrintable(workshopAt.describe()));
        // Both rates share one time: 2000 entries copied in 4.00 s print as 500 entries a second,
        // whatever number of rows they took.
        std::printf("copy                %d rows in %.2f s: %.0f entries a second (%.0f rows a "
                    "second), %zu batches of up to %d rows\n",
                    rows, copyS, entries / copyS, rows / copyS, batchMs.size(),
                    records::kCopyBatchRows);
        std::printf("copy batch          median %.1f ms, max %.1f ms\n", percentile(batchMs, 0.5),
                    percentile(batchMs, 1.0));
        std::printf("verify with anchor  %.2f s, %s\n", anchoredS,
                    anchored.intact() ? "intact" : "NOT INTACT");
    }
    if (keep)
        std::printf("kept in             %s\n", qPrintable(folder.path()));
    return 0;
}
