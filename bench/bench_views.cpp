// Google Benchmark for the windows under "Tools": what one poll costs with them closed and open.
// A poll here is the tick that writes the request, the reply arriving on a fake line, the whole
// receive handler with the tap in place, and then the event loop turned once so that every open
// window repaints what changed. The 500 ms pause is replaced by nothing. Trends is filled with an
// hour at "0.5S" (7,200 points a box) and follows six boxes, so each repaint draws six series of
// 7,200 points. Run offscreen (the program sets QT_QPA_PLATFORM=offscreen when it is unset).

#include "acquisition/decoders.h"
#include "samplereplies.h"
#include "tappedpoll.h"
#include "ui/tools/views/harmonicspectrumwindow.h"
#include "ui/tools/views/linetrafficwindow.h"
#include "ui/tools/views/trendchart.h"
#include "ui/tools/views/trendswindow.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace vantrel;

namespace {

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_views: %s\n", what);
        std::abort();
    }
}

enum Open { TrendsOpen = 1, TrafficOpen = 2, SpectrumOpen = 4 };

// Counts the paint events a widget receives, to prove each poll was drawn.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Six boxes of different sizes and scales: the totals, a voltage, a current and the frequency.
const std::vector<int> kSixBoxes{20, 21, 23, 0, 1, 4};

struct Windows {
    test::TappedPoll rig;
    qint64 now = 1'800'000'000'000;
    std::unique_ptr<ui::TrendsWindow> trends;
    std::unique_ptr<ui::LineTrafficWindow> traffic;
    std::unique_ptr<ui::HarmonicSpectrumWindow> spectrum;

    explicit Windows(int open)
    {
        // Polls stamped half a second apart, following the hour below, as at "0.5S": polled as
        // fast as the bench polls, the clock's milliseconds would give polls the same time and
        // Trends nothing new to draw.
        rig.cycle.setClock([this] { return now += 500; });
        rig.start(1);
        if (open & TrendsOpen) {
            trends = std::make_unique<ui::TrendsWindow>(rig.cycle, rig.prompts);
            trends->chooseBoxes(kSixBoxes);
            const PageTexts basic = decodeBasicParameters(samples::basicParametersReply());
            for (std::size_t i = 0; i < ui::TrendHistory::kLiveCapacity; ++i)
                trends->showPage(DecodedPage{1, 'B', now += 500, basic});
            require(trends->liveHistory().points(1).size() == ui::TrendHistory::kLiveCapacity,
                    "trends does not hold an hour");
            trends->show();
        }
        if (open & TrafficOpen) {
            // The tap's ring full, as after a quarter of an hour of polling.
            for (std::size_t i = 0; i < LineTap::kCapacity / 2; ++i)
                rig.pollAndAnswer();
            traffic = std::make_unique<ui::LineTrafficWindow>(rig.tap);
            traffic->show();
        }
        if (open & SpectrumOpen) {
            spectrum = std::make_unique<ui::HarmonicSpectrumWindow>(rig.cycle);
            spectrum->show();
        }
        // Laid out, exposed and painted once before the first poll measured.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

void BM_Poll(benchmark::State& state)
{
    const auto page = static_cast<std::int16_t>(state.range(0));
    const int open = static_cast<int>(state.range(1));
    Windows w(open);
    w.rig.cycle.setPageId(page);
    w.rig.pollAndAnswer();
    QCoreApplication::processEvents();
    std::unique_ptr<PaintCounter> chartPaints;
    if (w.trends)
        chartPaints = std::make_unique<PaintCounter>(w.trends->chart());
    const qsizetype written = w.rig.line.written().size();

    for (auto _ : state) {
        w.rig.pollAndAnswer();
        // At "0.5S" the traffic table takes its rows in once a poll.
        if (w.traffic)
            w.traffic->showPending();
        QCoreApplication::processEvents();
    }

    require(w.rig.line.written().size() == written + state.iterations(), "a poll was not written");
    require(w.rig.status.text(StatusPanels::Outcome).startsWith(QLatin1String("Communication OK")),
            "the last reply was not accepted");
    if (chartPaints && page == 1) {
        require(chartPaints->paints >= state.iterations(), "trends did not repaint every poll");
        state.counters["chart_paints_per_poll"] =
            static_cast<double>(chartPaints->paints) / static_cast<double>(state.iterations());
    }
    std::string label = "page " + std::to_string(page) + ",";
    if (open == 0)
        label += " windows closed";
    if (open & TrendsOpen)
        label += " Trends";
    if (open & TrafficOpen)
        label += " Line Traffic";
    if (open & SpectrumOpen)
        label += " Harmonic Spectrum";
    state.SetLabel(label);
}
BENCHMARK(BM_Poll)
    ->ArgNames({"page", "open"})
    ->Args({1, 0})
    ->Args({1, TrendsOpen})
    ->Args({1, TrafficOpen})
    ->Args({1, TrendsOpen | TrafficOpen | SpectrumOpen})
    ->Args({2, 0})
    ->Args({2, SpectrumOpen})
    ->Args({2, TrendsOpen | TrafficOpen | SpectrumOpen})
    ->Unit(benchmark::kMicrosecond);

// The trend chart's repaint alone: six series of 7,200 points onto a 1100 x 640 window.
void BM_TrendChartRepaint(benchmark::State& state)
{
    Windows w(TrendsOpen);
    w.trends->resize(1100, 640);
    QCoreApplication::processEvents();
    ui::TrendChart* chart = w.trends->chart();
    require(chart->boxes().size() == 6, "six boxes are not chosen");
    for (auto _ : state)
        chart->repaint();
    state.SetItemsProcessed(state.iterations() * 6 * 7200);
}
BENCHMARK(BM_TrendChartRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
