// vantrel-bench-trends: what keeping the last hour of Trends from the program's start costs. A
// poll hands LiveTrends the decoded basic-parameters page, as the poll cycle does; this measures
// that call (the parse of the page's numbers and one point a box) in CPU time of the thread, and
// the heap the hour holds once full (7,200 polls at "0.5S"), then once more an hour later, when
// the oldest points make room for the newest. Exits 1 when a poll costs more than 1 ms of CPU or
// the hour more than 16 MB. The values of the reply move from poll to poll, as a meter's do.

#include "acquisition/decoders.h"
#include "samplereplies.h"
#include "ui/tools/views/livetrends.h"
#include "ui/tools/views/trenddata.h"

#include <QCoreApplication>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantrel;

namespace {

constexpr int kHour = 7200;              // polls at "0.5S"
constexpr double kCpuBudgetMs = 1.0;     // a poll
constexpr double kMemoryBudgetMb = 16.0; // the hour

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::size_t heapBytes()
{
    return mallinfo2().uordblks;
}

// The basic-parameters page of poll `n`: the sample reply's texts with every number moved a
// little, so that no two polls show the same.
PageTexts pageOf(const PageTexts& sample, int n)
{
    PageTexts texts = sample;
    for (BoxText& box : texts) {
        bool number = false;
        const double v = box.text.toDouble(&number);
        if (number)
            box.text = QString::number(v * (1.0 + 1e-4 * (n % 97)), 'f', 2);
    }
    return texts;
}

struct Round {
    double meanMs;
    double p99Ms;
    double maxMs;
};

Round feed(ui::LiveTrends& live, const PageTexts& sample, int from, int count, qint64& now)
{
    std::vector<double> costs;
    costs.reserve(std::size_t(count));
    for (int n = from; n < from + count; ++n) {
        const DecodedPage page{ui::kTrendPage, 'B', now += 500, pageOf(sample, n)};
        const double before = threadCpuMs();
        live.add(page);
        costs.push_back(threadCpuMs() - before);
    }
    std::sort(costs.begin(), costs.end());
    double sum = 0;
    for (double c : costs)
        sum += c;
    return {sum / double(costs.size()), costs[costs.size() * 99 / 100], costs.back()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const PageTexts sample = decodeBasicParameters(samples::sampleReply('B'));
    qint64 now = 1'800'000'000'000;
    const std::size_t heapAtStart = heapBytes();
    ui::LiveTrends live;

    const Round first = feed(live, sample, 0, kHour, now);
    const double firstMb = double(heapBytes() - heapAtStart) / (1024.0 * 1024.0);
    const Round second = feed(live, sample, kHour, kHour, now);
    const double secondMb = double(heapBytes() - heapAtStart) / (1024.0 * 1024.0);

    std::size_t points = 0;
    for (const ui::TrendBox& box : ui::trendBoxes())
        points += live.history().points(box.index).size();
    std::printf("boxes=%zu points=%zu span_s=%.1f\n", ui::trendBoxes().size(), points,
                double(live.history().lastMs() - live.history().firstMs()) / 1e3);
    std::printf("first hour:  cpu_ms mean=%.4f p99=%.4f max=%.4f heap_mb=%.2f\n", first.meanMs,
                first.p99Ms, first.maxMs, firstMb);
    std::printf("second hour: cpu_ms mean=%.4f p99=%.4f max=%.4f heap_mb=%.2f\n", second.meanMs,
                second.p99Ms, second.maxMs, secondMb);
    const bool within = std::max(first.maxMs, second.maxMs) <= kCpuBudgetMs &&
                        std::max(firstMb, secondMb) <= kMemoryBudgetMb;
    std::printf("%s (budget: %.1f ms a poll, %.0f MB the hour)\n", within ? "within" : "OVER",
                kCpuBudgetMs, kMemoryBudgetMb);
    return within ? 0 : 1;
}
