/*
 * Turns rows of text into CSV bytes and sends them to a device. The first row given to the writer
 * is kept as the header, and each later field is matched by position to its header name, which
 * decides whether it is guarded against being read as a formula before it is quoted. Finished rows
 * gather in a buffer that is written out in chunks, and a failed write is remembered until the
 * end.
 */
#include "csv.h"

#include "calibration/numberentry.h"

#include <QDateTime>
#include <QIODevice>

#include <algorithm>
#include <array>

namespace vantrel::records {

namespace {

constexpr qsizetype kChunk = 64 * 1024;

// The columns filled from numbers this program formats itself; see isFreeTextColumn().
constexpr std::array<const char*, 4> kFormattedColumns{"id", "time_utc", "session",
                                                       "outcome_time_utc"};

} // namespace

QString utcText(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

QByteArray csvField(const QString& field)
{
    QByteArray bytes = field.toUtf8();
    const bool quote =
        bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n');
    if (!quote)
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

QString formulaSafe(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    const bool sign = first == u'-' || first == u'+';
    // Only the first character is tested, so "a=b" passes unchanged while "=a" becomes "'=a".
    if (!sign && first != u'=' && first != u'@' && first != u'\t' && first != u'\r')
        return text;
    // A number exactly as typed or shown: the sign, digits and a point, nothing around them.
    if (sign && !text.back().isSpace() && parseDecimal(text))
        return text;
    return QLatin1Char('\'') + text;
}

bool isFreeTextColumn(QStringView header)
{
    // Unknown names, the empty one included, count as free text, so a new column is guarded unless
    // it is listed.
    return std::none_of(kFormattedColumns.begin(), kFormattedColumns.end(),
                        [header](const char* name) { return header == QLatin1String(name); });
}

QByteArray csvField(QStringView header, const QString& field)
{
    // The apostrophe goes on before quoting and so lands inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    return csvField(isFreeTextColumn(header) ? formulaSafe(field) : field);
}

void CsvWriter::writeRow(const QStringList& fields)
{
    const bool isHeader = !m_headerWritten;
    if (isHeader) {
        m_header = fields;
        m_headerWritten = true;
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_buffer.append(',');
        if (isHeader)
            m_buffer.append(csvField(fields[i]));
        else
            m_buffer.append(csvField(i < m_header.size() ? QStringView(m_header[i]) : QStringView(),
                                     fields[i]));
    }
    m_buffer.append("\r\n");
    if (m_buffer.size() >= kChunk)
        writeOut();
}

void CsvWriter::writeOut()
{
    if (m_buffer.isEmpty())
        return;
    // A short write counts as failure, and after one nothing more is sent.
    if (m_ok && m_out.write(m_buffer) != m_buffer.size())
        m_ok = false;
    // Emptied even after a failure, so the buffer cannot keep growing.
    m_buffer.clear();
}

bool CsvWriter::finish()
{
    writeOut();
    return m_ok;
}

} // namespace vantrel::records
