#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

class QIODevice;

namespace vantrel::records {

// `msSinceEpoch` as ISO 8601 in UTC with milliseconds: "2026-12-17T05:04:00.123Z".
QString utcText(qint64 msSinceEpoch);

// One field as RFC 4180 writes it, in UTF-8: quoted (quotes doubled) when it holds a comma, a
// quote or a line break, otherwise as it is.
QByteArray csvField(const QString& field);

// Free text as a CSV field that no spreadsheet takes for a formula: a text that begins with
// "=", "+", "-", "@", a tab or a carriage return gets a leading apostrophe, unless it is a
// number as the window's entries read them ("-0.25", "+3"), which stays as it is.
QString formulaSafe(const QString& text);

// Which columns of the CSV files the programs write (journal and readings exports, vantrel-cli
// --format csv) hold free text. Only the columns this program fills from numbers it formats
// itself are not: the ids and the times. Everything else is free text: what a person typed or
// named (board identity, typed text, device path, port), what the system names (host, user), and
// whatever is read back from a database that other programs write too (a shared PostgreSQL
// database), down to the shown values of the readings and the hex of the frames.
bool isFreeTextColumn(QStringView header);

// A field of the column headed `header`: formulaSafe() first when the column is free text.
QByteArray csvField(QStringView header, const QString& field);

// Writes CSV records (CRLF after each) to a device, in chunks. The first row is the header: it
// is written as it is, and its names decide which columns are free text.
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
    QStringList m_header;
    bool m_headerWritten = false;
    bool m_ok = true;
};

} // namespace vantrel::records
