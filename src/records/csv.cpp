#include "csv.h"

#include <QDateTime>
#include <QIODevice>

namespace vantrel::records {

namespace {
constexpr qsizetype kChunk = 64 * 1024;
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

void CsvWriter::writeRow(const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_buffer.append(',');
        m_buffer.append(csvField(fields[i]));
    }
    m_buffer.append("\r\n");
    if (m_buffer.size() >= kChunk)
        writeOut();
}

void CsvWriter::writeOut()
{
    if (m_buffer.isEmpty())
        return;
    if (m_ok && m_out.write(m_buffer) != m_buffer.size())
        m_ok = false;
    m_buffer.clear();
}

bool CsvWriter::finish()
{
    writeOut();
    return m_ok;
}

} // namespace vantrel::records
