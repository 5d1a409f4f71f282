#include "outcomedelegate.h"

#include "records/journalmodel.h"

namespace vantrel::ui {

QColor OutcomeDelegate::failedText()
{
    return QColor(0x9c, 0x00, 0x06);
}

QColor OutcomeDelegate::failedBackground()
{
    return QColor(0xff, 0xc7, 0xce);
}

void OutcomeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(records::JournalModel::FailedRole).toBool())
        return;
    option->font.setBold(true);
    option->backgroundBrush = failedBackground();
    // Kept when the row is selected too: the highlight must not hide the mark.
    option->palette.setColor(QPalette::Text, failedText());
    option->palette.setColor(QPalette::HighlightedText, failedText());
    option->palette.setColor(QPalette::Highlight, failedBackground().darker(115));
}

} // namespace vantrel::ui
