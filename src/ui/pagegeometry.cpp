/*
 * Joins two tables into the flat control list of one page: the catalogue gives texts and box
 * indices, the geometry gives places and fonts. pageControls looks the page up in both and hands
 * each section, with the place of the same position, to addSection, which appends to one shared
 * vector. Controls point at names in a static table, so the list stays usable after the call.
 */
#include "pagegeometry.h"

#include <QByteArray>

#include <algorithm>

namespace vantrel::ui {

namespace {

using catalogue::BoxColumn;
using catalogue::BoxRow;
using catalogue::BoxSection;
using forms::Control;
using forms::Kind;

// The window names of the labels beside an array's boxes: "Text10Caption", "Text10Heading".
// Made once from the catalogue's array names, so that a control can keep a pointer to them.
struct LabelNames {
    QByteArray box;
    QByteArray caption;
    QByteArray heading;
};

// The table is indexed by the enum's value, so kBoxArrayNames must stand in the order of TextBox.
const LabelNames& labelNames(TextBox array)
{
    static const auto all = [] {
        std::array<LabelNames, catalogue::kBoxArrayNames.size()> out;
        for (std::size_t a = 0; a < out.size(); ++a) {
            const QByteArray name(catalogue::kBoxArrayNames[a].name);
            out[a] = {name, name + "Caption", name + "Heading"};
        }
        return out;
    }();
    return all[static_cast<std::size_t>(array)];
}

void addSection(std::vector<Control>& out, const BoxSection& section, const SectionPlace& place,
                const PageGeometry& page)
{
    const std::size_t columns = section.columns.size();
    // Decides how headings are numbered: by column if all columns use one array, otherwise by
    // group.
    const bool sharedArray =
        std::all_of(section.columns.begin(), section.columns.end(),
                    [&](const BoxColumn& c) { return c.array == section.columns.front().array; });
    // Without groups all rows form one group. A section without rows gives 0 here, but then the
    // loop that divides by it never runs.
    const int perGroup =
        place.rowsPerGroup > 0 ? place.rowsPerGroup : static_cast<int>(section.rows.size());
    const auto at = [&](Kind kind, const char* name, int index, const char* text,
                        forms::Twips where, forms::Font font) {
        out.push_back(
            forms::control(kind, name, index, text, where, page.frame, page.frameIndex, font));
    };
    // Example with 10 rows a group, groupPitch 2760, rowTop 720 and rowPitch 405: row 12 is in
    // group 1, shifted right by 2760, and is the third row there, so its top is 720 + 2 * 405 =
    // 1530.
    for (int r = 0; r < static_cast<int>(section.rows.size()); ++r) {
        const int group = r / perGroup;
        const int shift = group * place.groupPitch;
        if (r % perGroup == 0 && place.headingTop >= 0) {
            for (std::size_t c = 0; c < columns; ++c) {
                const BoxColumn& column = section.columns[c];
                // With headingBase 3, groups 0, 1 and 2 get the indices 3, 4 and 5, which keeps
                // them apart from another page's headings of the same array.
                const int index = sharedArray ? static_cast<int>(c) : place.headingBase + group;
                at(Kind::Label, labelNames(column.array).heading.constData(), index, column.heading,
                   {place.columnLeft[c] + shift, place.headingTop, place.columnWidth[c],
                    place.rowHeight},
                   place.headingFont);
            }
        }
        const BoxRow& row = section.rows[static_cast<std::size_t>(r)];
        const int top = place.rowTop + (r % perGroup) * place.rowPitch;
        // A row has one caption, named after the first column's array and numbered like the box in
        // that column.
        at(Kind::Label, labelNames(section.columns.front().array).caption.constData(), row.cells[0],
           row.caption, {place.captionLeft + shift, top, place.captionWidth, place.rowHeight},
           place.captionFont);
        for (std::size_t c = 0; c < columns; ++c) {
            const BoxColumn& column = section.columns[c];
            // A start text of the column takes precedence over the one of the row.
            at(Kind::Display, labelNames(column.array).box.constData(), row.cells[c],
               column.start != nullptr ? column.start : row.start,
               {place.columnLeft[c] + shift, top, place.columnWidth[c], place.rowHeight},
               place.boxFonts[c]);
        }
    }
}

} // namespace

std::vector<forms::Control> pageControls(std::int16_t pageId)
{
    std::vector<Control> out;
    const catalogue::Page* page = catalogue::findPage(pageId);
    const PageGeometry* geometry = findGeometry(pageId);
    if (page == nullptr || geometry == nullptr)
        return out;
    // The frame has to stay first: Pages::build takes the front of the list as the page's frame.
    out.push_back(forms::frame(geometry->frame, page->frameCaption,
                               {kPageLeft, kPageTop, geometry->width, geometry->height})
                      .element(geometry->frameIndex));
    for (std::size_t s = 0; s < page->sections.size(); ++s)
        addSection(out, page->sections[s], geometry->sections[s], *geometry);
    out.insert(out.end(), geometry->others.begin(), geometry->others.end());
    return out;
}

} // namespace vantrel::ui
