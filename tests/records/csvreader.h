#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::test {

// Reads RFC 4180 CSV (records ended by CRLF, fields quoted when they hold a comma, a quote or a
// line break, quotes doubled inside) as UTF-8. Written apart from the records' own writer, from
// the RFC, so that the two check each other. nullopt for text that is not CSV: a bare quote
// inside a field, text after a closing quote, a lone LF between records, a last record without
// its CRLF.
inline std::optional<QList<QStringList>> readCsv(const QByteArray& bytes)
{
    QList<QStringList> records;
    QStringList record;
    QByteArray field;
    bool quoted = false;
    bool fieldStarted = false;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    auto endField = [&] {
        record.append(QString::fromUtf8(field));
        field.clear();
        fieldStarted = false;
    };
    while (i < n) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && bytes[i + 1] == '"') {
                    field.append('"');
                    i += 2;
                    continue;
                }
                quoted = false;
                ++i;
                if (i < n && bytes[i] != ',' && bytes[i] != '\r')
                    return std::nullopt;
                continue;
            }
            field.append(c);
            ++i;
            continue;
        }
        if (c == '"') {
            if (fieldStarted || !field.isEmpty())
                return std::nullopt;
            quoted = true;
            fieldStarted = true;
            ++i;
        } else if (c == ',') {
            endField();
            ++i;
        } else if (c == '\r') {
            if (i + 1 >= n || bytes[i + 1] != '\n')
                return std::nullopt;
            endField();
            records.append(record);
            record.clear();
            i += 2;
        } else if (c == '\n') {
            return std::nullopt;
        } else {
            field.append(c);
            fieldStarted = true;
            ++i;
        }
    }
    if (quoted || fieldStarted || !field.isEmpty() || !record.isEmpty())
        return std::nullopt;
    return records;
}

} // namespace vantrel::test
