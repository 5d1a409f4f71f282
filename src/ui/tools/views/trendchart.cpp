/*
 * Draws the history of several boxes as strips stacked over one time axis, zoomed by wheel, keys
 * or dragging. The free functions reduce a series to its pixel columns (traceColumns), turn these
 * into lines inside a rectangle (placeColumns) and choose the time ticks. In the widget, range()
 * decides the time shown, and painting, tooltips and dragging take their coordinates from it.
 * paintEvent() records in m_painted which axes it drew, and historyChanged(), to be called after
 * points are added, compares with that record to repaint just the newest pixels while the axes
 * stay the same.
 */
#include "trendchart.h"

#include "viewtexts.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vantrel::ui {

namespace {

// Indexed by the strip's position in paintEvent(). A larger kMaxTrends without more colours here
// would leave zero entries, which draw black.
constexpr std::array<QRgb, kMaxTrends> kColours{0x1f77b4, 0xd62728, 0x2ca02c,
                                                0x9467bd, 0xff7f0e, 0x17becf};
constexpr int kStripGap = 6;
constexpr double kTickSpacingPx = 90;

using Iter = TrendSeries::const_iterator;

// The points between two times plus the one just before and the one just after.
std::pair<Iter, Iter> spanOf(const TrendSeries& series, qint64 fromMs, qint64 toMs)
{
    // Needs the series in time order. The outer neighbours let a line run up to the strip's edges:
    // of points at 1000, 2000 and 3000, a span from 1500 to 2500 takes all three.
    auto first = std::lower_bound(series.begin(), series.end(), fromMs,
                                  [](const TrendPoint& p, qint64 t) { return p.timeMs < t; });
    if (first != series.begin())
        --first;
    auto last = std::upper_bound(first, series.end(), toMs,
                                 [](qint64 t, const TrendPoint& p) { return t < p.timeMs; });
    if (last != series.end())
        ++last;
    // Because of the neighbours, a series with points gives at least one of them, even when the
    // span lies wholly before or after the series.
    return {first, last};
}

// `a` blended towards `b`, opaque. Every line and frame is drawn as an opaque rectangle: in Qt 6.4
// anything blended (a translucent pen, an outlined rectangle) 96 rows tall or more is handed to a
// pool of threads and waited for, which costs far more than the few pixels it draws.
QColor mixed(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

void frameRect(QPainter& p, const QRect& r, const QColor& colour)
{
    // QRect's right() and bottom() are the last pixels inside it, so the frame lies within `r`.
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
}

QString valueText(double v)
{
    return QString::number(v, 'g', 7);
}

qint64 snapStep(qint64 spanMs)
{
    // About a sixteenth of the span, rounded to a step a clock shows.
    static constexpr std::array<qint64, 21> kSteps{
        100,       200,       500,       1'000,      2'000,      5'000,      10'000,
        15'000,    30'000,    60'000,    120'000,    300'000,    600'000,    900'000,
        1'800'000, 3'600'000, 7'200'000, 10'800'000, 21'600'000, 43'200'000, 86'400'000};
    // The first step that is at least a sixteenth of the span: an hour needs 225,000 ms and gets
    // 300,000, so its ends move every five minutes.
    for (const qint64 step : kSteps) {
        if (step * 16 >= spanMs)
            return step;
    }
    // Spans of more than sixteen days move by a day.
    return kSteps.back();
}

} // namespace

std::optional<std::pair<double, double>> valueRange(const TrendSeries& series, qint64 fromMs,
                                                    qint64 toMs)
{
    const auto [first, last] = spanOf(series, fromMs, toMs);
    // spanOf() gives an empty span just for an empty series. The values of the neighbours outside
    // the times count in the range too.
    if (first == last)
        return std::nullopt;
    double low = first->value;
    double high = first->value;
    for (auto it = first; it != last; ++it) {
        low = std::min(low, it->value);
        high = std::max(high, it->value);
    }
    return std::pair{low, high};
}

// Keeps the first, lowest, highest and last value of each pixel column, so that the cost of
// drawing depends on the width rather than on the number of points, while a short peak still
// shows.
std::vector<TraceColumn> traceColumns(const TrendSeries& series, qint64 fromMs, qint64 toMs,
                                      double left, double width, qint64 gapMs,
                                      std::optional<qint64> startMs)
{
    std::vector<TraceColumn> columns;
    if (series.empty() || toMs <= fromMs || width <= 0)
        return columns;
    // startMs moves only the place where the points begin. The scale below still comes from
    // fromMs, so the columns of a partial repaint land where a full one puts them.
    const auto [first, last] = spanOf(series, std::max(fromMs, startMs.value_or(fromMs)), toMs);
    const double scaleX = width / static_cast<double>(toMs - fromMs);
    // Merely an estimate to save reallocations; gaps can add columns beyond it.
    columns.reserve(
        static_cast<std::size_t>(std::min<std::ptrdiff_t>(last - first, std::lround(width) + 4)));
    // Points come in time order, so a column ends at a time worked out once per column: the points
    // within it cost one comparison each, not a position.
    qint64 columnEnd = 0;
    qint64 previous = 0;
    for (auto it = first; it != last; ++it) {
        const qint64 t = it->timeMs;
        // `previous` means nothing before the first point, hence the test on `it`. A gap opens a
        // new column even within the same pixel, since the break in the line is marked on the
        // column.
        const bool gap = it != first && t - previous > gapMs;
        previous = t;
        if (columns.empty() || gap || t >= columnEnd) {
            const double x = left + static_cast<double>(t - fromMs) * scaleX;
            const double column = std::floor(x);
            // The first whole millisecond of the next pixel column. With fromMs and left 0 and a
            // scale of 0.25 pixels per ms, a point at 1010 has x 252.5, and its column ends at 253
            // / 0.25 = 1012: a point at 1011 joins it, one at 1012 starts the next.
            columnEnd = fromMs + static_cast<qint64>(std::ceil((column + 1 - left) / scaleX));
            columns.push_back({x, it->value, it->value, it->value, it->value, gap});
            continue;
        }
        TraceColumn& col = columns.back();
        col.lowest = std::min(col.lowest, it->value);
        col.highest = std::max(col.highest, it->value);
        col.closing = it->value;
    }
    return columns;
}

// Maps values onto the area's height and joins the columns into polylines, one for each run
// without a gap.
std::vector<QPolygonF> placeColumns(const std::vector<TraceColumn>& columns, const QRectF& area,
                                    double low, double high)
{
    std::vector<QPolygonF> lines;
    const double range = high - low;
    const auto yOf = [&](double v) {
        // y grows downwards, so `high` is at the top: with values from 0 to 10 in an area from y 0
        // to 100, 2.5 lies at 75. A range of zero would divide by zero, so it takes the middle.
        return range > 0 ? area.bottom() - (v - low) / range * area.height() : area.center().y();
    };
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(2 * columns.size()));
    for (const TraceColumn& c : columns) {
        // The finished line is moved out and an empty one left in its place, so that no segment
        // crosses the gap.
        if (c.afterGap && !line.isEmpty())
            lines.push_back(std::exchange(line, {}));
        // Within one pixel column only the span matters: from the end nearer where the line comes
        // from to the other, so the line enters at its first value and leaves near its last.
        const bool rising = c.closing >= c.opening;
        line << QPointF(c.x, yOf(rising ? c.lowest : c.highest));
        // A column with a single value adds one point. A run made of one such column becomes a
        // line of one point, which paintEvent() draws as a square.
        if (c.lowest != c.highest)
            line << QPointF(c.x, yOf(rising ? c.highest : c.lowest));
    }
    if (!line.isEmpty())
        lines.push_back(std::move(line));
    return lines;
}

