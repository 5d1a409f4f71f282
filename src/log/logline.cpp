#include "logline.h"

#include <QRegularExpression>

namespace vantrel::log {

namespace {

// The C1 controls, line and paragraph separators, and the marks that reorder text on screen.
bool hidesOrBreaks(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph || u == 0x061C || u == 0x200E ||
           u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// Where an address's authority ends: the path, the query, the fragment or a blank.
qsizetype authorityEnd(const QString& text, qsizetype from)
{
    qsizetype i = from;
    while (i < text.size() && text[i] != u'/' && text[i] != u'?' && text[i] != u'#' &&
           !text[i].isSpace())
        ++i;
    return i;
}

} // namespace

QString withoutPasswords(const QString& text)
{
    QString out = text;
    // Addresses: the user information runs to the authority's last '@' (a password may hold one).
    static const QRegularExpression scheme(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://"));
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch m = scheme.match(out, from);
        if (!m.hasMatch())
            break;
        const qsizetype start = m.capturedEnd();
        const qsizetype end = authorityEnd(out, start);
        const qsizetype at = out.lastIndexOf(u'@', end - 1);
        const qsizetype colon = out.indexOf(u':', start);
        if (at >= start && colon >= start && colon < at) {
            out.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
            from = colon + 4; // past "***"
        } else {
            // Not past the authority: another address may start inside it ("a://bhttp://...").
            from = start;
        }
    }
    // Settings: password=..., passwd=..., pwd=..., quoted or not.
    static const QRegularExpression setting(
        QStringLiteral(
            R"((\b\w*(?:password|passwd|pwd)\s*=\s*)('(?:[^'\\]|\\.)*'?|"(?:[^"\\]|\\.)*"?|[^\s&;,]*))"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(setting, QStringLiteral("\\1***"));
    return out;
}

QString withoutFrames(const QString& text)
{
    static const QRegularExpression frame(
        QStringLiteral("(?<![0-9A-Fa-f])(?:[0-9A-Fa-f]{2} ){5,}[0-9A-Fa-f]{2}(?![0-9A-Fa-f])"));
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = frame.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += QStringLiteral("[frame of %1 bytes]").arg((m.capturedLength() + 1) / 3);
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString onOneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7F)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (hidesOrBreaks(c))
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QByteArray formatLine(const QDateTime& time, QStringView program, qint64 pid, QStringView category,
                      QtMsgType type, const QString& text)
{
    QString safe = text;
    if (safe.size() > kLongestText) {
        const qsizetype left = safe.size() - kLongestText;
        safe.truncate(kLongestText);
        safe += QStringLiteral("... (%1 more characters)").arg(left);
    }
    // On one line first: a password with a line break in it is hidden whole, and the escapes are
    // looked at for frames too.
    safe = withoutPasswords(onOneLine(safe));
    if (type != QtDebugMsg)
        safe = withoutFrames(safe);
    const QDateTime local = time.toOffsetFromUtc(time.offsetFromUtc());
    QString line = local.toString(Qt::ISODateWithMs);
    line += u' ';
    line += program;
    line += u'[';
    line += QString::number(pid);
    line += QStringLiteral("] ");
    line += category;
    line += QStringLiteral(": ");
    line += safe;
    line += u'\n';
    return line.toUtf8();
}

} // namespace vantrel::log
