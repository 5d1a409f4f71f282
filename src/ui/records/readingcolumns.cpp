/*
 * Turns a page id into its CSV columns and title, and a decoded page into readings. Columns and
 * readings get their box names from the same forms::controlName call, so a column's key equals the
 * name of the reading that belongs under it. The columns are built from tables of rows chosen by
 * the page's frame. A page id that findPage does not know gives no columns and an empty title.
 */
#include "readingcolumns.h"

#include "forms/forms.h"
#include "ui/pages.h"

namespace vantrel::ui {

namespace {

class Columns {
public:
    void add(const char* box, int index, const QString& header)
    {
        m_columns.append({forms::controlName(box, index), header});
    }

    template <std::size_t R> void pairs(const Names& names, const std::array<CaptionedBox, R>& rows)
    {
        for (const CaptionedBox& row : rows)
            add(names.box, row.box, QString::fromUtf8(row.caption));
    }

    // Gives three columns for each row, one a phase: cells[c] and kPhaseHeadings[c] share the
    // index c, so the two arrays must keep the same order.
    template <std::size_t R> void grid(const Names& names, const std::array<GridRow, R>& rows)
    {
        for (const GridRow& row : rows) {
            for (std::size_t c = 0; c < 3; ++c) {
                add(names.box, row.cells[c],
                    QStringLiteral("%1 %2").arg(QString::fromUtf8(row.caption),
                                                QString::fromUtf8(kPhaseHeadings[c])));
            }
        }
    }

    // The position in kEnergyRows is also the index of the box: row 2 gives Text44 index 2 for the
    // value and Text45 index 2 for its unit. Reordering the rows would put captions over the wrong
    // boxes.
    void energy()
    {
        for (int i = 0; i < static_cast<int>(kEnergyRows.size()); ++i) {
            const QString caption = QString::fromUtf8(kEnergyRows[static_cast<std::size_t>(i)]);
            add("Text44", i, caption);
            add("Text45", i, caption + QStringLiteral(" unit"));
        }
    }

    // An order's voltage and current sit at the same index of two box arrays, so harmonicBox is
    // asked once for both.
    void harmonics(int phase)
    {
        const QString page = QString::fromUtf8(kPhaseHeadings[static_cast<std::size_t>(phase)]);
        for (int order = kFirstOrder; order <= kLastOrder; ++order) {
            const int i = harmonicBox(phase, order);
            const QString row = QStringLiteral("%1 Order %2").arg(page).arg(order);
            add("Text7", i, QStringLiteral("%1 Voltage(%)").arg(row));
            add("Text8", i, QStringLiteral("%1 Current(%)").arg(row));
        }
    }

    QList<records::CsvColumn> take() { return std::move(m_columns); }

private:
    QList<records::CsvColumn> m_columns;
};

} // namespace

QList<records::CsvColumn> readingColumns(std::int16_t pageId)
{
    const PageRow* page = findPage(pageId);
    if (page == nullptr)
        return {};
    Columns columns;
    // This test comes before the switch because here frameIndex is the phase: phase 0 would
    // otherwise be taken for the basic page of case 0.
    if (qstrcmp(page->frameName, "Frame3") == 0) {
        columns.harmonics(page->frameIndex);
        return columns.take();
    }
    switch (page->frameIndex) {
    case 0:
        columns.pairs(kBasicNames, kBasicTotals);
        columns.pairs(kBasicNames, kBasicLineValues);
        columns.grid(kBasicNames, kBasicGrid);
        break;
    case 1:
        columns.grid(kDistortionNames, kDistortionGrid);
        break;
    case 2:
        columns.energy();
        break;
    case 3:
        columns.grid(kHarmonicPowerNames, kHarmonicPowerGrid);
        break;
    default:
        break;
    }
    return columns.take();
}

QString pageTitle(std::int16_t pageId)
{
    const PageRow* page = findPage(pageId);
    return page ? QString::fromUtf8(page->text5) : QString();
}

// Keeps the order of the texts. A text whose box is in none of the arrays is left out.
QList<records::BoxReading> boxReadings(const PageTexts& texts)
{
    // Every poll names its boxes again: the names are made once, not formatted per poll.
    static const std::array<QStringList, kBoxArrays.size()> names = [] {
        std::array<QStringList, kBoxArrays.size()> all;
        for (std::size_t a = 0; a < kBoxArrays.size(); ++a) {
            for (int i = 0; i < kBoxArrays[a].size; ++i)
                all[a].append(forms::controlName(kBoxArrays[a].name, i));
        }
        return all;
    }();
    QList<records::BoxReading> readings;
    readings.reserve(static_cast<qsizetype>(texts.size()));
    for (const BoxText& t : texts) {
        for (std::size_t a = 0; a < kBoxArrays.size(); ++a) {
            if (kBoxArrays[a].box != t.box)
                continue;
            // An index outside the prepared names, such as 3 in an array of size 3, has its name
            // formatted on the spot.
            readings.append({t.index >= 0 && t.index < names[a].size()
                                 ? names[a][t.index]
                                 : forms::controlName(kBoxArrays[a].name, t.index),
                             t.text});
            break;
        }
    }
    return readings;
}

} // namespace vantrel::ui