// Both steps in one, for a value range already known. paintEvent() takes them apart, as it reads
// the value range from the columns before placing them.
std::vector<QPolygonF> tracePolylines(const TrendSeries& series, qint64 fromMs, qint64 toMs,
                                      const QRectF& area, double low, double high, qint64 gapMs)
{
    return placeColumns(traceColumns(series, fromMs, toMs, area.left(), area.width(), gapMs), area,
                        low, high);
}

std::pair<std::vector<qint64>, qint64> timeTicks(qint64 fromMs, qint64 toMs, double widthPx,
                                                 double spacingPx)
{
    static constexpr std::array<qint64, 18> kSteps{
        1'000,     2'000,     5'000,      10'000,     15'000,     30'000,
        60'000,    120'000,   300'000,    600'000,    900'000,    1'800'000,
        3'600'000, 7'200'000, 10'800'000, 21'600'000, 43'200'000, 86'400'000};
    std::vector<qint64> ticks;
    if (toMs <= fromMs || widthPx <= 0)
        return {ticks, kSteps.front()};
    const double msPerPx = static_cast<double>(toMs - fromMs) / widthPx;
    // The smallest step whose ticks lie at least spacingPx apart: an hour over 900 pixels is 4,000
    // ms a pixel, so 90 pixels need 360,000 ms and the step is 600,000. If even a day is too
    // narrow, a day is used.
    qint64 step = kSteps.back();
    for (const qint64 s : kSteps) {
        if (static_cast<double>(s) / msPerPx >= spacingPx) {
            step = s;
            break;
        }
    }
    // Round in local time, so that ticks fall on 14:05:00 rather than on a round UTC count.
    const qint64 offset = qint64{QDateTime::fromMSecsSinceEpoch(fromMs).offsetFromUtc()} * 1000;
    const qint64 local = fromMs + offset;
    // The first multiple of the step at or after the start: with no offset, 90,000 at a step of
    // 60,000 gives 120,000. Division truncates towards zero, which already rounds negative times
    // up, so only a positive remainder adds one.
    qint64 t = (local / step + (local % step > 0 ? 1 : 0)) * step - offset;
    for (; t <= toMs; t += step)
        ticks.push_back(t);
    return {ticks, step};
}

