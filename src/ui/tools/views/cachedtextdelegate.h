#pragma once

#include "statictextcache.h"

#include <QStyledItemDelegate>

namespace vantrel::ui {

// Draws each cell's lines as laid-out text kept from one repaint to the next. A table repaints
// every cell shown whenever a row comes in or a value changes, and the standard delegate lays out
// and shapes every line of every cell again each time: for a screenful of wrapped replies that is
// milliseconds a poll. Here a line is shaped once, when it first shows. Lines are drawn as they
// are, one under the other, never wrapped or elided: the model wraps them (the view clips).
class CachedTextDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    mutable StaticTextCache m_lines;
};

} // namespace vantrel::ui
