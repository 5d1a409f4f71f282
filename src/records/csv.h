#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace vantrel::records {

// `msSinceEpoch` as ISO 8601 in UTC with milliseconds: "2026-12-17T05:04:00.123Z".
QString utcText(qint64 msSinceEpoch);

// One field as RFC 4180 writes it, in UTF-8: quoted (quotes doubled) when it holds a comma, a
// quote or a line break, otherwise as it is.
QByteArray csvField(const QString& field);

// Writes CSV records (CRLF after each) to a device, in chunks.
class CsvWriter {
public:
    explicit CsvWriter(QIODevice& out) : m_out(out) {}
    ~CsvWriter() { finish(); }
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    void writeRow(const QStringList& fields);
    // Writes what is left; false when any write failed.
    bool finish();
    bool ok() const { return m_ok; }

private:
    void writeOut();

    QIODevice& m_out;
    QByteArray m_buffer;
    bool m_ok = true;
};

} // namespace vantrel::records
