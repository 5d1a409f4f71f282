/*
 * Draws up to kMaxTrends series as strips stacked over one shared time axis, and lets wheel, mouse
 * and keys change the time range shown. Free functions do the arithmetic: they pick the visible
 * points, thin them to pixel columns and place the ticks. The chart itself holds only a pointer to
 * the history, the chosen boxes and the range state. Every range change passes through setSpan()
 * or showWholeRange(), and range() works the limits out again on each use. New data shows once
 * historyChanged() asks for a repaint.
 */
#include "trendchart.h"

#include "texts.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vantrel::ui {

namespace {

// One colour per strip, so kMaxTrends must not grow without adding an entry here.
constexpr std::array<QRgb, kMaxTrends> kColours{0x1f77b4, 0xd62728, 0x2ca02c,
                                                0x9467bd, 0xff7f0e, 0x17becf};
constexpr int kStripGap = 6;
constexpr double kTickSpacingPx = 90;

using Iter = std::deque<TrendPoint>::const_iterator;

// The points between two times plus the one just before and the one just after.
std::pair<Iter, Iter> spanOf(const std::deque<TrendPoint>& series, qint64 fromMs, qint64 toMs)
{
    // The binary searches need the series sorted by time. Stepping back from the first hit, even
    // from the end, means the result is empty only for an empty series.
    auto first = std::lower_bound(series.begin(), series.end(), fromMs,
                                  [](const TrendPoint& p, qint64 t) { return p.timeMs < t; });
    if (first != series.begin())
        --first;
    auto last = std::upper_bound(first, series.end(), toMs,
                                 [](qint64 t, const TrendPoint& p) { return t < p.timeMs; });
    if (last != series.end())
        ++last;
    return {first, last};
}

QString valueText(double v)
{
    return QString::number(v, 'g', 7);
}

} // namespace

// Counts the neighbours just outside the range too, so that the segments crossing the strip's
// edges also fit between low and high.
std::optional<std::pair<double, double>> valueRange(const std::deque<TrendPoint>& series,
                                                    qint64 fromMs, qint64 toMs)
{
    const auto [first, last] = spanOf(series, fromMs, toMs);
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

// Reduces each pixel column to at most four points, its opening, lowest, highest and closing
// values, so the drawing cost follows the width and not the number of samples. Values 5, 1, 9, 4
// in one column give exactly those four points; a single value gives one. A pause longer than
// gapMs starts a new polyline.
std::vector<QPolygonF> tracePolylines(const std::deque<TrendPoint>& series, qint64 fromMs,
                                      qint64 toMs, const QRectF& area, double low, double high,
                                      qint64 gapMs)
{
    std::vector<QPolygonF> lines;
    if (series.empty() || toMs <= fromMs || area.width() <= 0)
        return lines;
    const auto [first, last] = spanOf(series, fromMs, toMs);
    const double scaleX = area.width() / static_cast<double>(toMs - fromMs);
    const double range = high - low;
    const auto yOf = [&](double v) {
        // Pixel y grows downwards, hence the subtraction from the bottom; a zero range would
        // divide by zero and goes to the middle instead.
        return range > 0 ? area.bottom() - (v - low) / range * area.height() : area.center().y();
    };

    QPolygonF line;
    bool inColumn = false;
    long long column = 0;
    double x = 0;
    double opening = 0;
    double lowest = 0;
    double highest = 0;
    double closing = 0;
    const auto endColumn = [&] {
        if (!inColumn)
            return;
        inColumn = false;
        line << QPointF(x, yOf(opening));
        if (lowest != highest) {
            line << QPointF(x, yOf(lowest)) << QPointF(x, yOf(highest));
        }
        // Compares with the value emitted last, so that no point is repeated: 3 then 7 emits 3, 3,
        // 7 and stops, as the closing 7 is already there.
        if (closing != (lowest != highest ? highest : opening))
            line << QPointF(x, yOf(closing));
    };
    const auto endLine = [&] {
        // The open column must be flushed first, or its points would be lost from the line or land
        // in the next one.
        endColumn();
        if (!line.isEmpty())
            lines.push_back(std::exchange(line, {}));
    };

    qint64 previous = 0;
    for (auto it = first; it != last; ++it) {
        // On the first point previous is still 0, so the distance to it means nothing and is not
        // tested.
        if (it != first && it->timeMs - previous > gapMs)
            endLine();
        previous = it->timeMs;
        const double px = area.left() + static_cast<double>(it->timeMs - fromMs) * scaleX;
        // floor, not a plain cast: the neighbour left of the area can have a negative x, and a
        // cast would put -0.4 into column 0 with the points after it.
        const auto c = static_cast<long long>(std::floor(px));
        if (!inColumn || c != column) {
            endColumn();
            inColumn = true;
            column = c;
            // The whole column is drawn at the x of its first sample, which keeps its vertical
            // stroke straight.
            x = px;
            opening = lowest = highest = closing = it->value;
            continue;
        }
        lowest = std::min(lowest, it->value);
        highest = std::max(highest, it->value);
        closing = it->value;
    }
    endLine();
    return lines;
}

// Picks the smallest step whose ticks lie at least spacingPx apart. For 600'000 ms over 800 px one
// pixel is 750 ms; with 90 px wanted, 60'000 gives 80 px and is too tight, so 120'000 with 160 px
// is taken. When no step is wide enough, the one-day step stays. The step is returned as well,
// because the label format depends on it.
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
    // Rounds up to the first multiple of step inside the range: local 7'500 with step 5'000 gives
    // 10'000. For a negative local time the division already truncates upwards, so nothing is
    // added.
    qint64 t = (local / step + (local % step > 0 ? 1 : 0)) * step - offset;
    for (; t <= toMs; t += step)
        ticks.push_back(t);
    return {ticks, step};
}

