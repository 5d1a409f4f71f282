// libFuzzer harness for the CSV files the programs write: journal and readings exports and
// vantrel-cli --format csv all write through records/csv.
//
// Input: fields separated by 0x1F, rows by 0x1E, as UTF-8. The header is the journal's columns
// and a readings caption, so that both kinds of column are written.
//
// Checked on every input, by reading the bytes back with a CSV reader written apart from the
// writer (tests/records/csvreader.h):
//  - the file reads back whole: as many rows as written, every field as written, except that a
//    free-text field may carry one leading apostrophe more;
//  - that apostrophe comes exactly when the text begins with =, +, -, @, a tab or a carriage
//    return and is not a number the window's entries take;
//  - no field of a free-text column starts a formula; the id and time columns are as given.

#include "calibration/numberentry.h"
#include "csvreader.h"
#include "records/csv.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vantrel;
using namespace vantrel::records;

namespace {

const QStringList kHeader{QStringLiteral("id"),
                          QStringLiteral("time_utc"),
                          QStringLiteral("host"),
                          QStringLiteral("typed_text"),
                          QStringLiteral("board_identity"),
                          QStringLiteral("Voltage(V) Phase A")};

[[noreturn]] void broken(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

// Whether a spreadsheet would take the field for a formula.
bool startsFormula(const QString& field)
{
    if (field.isEmpty())
        return false;
    const QChar c = field.front();
    if (c == u'=' || c == u'@' || c == u'\t' || c == u'\r')
        return true;
    if (c != u'+' && c != u'-')
        return false;
    return !(parseDecimal(field) && !field.back().isSpace());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_csv";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QStringList> rows;
    for (const QString& line : input.split(QChar(0x1E)))
        rows.append(line.split(QChar(0x1F)));

    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    {
        CsvWriter csv(out);
        csv.writeRow(kHeader);
        for (const QStringList& row : std::as_const(rows))
            csv.writeRow(row);
        if (!csv.finish())
            broken("the writer failed on a buffer");
    }

    const std::optional<QList<QStringList>> read = test::readCsv(bytes);
    if (!read)
        broken("the file does not read back as CSV", QString::fromUtf8(bytes));
    if (read->size() != rows.size() + 1 || read->first() != kHeader)
        broken("the file does not read back row for row");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList& given = rows[r];
        const QStringList& back = read->at(r + 1);
        if (back.size() != given.size())
            broken("a row does not read back field for field");
        for (qsizetype f = 0; f < given.size(); ++f) {
            const bool free = f >= kHeader.size() || isFreeTextColumn(kHeader[f]);
            const QString& original = given[f];
            const QString& written = back[f];
            if (!free) {
                if (written != original)
                    broken("a field of the program's own numbers changed", written);
                continue;
            }
            const bool guarded = startsFormula(original);
            const QString expected = guarded ? QLatin1Char('\'') + original : original;
            if (written != expected)
                broken("a free-text field is not written as the rule says", written);
            if (startsFormula(written))
                broken("a free-text field starts a formula", written);
            // The same through the single-field writer used for vantrel-cli's lines.
            if (csvField(kHeader.value(f), original) != csvField(expected))
                broken("the two writers disagree", original);
        }
    }
    return 0;
}
