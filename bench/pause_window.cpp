// The reply pause, blocking and timed, side by side in one run: the real main window polling a
// meter (VANTREL_COM1 must reach one) at "0.5S" on one page, SECONDS with each pause in turn, with
// Trends open and its time axis dragged throughout. Prints one key=value line per pause:
//   busy_max_ms     the longest time the window's thread was busy in one go (from waking in the
//                   event loop to going back to wait in it)
//   click_ms        from a click posted to "Stop Test" at the start of a reply's pause to its
//                   handler (median and max; each is followed by Start Test again)
//   pause_rest_ms   what was left of that pause when the click was posted (its deadline)
//   trends_fps      frames Trends' chart painted per second while dragged
//   interval_ms     between the polls written (median, mean)
//   cpu_s           user + system CPU of the phase; each pause runs once with Trends dragged
//                   and once without, whose CPU is that of polling alone
//   wakeups         how often the window's thread went to sleep and was woken in the phase
//
// Usage: vantrel-bench-pause [--seconds S] [--page SX] [--tryout]
// Run it with QT_QPA_PLATFORM=offscreen. --tryout is for bench/screen-reader: on a display, Line
// Traffic open too, no clicks posted, and "phase=NAME started" said on stdout as each begins.
#include "drivesupport.h"
#include "feedback/statuspanels.h"
#include "forms/forms.h"
#include "link/qserialportline.h"
#include "records/journalgate.h"
#include "records/records.h"
#include "ui/mainwindow.h"
#include "ui/tools/views/trendswindow.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace vantrel;

namespace {

QString ms(double value)
{
    return QString::number(value, 'f', 1);
}

double medianOf(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double maxOf(const std::vector<double>& v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

// The application, timing each event it hands out from the event loop itself (not those sent
// from inside a handler): the longest is the longest time the thread was busy in one go, the
// blocking pause included when it runs inside a handler.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const bool handled = QApplication::notify(receiver, event);
        m_maxNs = std::max(m_maxNs, t.nsecsElapsed());
        --m_depth;
        return handled;
    }
    void reset() { m_maxNs = 0; }
    double maxMs() const { return double(m_maxNs) / 1e6; }

private:
    int m_depth = 0;
    qint64 m_maxNs = 0;
};

// Counts the paint events of one widget.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void postMouse(QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QCoreApplication::postEvent(to, new QMouseEvent(type, at, to->mapToGlobal(at), Qt::LeftButton,
                                                    buttons, Qt::NoModifier));
}

} // namespace

