/*
 * Translates the page catalogue and decoded pages into what the records store and export: CSV
 * columns, page titles and readings named by box.
 */
#include "readingcolumns.h"

#include "acquisition/pagecatalogue.h"

#include <array>

namespace vantrel::ui {

QList<records::CsvColumn> readingColumns(std::int16_t pageId)
{
    // The columns keep the order of boxesOf(); a page without boxes gives an empty list.
    QList<records::CsvColumn> columns;
    for (const catalogue::Box& box : catalogue::boxesOf(pageId))
        columns.append({box.objectName, box.caption});
    return columns;
}

QString pageTitle(std::int16_t pageId)
{
    const catalogue::Page* page = catalogue::findPage(pageId);
    return page ? QString::fromUtf8(page->title) : QString();
}

QList<records::BoxReading> boxReadings(const PageTexts& texts)
{
    // Every poll names its boxes again: the names are made once, not formatted per poll.
    static const std::array<QStringList, catalogue::kBoxArrays.size()> names = [] {
        // all[a][i] names box i of kBoxArrays[a], so the two must be walked with the same
        // positions.
        std::array<QStringList, catalogue::kBoxArrays.size()> all;
        for (std::size_t a = 0; a < catalogue::kBoxArrays.size(); ++a) {
            for (int i = 0; i < catalogue::kBoxArrays[a].size; ++i)
                all[a].append(catalogue::objectName(catalogue::kBoxArrays[a].box, i));
        }
        return all;
    }();
    QList<records::BoxReading> readings;
    readings.reserve(static_cast<qsizetype>(texts.size()));
    for (const BoxText& t : texts) {
        // A text whose box is in none of the arrays adds no reading.
        for (std::size_t a = 0; a < catalogue::kBoxArrays.size(); ++a) {
            if (catalogue::kBoxArrays[a].box != t.box)
                continue;
            // An index outside the array, say 12 where its size is 10, has no stored name, so its
            // name is made here.
            readings.append({t.index >= 0 && t.index < names[a].size()
                                 ? names[a][t.index]
                                 : catalogue::objectName(t.box, t.index),
                             t.text});
            break;
        }
    }
    return readings;
}

} // namespace vantrel::ui
