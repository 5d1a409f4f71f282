#include "readingcolumns.h"

#include "acquisition/pageboxes.h"
#include "ui/pagegeometry.h"

#include <array>

namespace vantrel::ui {

QList<records::CsvColumn> readingColumns(std::int16_t pageId)
{
    QList<records::CsvColumn> columns;
    for (const pageboxes::Box& box : pageboxes::boxesOf(pageId))
        columns.append({box.objectName, box.caption});
    return columns;
}

QString pageTitle(std::int16_t pageId)
{
    const PageRow* page = findPage(pageId);
    return page ? QString::fromUtf8(page->text5) : QString();
}

QList<records::BoxReading> boxReadings(const PageTexts& texts)
{
    // Every poll names its boxes again: the names are made once, not formatted per poll.
    static const std::array<QStringList, pageboxes::kBoxArrays.size()> names = [] {
        std::array<QStringList, pageboxes::kBoxArrays.size()> all;
        for (std::size_t a = 0; a < pageboxes::kBoxArrays.size(); ++a) {
            for (int i = 0; i < pageboxes::kBoxArrays[a].size; ++i)
                all[a].append(pageboxes::objectName(pageboxes::kBoxArrays[a].box, i));
        }
        return all;
    }();
    QList<records::BoxReading> readings;
    readings.reserve(static_cast<qsizetype>(texts.size()));
    for (const BoxText& t : texts) {
        for (std::size_t a = 0; a < pageboxes::kBoxArrays.size(); ++a) {
            if (pageboxes::kBoxArrays[a].box != t.box)
                continue;
            readings.append({t.index >= 0 && t.index < names[a].size()
                                 ? names[a][t.index]
                                 : pageboxes::objectName(t.box, t.index),
                             t.text});
            break;
        }
    }
    return readings;
}

} // namespace vantrel::ui