int main(int argc, char* argv[])
{
    TimedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    const QStringList args = QApplication::arguments();
    const auto option = [&args](const char* name, const QString& fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const int seconds = option("--seconds", QStringLiteral("30")).toInt();
    const QString page = option("--page", QStringLiteral("SX"));
    const bool tryout = args.contains(QStringLiteral("--tryout"));

    forms::installFontSubstitutions();
    QSerialPortLine line;
    bench::CountingPrompts prompts;
    records::Records journal(records::configuredRecords(QStringLiteral("vantrel")));
    records::JournalGate gate(journal);
    journal.start();
    MainWindow window(line, prompts, gate, &journal);
    const auto trigger = [&window](const QString& name) {
        if (auto* action = window.findChild<QAction*>(name))
            action->trigger();
    };
    if (tryout)
        trigger(QStringLiteral("LINE_TRAFFIC"));
    trigger(QStringLiteral("TRENDS"));
    auto* trends = window.findChild<ui::TrendsWindow*>(QStringLiteral("Trends"));
    auto* chart = trends->findChild<QWidget*>(QStringLiteral("TrendChart"));
    trends->chooseBoxes({20, 21, 23, 0, 1, 4});
    {
        // The hour before now at "0.5S": every repaint draws 7,200 points a box.
        qint64 at = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
        PageTexts basic;
        for (int i = 0; i < 29; ++i)
            basic.push_back({TextBox::Text10, i, QString::number(220.0 + i % 7, 'f', 2)});
        for (int i = 0; i < 7200; ++i)
            trends->showPage(DecodedPage{1, 'B', at += 500, basic});
    }
    window.show();
    trends->show();
    trigger(QStringLiteral("CO1"));
    if (!line.isOpen()) {
        QTextStream(stderr) << "vantrel-bench-pause: COM1 (" << qEnvironmentVariable("VANTREL_COM1")
                            << ") did not open\n";
        return 1;
    }
    trigger(page);
    trigger(QStringLiteral("S0"));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("Command2"));
    PollCycle& poll = window.poll();

    QTextStream out(stdout);
    PaintCount paints;
    chart->installEventFilter(&paints);
    QElapsedTimer clock;
    clock.start();

    // Per phase.
    std::vector<qint64> writtenNs;
    std::vector<double> clicks;
    std::vector<double> pauseRests;
    qint64 clickPostedNs = -1;
    qint64 pauseDueNs = -1;
    int replies = 0;
    int ok = 0;
    int failed = 0;
    QObject::connect(&window.link(), &MeterLink::requestWritten,
                     [&] { writtenNs.push_back(clock.nsecsElapsed()); });
    QObject::connect(&window.status(), &StatusPanels::changed, [&](int panel, const QString& t) {
        if (panel != StatusPanels::Outcome || t.isEmpty())
            return;
        (t.startsWith(QLatin1String("Communication OK !")) ? ok : failed) += 1;
    });
    QObject::connect(stop, &QPushButton::clicked, [&] {
        if (clickPostedNs < 0)
            return;
        clicks.push_back(double(clock.nsecsElapsed() - clickPostedNs) / 1e6);
        clickPostedNs = -1;
        // Polling goes on.
        QTimer::singleShot(0, start, [start] { start->click(); });
    });
    // At the start of every fifth reply's pause a click is posted to "Stop Test".
    const auto atPauseStart = [&] {
        pauseDueNs = clock.nsecsElapsed() + qint64(replytiming::kPauseWholeMs) * 1'000'000;
        if (++replies % 5 != 0 || clickPostedNs >= 0 || tryout)
            return;
        clickPostedNs = clock.nsecsElapsed();
        pauseRests.push_back(double(pauseDueNs - clickPostedNs) / 1e6);
        const QPointF at = stop->rect().center();
        postMouse(stop, QEvent::MouseButtonPress, at, Qt::LeftButton);
        postMouse(stop, QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    QObject::connect(&poll, &PollCycle::pauseStarted, atPauseStart);

    // Trends' time axis dragged back and forth, a move every 10 ms.
    QTimer drag;
    drag.setTimerType(Qt::PreciseTimer);
    drag.setInterval(10);
    int step = 0;
    QObject::connect(&drag, &QTimer::timeout, [&] {
        const double w = chart->width();
        const double x = w / 2 + (w / 4) * ((step / 50) % 2 ? 1 : -1) * double(step % 50) / 50.0;
        postMouse(chart, QEvent::MouseMove, QPointF(x, chart->height() / 2.0), Qt::LeftButton);
        ++step;
    });

    // With Trends dragged (figures of the thread's freedom), then without (the CPU of polling).
    const auto runPhase = [&](bool blocking, bool dragged, const std::function<void()>& next) {
        if (blocking) {
            poll.setPause([&](SerialLine& port) {
                atPauseStart();
                PollCycle::blockingPause(port);
            });
        } else {
            poll.setPauseMode(PollCycle::PauseMode::Timed);
        }
        writtenNs.clear();
        clicks.clear();
        pauseRests.clear();
        clickPostedNs = -1;
        replies = 0;
        ok = 0;
        failed = 0;
        step = 0;
        if (dragged) {
            postMouse(chart, QEvent::MouseButtonPress, chart->rect().center(), Qt::LeftButton);
            drag.start();
        }
        start->click();
        if (tryout)
            out << "phase=" << (blocking ? "blocking" : "timed") << " started" << Qt::endl;
        app.reset();
        paints.paints = 0;
        const double cpu0 = bench::cpuSeconds();
        const std::int64_t wakeups0 = bench::threadWakeups();
        const qint64 t0 = clock.nsecsElapsed();
        QTimer::singleShot(seconds * 1000, &app, [&, blocking, dragged, cpu0, wakeups0, t0, next] {
            const double cpu = bench::cpuSeconds() - cpu0;
            const std::int64_t wakeups = bench::threadWakeups() - wakeups0;
            const double elapsedS = double(clock.nsecsElapsed() - t0) / 1e9;
            if (dragged) {
                drag.stop();
                postMouse(chart, QEvent::MouseButtonRelease, chart->rect().center(), Qt::NoButton);
            }
            clickPostedNs = -1;
            stop->click();
            std::vector<double> intervals;
            for (std::size_t i = 1; i < writtenNs.size(); ++i)
                intervals.push_back(double(writtenNs[i] - writtenNs[i - 1]) / 1e6);
            double mean = 0;
            for (const double v : intervals)
                mean += v;
            mean = intervals.empty() ? -1 : mean / double(intervals.size());
            out << "pause=" << (blocking ? "blocking" : "timed") << " page=" << page
                << " seconds=" << seconds << " polls=" << writtenNs.size() << " ok=" << ok
                << " failed=" << failed << " dragged=" << (dragged ? 1 : 0)
                << " busy_max_ms=" << ms(app.maxMs()) << " clicks=" << clicks.size()
                << " click_median_ms=" << ms(medianOf(clicks))
                << " click_max_ms=" << ms(maxOf(clicks))
                << " pause_rest_median_ms=" << ms(medianOf(pauseRests))
                << " trends_fps=" << ms(paints.paints / elapsedS)
                << " interval_median_ms=" << ms(medianOf(intervals))
                << " interval_mean_ms=" << ms(mean) << " cpu_s=" << QString::number(cpu, 'f', 3)
                << " wakeups=" << wakeups << " boxes=" << prompts.shown() << Qt::endl;
            QTimer::singleShot(200, &app, next);
        });
    };
    // A tryout first gives the screen reader time to find the panels in an idle window.
    QTimer::singleShot(tryout ? 10000 : 0, &app, [&] {
        runPhase(true, true, [&] {
            runPhase(false, true, [&] {
                if (tryout) {
                    QApplication::quit();
                    return;
                }
                runPhase(true, false,
                         [&] { runPhase(false, false, [] { QApplication::quit(); }); });
            });
        });
    });
    return QApplication::exec();
}
