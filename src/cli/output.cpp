#include "output.h"

#include <QDateTime>

#include <map>
#include <utility>

namespace vantrel::cli {

namespace {
const QString kPortColumn = QStringLiteral("port");
const QString kTimeColumn = QStringLiteral("time_utc");
} // namespace

QString localText(qint64 msSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray tsvField(QString field)
{
    for (QChar& c : field) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return field.toUtf8();
}

QByteArray jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out.toUtf8();
}

ReadingFormat::ReadingFormat(OutputFormat format, std::int16_t pageId, QString pageName)
    : m_format(format), m_pageName(std::move(pageName)), m_boxes(catalogue::boxesOf(pageId))
{
}

QByteArray ReadingFormat::header() const
{
    if (m_format != OutputFormat::Csv)
        return {};
    QByteArray line = csvField(kPortColumn) + ',' + csvField(kTimeColumn);
    for (const catalogue::Box& box : m_boxes)
        line += ',' + csvField(box.caption);
    return line + "\r\n";
}

QStringList ReadingFormat::textsInOrder(const PageTexts& texts) const
{
    std::map<std::pair<int, int>, QString> byBox;
    for (const BoxText& t : texts)
        byBox[{static_cast<int>(t.box), t.index}] = t.text;
    QStringList out;
    out.reserve(static_cast<qsizetype>(m_boxes.size()));
    for (const catalogue::Box& box : m_boxes) {
        const auto it = byBox.find({static_cast<int>(box.array), box.index});
        out.append(it == byBox.end() ? QString() : it->second);
    }
    return out;
}

QByteArray ReadingFormat::poll(const QString& port, const QString& board, qint64 utcMs,
                               const PageTexts& texts) const
{
    const QStringList values = textsInOrder(texts);
    QByteArray out;
    switch (m_format) {
    case OutputFormat::Text: {
        const QByteArray tag = port.toUtf8() + '\t';
        for (qsizetype i = 0; i < values.size(); ++i)
            out += tag + m_boxes[static_cast<std::size_t>(i)].caption.toUtf8() + '\t' +
                   values[i].toUtf8() + '\n';
        break;
    }
    case OutputFormat::Json: {
        out = "{\"port\":" + jsonString(port) +
              ",\"board\":" + (board.isEmpty() ? QByteArray("null") : jsonString(board)) +
              ",\"time_utc\":" + jsonString(utcText(utcMs)) +
              ",\"page\":" + jsonString(m_pageName) + ",\"values\":{";
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += ',';
            out += jsonString(m_boxes[static_cast<std::size_t>(i)].caption) + ':' +
                   jsonString(values[i]);
        }
        out += "}}\n";
        break;
    }
    case OutputFormat::Csv:
        out = csvField(kPortColumn, port) + ',' + csvField(kTimeColumn, utcText(utcMs));
        for (qsizetype i = 0; i < values.size(); ++i)
            out += ',' + csvField(m_boxes[static_cast<std::size_t>(i)].caption, values[i]);
        out += "\r\n";
        break;
    }
    return out;
}

} // namespace vantrel::cli
