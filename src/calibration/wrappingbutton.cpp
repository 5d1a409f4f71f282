/*
 * Draws push buttons with wrapped captions and builds a window from a table of controls. Parents
 * are looked up by name among the widgets that exist so far, so a container must come before its
 * children in the span.
 */
#include "wrappingbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace vantrel::calibration {

WrappingButton::WrappingButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QRect WrappingButton::captionRect() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

void WrappingButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The style draws the bevel and the focus frame; the caption is drawn here, wrapped.
    option.text.clear();
    // Drawn before the caption, which the bevel would otherwise cover.
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.drawItemText(captionRect(), Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(),
                         caption, QPalette::ButtonText);
}

void buildWindow(QWidget* root, std::span<const forms::Control> controls)
{
    for (const forms::Control& c : controls) {
        QWidget* parent = root;
        if (c.parent != nullptr) {
            const QString parentName = forms::controlName(c.parent, c.parentIndex);
            // findChild() searches only below root, so root's own name is compared first.
            if (root->objectName() != parentName)
                parent = root->findChild<QWidget*>(parentName);
        }
        Q_ASSERT_X(parent != nullptr, "calibration::buildWindow", c.name);
        // Where the assertion is compiled out, a control whose parent is not found lands directly
        // on root.
        if (parent == nullptr)
            parent = root;
        if (c.kind != forms::Kind::Button) {
            forms::build(parent, c)->show();
            continue;
        }
        auto* button = new WrappingButton(QString::fromUtf8(c.text), parent);
        forms::setControlName(button, forms::controlName(c.name, c.index));
        button->setGeometry(forms::toPixels(c.at));
        button->setFont(forms::makeFont(c.font));
        // Needed when the parent is already visible: Qt keeps a child added then hidden until it
        // is shown.
        button->show();
    }
}

} // namespace vantrel::calibration
