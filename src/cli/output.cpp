/*
 * Turns polls and command exchanges into bytes for one of three formats: tab-separated text, one
 * JSON object a line, or CSV. A poll first has its texts put into the order of the page's boxes,
 * and then captions and texts pass through the escaping of the format. CSV headers and rows are
 * built apart, and agree because both walk the same column constants and the same boxes in the
 * same order. Nothing is written to a device here and no call changes an object, so the caller has
 * to put the header before the rows.
 */
#include "output.h"

#include <QDateTime>

#include <cmath>
#include <map>
#include <utility>

namespace vantrel::cli {

namespace {
// Used for the CSV headers and again beside each value in the CSV rows. The JSON keys are spelled
// out in poll() and step(), so a rename here has to be repeated there.
const QString kPortColumn = QStringLiteral("port");
const QString kBoardColumn = QStringLiteral("board");
const QString kTimeColumn = QStringLiteral("time_utc");
const QString kOutcomeColumn = QStringLiteral("outcome");
const QString kRequestColumn = QStringLiteral("request");
} // namespace

QString localText(qint64 msSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    // A QDateTime in plain local time prints no offset in ISO format; one with a fixed offset
    // does. The offset is that of the given moment, so times on either side of a clock change each
    // carry their own.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray tsvField(QString field)
{
    // Each character is replaced by one space, so "a\r\nb" comes out with two spaces between the
    // letters.
    for (QChar& c : field) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return field.toUtf8();
}

QByteArray jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    // Walks UTF-16 units, so a character outside the basic plane passes through as two halves.
    // They are joined by the one toUtf8() at the end; converting unit by unit would break them.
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

ReadingFormat::ReadingFormat(OutputFormat format, std::int16_t pageId, QString pageName,
                             bool severalPorts)
    : m_format(format), m_pageName(std::move(pageName)), m_severalPorts(severalPorts),
      m_boxes(catalogue::boxesOf(pageId))
{
}

QByteArray ReadingFormat::header() const
{
    if (m_format != OutputFormat::Csv)
        return {};
    QByteArray line =
        csvField(kPortColumn) + ',' + csvField(kBoardColumn) + ',' + csvField(kTimeColumn);
    for (const catalogue::Box& box : m_boxes)
        line += ',' + csvField(box.caption);
    return line + "\r\n";
}

std::vector<const BoxText*> ReadingFormat::textsInOrder(const PageTexts& texts) const
{
    // Keyed by box array and index. The pointers lead into `texts`, so the result must not outlive
    // it; of two texts for one box the later one stays.
    std::map<std::pair<int, int>, const BoxText*> byBox;
    for (const BoxText& t : texts)
        byBox[{static_cast<int>(t.box), t.index}] = &t;
    std::vector<const BoxText*> out;
    out.reserve(m_boxes.size());
    for (const catalogue::Box& box : m_boxes) {
        const auto it = byBox.find({static_cast<int>(box.array), box.index});
        // A box without a text gets a null entry instead of being skipped, which keeps entry i in
        // step with m_boxes[i]. Texts for boxes outside the page are left out.
        out.push_back(it == byBox.end() ? nullptr : it->second);
    }
    return out;
}

QByteArray ReadingFormat::poll(const QString& port, const QString& board, qint64 utcMs,
                               const PageTexts& texts) const
{
    const std::vector<const BoxText*> shown = textsInOrder(texts);
    // A missing text reads as empty, so its line, key or CSV column is still written and later
    // columns do not shift.
    const auto textOf = [&](std::size_t i) {
        return shown[i] != nullptr ? shown[i]->text : QString();
    };
    QByteArray out;
    switch (m_format) {
    case OutputFormat::Text: {
        // The start shared by all lines of this poll, made once so that they carry the same time.
        QByteArray tag = localText(utcMs).toUtf8() + '\t';
        if (m_severalPorts)
            tag += tsvField(port) + '\t';
        for (std::size_t i = 0; i < shown.size(); ++i)
            out += tag + tsvField(m_boxes[i].caption) + '\t' + tsvField(textOf(i)) + '\n';
        break;
    }
    case OutputFormat::Json: {
        out = "{\"port\":" + jsonString(port) +
              ",\"board\":" + (board.isEmpty() ? QByteArray("null") : jsonString(board)) +
              ",\"time_utc\":" + jsonString(utcText(utcMs)) +
              ",\"page\":" + jsonString(m_pageName) + ",\"values\":{";
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (i > 0)
                out += ',';
            out += jsonString(m_boxes[i].caption) + ':' + jsonString(textOf(i));
        }
        out += "},\"numbers\":{";
        // The index cannot decide the comma here as it does for the values: when box 0 has no
        // number, box 1 is the first entry and must have none before it.
        bool first = true;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // A number JSON cannot hold (no decoder gives one) is left out with the words.
            if (shown[i] == nullptr || !shown[i]->number || !std::isfinite(*shown[i]->number))
                continue;
            if (!first)
                out += ',';
            first = false;
            out += jsonString(m_boxes[i].caption) + ':' +
                   QByteArray::number(*shown[i]->number, 'g', 17);
        }
        out += "}}\n";
        break;
    }
    case OutputFormat::Csv:
        out = csvField(kPortColumn, port) + ',' + csvField(kBoardColumn, board) + ',' +
              csvField(kTimeColumn, utcText(utcMs));
        for (std::size_t i = 0; i < shown.size(); ++i)
            out += ',' + csvField(m_boxes[i].caption, textOf(i));
        out += "\r\n";
        break;
    }
    return out;
}

QByteArray StepFormat::header() const
{
    if (m_format != OutputFormat::Csv)
        return {};
    // The order must stay that of the CSV case in step().
    return csvField(kPortColumn) + ',' + csvField(kBoardColumn) + ',' + csvField(kTimeColumn) +
           ',' + csvField(kOutcomeColumn) + ',' + csvField(kRequestColumn) + "\r\n";
}

QByteArray StepFormat::step(const QString& port, const QString& board, qint64 utcMs,
                            const QString& outcome, const QString& request) const
{
    switch (m_format) {
    case OutputFormat::Text:
        // The text line carries neither time nor board; both go into JSON and CSV only.
        return tsvField(port) + '\t' + tsvField(outcome) + '\t' + tsvField(request) + '\n';
    case OutputFormat::Json:
        return "{\"port\":" + jsonString(port) +
               ",\"board\":" + (board.isEmpty() ? QByteArray("null") : jsonString(board)) +
               ",\"time_utc\":" + jsonString(utcText(utcMs)) +
               ",\"outcome\":" + jsonString(outcome) + ",\"request\":" + jsonString(request) +
               "}\n";
    case OutputFormat::Csv:
        return csvField(kPortColumn, port) + ',' + csvField(kBoardColumn, board) + ',' +
               csvField(kTimeColumn, utcText(utcMs)) + ',' + csvField(kOutcomeColumn, outcome) +
               ',' + csvField(kRequestColumn, request) + "\r\n";
    }
    return {};
}

} // namespace vantrel::cli
