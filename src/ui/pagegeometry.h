#pragma once

#include "acquisition/pageboxes.h"
#include "forms/tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The seven measurement pages: the page table and every page frame with its captions and display
// boxes, as constexpr control tables in twips. The rows and their captions come from the page
// boxes; these tables add where each one stands. Inner places are laid out so that each caption
// is readable in full in its own font.
namespace vantrel::ui {

using forms::Kind;
using pageboxes::kPhaseHeadings;

inline constexpr int kBoxHeight = 390;      // 26 px: one line of Arial 12 bold with its frame
inline constexpr int kSmallBoxHeight = 330; // 22 px: one line of the 9 point fonts

// Every page frame and calibration window shares this corner of the client area.
inline constexpr int kPageLeft = 240;
inline constexpr int kPageTop = 360;

constexpr forms::Control pageFrame(const char* name, int index, const char* caption, int width,
                                   int height)
{
    return forms::frame(name, caption, {kPageLeft, kPageTop, width, height}).element(index);
}

// ---- Frame1(0) "Basic Parameters" ------------------------------------------------------------

inline constexpr forms::Names kBasicNames{"Text10", "Text10Caption", "Text10Heading", "Frame1", 0};

inline constexpr auto kBasicParametersPage = forms::join(
    std::array{pageFrame("Frame1", 0, "Basic Parameters", 8535, 6255)},
    forms::pairs(kBasicNames, {120, 2250, 2400, 1500, 450, 450}, kBoxHeight,
                 pageboxes::kBasicTotals),
    forms::pairs(kBasicNames, {4020, 2400, 6450, 1950, 450, 450}, kBoxHeight,
                 pageboxes::kBasicLineValues),
    forms::grid(kBasicNames, kPhaseHeadings, {120, 2490, 2670, 1860, 1920, 2280, 2670, 480},
                kBoxHeight, pageboxes::kBasicGrid));

// ---- Frame1(1) "Distortion" ------------------------------------------------------------------

inline constexpr forms::Names kDistortionNames{"Text9", "Text9Caption", "Text9Heading", "Frame1",
                                               1};

inline constexpr auto kDistortionPage = forms::join(
    std::array{pageFrame("Frame1", 1, "Distortion", 8295, 2535)},
    forms::grid(kDistortionNames, kPhaseHeadings, {120, 2580, 2760, 1740, 1830, 480, 930, 600},
                kBoxHeight, pageboxes::kDistortionGrid));

// ---- Frame1(2) "Energy Cumulation" -----------------------------------------------------------

// To the right of the last rows; a QPushButton that wraps its caption (see WrappingButton).
inline constexpr forms::Control kClearEnergyButton =
    forms::button("Clear_Energy", "Clear cumulation", {6420, 3570, 1740, 900}).in("Frame1", 2);

constexpr std::array<forms::Control, 2 + 3 * 9> energyPage()
{
    std::array<forms::Control, 2 + 3 * 9> all{};
    std::size_t at = 0;
    all[at++] = pageFrame("Frame1", 2, "Energy Cumulation", 8295, 5055);
    for (int i = 0; i < 9; ++i) {
        const int top = 450 + i * 480;
        const char* caption = pageboxes::kEnergyRows[static_cast<std::size_t>(i)];
        all[at++] = forms::label("Text44Caption", caption, {120, top, 3150, kBoxHeight})
                        .element(i)
                        .in("Frame1", 2);
        all[at++] =
            forms::display("Text44", "0", {3330, top, 2040, kBoxHeight}).element(i).in("Frame1", 2);
        all[at++] = forms::display("Text45", "KWh", {5430, top, 840, kBoxHeight})
                        .element(i)
                        .in("Frame1", 2)
                        .inFont(forms::kArial9);
    }
    all[at++] = kClearEnergyButton;
    return all;
}

inline constexpr auto kEnergyPage = energyPage();

// ---- Frame1(3) "Harmonic Power" --------------------------------------------------------------

inline constexpr forms::Names kHarmonicPowerNames{"Text11", "Text11Caption", "Text11Heading",
                                                  "Frame1", 3};

inline constexpr auto kHarmonicPowerPage = forms::join(
    std::array{pageFrame("Frame1", 3, "Harmonic Power", 8535, 3375)},
    forms::grid(kHarmonicPowerNames, kPhaseHeadings, {120, 3480, 3660, 1530, 1590, 480, 870, 600},
                kBoxHeight, pageboxes::kHarmonicPowerGrid));

// ---- Frame3(0..2) harmonics of phases A, B, C ------------------------------------------------

inline constexpr std::array<const char*, 3> kHarmonicFrameCaptions{
    "Phase A Harmonic", "Phase B Harmonic", "Phase C Harmonic"};

inline constexpr std::array<const char*, 32> kOrderNumbers{
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15",
    "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};

inline constexpr int kOrdersPerGroup = 10;

// The column headings are set in the window's own "Arial" 10.5 bold: in 12 point three groups
// of "Voltage(%)" and "Current(%)" are wider than the frame.
inline constexpr forms::Font kHarmonicHeadingFont = forms::kArial105Bold;

constexpr std::array<forms::Control, 1 + 3 * (2 + 3 * kOrdersPerGroup)> harmonicsPage(int phase)
{
    using forms::control;
    using pageboxes::harmonicBox;
    constexpr int groupLeft = 120;
    constexpr int groupPitch = 2760;
    constexpr int orderWidth = 330;
    constexpr int voltageLeft = 360; // within the group
    constexpr int currentLeft = 1530;
    constexpr int boxWidth = 1140;
    constexpr int headingTop = 375;
    constexpr int rowTop = 720;
    constexpr int rowPitch = 405;

    std::array<forms::Control, 1 + 3 * (2 + 3 * kOrdersPerGroup)> all{};
    std::size_t at = 0;
    all[at++] = pageFrame("Frame3", phase, kHarmonicFrameCaptions[static_cast<std::size_t>(phase)],
                          8535, 4935);
    for (int g = 0; g < 3; ++g) {
        const int left = groupLeft + g * groupPitch;
        all[at++] = control(Kind::Label, "Text7Heading", 3 * phase + g, pageboxes::kVoltageColumn,
                            {left + voltageLeft, headingTop, boxWidth, kSmallBoxHeight}, "Frame3",
                            phase, kHarmonicHeadingFont);
        all[at++] = control(Kind::Label, "Text8Heading", 3 * phase + g, pageboxes::kCurrentColumn,
                            {left + currentLeft, headingTop, boxWidth, kSmallBoxHeight}, "Frame3",
                            phase, kHarmonicHeadingFont);
        for (int r = 0; r < kOrdersPerGroup; ++r) {
            const int order = pageboxes::kFirstOrder + g * kOrdersPerGroup + r;
            const int i = harmonicBox(phase, order);
            const int top = rowTop + r * rowPitch;
            all[at++] = control(
                Kind::Label, "Text7Caption", i, kOrderNumbers[static_cast<std::size_t>(order)],
                {left, top, orderWidth, kSmallBoxHeight}, "Frame3", phase, forms::kSongti12);
            all[at++] = control(Kind::Display, "Text7", i, "0",
                                {left + voltageLeft, top, boxWidth, kSmallBoxHeight}, "Frame3",
                                phase, forms::kSongti9);
            all[at++] = control(Kind::Display, "Text8", i, "0",
                                {left + currentLeft, top, boxWidth, kSmallBoxHeight}, "Frame3",
                                phase, forms::kSongti9);
        }
    }
    return all;
}

inline constexpr auto kPhaseAHarmonicsPage = harmonicsPage(0);
inline constexpr auto kPhaseBHarmonicsPage = harmonicsPage(1);
inline constexpr auto kPhaseCHarmonicsPage = harmonicsPage(2);

// ---- the page table --------------------------------------------------------------------------

// One row of the page table: the "Work Mode" entry, the page frame, the Work Status title and the
// page's control table (its frame first).
struct PageRow {
    std::int16_t pageId;
    const char* menuName;
    const char* menuCaption;
    const char* text5;
    std::span<const forms::Control> controls;
};

// In the order of the "Work Mode" menu. PageId 7 does not exist: 'H' is clear energy.
inline constexpr std::array<PageRow, 7> kPages{{
    {1, "SX", "Basic Parameters", "Basic Parameters", kBasicParametersPage},
    {2, "AX", "Phase A Harmonic", "Phase A Harmonic", kPhaseAHarmonicsPage},
    {3, "BX", "Phase B Harmonic", "Phase B Harmonic", kPhaseBHarmonicsPage},
    {4, "CX", "Phase C Harmonic", "Phase C Harmonic", kPhaseCHarmonicsPage},
    {5, "JB", "Distortion Rate", "Distortion Rate", kDistortionPage},
    {8, "XBGL", "Harmonic Power", "Harmonic Power", kHarmonicPowerPage},
    {6, "DN", "Energy Cumulation", "Energy Cumulation", kEnergyPage},
}};

// The row of a PageId, or nullptr.
constexpr const PageRow* findPage(std::int16_t pageId)
{
    for (const PageRow& row : kPages) {
        if (row.pageId == pageId)
            return &row;
    }
    return nullptr;
}

} // namespace vantrel::ui