TrendChart::TrendChart(QWidget* parent) : QWidget(parent)
{
    // Qt then does not erase the background, which works because paintEvent() first fills the
    // whole rectangle it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The zoom keys arrive only with the focus, which this policy gives by click as well as by
    // Tab.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromUtf8(text::tools::kTrendChartName));
    // The margins must be there before the first layout or paint, and no font change need come
    // before those.
    measureFont();
}

void TrendChart::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        measureFont();
    QWidget::changeEvent(event);
}

void TrendChart::setHistory(const TrendHistory* history)
{
    // The pointer is kept and read at each paint, so the history must outlive the chart or be
    // replaced here first.
    m_history = history;
    // With no record of what was painted, the next repaint cannot be taken for a partial one.
    m_painted.reset();
    update();
}

void TrendChart::setBoxes(std::vector<TrendBox> boxes)
{
    // Boxes beyond the limit are dropped from the end, as each strip needs its colour from
    // kColours.
    if (boxes.size() > kMaxTrends)
        boxes.resize(kMaxTrends);
    m_boxes = std::move(boxes);
    m_painted.reset();
    update();
}

std::pair<qint64, qint64> TrendChart::extent() const
{
    if (m_history == nullptr || m_history->empty())
        return {0, 0};
    return {m_history->firstMs(), m_history->lastMs()};
}

std::pair<qint64, qint64> TrendChart::range() const
{
    // Following the newest point, the ends move in whole steps rather than with every poll, so
    // that between steps a new point only needs the strip's newest pixels drawn (historyChanged).
    const auto [first, last] = extent();
    // The second modulo makes negative times round down too: -5 at a step of 10 gives -10, where
    // plain division would give 0.
    const auto floorTo = [](qint64 t, qint64 step) { return t - ((t % step) + step) % step; };
    if (m_whole) {
        const qint64 step = snapStep(std::max(last - first, kMinSpanMs));
        const qint64 from = floorTo(first, step);
        // A history of one point, or a very short one, still gets a span that can be drawn.
        const qint64 to = std::max(from + kMinSpanMs, last);
        return {from, floorTo(to + step - 1, step)};
    }
    if (m_follow) {
        const qint64 step = snapStep(m_spanMs);
        // Rounds up and leaves a multiple where it is: at a step of 10,000, a newest point at
        // 42,000 puts the end at 50,000, and one at 50,000 keeps it there.
        const qint64 to = floorTo(last + step - 1, step);
        // The span keeps its exact length; both ends move together.
        return {to - m_spanMs, to};
    }
    return {m_fromMs, m_fromMs + m_spanMs};
}

