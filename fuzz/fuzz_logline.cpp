// libFuzzer harness for the log's lines: any message text, at any level.
//
// Input: one byte, then the text as UTF-8. The byte's low two bits pick the level (debug, info,
// warning, critical); bit 2 asks for a password planted in the text: the rest is cut at the
// first two 0x01 bytes into what comes before, the password and what comes after, and the
// password goes into an address (postgresql://bench:PASSWORD@workshop/db) when bit 3 is clear,
// or after "password=" when it is set.
//
// Checked on every input:
//  - the line starts with the time, the program, its process id and the category, and ends with
//    its only line break;
//  - nothing in it breaks a line or hides text: no control character, no line or paragraph
//    separator, no mark that reorders text;
//  - below the debug level, no run of six bytes in hex, as frames are written;
//  - a planted password does not show: another password gives the very same line.

#include "log/logline.h"

#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vantrel::log;

namespace {

[[noreturn]] void broken(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.constData());
    std::abort();
}

const QDateTime& fixedTime()
{
    static const QDateTime time(QDate(2026, 12, 17), QTime(9, 19, 45, 180), Qt::OffsetFromUTC,
                                3600);
    return time;
}

QByteArray lineOf(QtMsgType type, const QString& text)
{
    return formatLine(fixedTime(), u"vantrel", 4711, u"vantrel.records", type, text);
}

// What a password planted in an address or after "password=" may hold and still be the whole
// value: no blank, nothing that ends an address's authority or a setting's value, no quote.
QString asPassword(const QString& raw)
{
    QString out;
    for (const QChar c : raw)
        if (!c.isSpace() && c.category() != QChar::Other_Control &&
            !QStringLiteral("/?#@&;,'\"\\").contains(c))
            out += c;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const QtMsgType kTypes[] = {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg};
    const QtMsgType type = kTypes[data[0] & 3];
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1,
                          static_cast<qsizetype>(size - 1));

    if ((data[0] & 4) != 0) {
        const QList<QByteArray> parts = rest.split('\x01');
        const QString before = QString::fromUtf8(parts.value(0));
        const QString password = asPassword(QString::fromUtf8(parts.value(1)));
        const QString after = QString::fromUtf8(parts.mid(2).join('\x01'));
        // "password= next" is the password "next", as libpq reads it: a value is never empty.
        if (password.isEmpty() && (data[0] & 8) != 0)
            return 0;
        const auto planted = [&](const QString& secret) {
            return (data[0] & 8) == 0
                       ? before + QStringLiteral(" postgresql://bench:") + secret +
                             QStringLiteral("@workshop/db ") + after
                       : before + QStringLiteral(" password=") + secret + u' ' + after;
        };
        if (lineOf(type, planted(password)) != lineOf(type, planted(QStringLiteral("other"))))
            broken("a password shows in the log", lineOf(type, planted(password)));
        return 0;
    }

    const QString text = QString::fromUtf8(rest);
    const QByteArray line = lineOf(type, text);
    static const QByteArray head = "2026-12-17T09:19:45.180+01:00 vantrel[4711] vantrel.records: ";
    if (!line.startsWith(head))
        broken("the line does not start with its fields", line);
    if (!line.endsWith('\n') || line.count('\n') != 1)
        broken("the line is not one line", line);
    const QString body = QString::fromUtf8(line.mid(head.size(), line.size() - head.size() - 1));
    for (const QChar c : body) {
        const char16_t u = c.unicode();
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph || (u >= 0x202A && u <= 0x202E) ||
            (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C)
            broken("a character breaks the line or hides text", line);
    }
    static const QRegularExpression frame(
        QStringLiteral("(?<![0-9A-Fa-f])(?:[0-9A-Fa-f]{2} ){5,}[0-9A-Fa-f]{2}(?![0-9A-Fa-f])"));
    if (type != QtDebugMsg && frame.match(body).hasMatch())
        broken("a frame below the debug level", line);
    return 0;
}
