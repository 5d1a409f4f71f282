// The yardstick of the whole-program benchmark: a bare Qt Widgets window, a QMainWindow holding
// one label, shown and left idle for SECONDS. Prints the same key=value figures as
// vantrel-bench-window: the first frame painted (ms from process start) and the CPU time and RSS
// of the idle phase. With --seconds 0 it quits once the first frame is painted.
//
// Usage: vantrel-bench-bare [--seconds S]; run it with QT_QPA_PLATFORM=offscreen.
#include "drivesupport.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTextStream>
#include <QTimer>

namespace {

QString ms(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

int main(int argc, char* argv[])
{
    const vantrel::bench::ProcessClock clock;
    const double mainMs = clock.elapsedMs();

    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--seconds"));
    const int seconds = at > 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : 60;
    const double appMs = clock.elapsedMs();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setCentralWidget(new QLabel(QStringLiteral("A bare Qt Widgets window")));
    const double builtMs = clock.elapsedMs();
    vantrel::bench::FirstPaintProbe probe(window, clock);
    window.show();
    const double shownMs = clock.elapsedMs();

    QTextStream out(stdout);
    if (seconds <= 0) {
        probe.setOnDone([] { QApplication::quit(); });
        QTimer::singleShot(10000, &app, [] { QApplication::exit(1); });
        const int rc = QApplication::exec();
        out << "main_ms=" << ms(mainMs) << " app_ms=" << ms(appMs) << " built_ms=" << ms(builtMs)
            << " shown_ms=" << ms(shownMs)
            << " first_paint_ms=" << ms(probe.firstPaintDoneMs().value_or(-1)) << '\n';
        return rc;
    }

    double cpuAtStart = 0;
    std::int64_t rssAtStart = 0;
    QTimer::singleShot(0, &app, [&] {
        cpuAtStart = vantrel::bench::cpuSeconds();
        rssAtStart = vantrel::bench::procStatusKb("VmRSS");
        QTimer::singleShot(seconds * 1000, &app, [] { QApplication::quit(); });
    });
    QApplication::exec();
    out << "main_ms=" << ms(mainMs) << " app_ms=" << ms(appMs) << " built_ms=" << ms(builtMs)
        << " shown_ms=" << ms(shownMs)
        << " first_paint_start_ms=" << ms(probe.firstPaintStartMs().value_or(-1))
        << " first_paint_ms=" << ms(probe.firstPaintDoneMs().value_or(-1))
        << " t0_from_script=" << (clock.fromScript() ? 1 : 0)
        << " idle_cpu_s=" << QString::number(vantrel::bench::cpuSeconds() - cpuAtStart, 'f', 3)
        << " rss_at_start_kb=" << rssAtStart
        << " rss_end_kb=" << vantrel::bench::procStatusKb("VmRSS")
        << " hwm_kb=" << vantrel::bench::procStatusKb("VmHWM") << '\n';
    return 0;
}