TrendChart::TrendChart(QWidget* parent) : QWidget(parent)
{
    // Qt then leaves the background uncleared, so paintEvent() must fill the whole widget before
    // it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without focus by click or Tab the keys handled in keyPressEvent() would not arrive.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromUtf8(text::tools::kTrendChartName));
}

void TrendChart::setHistory(const TrendHistory* history)
{
    // The points are read through this pointer at every repaint, so the history must live as long
    // as it is set here; null is handled as no data.
    m_history = history;
    update();
}

void TrendChart::setBoxes(std::vector<TrendBox> boxes)
{
    // paintEvent() indexes kColours by strip, so more boxes than colours would read past its end.
    if (boxes.size() > kMaxTrends)
        boxes.resize(kMaxTrends);
    m_boxes = std::move(boxes);
    update();
}

std::pair<qint64, qint64> TrendChart::extent() const
{
    if (m_history == nullptr || m_history->empty())
        return {0, 0};
    return {m_history->firstMs(), m_history->lastMs()};
}

// Gives the limits for the three modes. The whole range runs from the first to the newest point,
// stretched to kMinSpanMs so that a single point still has a width; following ends at the newest
// point with a fixed span; otherwise the range stands still at m_fromMs.
std::pair<qint64, qint64> TrendChart::range() const
{
    const auto [first, last] = extent();
    if (m_whole)
        return {first, std::max(last, first + kMinSpanMs)};
    if (m_follow)
        return {last - m_spanMs, last};
    return {m_fromMs, m_fromMs + m_spanMs};
}

bool TrendChart::isFollowing() const
{
    return m_whole || m_follow;
}

void TrendChart::showWholeRange()
{
    m_whole = true;
    m_follow = true;
    emit rangeChanged();
    update();
}

void TrendChart::setSpan(qint64 fromMs, qint64 spanMs)
{
    const auto [first, last] = extent();
    spanMs = std::max(spanMs, kMinSpanMs);
    // A span as long as the data turns into whole-range mode, which then grows with the history
    // rather than staying at this length.
    if (spanMs >= last - first) {
        showWholeRange();
        return;
    }
    m_whole = false;
    m_spanMs = spanMs;
    // A span reaching the newest point keeps reaching it as points come.
    m_follow = fromMs + spanMs >= last;
    m_fromMs = std::max(fromMs, first);
    emit rangeChanged();
    update();
}

// Scales the span while keeping aroundMs at the same fraction of the width. Halving 0..100 s
// around 80 s gives 40..90 s, where 80 s is again at 80 percent. setSpan() may still move the
// result to keep it within the data.
void TrendChart::zoom(double factor, qint64 aroundMs)
{
    const auto [from, to] = range();
    const auto span = static_cast<double>(std::max<qint64>(to - from, 1));
    // Clamp the span first, so that the time under the pointer stays put at the smallest span.
    const qint64 newSpan = std::max(std::llround(span * factor), kMinSpanMs);
    const double kept = static_cast<double>(newSpan) / span;
    setSpan(aroundMs - std::llround(static_cast<double>(aroundMs - from) * kept), newSpan);
}

