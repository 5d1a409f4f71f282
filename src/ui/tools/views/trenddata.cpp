/*
 * Turns the texts of a page's boxes into numeric time series, one for each Text10 index. Texts
 * that come as name and text pairs are first resolved to a box and an index against the catalogue.
 * Adding a poll then keeps those texts whose box the trend page lists as numeric and whose text
 * yields a number, all under the one time passed in. The queries read the same series, so they
 * reflect additions and clearing at once.
 */
#include "trenddata.h"

#include "acquisition/pagecatalogue.h"
#include "spectrumdata.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::ui {

namespace {

// The boxes of the page Trends follows, Text10(0) to Text10(28).
constexpr int kBasicBoxes = catalogue::boxArraySize(TextBox::Text10);

} // namespace

const std::vector<TrendBox>& trendBoxes()
{
    static const std::vector<TrendBox> boxes = [] {
        std::vector<TrendBox> out;
        for (const catalogue::Box& b : catalogue::boxesOf(kTrendPage)) {
            if (b.array == TextBox::Text10 && !b.format.words())
                out.push_back({b.index, b.caption});
        }
        return out;
    }();
    return boxes;
}

PageTexts textsOfNamedBoxes(const std::vector<std::pair<QString, QString>>& namedTexts)
{
    PageTexts texts;
    for (const auto& [name, text] : namedTexts) {
        // For "Text10(28)" the parenthesis is at 6 and the size is 10, so mid(7, 2) gives "28". A
        // position of -1 (no parenthesis) or 0 (no array name) is skipped.
        const qsizetype open = name.indexOf(QLatin1Char('('));
        if (open <= 0 || !name.endsWith(QLatin1Char(')')))
            continue;
        bool ok = false;
        const int index = name.mid(open + 1, name.size() - open - 2).toInt(&ok);
        const QString array = name.left(open);
        const auto known = std::find_if(
            catalogue::kBoxArrays.begin(), catalogue::kBoxArrays.end(),
            [&](const catalogue::BoxArray& a) { return array == QLatin1String(a.name); });
        // toInt gives 0 on failure, so without `ok` a name like "Text10()" would pass as index 0.
        if (!ok || known == catalogue::kBoxArrays.end() || index < 0 || index >= known->size)
            continue;
        texts.push_back({known->box, index, text});
    }
    return texts;
}

TrendHistory::TrendHistory(std::size_t capacity)
{
    // Boxes that are not numeric get a series too, which stays empty, so a box index is directly
    // the position in m_series.
    m_series.reserve(kBasicBoxes);
    for (int i = 0; i < kBasicBoxes; ++i)
        m_series.emplace_back(capacity);
}

bool TrendHistory::add(qint64 timeMs, const PageTexts& texts)
{
    static const std::vector<bool> numeric = [] {
        std::vector<bool> out(kBasicBoxes, false);
        for (const TrendBox& b : trendBoxes())
            out[static_cast<std::size_t>(b.index)] = true;
        return out;
    }();
    bool added = false;
    for (const BoxText& t : texts) {
        if (t.box != TextBox::Text10 || t.index < 0 || t.index >= kBasicBoxes ||
            !numeric[static_cast<std::size_t>(t.index)])
            continue;
        // NaN marks a text without a numeric value; the box gets no point for this poll, not a
        // zero.
        const double v = boxValue(t);
        if (std::isnan(v))
            continue;
        // The chart finds points by time, so a series never goes back in time, even when the
        // system clock is set back (the series sees to it).
        m_series[static_cast<std::size_t>(t.index)].push_back({timeMs, v});
        added = true;
    }
    return added;
}

void TrendHistory::clear()
{
    for (auto& series : m_series)
        series.clear();
}

const TrendSeries& TrendHistory::points(int index) const
{
    // Returned by reference, so the empty series must outlive the call.
    static const TrendSeries none;
    if (index < 0 || index >= kBasicBoxes)
        return none;
    return m_series[static_cast<std::size_t>(index)];
}

qint64 TrendHistory::firstMs() const
{
    qint64 first = std::numeric_limits<qint64>::max();
    for (const auto& series : m_series) {
        if (!series.empty())
            first = std::min(first, series.front().timeMs);
    }
    return first == std::numeric_limits<qint64>::max() ? 0 : first;
}

qint64 TrendHistory::lastMs() const
{
    // Boxes can stop yielding numbers at different polls, so the newest time is sought over all
    // series; 0 means no points.
    qint64 last = std::numeric_limits<qint64>::min();
    for (const auto& series : m_series) {
        if (!series.empty())
            last = std::max(last, series.back().timeMs);
    }
    return last == std::numeric_limits<qint64>::min() ? 0 : last;
}

bool TrendHistory::empty() const
{
    return std::all_of(m_series.begin(), m_series.end(), [](const auto& s) { return s.empty(); });
}

} // namespace vantrel::ui
