/*
 * Turns the constant page tables into what callers look up at run time. boxesOf walks one page's
 * sections, rows and columns and gives each box its object name, caption, starting text and
 * format. formatOf answers for a single box from a table that formats() builds over all pages on
 * first use and then keeps.
 */
#include "pagecatalogue.h"

#include <array>

namespace vantrel::catalogue {

namespace {

// Every box's format by array and index, made once from the pages: the decoders ask for one at
// every box of every reply.
const std::array<std::vector<NumberFormat>, kBoxArrays.size()>& formats()
{
    static const auto all = [] {
        std::array<std::vector<NumberFormat>, kBoxArrays.size()> out;
        // Sizes are the largest index plus one, so the writes below stay in range; an index no row
        // names, such as Text11(0), keeps kWords.
        for (std::size_t a = 0; a < kBoxArrays.size(); ++a)
            out[a].assign(static_cast<std::size_t>(kBoxArrays[a].size), kWords);
        for (const Page& page : kPages) {
            for (const BoxSection& section : page.sections) {
                for (const BoxRow& row : section.rows) {
                    // Bounded by the columns, not by the three cells: a row like {22} has zeros in
                    // the other two, which would pass for box 0.
                    for (std::size_t c = 0; c < section.columns.size(); ++c) {
                        const BoxColumn& column = section.columns[c];
                        out[static_cast<std::size_t>(column.array)]
                           [static_cast<std::size_t>(row.cells[c])] =
                               column.words ? kWords : row.format;
                    }
                }
            }
        }
        return out;
    }();
    return all;
}

// Skips null and empty parts, so "", "Total Active(W)", "" gives no stray spaces.
QString joined(std::initializer_list<const char*> parts)
{
    QString out;
    for (const char* part : parts) {
        if (part == nullptr || *part == '\0')
            continue;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QString::fromUtf8(part);
    }
    return out;
}

} // namespace

QString objectName(TextBox array, int index)
{
    for (const BoxArrayName& a : kBoxArrayNames) {
        if (a.box == array)
            return QStringLiteral("%1(%2)").arg(QLatin1String(a.name)).arg(index);
    }
    return {};
}

std::vector<Box> boxesOf(std::int16_t pageId)
{
    std::vector<Box> out;
    const Page* page = findPage(pageId);
    if (page == nullptr)
        return out;
    for (const BoxSection& section : page->sections) {
        for (const BoxRow& row : section.rows) {
            for (std::size_t c = 0; c < section.columns.size(); ++c) {
                const BoxColumn& column = section.columns[c];
                const int index = row.cells[c];
                // A column's own start wins: Text45 begins as "KWh", Text44 beside it as the row's
                // "0".
                out.push_back({column.array, index, objectName(column.array, index),
                               joined({section.prefix, row.caption, column.heading}),
                               column.start != nullptr ? column.start : row.start,
                               column.words ? kWords : row.format});
            }
        }
    }
    return out;
}

const NumberFormat& formatOf(TextBox array, int index)
{
    const auto& all = formats();
    const auto a = static_cast<std::size_t>(array);
    // The array is checked first because all[a] is read in the same condition.
    if (a >= all.size() || index < 0 || static_cast<std::size_t>(index) >= all[a].size())
        return kWords;
    return all[a][static_cast<std::size_t>(index)];
}

} // namespace vantrel::catalogue
