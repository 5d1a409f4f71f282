/*
 * Rewrites a value for a message, escaping characters that would not show and shortening a long
 * result in its middle. The value is split into pieces, one per character or escape, and their
 * lengths are summed. If the sum fits the limit the pieces are joined; otherwise whole pieces are
 * taken from both ends around an ellipsis. The limit therefore counts the escaped text, not the
 * value as given.
 */
#include "echo.h"

#include <QStringList>

namespace vantrel {

namespace {

// A surrogate gets here only when its partner is missing, since echo() combines pairs first.
bool hidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString escaped(char32_t c)
{
    switch (c) {
    case U'\t':
        return QStringLiteral("\\t");
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    default:
        break;
    }
    const QString hex = QString::number(uint(c), 16).toUpper();
    if (c < 0x100)
        return QStringLiteral("\\x") + hex.rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("\\u{") + hex.rightJustified(4, QLatin1Char('0')) + QLatin1Char('}');
}

} // namespace

QString echo(const QString& value)
{
    // One piece per character of the value (a surrogate pair is one character), so that a cut
    // never splits a character or an escape.
    QStringList pieces;
    qsizetype length = 0;
    bool changed = false;
    for (qsizetype i = 0; i < value.size();) {
        const QChar c = value[i];
        qsizetype width = 1;
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, value[i + 1]);
            width = 2;
        }
        if (hidden(code)) {
            pieces.append(escaped(code));
            changed = true;
        } else {
            pieces.append(value.mid(i, width));
        }
        length += pieces.last().size();
        i += width;
    }
    if (length <= kLongestEcho)
        return changed ? pieces.join(QString()) : value;

    // Room for the ellipsis, a little more of the end than of the start.
    const qsizetype room = kLongestEcho - 1;
    // Of the 79 places beside the ellipsis, 39 go to the start and 40 to the end.
    const qsizetype headRoom = room / 2;
    const qsizetype tailRoom = room - headRoom;
    QString head;
    qsizetype first = 0;
    // Stops at the first piece that does not fit whole, so the result may be shorter than the
    // limit but not longer.
    while (first < pieces.size() && head.size() + pieces[first].size() <= headRoom)
        head += pieces[first++];
    QString tail;
    qsizetype last = pieces.size();
    while (last > first && tail.size() + pieces[last - 1].size() <= tailRoom)
        tail.prepend(pieces[--last]);
    return head + QChar(0x2026) + tail;
}

} // namespace vantrel