bool TrendChart::isFollowing() const
{
    return m_whole || m_follow;
}

void TrendChart::showWholeRange()
{
    // range() tests this flag first, so the span and start left over from an earlier zoom have no
    // effect while it is set.
    m_whole = true;
    m_follow = true;
    emit rangeChanged();
    update();
}

void TrendChart::setSpan(qint64 fromMs, qint64 spanMs)
{
    const auto [first, last] = extent();
    spanMs = std::max(spanMs, kMinSpanMs);
    // A span as long as the history or longer would only add empty time, so it becomes the whole
    // range; zooming out far enough ends here.
    if (spanMs >= last - first) {
        showWholeRange();
        return;
    }
    m_whole = false;
    m_spanMs = spanMs;
    // A span reaching the newest point keeps reaching it as points come.
    m_follow = fromMs + spanMs >= last;
    // The start does not go before the first point. The end needs no limit: a span reaching the
    // newest point is followed, and range() then ignores m_fromMs.
    m_fromMs = std::max(fromMs, first);
    emit rangeChanged();
    update();
}

void TrendChart::zoom(double factor, qint64 aroundMs)
{
    const auto [from, to] = range();
    const auto span = static_cast<double>(std::max<qint64>(to - from, 1));
    // Clamp the span first, so that the time under the pointer stays put at the smallest span.
    const qint64 newSpan = std::max(std::llround(span * factor), kMinSpanMs);
    // The share of the old span that is kept also scales the distance from the left end. Zooming 0
    // to 100,000 by 0.5 around 25,000 gives 12,500 to 62,500 if the smallest span allows it, with
    // 25,000 still a quarter of the way in.
    const double kept = static_cast<double>(newSpan) / span;
    setSpan(aroundMs - std::llround(static_cast<double>(aroundMs - from) * kept), newSpan);
}

void TrendChart::zoomIn()
{
    const auto [from, to] = range();
    // While following, the right end is the fixed point, so that the new span still reaches the
    // newest point and setSpan() goes on following. Otherwise the middle stays put.
    zoom(0.5, isFollowing() ? to : from + (to - from) / 2);
}

void TrendChart::zoomOut()
{
    const auto [from, to] = range();
    zoom(2.0, isFollowing() ? to : from + (to - from) / 2);
}

void TrendChart::showRange(qint64 fromMs, qint64 toMs)
{
    // The ends may come in either order; setSpan() widens a span that is too short.
    if (fromMs > toMs)
        std::swap(fromMs, toMs);
    setSpan(fromMs, toMs - fromMs);
}

