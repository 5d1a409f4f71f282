#pragma once

#include "acquisition/decoders.h"
#include "forms/forms.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

class QWidget;

// The seven measurement pages: the page table and every page frame with its captions and display
// boxes, as constexpr control tables in twips. Inner places are laid out so that each caption is
// readable in full in its own font.
namespace vantrel::ui {

// One row of the page table: the "Work Mode" entry, the page frame and the Work Status title.
struct PageRow {
    std::int16_t pageId;
    const char* menuName;
    const char* menuCaption;
    const char* frameName;
    int frameIndex;
    const char* text5;
};

// In the order of the "Work Mode" menu. PageId 7 does not exist: 'H' is clear energy.
inline constexpr std::array<PageRow, 7> kPages{{
    {1, "SX", "Basic Parameters", "Frame1", 0, "Basic Parameters"},
    {2, "AX", "Phase A Harmonic", "Frame3", 0, "Phase A Harmonic"},
    {3, "BX", "Phase B Harmonic", "Frame3", 1, "Phase B Harmonic"},
    {4, "CX", "Phase C Harmonic", "Frame3", 2, "Phase C Harmonic"},
    {5, "JB", "Distortion Rate", "Frame1", 1, "Distortion Rate"},
    {8, "XBGL", "Harmonic Power", "Frame1", 3, "Harmonic Power"},
    {6, "DN", "Energy Cumulation", "Frame1", 2, "Energy Cumulation"},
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

// A display box array as the decoders name it, and its size.
struct BoxArray {
    TextBox box;
    const char* name;
    int size; // Text11 has no element 0 but keeps index 0 so indices stay the window's
};

inline constexpr std::array<BoxArray, 7> kBoxArrays{{
    {TextBox::Text10, "Text10", 29},
    {TextBox::Text9, "Text9", 6},
    {TextBox::Text11, "Text11", 13},
    {TextBox::Text44, "Text44", 9},
    {TextBox::Text45, "Text45", 9},
    {TextBox::Text7, "Text7", 90},
    {TextBox::Text8, "Text8", 90},
}};

inline constexpr std::array<const char*, 3> kPhaseHeadings{"Phase A", "Phase B", "Phase C"};

// ---- building blocks -------------------------------------------------------------------------

// Captions of a box are named "<array>Caption(i)" after the first box `i` they caption, column
// headings "<array>Heading(c)".
struct Names {
    const char* box;
    const char* caption;
    const char* heading;
    const char* frame;
    int frameIndex;
};

inline constexpr int kBoxHeight = 390;      // 26 px: one line of Arial 12 bold with its frame
inline constexpr int kSmallBoxHeight = 330; // 22 px: one line of the 9 point fonts

constexpr forms::Control control(forms::Kind kind, const char* name, int index, const char* text,
                                 forms::Twips at, const char* parent = nullptr,
                                 int parentIndex = -1, forms::Font font = forms::kArial12Bold)
{
    forms::Control c{};
    c.kind = kind;
    c.name = name;
    c.index = index;
    c.text = text;
    c.at = at;
    c.font = font;
    c.parent = parent;
    c.parentIndex = parentIndex;
    return c;
}

// Every page frame and calibration window shares this corner of the client area.
inline constexpr int kPageLeft = 240;
inline constexpr int kPageTop = 360;

constexpr forms::Control pageFrame(const char* name, int index, const char* caption, int width,
                                   int height)
{
    return control(forms::Kind::Frame, name, index, caption, {kPageLeft, kPageTop, width, height});
}

template <std::size_t... N> constexpr auto join(const std::array<forms::Control, N>&... parts)
{
    std::array<forms::Control, (N + ...)> all{};
    std::size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + static_cast<std::ptrdiff_t>(at)),
      at += N),
     ...);
    return all;
}

// ---- a grid of boxes under "Phase A", "Phase B", "Phase C" -----------------------------------

struct GridRow {
    const char* caption;
    std::array<int, 3> cells; // box indices under Phase A, B, C
    const char* start = "0";
};

struct GridPlace {
    int captionLeft;
    int captionWidth;
    int columnLeft; // first box column
    int columnWidth;
    int columnPitch;
    int headingTop;
    int rowTop;
    int rowPitch;
};

