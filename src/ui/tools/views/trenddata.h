#pragma once

#include "acquisition/decoders.h"
#include "trendseries.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vantrel::ui {

// The basic-parameters page, the only one Trends draws.
inline constexpr std::int16_t kTrendPage = 1;

// A numeric box of the basic-parameters page that a trend can follow.
struct TrendBox {
    int index;       // Text10(index)
    QString caption; // "Voltage(V) Phase A", "Total Active(W)"
};

// Every numeric box of the basic-parameters page in the order a reader meets them: the totals,
// frequency, neutral current, then per phase voltage, current, the powers and power factor. The
// supply status and phase order boxes hold words and are left out.
const std::vector<TrendBox>& trendBoxes();

// The most boxes one chart follows at once.
inline constexpr std::size_t kMaxTrends = 6;

// A page's texts with the time they were shown: a poll as it happened or as it was recorded.
struct TimedTexts {
    qint64 timeMs;
    PageTexts texts;
};

// A page's texts from boxes named as the window names them ("Text10(3)"), as recorded readings
// keep them; a name that is no display box is skipped.
PageTexts textsOfNamedBoxes(const std::vector<std::pair<QString, QString>>& namedTexts);

// The values of every trend box over time, each box keeping its newest `capacity` points (a ring,
// so that live polling for hours does not grow memory).
class TrendHistory {
public:
    // An hour at "0.5S".
    static constexpr std::size_t kLiveCapacity = 7200;

    explicit TrendHistory(std::size_t capacity = kLiveCapacity);

    // Takes the numeric Text10 boxes of a basic-parameters page at `timeMs`, each by the number it
    // shows (read from its text when it carries none, as recorded readings); other pages' texts
    // and texts that are not numbers are skipped. True when any point was added.
    bool add(qint64 timeMs, const PageTexts& texts);
    void clear();

    // The points of box Text10(`index`), oldest first; empty for a box that is not a trend box.
    const TrendSeries& points(int index) const;
    // The earliest and latest time of any point; equal and 0 when there is none.
    qint64 firstMs() const;
    qint64 lastMs() const;
    bool empty() const;

private:
    std::vector<TrendSeries> m_series; // indexed by Text10 index
};

} // namespace vantrel::ui