void TrendChart::historyChanged()
{
    // A hidden chart needs no repaint, as showing it brings a paint of its own.
    if (!isVisible())
        return;
    // A full repaint when the axes would change: the time shown, or a value outside a strip's
    // range. Otherwise only what lies right of the newest point drawn, and the newest values.
    if (!m_painted || m_painted->range != range() || m_painted->strips.size() != m_boxes.size()) {
        update();
        return;
    }
    qint64 newest = m_painted->newestMs;
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        // m_history is not null here: m_painted is set only by a paint that had a history, and
        // setHistory() resets it.
        const auto& series = m_history->points(m_boxes[i].index);
        const PaintedStrip& strip = m_painted->strips[i];
        auto it = std::upper_bound(series.begin(), series.end(), m_painted->newestMs,
                                   [](qint64 t, const TrendPoint& p) { return t < p.timeMs; });
        for (; it != series.end(); ++it) {
            // Compared with the range of the values themselves, without the padding drawn around
            // it: a value within the padding would still move the axis, so it takes a full
            // repaint.
            if (!strip.hasValues || it->value < strip.low || it->value > strip.high) {
                update();
                return;
            }
            newest = std::max(newest, it->timeMs);
        }
    }
    // No point is newer than the last one drawn, so there is nothing to repaint.
    if (newest == m_painted->newestMs)
        return;
    const QRect plot = plotRect();
    // Reaches back to the newest point drawn, with three pixels for the line that joins there and
    // its square, or to the left edge of the newest-value text if that is further left, since that
    // text changes as well.
    const int left = std::min(static_cast<int>(std::floor(xAt(m_painted->newestMs))) - 3,
                              plot.right() - m_valueWidth);
    update(QRect(std::max(left, plot.left()), plot.top(), plot.right() - left + 1, plot.height()));
}

void TrendChart::measureFont()
{
    // Asked for at every coordinate worked out: measured once per font, not per call.
    const QFontMetrics fm(font());
    // The widths come from sample numbers rather than from the values shown, so the plot does not
    // shift sideways as values change.
    m_leftMargin = fm.horizontalAdvance(QStringLiteral("-0000.000")) + 10;
    m_valueWidth = fm.horizontalAdvance(QStringLiteral("-0000.000000")) + 12;
    // Two lines of text fit below the strips: the tick labels and under them the date.
    m_bottomMargin = 2 * fm.height() + 10;
    m_labels.clear();
}

QRect TrendChart::plotRect() const
{
    return rect().adjusted(m_leftMargin, 4, -10, -m_bottomMargin);
}

QRect TrendChart::stripRect(int strip) const
{
    const QRect plot = plotRect();
    const int n = std::max<int>(1, static_cast<int>(m_boxes.size()));
    // The strips share what the gaps leave: three in 312 pixels get (312 - 12) / 3 = 100 each, at
    // offsets 0, 106 and 212. A remainder of the division stays unused at the bottom.
    const int h = (plot.height() - kStripGap * (n - 1)) / n;
    return {plot.left(), plot.top() + strip * (h + kStripGap), plot.width(), h};
}

int TrendChart::stripAt(const QPoint& pos) const
{
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        if (stripRect(i).contains(pos))
            return i;
    }
    // The position lies in a gap between strips or in a margin.
    return -1;
}

qint64 TrendChart::timeAt(double x) const
{
    const auto [from, to] = range();
    const QRect plot = plotRect();
    if (plot.width() <= 0)
        return from;
    // The inverse of xAt(), rounded to a whole millisecond. Positions outside the plot give times
    // outside the range, so callers keep to the plot where that matters.
    return from + std::llround((x - plot.left()) * static_cast<double>(to - from) / plot.width());
}

double TrendChart::xAt(qint64 timeMs) const
{
    const auto [from, to] = range();
    const QRect plot = plotRect();
    return plot.left() + static_cast<double>(timeMs - from) * plot.width() /
                             static_cast<double>(std::max<qint64>(to - from, 1));
}

QString TrendChart::pointText(const QPoint& pos) const
{
    const int strip = stripAt(pos);
    if (strip < 0 || m_history == nullptr)
        return {};
    const TrendBox& box = m_boxes[static_cast<std::size_t>(strip)];
    const auto& series = m_history->points(box.index);
    if (series.empty())
        return {};
    const qint64 t = timeAt(pos.x());
    auto it = std::lower_bound(series.begin(), series.end(), t,
                               [](const TrendPoint& p, qint64 v) { return p.timeMs < v; });
    // lower_bound gives the first point at or after `t`; the one before it is taken if it is
    // nearer or if there is none after. With points at 1000 and 2000, 1400 picks the first, while
    // 1500, a tie, picks the second.
    if (it == series.end() || (it != series.begin() && t - std::prev(it)->timeMs < it->timeMs - t))
        it = std::prev(it);
    return QString::fromUtf8(text::tools::kPointValue)
        .arg(box.caption, valueText(it->value),
             QDateTime::fromMSecsSinceEpoch(it->timeMs).toString(QStringLiteral("HH:mm:ss")));
}

