/*
 * Paints a small bar chart and answers where the pointer is on it. The setters store their data
 * and ask for a repaint, and painting works everything out afresh from those fields and the
 * current widget size. Painting and hit testing both start from the same plot rectangle and divide
 * it into equal slots, one per category, so the bar found under the pointer is the bar drawn
 * there. Mouse moves keep the hovered index, which darkens a bar, while tooltip events look the
 * bar up again from their own position.
 */
#include "barchart.h"

#include "viewtexts.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace vantrel::ui {

// Takes the power of ten at or below the value, then the first step that reaches it. For 37 the
// power is 10, the steps 10 and 20 fall short, and 50 is returned.
double niceCeiling(double value)
{
    // Written as a negated comparison so that NaN also ends here, before the logarithm.
    if (!(value > 1))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * power >= value)
            return step * power;
    }
    // The step of 10 normally returns already; this covers rounding in the logarithm or the power
    // that leaves it just short.
    return 10 * power;
}

BarChart::BarChart(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // be noticed.
    setMouseTracking(true);
    // Tells Qt not to clear the background first, so paintEvent has to fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BarChart::setCaption(const QString& caption)
{
    m_caption = caption;
    setAccessibleName(QString::fromUtf8(text::tools::kBarChartName).arg(caption));
    update();
}

void BarChart::setBars(const std::vector<QString>& categories, const std::vector<double>& values,
                       const std::vector<QString>& texts)
{
    m_categories = categories;
    m_values = values;
    m_texts = texts;
    // Both lists are brought to the length of the categories, because barRect and barText index
    // them by category without a check of their own. A missing value becomes NaN and draws no bar;
    // a missing text stays empty and shows as "-".
    m_values.resize(m_categories.size(), std::nan(""));
    m_texts.resize(m_categories.size());
    update();
}

void BarChart::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    update();
}

double BarChart::axisMaximum() const
{
    // Starting from 0 and skipping NaN and infinities means that an empty or wholly unreadable set
    // still gives an axis up to 1.
    double top = 0;
    for (const double v : m_values) {
        if (std::isfinite(v))
            top = std::max(top, v);
    }
    return niceCeiling(top);
}

QRect BarChart::plotRect() const
{
    // Room is kept on the left for five digits of axis label, above for the caption and below for
    // the category labels, all following the widget's font.
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance(QStringLiteral("00000")) + 8;
    const int top = fm.height() + 8;
    const int bottom = fm.height() + 6;
    return rect().adjusted(left, top, -8, -bottom);
}

// Needs a valid index, hence at least one category. The bar takes the middle 70% of its slot. With
// a plot 200 pixels high and an axis up to 50, a value of 37 gives a height of 148.
QRectF BarChart::barRect(int i, const QRect& plot) const
{
    const auto n = static_cast<double>(m_categories.size());
    const double slot = plot.width() / n;
    const double v = m_values[static_cast<std::size_t>(i)];
    const double h =
        std::isfinite(v) && v > 0 ? plot.height() * std::min(v / axisMaximum(), 1.0) : 0;
    // QRect::bottom() is the last row inside the rectangle, so one is added to stand the bar on
    // the lower edge.
    return {plot.left() + slot * i + slot * 0.15, plot.bottom() + 1 - h, slot * 0.7, h};
}

int BarChart::barAt(const QPoint& pos) const
{
    const QRect plot = plotRect();
    // The whole height of a bar's slot counts, so a short bar is as easy to point at as a tall one.
    if (m_categories.empty() || pos.x() < plot.left() || pos.x() > plot.right() || pos.y() < 0 ||
        pos.y() >= height())
        return -1;
    const double slot = plot.width() / static_cast<double>(m_categories.size());
    const auto i = static_cast<int>((pos.x() - plot.left()) / slot);
    return i >= 0 && i < static_cast<int>(m_categories.size()) ? i : -1;
}

QString BarChart::barText(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_categories.size()))
        return {};
    const auto k = static_cast<std::size_t>(i);
    return QString::fromUtf8(text::tools::kBarValue)
        .arg(m_caption, m_categories[k], m_texts[k].isEmpty() ? QStringLiteral("-") : m_texts[k]);
}

void BarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor base = palette().color(QPalette::Base);
    const QColor ink = palette().color(QPalette::Text);
    p.fillRect(rect(), base);
    const QRect plot = plotRect();
    const QFontMetrics fm(font());
    // Texts laid out once and kept: the bars change at every reply, the texts seldom do.
    const auto draw = [&](const QString& text, const QRectF& box, Qt::Alignment align) {
        // The text is laid out before it is placed, as right and centre alignment need its
        // measured size.
        const QStaticText& t = m_labels.get(text, font());
        double x = box.left();
        if (align & Qt::AlignRight)
            x = box.right() - t.size().width();
        else if (align & Qt::AlignHCenter)
            x = box.center().x() - t.size().width() / 2;
        const double y =
            align & Qt::AlignVCenter ? box.center().y() - t.size().height() / 2 : box.top();
        p.drawStaticText(QPointF(x, y), t);
    };
    p.setPen(ink);
    draw(m_caption, QRectF(plot.left(), 2, plot.width(), fm.height() + 4),
         Qt::AlignLeft | Qt::AlignVCenter);

    // Value axis: 0, half and the top, with grid lines. Opaque one-pixel rectangles rather than a
    // translucent pen: Qt blends translucent strokes span by span.
    const double top = axisMaximum();
    const QColor mid = palette().color(QPalette::Mid);
    const QColor grid =
        QColor::fromRgbF(static_cast<float>(base.redF() * 0.65 + mid.redF() * 0.35),
                         static_cast<float>(base.greenF() * 0.65 + mid.greenF() * 0.35),
                         static_cast<float>(base.blueF() * 0.65 + mid.blueF() * 0.35));
    // With a top of 50 the three lines are labelled 0, 25 and 50, from the bottom up.
    for (int k = 0; k <= 2; ++k) {
        const int y = plot.bottom() - plot.height() * k / 2;
        p.fillRect(QRect(plot.left(), y, plot.width(), 1), grid);
        draw(QString::number(top * k / 2, 'g', 4),
             QRectF(0, y - fm.height() / 2.0, plot.left() - 4, fm.height()),
             Qt::AlignRight | Qt::AlignVCenter);
    }
    if (m_categories.empty())
        return;

    QColor bar = palette().color(QPalette::Highlight);
    if (m_muted)
        bar = mid;
    const double slot = plot.width() / static_cast<double>(m_categories.size());
    // When a slot is too narrow for two digits and a little space, only every second category is
    // labelled, so that neighbours do not run together.
    const int every = slot < fm.horizontalAdvance(QStringLiteral("00")) + 4 ? 2 : 1;
    for (int i = 0; i < static_cast<int>(m_categories.size()); ++i) {
        const QRectF r = barRect(i, plot);
        // Rounding outwards gives even a tiny positive value at least one row of pixels, while a
        // height of zero stays empty.
        p.fillRect(r.toAlignedRect(), i == m_hovered ? bar.darker(140) : bar);
        if (i % every == 0)
            draw(m_categories[static_cast<std::size_t>(i)],
                 QRectF(plot.left() + slot * i, plot.bottom() + 2, slot, fm.height() + 2),
                 Qt::AlignHCenter | Qt::AlignTop);
    }
}

void BarChart::mouseMoveEvent(QMouseEvent* event)
{
    const int i = barAt(event->position().toPoint());
    // Moves within one slot change nothing on screen, so the repaint is saved for when another bar
    // is reached.
    if (i != m_hovered) {
        m_hovered = i;
        update();
        // Follow the pointer from bar to bar without waiting for the tooltip delay again.
        if (i >= 0 && QToolTip::isVisible())
            QToolTip::showText(event->globalPosition().toPoint(), barText(i), this);
    }
    QWidget::mouseMoveEvent(event);
}

void BarChart::leaveEvent(QEvent* event)
{
    // No move event comes once the pointer is outside, so the highlight has to be dropped here.
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

bool BarChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = barAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), barText(i), this);
        else
            QToolTip::hideText();
        // The event is finished here even when no bar is under the pointer; the base class would
        // go on to its own tooltip handling.
        return true;
    }
    return QWidget::event(event);
}

} // namespace vantrel::ui
