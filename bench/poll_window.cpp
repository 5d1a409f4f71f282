// The whole program as the user runs it, measured from inside: the real main window, started as
// main() starts it, then COM1 (VANTREL_COM1 must reach a meter), "0.5S" and Start Test; after
// SECONDS of polling it stops and prints key=value figures: when the first frame was painted
// (ms from process start), the intervals between the polls written, and the CPU time and RSS of
// the polling phase alone. With --seconds 0 it quits once the first frame is painted.
//
// Usage: vantrel-bench-window [--seconds S] [--page SX] [--sleeping-pause] [--tool-windows]
//                             [--record]
// Run it with QT_QPA_PLATFORM=offscreen.
//
// --tool-windows opens the three windows under "Tools" beside the main window, Trends already
// holding an hour of points for six boxes. --record turns "Record Readings" on before polling
// (into the database the settings name, the data folder's SQLite file by default).
//
// --sleeping-pause is an experiment, not the program: it replaces the reply pause (which waits on
// the port and so wakes for every piece of the reply as it arrives) by one sleep to the same
// deadline and a single read of what has arrived, to measure what those wake-ups cost.
#include "drivesupport.h"
#include "feedback/statuspanels.h"
#include "forms/forms.h"
#include "link/qserialportline.h"
#include "records/journalgate.h"
#include "records/records.h"
#include "ui/mainwindow.h"
#include "ui/tools/views/trendswindow.h"
#include "ui/toolsmenu.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using namespace vantrel;

