#pragma once

#include "statictextcache.h"
#include "trenddata.h"

#include <QPolygonF>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace vantrel::ui {

// Line charts over time of up to six trend boxes, one strip each with its own value axis (a
// voltage near 220 V and a power factor near 1 share nothing but time), over one time axis in
// local time. The time axis zooms: the wheel around the pointer, a drag across a span, the keys
// + and - and 0 (whole range). Zoomed to the newest points, the view follows new ones.
//
// Painted here rather than with a chart library: an hour of polls is 7,200 points a series and the
// chart repaints at every poll, so it draws at most four points per pixel column (first, lowest,
// highest, last), which keeps a repaint near the cost of the width rather than of the history.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMinSpanMs = 5'000;
    // Polls further apart than this are not joined by a line: polling stopped in between.
    static constexpr qint64 kGapMs = 15'000;

    explicit TrendChart(QWidget* parent = nullptr);

    // Not owned; nullptr shows nothing.
    void setHistory(const TrendHistory* history);
    const TrendHistory* history() const { return m_history; }
    // The boxes to draw, at most kMaxTrends (more are ignored).
    void setBoxes(std::vector<TrendBox> boxes);
    const std::vector<TrendBox>& boxes() const { return m_boxes; }

    // The time shown, ms since the epoch.
    std::pair<qint64, qint64> range() const;
    bool isWholeRange() const { return m_whole; }
    // Whether the right edge stays on the newest point.
    bool isFollowing() const;
    void showWholeRange();
    // Scales the span shown by `factor` (below 1 zooms in) keeping `aroundMs` where it is.
    void zoom(double factor, qint64 aroundMs);
    void zoomIn();
    void zoomOut();
    // Shows the span between two times, kept within the history.
    void showRange(qint64 fromMs, qint64 toMs);

    // The history has new points.
    void historyChanged();

    QRect plotRect() const;
    QRect stripRect(int strip) const;
    int stripAt(const QPoint& pos) const;
    qint64 timeAt(double x) const;
    double xAt(qint64 timeMs) const;
    // What hovering shows: the box's value nearest in time to the pointer.
    QString pointText(const QPoint& pos) const;

    QSize sizeHint() const override { return {760, 480}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

signals:
    void rangeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measureFont();
    void drawLabel(QPainter& p, const QString& text, const QRectF& box, Qt::Alignment align) const;
    QString tickLabel(qint64 timeMs, const QString& format) const;
    void setSpan(qint64 fromMs, qint64 spanMs);
    std::pair<qint64, qint64> extent() const;

    const TrendHistory* m_history = nullptr;
    std::vector<TrendBox> m_boxes;
    bool m_whole = true;
    bool m_follow = true;
    qint64 m_spanMs = 0;
    qint64 m_fromMs = 0; // when neither whole nor following
    // What the last paint drew: a new point within it needs only its own pixels drawn.
    struct PaintedStrip {
        double low = 0;
        double high = 0;
        bool hasValues = false;
    };
    struct Painted {
        std::pair<qint64, qint64> range;
        std::vector<PaintedStrip> strips;
        qint64 newestMs = 0;
    };
    std::optional<Painted> m_painted;
    int m_leftMargin = 0;
    int m_valueWidth = 0;
    int m_bottomMargin = 0;
    mutable StaticTextCache m_labels;
    mutable QHash<QString, QString> m_tickLabels;
    std::optional<double> m_dragFrom;
    double m_dragTo = 0;
};

// The lowest and highest value of `series` between two times, the points just outside included
// (the line reaches the edges through them); nullopt when there is none.
std::optional<std::pair<double, double>> valueRange(const TrendSeries& series, qint64 fromMs,
                                                    qint64 toMs);

// One pixel column of a trace: the first, lowest, highest and last value of the points that fall
// in it, and whether a gap in polling comes before it.
struct TraceColumn {
    double x;
    double opening;
    double lowest;
    double highest;
    double closing;
    bool afterGap;
};

// The columns of `series` between two times (the points just outside included) on a width
// starting at `left`; a gap longer than `gapMs` between two points marks the column after it.
// `startMs` leaves out the points before it (and one), placing the rest as the whole would be.
std::vector<TraceColumn> traceColumns(const TrendSeries& series, qint64 fromMs, qint64 toMs,
                                      double left, double width, qint64 gapMs,
                                      std::optional<qint64> startMs = std::nullopt);

// The columns as polylines in `area`, `low` at its bottom and `high` at its top: at most four
// vertices a column, a new polyline at every gap.
std::vector<QPolygonF> placeColumns(const std::vector<TraceColumn>& columns, const QRectF& area,
                                    double low, double high);

// The polylines that draw `series` between two times into the rectangle `area` with `low` at its
// bottom and `high` at its top: at most four vertices a pixel column, a new polyline after every
// gap longer than `gapMs`.
std::vector<QPolygonF> tracePolylines(const TrendSeries& series, qint64 fromMs, qint64 toMs,
                                      const QRectF& area, double low, double high, qint64 gapMs);

// Tick times for a time axis `widthPx` wide, at a round step in local time (1 s to 1 day) with
// ticks at least `spacingPx` apart, and the step chosen.
std::pair<std::vector<qint64>, qint64> timeTicks(qint64 fromMs, qint64 toMs, double widthPx,
                                                 double spacingPx);

} // namespace vantrel::ui
