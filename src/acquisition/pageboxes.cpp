/*
 * Turns the constant caption tables into a flat list of boxes for one page, each with its array,
 * index, object name and full caption. boxesOf picks the tables by page number, and the add
 * helpers append to the one vector it returns, so the order of the calls and of the table rows is
 * the reading order. Nothing is kept between calls.
 */
#include "pageboxes.h"

namespace vantrel::pageboxes {

namespace {

void addPairs(std::vector<Box>& out, TextBox array, const auto& rows)
{
    for (const CaptionedBox& row : rows)
        out.push_back({array, row.box, objectName(array, row.box), QString::fromUtf8(row.caption)});
}

void addGrid(std::vector<Box>& out, TextBox array, const auto& rows)
{
    // Box indices come from the row, since neighbouring columns need not be consecutive: "Active
    // Power(W)" yields Text10(8), Text10(12) and Text10(16).
    for (const GridRow& row : rows) {
        for (std::size_t c = 0; c < 3; ++c) {
            out.push_back({array, row.cells[c], objectName(array, row.cells[c]),
                           QStringLiteral("%1 %2").arg(QString::fromUtf8(row.caption),
                                                       QLatin1String(kPhaseHeadings[c]))});
        }
    }
}

void addHarmonics(std::vector<Box>& out, int phase)
{
    // `phase` must be 0, 1 or 2; it indexes the headings unchecked.
    const QString page = QLatin1String(kPhaseHeadings[static_cast<std::size_t>(phase)]);
    for (int order = kFirstOrder; order <= kLastOrder; ++order) {
        // Phase 1 runs from box 30 (order 2) to 59 (order 31), so phases never share a box.
        const int i = harmonicBox(phase, order);
        const QString row = QStringLiteral("%1 Order %2").arg(page).arg(order);
        out.push_back({TextBox::Text7, i, objectName(TextBox::Text7, i),
                       QStringLiteral("%1 %2").arg(row, QLatin1String(kVoltageColumn))});
        out.push_back({TextBox::Text8, i, objectName(TextBox::Text8, i),
                       QStringLiteral("%1 %2").arg(row, QLatin1String(kCurrentColumn))});
    }
}

} // namespace

QString objectName(TextBox array, int index)
{
    // `index` is not checked against the array's size; an array missing from the table gives an
    // empty name.
    for (const BoxArray& a : kBoxArrays) {
        if (a.box == array)
            return QStringLiteral("%1(%2)").arg(QLatin1String(a.name)).arg(index);
    }
    return {};
}

std::vector<Box> boxesOf(std::int16_t pageId)
{
    std::vector<Box> out;
    switch (pageId) {
    case 1:
        addPairs(out, TextBox::Text10, kBasicTotals);
        addPairs(out, TextBox::Text10, kBasicLineValues);
        addGrid(out, TextBox::Text10, kBasicGrid);
        break;
    case 2:
    case 3:
    case 4:
        // Pages 2, 3 and 4 become phases 0, 1 and 2.
        addHarmonics(out, pageId - 2);
        break;
    case 5:
        addGrid(out, TextBox::Text9, kDistortionGrid);
        break;
    case 6:
        for (int i = 0; i < static_cast<int>(kEnergyRows.size()); ++i) {
            const QString caption = QString::fromUtf8(kEnergyRows[static_cast<std::size_t>(i)]);
            // Value and unit share index `i`, as decodeEnergy fills them.
            out.push_back({TextBox::Text44, i, objectName(TextBox::Text44, i), caption});
            out.push_back({TextBox::Text45, i, objectName(TextBox::Text45, i),
                           caption + QStringLiteral(" unit")});
        }
        break;
    case 8:
        addGrid(out, TextBox::Text11, kHarmonicPowerGrid);
        break;
    default:
        break;
    }
    return out;
}

} // namespace vantrel::pageboxes
