#pragma once

#include "statictextcache.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace vantrel::ui {

// Bars of one value per category, painted: a caption, a value axis from 0 to a round maximum, and
// the category under each bar. Hovering a bar shows its value. Kept this small on purpose: the
// spectrum needs nothing more, and a chart library would be a dependency for one bar chart.
class BarChart : public QWidget {
    Q_OBJECT
public:
    explicit BarChart(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }
    // One bar per category; `texts` are shown on hover, a NaN value draws no bar.
    void setBars(const std::vector<QString>& categories, const std::vector<double>& values,
                 const std::vector<QString>& texts);
    // Drawn muted: the values are kept from an earlier reply.
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }

    // The top of the value axis: the largest value rounded up to 1, 2 or 5 times a power of ten
    // (at least 1).
    double axisMaximum() const;
    // The bar under a point of the widget, or -1.
    int barAt(const QPoint& pos) const;
    // What hovering bar `i` shows: "Voltage(%) order 5: 3.2".
    QString barText(int i) const;
    int hoveredBar() const { return m_hovered; }

    QSize sizeHint() const override { return {520, 220}; }
    QSize minimumSizeHint() const override { return {260, 140}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect plotRect() const;
    QRectF barRect(int i, const QRect& plot) const;

    QString m_caption;
    std::vector<QString> m_categories;
    std::vector<double> m_values;
    std::vector<QString> m_texts;
    bool m_muted = false;
    StaticTextCache m_labels;
    int m_hovered = -1;
};

// 1, 2 or 5 times a power of ten, the smallest at least `value`; 1 for anything not above 1.
double niceCeiling(double value);

} // namespace vantrel::ui
