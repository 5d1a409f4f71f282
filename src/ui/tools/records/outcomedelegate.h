#pragma once

#include <QStyledItemDelegate>

namespace vantrel::ui {

// Marks the outcome of a journal entry whose request did not take effect (the model's
// FailedRole): dark red on light red, bold. The cell says so in a word too, so the mark never
// rests on colour alone.
class OutcomeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor failedText();
    static QColor failedBackground();

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace vantrel::ui