void TrendChart::zoomIn()
{
    const auto [from, to] = range();
    // While following, the newest edge is the fixed point, so the new range still reaches the
    // newest point and following goes on. A standing range zooms about its middle.
    zoom(0.5, isFollowing() ? to : from + (to - from) / 2);
}

void TrendChart::zoomOut()
{
    const auto [from, to] = range();
    zoom(2.0, isFollowing() ? to : from + (to - from) / 2);
}

void TrendChart::showRange(qint64 fromMs, qint64 toMs)
{
    if (fromMs > toMs)
        std::swap(fromMs, toMs);
    setSpan(fromMs, toMs - fromMs);
}

void TrendChart::historyChanged()
{
    update();
}

QRect TrendChart::plotRect() const
{
    const QFontMetrics fm(font());
    // The left margin is measured from a sample label, so it grows with the font; the bottom
    // margin holds two text lines, the tick labels and the axis caption.
    const int left = fm.horizontalAdvance(QStringLiteral("-0000.000")) + 10;
    return rect().adjusted(left, 4, -10, -(2 * fm.height() + 10));
}

QRect TrendChart::stripRect(int strip) const
{
    const QRect plot = plotRect();
    const int n = std::max<int>(1, static_cast<int>(m_boxes.size()));
    // The gaps come off before dividing: three strips in 312 px are (312 - 12) / 3 = 100 px high
    // and start at 0, 106 and 212. Pixels left over by the division stay empty at the bottom.
    const int h = (plot.height() - kStripGap * (n - 1)) / n;
    return {plot.left(), plot.top() + strip * (h + kStripGap), plot.width(), h};
}

int TrendChart::stripAt(const QPoint& pos) const
{
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        if (stripRect(i).contains(pos))
            return i;
    }
    // Reached for the gaps between strips and the margins as well.
    return -1;
}

// The inverse of xAt(); pointer positions for zooming, dragging and tooltips go through it.
// Positions outside the plot give times outside the range.
qint64 TrendChart::timeAt(double x) const
{
    const auto [from, to] = range();
    const QRect plot = plotRect();
    if (plot.width() <= 0)
        return from;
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
    // Takes the nearer of the two neighbours: between samples at 1000 and 3000, time 1900 picks
    // 1000, and a tie at 2000 picks the later one. Past the end only the previous point is left,
    // and the series is known not to be empty.
    if (it == series.end() || (it != series.begin() && t - std::prev(it)->timeMs < it->timeMs - t))
        it = std::prev(it);
    return QString::fromUtf8(text::tools::kPointValue)
        .arg(box.caption, valueText(it->value),
             QDateTime::fromMSecsSinceEpoch(it->timeMs).toString(QStringLiteral("HH:mm:ss")));
}

void TrendChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QColor ink = palette().color(QPalette::Text);
    p.setPen(ink);
    if (m_history == nullptr || m_history->empty() || m_boxes.empty()) {
        p.drawText(rect(), Qt::AlignCenter,
                   QString::fromUtf8(m_boxes.empty() ? text::tools::kChooseBoxes
                                                     : text::tools::kNoTrendYet));
        return;
    }
    const auto [from, to] = range();
    const QRect plot = plotRect();
    const QFontMetrics fm(font());
    const auto [ticks, step] = timeTicks(from, to, plot.width(), kTickSpacingPx);
    QColor grid = palette().color(QPalette::Mid);
    grid.setAlpha(80);

    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        const TrendBox& box = m_boxes[static_cast<std::size_t>(i)];
        const QRect strip = stripRect(i);
        const auto& series = m_history->points(box.index);
        auto [low, high] = valueRange(series, from, to).value_or(std::pair{0.0, 0.0});
        // Some room above and below the line; a flat line sits in the middle.
        const double spread = high - low;
        // A spread of 0 to 100 becomes -8 to 108, and a flat 50 becomes 49.5 to 50.5. The floor of
        // 0.01 keeps the range above zero for a flat line at 0.
        const double pad = spread > 0 ? spread * 0.08 : std::max(std::fabs(high) * 0.01, 0.01);
        low -= pad;
        high += pad;

        p.setPen(grid);
        for (const qint64 t : ticks) {
            const double x = xAt(t);
            p.drawLine(QPointF(x, strip.top()), QPointF(x, strip.bottom()));
        }
        p.drawRect(strip.adjusted(0, 0, -1, -1));
        p.setPen(ink);
        const QRect labels(0, strip.top(), plot.left() - 6, strip.height());
        p.drawText(labels, Qt::AlignRight | Qt::AlignTop, valueText(high));
        p.drawText(labels, Qt::AlignRight | Qt::AlignBottom, valueText(low));

        // fromRgb() ignores the alpha byte, which is 0 in kColours, and gives an opaque colour.
        const QColor colour = QColor::fromRgb(kColours[static_cast<std::size_t>(i)]);
        p.save();
        // The traced points include neighbours outside the range; the clip cuts their segments at
        // the strip's edge. The save and restore around it keep clip and antialiasing away from
        // the next strip's grid.
        p.setClipRect(strip);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(colour, 1.5));
        p.setBrush(colour);
        for (const QPolygonF& line :
             tracePolylines(series, from, to, QRectF(strip), low, high, kGapMs)) {
            // A polyline of one point draws nothing, so a lone sample between two gaps becomes a
            // dot.
            if (line.size() == 1)
                p.drawEllipse(line.front(), 1.5, 1.5);
            else
                p.drawPolyline(line);
        }
        p.restore();

        QString caption = box.caption;
        const auto [first, last] = spanOf(series, from, to);
        if (first != last) {
            auto newest = std::prev(last);
            // The span may end with the neighbour after the range; the caption shows the newest
            // value within it unless that neighbour is all there is.
            if (newest->timeMs > to && newest != first)
                --newest;
            caption += QStringLiteral("   ") + valueText(newest->value);
        }
        const QRect captionRect(strip.left() + 6, strip.top() + 2,
                                fm.horizontalAdvance(caption) + 8, fm.height() + 2);
        QColor backing = palette().color(QPalette::Base);
        backing.setAlpha(200);
        p.fillRect(captionRect, backing);
        p.setPen(colour.darker(120));
        p.drawText(captionRect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
    }

    // The time axis, in local time.
    p.setPen(ink);
    // Steps under a minute put several ticks into one minute, which would look alike without
    // seconds.
    const QString format = step < 60'000 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    const int labelTop = plot.bottom() + 4;
    for (const qint64 t : ticks) {
        const double x = xAt(t);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        const QString label = QDateTime::fromMSecsSinceEpoch(t).toString(format);
        const int w = fm.horizontalAdvance(label);
        p.drawText(QRectF(x - w / 2.0 - 2, labelTop, w + 4, fm.height()), Qt::AlignCenter, label);
    }
    p.drawText(QRect(plot.left(), labelTop + fm.height() + 2, plot.width(), fm.height()),
               Qt::AlignRight | Qt::AlignVCenter,
               QString::fromUtf8(text::tools::kTimeAxis)
                   .arg(QDateTime::fromMSecsSinceEpoch(to).date().toString(Qt::ISODate)));

    if (m_dragFrom) {
        const double a = std::min(*m_dragFrom, m_dragTo);
        const double b = std::max(*m_dragFrom, m_dragTo);
        QColor band = palette().color(QPalette::Highlight);
        band.setAlpha(60);
        p.fillRect(QRectF(a, plot.top(), b - a, plot.height()), band);
    }
}

void TrendChart::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0 || m_history == nullptr || m_history->empty()) {
        // Left unaccepted, the event goes on to the parent, which can scroll with it.
        event->ignore();
        return;
    }
    // The factors are reciprocals, so one notch in and one out restore the span unless a limit was
    // met.
    zoom(delta > 0 ? 0.8 : 1.25, timeAt(event->position().x()));
    event->accept();
}

void TrendChart::mousePressEvent(QMouseEvent* event)
{
    // m_dragFrom is set only while a drag is under way; the move, release and paint handlers all
    // take it as the sign of one.
    if (event->button() == Qt::LeftButton && plotRect().contains(event->position().toPoint())) {
        m_dragFrom = event->position().x();
        m_dragTo = *m_dragFrom;
    }
    QWidget::mousePressEvent(event);
}

void TrendChart::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragFrom) {
        const QRect plot = plotRect();
        // A drag may leave the plot, but its band and the times chosen from it stop at the edge.
        m_dragTo = std::clamp(event->position().x(), double(plot.left()), double(plot.right()));
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragFrom && event->button() == Qt::LeftButton) {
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
    // On many keyboards plus is Shift and the equals key, so plain equals zooms in as well.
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
        return true;
    }
    return QWidget::event(event);
}

} // namespace vantrel::ui
