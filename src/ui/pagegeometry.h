#pragma once

#include "acquisition/pagecatalogue.h"
#include "forms/forms.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Where the boxes of each page of the page catalogue stand in the window, in twips, and in which
// fonts: the catalogue gives every box, caption and heading, this adds only places and faces.
// Inner places are laid out so that each caption is readable in full in its own font.
namespace vantrel::ui {

inline constexpr int kBoxHeight = 390;      // 26 px: one line of Arial 12 bold with its frame
inline constexpr int kSmallBoxHeight = 330; // 22 px: one line of the 9 point fonts

// Every page frame and calibration window shares this corner of the client area.
inline constexpr int kPageLeft = 240;
inline constexpr int kPageTop = 360;

// Where the rows of one section of a page stand. Row r stands at rowTop + r * rowPitch, its
// caption at captionLeft and its box of column c at columnLeft[c]. With rowsPerGroup, the rows
// wrap into groups side by side, groupPitch apart, each under its own headings.
struct SectionPlace {
    int captionLeft;
    int captionWidth;
    std::array<int, 3> columnLeft;
    std::array<int, 3> columnWidth;
    int rowTop;
    int rowPitch;
    int rowHeight = kBoxHeight;
    int headingTop = -1; // the column headings' top; < 0: the section shows no headings
    int rowsPerGroup = 0;
    int groupPitch = 0;
    forms::Font captionFont = forms::kArial12Bold;
    std::array<forms::Font, 3> boxFonts{forms::kArial12Bold, forms::kArial12Bold,
                                        forms::kArial12Bold};
    forms::Font headingFont = forms::kArial12Bold;
    // Headings are named after their column's array. Where the columns share one array a heading
    // is numbered by its column, otherwise by its group, from this number on.
    int headingBase = 0;
};

// Three columns of one width, `pitch` apart, under headings.
constexpr SectionPlace grid(int captionLeft, int captionWidth, int columnLeft, int columnWidth,
                            int pitch, int headingTop, int rowTop, int rowPitch)
{
    return {captionLeft,
            captionWidth,
            {columnLeft, columnLeft + pitch, columnLeft + 2 * pitch},
            {columnWidth, columnWidth, columnWidth},
            rowTop,
            rowPitch,
            kBoxHeight,
            headingTop};
}

// A caption and its box a row.
constexpr SectionPlace pairs(int captionLeft, int captionWidth, int boxLeft, int boxWidth,
                             int rowTop, int rowPitch)
{
    return {captionLeft, captionWidth, {boxLeft}, {boxWidth}, rowTop, rowPitch};
}

struct PageGeometry {
    std::int16_t pageId;
    const char* frame; // the page frame's window name, an element of a control array
    int frameIndex;
    int width;
    int height;
    std::span<const SectionPlace> sections; // one per section of the page, in its order
    std::span<const forms::Control> others; // the page's controls that are no box
};

// ---- Frame1(0) "Basic Parameters" ------------------------------------------------------------

inline constexpr std::array kBasicPlaces{
    pairs(120, 2250, 2400, 1500, 450, 450),  // the totals
    pairs(4020, 2400, 6450, 1950, 450, 450), // frequency, phase orders, neutral current
    grid(120, 2490, 2670, 1860, 1920, 2280, 2670, 480),
};

// ---- Frame1(1) "Distortion" ------------------------------------------------------------------

inline constexpr std::array kDistortionPlaces{grid(120, 2580, 2760, 1740, 1830, 480, 930, 600)};

// ---- Frame1(2) "Energy Cumulation" -----------------------------------------------------------

inline constexpr std::array kEnergyPlaces{
    SectionPlace{120,
                 3150,
                 {3330, 5430},
                 {2040, 840},
                 450,
                 480,
                 kBoxHeight,
                 -1,
                 0,
                 0,
                 forms::kArial12Bold,
                 {forms::kArial12Bold, forms::kArial9, forms::kArial12Bold}}};

// To the right of the last rows; a QPushButton that wraps its caption (see WrappingButton).
inline constexpr std::array kEnergyOthers{
    forms::button("Clear_Energy", "Clear cumulation", {6420, 3570, 1740, 900}).in("Frame1", 2)};

// ---- Frame1(3) "Harmonic Power" --------------------------------------------------------------

inline constexpr std::array kHarmonicPowerPlaces{grid(120, 3480, 3660, 1530, 1590, 480, 870, 600)};

// ---- Frame3(0..2) harmonics of phases A, B, C ------------------------------------------------

// Ten orders a group, three groups side by side. The column headings are set in the window's own
// "Arial" 10.5 bold: in 12 point three groups of "Voltage(%)" and "Current(%)" are wider than the
// frame.
constexpr std::array<SectionPlace, 1> harmonicsPlaces(int phase)
{
    constexpr int groupLeft = 120;
    constexpr int voltageLeft = 360; // within the group
    constexpr int currentLeft = 1530;
    constexpr int boxWidth = 1140;
    return {SectionPlace{groupLeft,
                         330,
                         {groupLeft + voltageLeft, groupLeft + currentLeft},
                         {boxWidth, boxWidth},
                         720,
                         405,
                         kSmallBoxHeight,
                         375,
                         10,
                         2760,
                         forms::kSongti12,
                         {forms::kSongti9, forms::kSongti9, forms::kSongti9},
                         forms::kArial105Bold,
                         3 * phase}};
}

inline constexpr std::array kPhaseAHarmonicsPlaces = harmonicsPlaces(0);
inline constexpr std::array kPhaseBHarmonicsPlaces = harmonicsPlaces(1);
inline constexpr std::array kPhaseCHarmonicsPlaces = harmonicsPlaces(2);

// ---- the pages ---------------------------------------------------------------------------------

inline constexpr std::array kPageGeometry{
    PageGeometry{1, "Frame1", 0, 8535, 6255, kBasicPlaces, {}},
    PageGeometry{2, "Frame3", 0, 8535, 4935, kPhaseAHarmonicsPlaces, {}},
    PageGeometry{3, "Frame3", 1, 8535, 4935, kPhaseBHarmonicsPlaces, {}},
    PageGeometry{4, "Frame3", 2, 8535, 4935, kPhaseCHarmonicsPlaces, {}},
    PageGeometry{5, "Frame1", 1, 8295, 2535, kDistortionPlaces, {}},
    PageGeometry{8, "Frame1", 3, 8535, 3375, kHarmonicPowerPlaces, {}},
    PageGeometry{6, "Frame1", 2, 8295, 5055, kEnergyPlaces, kEnergyOthers},
};

// The geometry of a PageId, or nullptr.
constexpr const PageGeometry* findGeometry(std::int16_t pageId)
{
    for (const PageGeometry& geometry : kPageGeometry) {
        if (geometry.pageId == pageId)
            return &geometry;
    }
    return nullptr;
}

// Every page of the catalogue is placed, section for section, and nothing else is.
constexpr bool everyPageIsPlaced()
{
    for (const catalogue::Page& page : catalogue::kPages) {
        const PageGeometry* geometry = findGeometry(page.pageId);
        if (geometry == nullptr || geometry->sections.size() != page.sections.size())
            return false;
        for (std::size_t s = 0; s < page.sections.size(); ++s) {
            const SectionPlace& place = geometry->sections[s];
            if (page.sections[s].columns.size() > place.columnLeft.size() ||
                (place.rowsPerGroup < 0))
                return false;
        }
    }
    return kPageGeometry.size() == catalogue::kPages.size();
}
// The plain build checks these; under the sanitizers comparing addresses is no constant.
#ifndef VANTREL_SANITIZED
static_assert(everyPageIsPlaced(), "a page of the catalogue has no place in the window");
#endif

// A page's controls: its frame first, then each section's headings, captions and boxes as the
// catalogue gives them, then its other controls. Empty for a PageId without a page.
std::vector<forms::Control> pageControls(std::int16_t pageId);

} // namespace vantrel::ui
