/*
 * Paints a table cell in two steps: the style draws the background, then the text is placed by
 * hand from static text held in a cache. The cache lives in the delegate, so cells with the same
 * line and font can share one layout. Icons, check boxes and the focus frame are not drawn.
 */
#include "cachedtextdelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace vantrel::ui {

void CachedTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // The option passed in is const, so a copy is filled with the index's own text, font,
    // alignment and colours.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The selection and hover background only; the text follows.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    // Disabled is tested first and wins over inactive, so a disabled cell looks the same whether
    // or not its window has the focus.
    const QPalette::ColorGroup group =
        (opt.state & QStyle::State_Enabled) == 0
            ? QPalette::Disabled
            : ((opt.state & QStyle::State_Active) == 0 ? QPalette::Inactive : QPalette::Normal);
    // The view goes on using this painter for other cells, so the clip, font and pen set below
    // must be undone by the restore at the end.
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) != 0
                                                 ? QPalette::HighlightedText
                                                 : QPalette::Text));
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int vMargin = style->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, widget) + 1;
    const QFontMetricsF fm(opt.font);
    const double lineHeight = std::max(fm.lineSpacing(), fm.height());
    const QList<QStringView> lines = QStringView(opt.text).split(QLatin1Char('\n'));
    const QRectF box = QRectF(opt.rect).adjusted(margin, vMargin, -margin, -vMargin);
    double y = box.top();
    if (opt.displayAlignment & Qt::AlignVCenter)
        y = box.center().y() - lineHeight * static_cast<double>(lines.size()) / 2;
    else if (opt.displayAlignment & Qt::AlignBottom)
        y = box.bottom() - lineHeight * static_cast<double>(lines.size());
    for (const QStringView line : lines) {
        const QStaticText& text = m_lines.get(line.toString(), opt.font);
        double x = box.left();
        if (opt.displayAlignment & Qt::AlignRight)
            x = box.right() - text.size().width();
        else if (opt.displayAlignment & Qt::AlignHCenter)
            x = box.center().x() - text.size().width() / 2;
        painter->drawStaticText(QPointF(x, y), text);
        y += lineHeight;
    }
    painter->restore();
}

} // namespace vantrel::ui
