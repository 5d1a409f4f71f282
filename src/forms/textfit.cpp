/*
 * Shrinks a line edit's font in half-point steps until its text fits the room inside the frame and
 * margins. Each text change starts again from the font the box had when keepFitted was called, so
 * the size grows back when the text gets shorter.
 */
#include "textfit.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace vantrel::forms {

namespace {

constexpr double kSmallestFitPoints = 7;

// Width a line edit has for its text: its contents rectangle less the margins it keeps.
int textRoom(const QLineEdit* box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    option.lineWidth =
        box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QMargins margins = box->textMargins();
    constexpr int kLineEditInnerMargin = 2; // QLineEdit's own, each side
    return contents.width() - margins.left() - margins.right() - 2 * kLineEditInnerMargin;
}

void fitText(QLineEdit* box, const QFont& base)
{
    QFont font = base;
    const int room = textRoom(box);
    // A font sized in pixels reports -1 points, so it skips the loop and keeps its size.
    while (font.pointSizeF() > kSmallestFitPoints &&
           QFontMetrics(font).horizontalAdvance(box->text()) > room) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    box->setFont(font);
}

} // namespace

void keepFitted(QLineEdit* box)
{
    const QFont base = box->font();
    QObject::connect(box, &QLineEdit::textChanged, box, [box, base] { fitText(box, base); });
}

} // namespace vantrel::forms
