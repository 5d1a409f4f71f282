#pragma once

#include "decoders.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The display boxes of each polled page as rows and columns, with their captions: what the window
// lays out, what assistive technology reads, and what exports and the command-line program
// head their columns with. No geometry here: the window's page tables add it.
namespace vantrel::pageboxes {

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

// A row of boxes under "Phase A", "Phase B", "Phase C".
struct GridRow {
    const char* caption;
    std::array<int, 3> cells; // box indices under Phase A, B, C
    const char* start = "0";
};

// A box with a caption of its own and no column.
struct CaptionedBox {
    const char* caption;
    int box;
    const char* start = "0";
};

// ---- basic parameters: Text10 ----------------------------------------------------------------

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

// ---- distortion: Text9 -----------------------------------------------------------------------

inline constexpr std::array<GridRow, 2> kDistortionGrid{{
    {"Voltage Distortion(%)", {0, 1, 2}},
    {"Current Distortion(%)", {3, 4, 5}},
}};

// ---- harmonic power: Text11(1..12) -----------------------------------------------------------

inline constexpr std::array<GridRow, 4> kHarmonicPowerGrid{{
    {"Fundemental Active Power", {1, 2, 3}},
    {"Fundemental Reactive Power", {4, 5, 6}},
    {"Harmonic Active Power(W)", {7, 8, 9}},
    {"Harmonic Reactive Power(VA)", {10, 11, 12}},
}};

// ---- energy cumulation: value Text44(i), unit Text45(i) --------------------------------------

inline constexpr std::array<const char*, 9> kEnergyRows{
    "1st Quad Reactive Energy", "2nd Quad Reactive Energy", "3rd Quad Reactive Energy",
    "4th Quad Reactive Energy", "Forward Reactive Energy",  "Backward Reactive Energy",
    "Forward Active Energy",    "Backward Active Energy",   "Total Active Energy",
};

// ---- harmonics of phases A, B, C: Text7 voltage, Text8 current -------------------------------

inline constexpr int kFirstOrder = 2;
inline constexpr int kLastOrder = 31;
inline constexpr char kVoltageColumn[] = "Voltage(%)";
inline constexpr char kCurrentColumn[] = "Current(%)";

// Index of the Text7/Text8 boxes of harmonic order n of phase p (0, 1, 2).
constexpr int harmonicBox(int phase, int order)
{
    return 30 * phase + order - kFirstOrder;
}

// ---- every box of a page, in reading order ---------------------------------------------------

struct Box {
    TextBox array;
    int index;
    QString objectName; // "Text10(3)"
    QString caption;    // row and column captions: "Voltage(V) Phase A", "Total Active(W)"
};

// The boxes of a polled page, in the order a reader meets them: row by row, left to right
// (basic parameters: totals, line values, then the grid). Empty for a PageId without a page.
std::vector<Box> boxesOf(std::int16_t pageId);

// "Text10(3)".
QString objectName(TextBox array, int index);

} // namespace vantrel::pageboxes
