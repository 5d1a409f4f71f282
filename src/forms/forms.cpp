/*
 * Turns rows of a control table into Qt widgets. buildAll() walks the rows in order, finds the
 * parent of each by object name and calls build(), which creates the widget, names it and sets its
 * place, font and colour. The name given to one row's widget is what later rows look up, so a
 * frame has to come before the controls it encloses.
 */
#include "forms.h"

#include "wrappingbutton.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>

namespace vantrel::forms {

QFont makeFont(const Font& font)
{
    QFont f(QString::fromUtf8(font.family));
    // Sizes such as 10.5 and 14.25 need the floating-point setter.
    f.setPointSizeF(font.points);
    f.setBold(font.bold);
    return f;
}

void installFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    QFont::insertSubstitutions(QString::fromUtf8("宋体"),
                               {QStringLiteral("AR PL SungtiL GB"), QStringLiteral("SimSun")});
    QFont::insertSubstitutions(QString::fromUtf8("楷体_GB2312"),
                               {QStringLiteral("AR PL KaitiM GB"), QStringLiteral("KaiTi")});
}

QString controlName(const char* name, int index)
{
    const QString base = QString::fromUtf8(name);
    // Index 0 is a real array element, "Frame4(0)"; only a negative index gives the bare name.
    return index < 0 ? base : QStringLiteral("%1(%2)").arg(base).arg(index);
}

void setControlName(QWidget* widget, const QString& name)
{
    widget->setObjectName(name);
    widget->setAccessibleDescription(name);
}

namespace {

QWidget* create(QWidget* parent, const Control& c)
{
    const QString text = QString::fromUtf8(c.text ? c.text : "");
    switch (c.kind) {
    case Kind::Frame:
        return new QGroupBox(text, parent);
    case Kind::Label: {
        auto* label = new QLabel(text, parent);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case Kind::Display:
    case Kind::Entry: {
        auto* box = new QLineEdit(text, parent);
        box->setReadOnly(c.kind == Kind::Display);
        // Passing 0 on would make a box that accepts no characters.
        if (c.maxLength > 0)
            box->setMaxLength(c.maxLength);
        return box;
    }
    case Kind::Option:
        return new QRadioButton(text, parent);
    case Kind::Button:
        return new WrappingButton(text, parent);
    }
    // Every Kind returns above, and build() relies on getting a widget. With no default case, a
    // compiler can warn when a new Kind is not handled.
    return nullptr;
}

} // namespace

QWidget* build(QWidget* parent, const Control& c)
{
    QWidget* w = create(parent, c);
    setControlName(w, controlName(c.name, c.index));
    // Whole-number division by 15: {2400, 4320, 1575, 405} becomes 160, 288, 105 and 27 pixels,
    // with any remainder dropped.
    w->setGeometry(toPixels(c.at));
    w->setFont(makeFont(c.font));
    if (c.colour == Colour::Red) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        w->setPalette(p);
    }
    return w;
}

void buildAll(QWidget* root, std::span<const Control> controls)
{
    for (const Control& c : controls) {
        QWidget* parent = root;
        if (c.parent != nullptr) {
            const QString parentName = controlName(c.parent, c.parentIndex);
            // findChild() searches only below `root`, so a row that names `root` itself has to be
            // recognised first.
            if (root->objectName() != parentName) {
                parent = root->findChild<QWidget*>(parentName);
                Q_ASSERT_X(parent, "forms::buildAll", "a control names an unbuilt frame");
                // Where assertions are compiled out, the control still appears, placed on `root`.
                if (parent == nullptr)
                    parent = root;
            }
        }
        // Qt keeps a child hidden if it is added to a parent already on screen, until it is shown
        // explicitly.
        build(parent, c)->show();
    }
}

} // namespace vantrel::forms