template <std::size_t R>
constexpr std::array<forms::Control, 3 + 4 * R> grid(const Names& n, const GridPlace& p,
                                                     const std::array<GridRow, R>& rows)
{
    using forms::Kind;
    std::array<forms::Control, 3 + 4 * R> all{};
    std::size_t at = 0;
    for (int c = 0; c < 3; ++c) {
        all[at++] =
            control(Kind::Label, n.heading, c, kPhaseHeadings[static_cast<std::size_t>(c)],
                    {p.columnLeft + c * p.columnPitch, p.headingTop, p.columnWidth, kBoxHeight},
                    n.frame, n.frameIndex);
    }
    for (std::size_t r = 0; r < R; ++r) {
        const int top = p.rowTop + static_cast<int>(r) * p.rowPitch;
        all[at++] =
            control(Kind::Label, n.caption, rows[r].cells[0], rows[r].caption,
                    {p.captionLeft, top, p.captionWidth, kBoxHeight}, n.frame, n.frameIndex);
        for (int c = 0; c < 3; ++c) {
            all[at++] = control(Kind::Display, n.box, rows[r].cells[static_cast<std::size_t>(c)],
                                rows[r].start,
                                {p.columnLeft + c * p.columnPitch, top, p.columnWidth, kBoxHeight},
                                n.frame, n.frameIndex);
        }
    }
    return all;
}

// ---- a column of caption-and-box pairs -------------------------------------------------------

struct CaptionedBox {
    const char* caption;
    int box;
    const char* start = "0";
};

struct PairPlace {
    int captionLeft;
    int captionWidth;
    int boxLeft;
    int boxWidth;
    int rowTop;
    int rowPitch;
};

template <std::size_t R>
constexpr std::array<forms::Control, 2 * R> pairs(const Names& n, const PairPlace& p,
                                                  const std::array<CaptionedBox, R>& rows)
{
    using forms::Kind;
    std::array<forms::Control, 2 * R> all{};
    std::size_t at = 0;
    for (std::size_t r = 0; r < R; ++r) {
        const int top = p.rowTop + static_cast<int>(r) * p.rowPitch;
        all[at++] =
            control(Kind::Label, n.caption, rows[r].box, rows[r].caption,
                    {p.captionLeft, top, p.captionWidth, kBoxHeight}, n.frame, n.frameIndex);
        all[at++] = control(Kind::Display, n.box, rows[r].box, rows[r].start,
                            {p.boxLeft, top, p.boxWidth, kBoxHeight}, n.frame, n.frameIndex);
    }
    return all;
}

// ---- Frame1(0) "Basic Parameters" ------------------------------------------------------------

inline constexpr Names kBasicNames{"Text10", "Text10Caption", "Text10Heading", "Frame1", 0};

inline constexpr std::array<CaptionedBox, 4> kBasicTotals{{
    {"Total Apparent(VA)", 22},
    {"Total Active(W)", 20},
    {"Total Reactive(Var)", 21},
    {"Total Power Factor", 23},
}};

inline constexpr std::array<CaptionedBox, 4> kBasicLineValues{{
    {"Frequency(Hz)", 0},
    {"Voltage Phase Order", 27, "Normal"},
    {"Current Phase Order", 28, "Normal"},
    {"Neutral Current(A)", 7},
}};

inline constexpr std::array<GridRow, 7> kBasicGrid{{
    {"Voltage(V)", {1, 2, 3}},
    {"Current(A)", {4, 5, 6}},
    {"Active Power(W)", {8, 12, 16}},
    {"Reactive Power(VAR)", {9, 13, 17}},
    {"Apparent Power(VA)", {10, 14, 18}},
    {"Power Factor", {11, 15, 19}},
    {"Power Supply Status", {24, 25, 26}, "Normal"},
}};

inline constexpr auto kBasicParametersPage =
    join(std::array{pageFrame("Frame1", 0, "Basic Parameters", 8535, 6255)},
         pairs(kBasicNames, {120, 2250, 2400, 1500, 450, 450}, kBasicTotals),
         pairs(kBasicNames, {4020, 2400, 6450, 1950, 450, 450}, kBasicLineValues),
         grid(kBasicNames, {120, 2490, 2670, 1860, 1920, 2280, 2670, 480}, kBasicGrid));

// ---- Frame1(1) "Distortion" ------------------------------------------------------------------

inline constexpr Names kDistortionNames{"Text9", "Text9Caption", "Text9Heading", "Frame1", 1};

inline constexpr std::array<GridRow, 2> kDistortionGrid{{
    {"Voltage Distortion(%)", {0, 1, 2}},
    {"Current Distortion(%)", {3, 4, 5}},
}};

inline constexpr auto kDistortionPage =
    join(std::array{pageFrame("Frame1", 1, "Distortion", 8295, 2535)},
         grid(kDistortionNames, {120, 2580, 2760, 1740, 1830, 480, 930, 600}, kDistortionGrid));

// ---- Frame1(2) "Energy Cumulation" -----------------------------------------------------------