namespace {

QString ms(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

int main(int argc, char* argv[])
{
    const bench::ProcessClock clock;
    const double mainMs = clock.elapsedMs();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    const QStringList args = QApplication::arguments();
    const auto option = [&args](const char* name, const QString& fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const int seconds = option("--seconds", QStringLiteral("60")).toInt();
    const QString page = option("--page", QStringLiteral("SX"));
    const bool sleepingPause = args.contains(QStringLiteral("--sleeping-pause"));
    const bool toolWindows = args.contains(QStringLiteral("--tool-windows"));
    const bool record = args.contains(QStringLiteral("--record"));
    const double appMs = clock.elapsedMs();

    // As main() does, in the same order.
    forms::installFontSubstitutions();
    QSerialPortLine line;
    bench::CountingPrompts prompts;
    records::Records journal(records::configuredRecords(QStringLiteral("vantrel")));
    records::JournalGate gate(journal);
    journal.start();
    MainWindow window(line, prompts, gate, &journal);
    const double builtMs = clock.elapsedMs();
    const auto openEntry = [&window](const char* name) {
        if (auto* action = window.findChild<QAction*>(QLatin1String(name)))
            action->trigger();
    };
    ui::TrendsWindow* trendsWindow = nullptr;
    if (toolWindows) {
        // Opened from the menu as the user opens them; they stay hidden until the window shows.
        for (const char* entry : {"LINE_TRAFFIC", "HARMONIC_SPECTRUM", "TRENDS"})
            openEntry(entry);
        trendsWindow = window.findChild<ui::TrendsWindow*>(QStringLiteral("Trends"));
        trendsWindow->chooseBoxes({20, 21, 23, 0, 1, 4});
        // The hour before now at "0.5S", so that every repaint draws 7,200 points a box.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        qint64 at = now - 3'600'000;
        PageTexts basic;
        for (int i = 0; i < 29; ++i)
            basic.push_back({TextBox::Text10, i, QString::number(220.0 + i % 7, 'f', 2)});
        for (int i = 0; i < 7200; ++i)
            trendsWindow->showPage(DecodedPage{1, 'B', at += 500, basic});
    }
    bench::FirstPaintProbe probe(window, clock);
    window.show();
    const double shownMs = clock.elapsedMs();

    QTextStream out(stdout);
    if (seconds <= 0) {
        // Only the first frame: quit once it is on screen.
        probe.setOnDone([] { QApplication::quit(); });
        QTimer::singleShot(10000, &app, [] { QApplication::exit(1); });
        const int rc = QApplication::exec();
        out << "main_ms=" << ms(mainMs) << " app_ms=" << ms(appMs) << " built_ms=" << ms(builtMs)
            << " shown_ms=" << ms(shownMs)
            << " first_paint_ms=" << ms(probe.firstPaintDoneMs().value_or(-1)) << '\n';
        return rc;
    }

    std::vector<std::int64_t> writtenNs;
    writtenNs.reserve(static_cast<std::size_t>(seconds) * 4);
    QElapsedTimer since;
    since.start();
    QObject::connect(&window.link(), &MeterLink::requestWritten,
                     [&] { writtenNs.push_back(since.nsecsElapsed()); });
    int ok = 0;
    int errors = 0;
    // From a poll written to the end of the reply pause (the read), and from the read to the
    // next poll: where each interval goes.
    std::vector<double> writeToRead;
    std::vector<double> readToNextWrite;
    std::int64_t readNs = -1;
    QObject::connect(&window.link(), &MeterLink::requestWritten, [&] {
        if (readNs >= 0)
            readToNextWrite.push_back(static_cast<double>(writtenNs.back() - readNs) / 1e6);
        readNs = -1;
    });
    QObject::connect(&window.status(), &StatusPanels::changed, [&](int panel, const QString& t) {
        if (panel == StatusPanels::Activity && t == QLatin1String("communicate") &&
            !writtenNs.empty()) {
            readNs = since.nsecsElapsed();
            writeToRead.push_back(static_cast<double>(readNs - writtenNs.back()) / 1e6);
        }
        if (panel != StatusPanels::Outcome || t.isEmpty())
            return;
        (t.startsWith(QLatin1String("Communication OK !")) ? ok : errors) += 1;
    });

    const auto trigger = [&](const QString& name) {
        if (auto* action = window.findChild<QAction*>(name))
            action->trigger();
    };
    if (sleepingPause) {
        window.poll().setPause([](SerialLine& port) {
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() <= 500)
                QThread::msleep(static_cast<unsigned long>(501 - pause.elapsed()));
            // The bytes wait in the driver's buffer; one non-blocking wait takes them in.
            port.waitForReadyRead(0);
        });
    }
    trigger(QStringLiteral("CO1"));
    if (!line.isOpen()) {
        QTextStream(stderr) << "vantrel-bench-window: COM1 ("
                            << qEnvironmentVariable("VANTREL_COM1") << ") did not open\n";
        return 1;
    }
    trigger(page);
    trigger(QStringLiteral("S0"));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("Command2"));
    double cpuAtStart = 0;
    std::int64_t rssAtStart = 0;
    const auto startPolling = [&] {
        cpuAtStart = bench::cpuSeconds();
        rssAtStart = bench::procStatusKb("VmRSS");
        start->click();
        QTimer::singleShot(seconds * 1000, &app, [&] {
            stop->click();
            QApplication::quit();
        });
    };
    if (record) {
        // Polling starts once the records say the recording has begun.
        QObject::connect(&journal, &records::Records::recordingChanged, &app, [&](bool recording) {
            if (recording)
                startPolling();
        });
        QTimer::singleShot(10000, &app, [&] {
            if (!journal.isRecording()) {
                QTextStream(stderr) << "vantrel-bench-window: recording did not start\n";
                QApplication::exit(1);
            }
        });
        QTimer::singleShot(0, &app, [&] { trigger(QStringLiteral("RECORD_READINGS")); });
    } else {
        // Polling starts once the window is up, as when a user presses Start Test.
        QTimer::singleShot(0, &app, startPolling);
    }
    if (QApplication::exec() != 0)
        return 1;
    const double cpuPolling = bench::cpuSeconds() - cpuAtStart;

    const auto medianOf = [](std::vector<double> v) {
        if (v.empty())
            return -1.0;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::vector<double> intervals;
    for (std::size_t i = 1; i < writtenNs.size(); ++i)
        intervals.push_back(static_cast<double>(writtenNs[i] - writtenNs[i - 1]) / 1e6);
    std::sort(intervals.begin(), intervals.end());
    const auto at = [&intervals](double q) {
        return intervals.empty() ? -1.0
                                 : intervals[static_cast<std::size_t>(
                                       q * static_cast<double>(intervals.size() - 1))];
    };
    const double median = medianOf(intervals);
    out << "main_ms=" << ms(mainMs) << " app_ms=" << ms(appMs) << " built_ms=" << ms(builtMs)
        << " shown_ms=" << ms(shownMs)
        << " first_paint_start_ms=" << ms(probe.firstPaintStartMs().value_or(-1))
        << " first_paint_ms=" << ms(probe.firstPaintDoneMs().value_or(-1))
        << " t0_from_script=" << (clock.fromScript() ? 1 : 0) << " polls=" << writtenNs.size()
        << " ok=" << ok << " errors=" << errors << " boxes=" << prompts.shown()
        << " reply_bytes=" << window.poll().ReceiveBuffer().size()
        << " interval_min_ms=" << ms(intervals.empty() ? -1 : intervals.front())
        << " interval_median_ms=" << ms(median) << " interval_p90_ms=" << ms(at(0.9))
        << " interval_max_ms=" << ms(intervals.empty() ? -1 : intervals.back())
        << " write_to_read_median_ms=" << ms(medianOf(writeToRead))
        << " read_to_next_write_median_ms=" << ms(medianOf(readToNextWrite))
        << " sleeping_pause=" << (sleepingPause ? 1 : 0) << " record=" << (record ? 1 : 0)
        << " tool_windows=" << (toolWindows ? 1 : 0)
        << " traffic_rows=" << window.tap().rows().size() << " trend_points="
        << (trendsWindow ? qint64(trendsWindow->liveHistory().points(1).size()) : -1)
        << " polling_cpu_s=" << QString::number(cpuPolling, 'f', 3)
        << " rss_at_start_kb=" << rssAtStart << " rss_end_kb=" << bench::procStatusKb("VmRSS")
        << " hwm_kb=" << bench::procStatusKb("VmHWM") << '\n';
    return ok > 0 && prompts.shown() == 0 ? 0 : 1;
}