void TrendChart::drawLabel(QPainter& p, const QString& text, const QRectF& box,
                           Qt::Alignment align) const
{
    const QStaticText& t = m_labels.get(text, font());
    const QSizeF size = t.size();
    double x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - size.width();
    else if (align & Qt::AlignHCenter)
        x = box.center().x() - size.width() / 2;
    double y = box.top();
    if (align & Qt::AlignBottom)
        y = box.bottom() - size.height();
    else if (align & Qt::AlignVCenter)
        y = box.center().y() - size.height() / 2;
    p.drawStaticText(QPointF(x, y), t);
}

// Paints either everything or, after historyChanged(), just the newest pixels. Both ways run
// through the same loop over the strips; a partial paint reuses the recorded value ranges and
// skips the labels and the time axis, which lie outside its rectangle or have not changed.
void TrendChart::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QColor base = palette().color(QPalette::Base);
    p.fillRect(event->rect(), base);
    const QColor ink = palette().color(QPalette::Text);
    p.setPen(ink);
    if (m_history == nullptr || m_history->empty() || m_boxes.empty()) {
        // A message is on the screen instead of axes, so the first points to come must bring a
        // full repaint.
        m_painted.reset();
        p.drawText(rect(), Qt::AlignCenter,
                   QString::fromUtf8(m_boxes.empty() ? text::tools::kChooseBoxes
                                                     : text::tools::kNoTrendYet));
        return;
    }
    const auto [from, to] = range();
    const QRect plot = plotRect();
    const double msPerPx = static_cast<double>(std::max<qint64>(to - from, 1)) / plot.width();
    const auto xOf = [&](qint64 t) {
        return plot.left() + static_cast<double>(t - from) / msPerPx;
    };
    // Only the newest pixels asked for (historyChanged): the axes stay as they were painted.
    const bool partial = m_painted && m_painted->range == std::pair(from, to) &&
                         m_painted->strips.size() == m_boxes.size() &&
                         event->rect().left() > plot.left() && event->rect().top() >= plot.top() &&
                         event->rect().bottom() <= plot.bottom();
    // Starts two pixels left of the rectangle, and spanOf() adds one point more, so that the new
    // piece of line joins the one already on the screen.
    const qint64 startMs = partial ? from + static_cast<qint64>(std::floor(
                                                (event->rect().left() - 2 - plot.left()) * msPerPx))
                                   : from;
    // Needed in a partial paint too, as the fill above has wiped the grid lines within the
    // rectangle.
    const auto [ticks, step] = timeTicks(from, to, plot.width(), kTickSpacingPx);
    const QColor grid = mixed(base, palette().color(QPalette::Mid), 0.35);
    const QColor frame = mixed(base, palette().color(QPalette::Mid), 0.8);
    const QFontMetrics fm(font());

    Painted painted{{from, to}, {}, 0};
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        const TrendBox& box = m_boxes[static_cast<std::size_t>(i)];
        const QRect strip = stripRect(i);
        const auto& series = m_history->points(box.index);
        // One pass over the points: their columns give the value range as well.
        const std::vector<TraceColumn> columns =
            traceColumns(series, from, to, plot.left(), plot.width(), kGapMs, startMs);
        PaintedStrip range;
        if (partial) {
            // The columns of a partial paint cover the newest points alone. Their own range would
            // scale the new piece differently from the line it continues.
            range = m_painted->strips[static_cast<std::size_t>(i)];
        } else if (!columns.empty()) {
            range = {columns.front().lowest, columns.front().highest, true};
            for (const TraceColumn& c : columns) {
                range.low = std::min(range.low, c.lowest);
                range.high = std::max(range.high, c.highest);
            }
        }
        painted.strips.push_back(range);
        // Some room above and below the line; a flat line sits in the middle.
        const double spread = range.high - range.low;
        // Values from 230 to 240 get 0.8 on each side and show 229.2 to 240.8. A flat 230 gets
        // 2.3, and a flat 0 the minimum of 0.01, so that `high` stays above `low`.
        const double pad =
            spread > 0 ? spread * 0.08 : std::max(std::fabs(range.high) * 0.01, 0.01);
        const double low = range.low - pad;
        const double high = range.high + pad;

        // The grid goes first, so that the frame and the trace are drawn over it.
        for (const qint64 t : ticks)
            p.fillRect(QRect(static_cast<int>(std::lround(xOf(t))), strip.top(), 1, strip.height()),
                       grid);
        frameRect(p, strip, frame);
        p.setPen(ink);
        if (!partial) {
            const QRectF labels(0, strip.top(), plot.left() - 6, strip.height());
            drawLabel(p, valueText(high), labels, Qt::AlignRight | Qt::AlignTop);
            drawLabel(p, valueText(low), labels, Qt::AlignRight | Qt::AlignBottom);
        }

        // The entries of kColours have no alpha; this overload ignores it and gives an opaque
        // colour.
        const QColor colour = QColor::fromRgb(kColours[static_cast<std::size_t>(i)]);
        p.save();
        // The neighbour points from outside the time range would otherwise carry the line across
        // the margins. Intersecting keeps the clip already in force.
        p.setClipRect(strip.adjusted(1, 1, -1, -1), Qt::IntersectClip);
        // A cosmetic, aliased pen: an antialiased one costs twice the whole repaint.
        p.setPen(QPen(colour, 0));
        p.setBrush(colour);
        for (const QPolygonF& line : placeColumns(columns, QRectF(strip), low, high)) {
            // A single point has no segment to stroke, so it is drawn as a small square.
            if (line.size() == 1)
                p.drawRect(QRectF(line.front() - QPointF(1, 1), QSizeF(2, 2)));
            else
                p.drawPolyline(line);
        }
        p.restore();

        // The caption at the left, the newest value shown at the right.
        p.setPen(colour.darker(120));
        // The reference points into the cache, where a later get() may move or drop entries, so
        // the caption is drawn before the value text is fetched.
        const QStaticText& caption = m_labels.get(box.caption, font());
        const QRectF captionRect(strip.left() + 6, strip.top() + 2, caption.size().width() + 8,
                                 fm.height() + 2);
        if (!partial) {
            // The text gets a plain background because the trace may run beneath it.
            p.fillRect(captionRect, base);
            p.drawStaticText(captionRect.topLeft() + QPointF(4, 1), caption);
        }
        const auto [first, last] = spanOf(series, from, to);
        if (first != last) {
            auto newest = std::prev(last);
            // spanOf() may end with the point just after the range. The value shown is the last
            // one not after `to`, unless that later point is the only one.
            if (newest->timeMs > to && newest != first)
                --newest;
            // The latest over the strips; historyChanged() looks for points after this time.
            painted.newestMs = std::max(painted.newestMs, newest->timeMs);
            const QStaticText& value = m_labels.get(valueText(newest->value), font());
            const QRectF valueRect(strip.right() - m_valueWidth, strip.top() + 2, m_valueWidth - 4,
                                   fm.height() + 2);
            // Clears the previous value as well, which may have been longer than the new one.
            p.fillRect(valueRect, base);
            p.drawStaticText(
                QPointF(valueRect.right() - 4 - value.size().width(), valueRect.top() + 1), value);
        }
    }
    // Recorded after a partial paint too: the ranges are the same as before, but the newest time
    // has moved on.
    m_painted = std::move(painted);
    if (partial)
        return;

    // The time axis, in local time.
    p.setPen(ink);
    // Steps of a minute or more fall on whole minutes, so seconds would add nothing.
    const QString format = step < 60'000 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    const int labelTop = plot.bottom() + 4;
    for (const qint64 t : ticks) {
        const double x = xOf(t);
        p.fillRect(QRect(static_cast<int>(std::lround(x)), plot.bottom() + 1, 1, 3), ink);
        // A label that would be cut by the chart's edge is left out; its tick stays.
        const QString label = tickLabel(t, format);
        const double half = fm.horizontalAdvance(label) / 2.0;
        if (x - half < 0 || x + half > width())
            continue;
        drawLabel(p, label, QRectF(x - 60, labelTop, 120, fm.height()),
                  Qt::AlignHCenter | Qt::AlignTop);
    }
    // The date of the minute shown last: every zone is a whole number of minutes off UTC.
    drawLabel(p,
              QString::fromUtf8(text::tools::kTimeAxis)
                  .arg(tickLabel(to - to % 60'000, QStringLiteral("yyyy-MM-dd"))),
              QRectF(plot.left(), labelTop + fm.height() + 2, plot.width(), fm.height()),
              Qt::AlignRight | Qt::AlignTop);

    if (m_dragFrom) {
        const double a = std::min(*m_dragFrom, m_dragTo);
        const double b = std::max(*m_dragFrom, m_dragTo);
        QColor band = palette().color(QPalette::Highlight);
        band.setAlpha(60);
        p.fillRect(QRectF(a, plot.top(), b - a, plot.height()), band);
    }
}

QString TrendChart::tickLabel(qint64 timeMs, const QString& format) const
{
    // Local time is dear to work out (the C library looks at the zone file every time), and the
    // same ticks come back at every repaint.
    const QString key = QString::number(timeMs) + QLatin1Char('|') + format;
    auto it = m_tickLabels.find(key);
    if (it != m_tickLabels.end())
        return *it;
    // Old ticks are not asked for again once the range has moved on; emptying the whole table now
    // and then bounds its size.
    if (m_tickLabels.size() > 256)
        m_tickLabels.clear();
    const QString text = QDateTime::fromMSecsSinceEpoch(timeMs).toString(format);
    m_tickLabels.insert(key, text);
    return text;
}

void TrendChart::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0 || m_history == nullptr || m_history->empty()) {
        // An ignored wheel event goes on to the parent widget.
        event->ignore();
        return;
    }
    // The two factors are reciprocal, so a turn in and a turn out cancel, apart from rounding and
    // the limits of the span. Only the direction of the turn counts, not its size.
    zoom(delta > 0 ? 0.8 : 1.25, timeAt(event->position().x()));
    event->accept();
}

void TrendChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && plotRect().contains(event->position().toPoint())) {
        m_dragFrom = event->position().x();
        // Both ends start at the same place, so a release without a move has width 0 and counts as
        // a click.
        m_dragTo = *m_dragFrom;
    }
    QWidget::mousePressEvent(event);
}

void TrendChart::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragFrom) {
        const QRect plot = plotRect();
        // Dragging past the plot selects up to its edge.
        m_dragTo = std::clamp(event->position().x(), double(plot.left()), double(plot.right()));
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragFrom && event->button() == Qt::LeftButton) {
        // Copied out before the reset ends the drag. The final update() removes the band even when
        // the range stays as it was.
        const double a = *m_dragFrom;
        const double b = m_dragTo;
        m_dragFrom.reset();
        // A click is not a span.
        if (std::fabs(b - a) >= 4)
            showRange(timeAt(std::min(a, b)), timeAt(std::max(a, b)));
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void TrendChart::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards this is the plus key pressed without Shift.
    case Qt::Key_Equal:
        zoomIn();
        return;
    case Qt::Key_Minus:
        zoomOut();
        return;
    case Qt::Key_0:
    case Qt::Key_Home:
        showWholeRange();
        return;
    default:
        // Other keys go to the base class, which ignores them so that the parent can act on them.
        QWidget::keyPressEvent(event);
    }
}

bool TrendChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = pointText(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled here even without a text, so that the base class does not show a tooltip of its
        // own.
        return true;
    }
    return QWidget::event(event);
}

} // namespace vantrel::ui