inline constexpr std::array<const char*, 9> kEnergyRows{
    "1st Quad Reactive Energy", "2nd Quad Reactive Energy", "3rd Quad Reactive Energy",
    "4th Quad Reactive Energy", "Forward Reactive Energy",  "Backward Reactive Energy",
    "Forward Active Energy",    "Backward Active Energy",   "Total Active Energy",
};

constexpr std::array<forms::Control, 1 + 3 * 9> energyPage()
{
    using forms::Kind;
    std::array<forms::Control, 1 + 3 * 9> all{};
    std::size_t at = 0;
    all[at++] = pageFrame("Frame1", 2, "Energy Cumulation", 8295, 5055);
    for (int i = 0; i < 9; ++i) {
        const int top = 450 + i * 480;
        const char* caption = kEnergyRows[static_cast<std::size_t>(i)];
        all[at++] = control(Kind::Label, "Text44Caption", i, caption, {120, top, 3150, kBoxHeight},
                            "Frame1", 2);
        all[at++] =
            control(Kind::Display, "Text44", i, "0", {3330, top, 2040, kBoxHeight}, "Frame1", 2);
        all[at++] = control(Kind::Display, "Text45", i, "KWh", {5430, top, 840, kBoxHeight},
                            "Frame1", 2, forms::kArial9);
    }
    return all;
}

inline constexpr auto kEnergyPage = energyPage();

// To the right of the last rows; a QPushButton that wraps its caption (see WrappingButton).
inline constexpr forms::Control kClearEnergyButton =
    control(forms::Kind::Button, "Clear_Energy", -1, "Clear cumulation", {6420, 3570, 1740, 900},
            "Frame1", 2);

// ---- Frame1(3) "Harmonic Power" --------------------------------------------------------------

inline constexpr Names kHarmonicPowerNames{"Text11", "Text11Caption", "Text11Heading", "Frame1", 3};

inline constexpr std::array<GridRow, 4> kHarmonicPowerGrid{{
    {"Fundemental Active Power", {1, 2, 3}},
    {"Fundemental Reactive Power", {4, 5, 6}},
    {"Harmonic Active Power(W)", {7, 8, 9}},
    {"Harmonic Reactive Power(VA)", {10, 11, 12}},
}};

inline constexpr auto kHarmonicPowerPage = join(
    std::array{pageFrame("Frame1", 3, "Harmonic Power", 8535, 3375)},
    grid(kHarmonicPowerNames, {120, 3480, 3660, 1530, 1590, 480, 870, 600}, kHarmonicPowerGrid));

// ---- Frame3(0..2) harmonics of phases A, B, C ------------------------------------------------

inline constexpr std::array<const char*, 3> kHarmonicFrameCaptions{
    "Phase A Harmonic", "Phase B Harmonic", "Phase C Harmonic"};

inline constexpr std::array<const char*, 32> kOrderNumbers{
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15",
    "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};

inline constexpr int kFirstOrder = 2;
inline constexpr int kLastOrder = 31;
inline constexpr int kOrdersPerGroup = 10;

// Index of the Text7/Text8 boxes of harmonic order n of phase p (0, 1, 2).
constexpr int harmonicBox(int phase, int order)
{
    return 30 * phase + order - kFirstOrder;
}

// The column headings are set in the window's own "Arial" 10.5 bold: in 12 point three groups
// of "Voltage(%)" and "Current(%)" are wider than the frame.
inline constexpr forms::Font kHarmonicHeadingFont = forms::kArial105Bold;

constexpr std::array<forms::Control, 1 + 3 * (2 + 3 * kOrdersPerGroup)> harmonicsPage(int phase)
{
    using forms::Kind;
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
        all[at++] = control(Kind::Label, "Text7Heading", 3 * phase + g, "Voltage(%)",
                            {left + voltageLeft, headingTop, boxWidth, kSmallBoxHeight}, "Frame3",
                            phase, kHarmonicHeadingFont);
        all[at++] = control(Kind::Label, "Text8Heading", 3 * phase + g, "Current(%)",
                            {left + currentLeft, headingTop, boxWidth, kSmallBoxHeight}, "Frame3",
                            phase, kHarmonicHeadingFont);
        for (int r = 0; r < kOrdersPerGroup; ++r) {
            const int order = kFirstOrder + g * kOrdersPerGroup + r;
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

inline constexpr auto kHarmonicsPages = join(harmonicsPage(0), harmonicsPage(1), harmonicsPage(2));

// ---- building --------------------------------------------------------------------------------

// Builds every page frame with its captions and boxes (and the Clear_Energy button) on
// `pageArea`, aligns the captions to their boxes and gives each display box the accessible name
// "<row caption> <column caption>". The frames start shown.
void buildPages(QWidget* pageArea);

} // namespace vantrel::ui
