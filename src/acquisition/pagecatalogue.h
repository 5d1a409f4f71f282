#pragma once

#include "decoders.h"
#include "link/commandset.h"
#include "replyrules.h"

#include <QByteArrayView>
#include <QLatin1String>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Every polled page, once: its PageId and poll letter, its names in the window and on the command
// line, its reply's layout, its decoder and its boxes with their captions and number formats. The
// window lays the boxes out (its page geometry adds places and fonts and nothing else), and the
// menus, the reply table, the command line, the readings export and the views are built from
// here. Widget-free.
namespace vantrel::catalogue {

// ---- boxes ------------------------------------------------------------------------------------

// A display box array as the window names it. Its size is the largest index a page gives it, plus
// one: Text11 has no element 0 but keeps index 0 so that indices stay the window's.
struct BoxArrayName {
    TextBox box;
    const char* name;
};

inline constexpr std::array kBoxArrayNames{
    BoxArrayName{TextBox::Text10, "Text10"}, BoxArrayName{TextBox::Text9, "Text9"},
    BoxArrayName{TextBox::Text11, "Text11"}, BoxArrayName{TextBox::Text44, "Text44"},
    BoxArrayName{TextBox::Text45, "Text45"}, BoxArrayName{TextBox::Text7, "Text7"},
    BoxArrayName{TextBox::Text8, "Text8"},
};

// How a box shows what its decoder gives it: a number with `decimals` places after the point in
// `unit`, or words (decimals < 0). The energy registers' unit follows their size, so their
// decoder gives it.
struct NumberFormat {
    int decimals = -1;
    const char* unit = "";
    constexpr bool words() const { return decimals < 0; }
};

inline constexpr NumberFormat kWords{};

// A column of a section: the heading of its boxes and the array they belong to. A column may
// show words where its rows show numbers (the energy unit beside each register).
struct BoxColumn {
    const char* heading; // "Phase A", "Voltage(%)"; empty: the row's caption alone names a box
    TextBox array;
    const char* start = nullptr; // the boxes' text before the first reply; nullptr: the row's
    bool words = false;
};

// A row of boxes: its caption, its box under each column (in column order) and how they show.
struct BoxRow {
    const char* caption;
    std::array<int, 3> cells;
    NumberFormat format;
    const char* start = "0";
};

// Rows under the same columns. A box is named by the prefix, its row's caption and its column's
// heading: "Voltage(V) Phase A", "Total Active(W)", "Phase B Order 5 Current(%)".
struct BoxSection {
    const char* prefix;
    std::span<const BoxColumn> columns;
    std::span<const BoxRow> rows;
};

// ---- pages ------------------------------------------------------------------------------------

struct Page {
    std::int16_t pageId;
    CommandLetter pollLetter;
    const char* commandLineName; // vantrel-cli read PAGE
    const char* menuEntry;       // the "Work Mode" entry's object name
    const char* title;           // the "Work Mode" caption, Text5 and the records' page name
    const char* frameCaption;    // the page frame's caption
    // The fewest bytes a good reply has: the last offset the decoder reads, then the checksum
    // and the end byte.
    qsizetype replyLength;
    bool retriesAfterTimeout; // a time-out makes the same poll due again
    PageTexts (*decode)(QByteArrayView reply);
    std::span<const BoxSection> sections;
};

inline constexpr std::array<const char*, 3> kPhaseHeadings{"Phase A", "Phase B", "Phase C"};

// ---- basic parameters: Text10 ----------------------------------------------------------------

inline constexpr NumberFormat kHz{2, "Hz"};

inline constexpr std::array kSingleText10{BoxColumn{"", TextBox::Text10}};
inline constexpr std::array kPhasesText10{BoxColumn{kPhaseHeadings[0], TextBox::Text10},
                                          BoxColumn{kPhaseHeadings[1], TextBox::Text10},
                                          BoxColumn{kPhaseHeadings[2], TextBox::Text10}};

inline constexpr std::array kBasicTotals{
    BoxRow{"Total Apparent(VA)", {22}, {3, "VA"}},
    BoxRow{"Total Active(W)", {20}, {3, "W"}},
    BoxRow{"Total Reactive(Var)", {21}, {3, "Var"}},
    BoxRow{"Total Power Factor", {23}, {3, ""}},
};

inline constexpr std::array kBasicLineValues{
    BoxRow{"Frequency(Hz)", {0}, kHz},
    BoxRow{"Voltage Phase Order", {27}, kWords, "Normal"},
    BoxRow{"Current Phase Order", {28}, kWords, "Normal"},
    BoxRow{"Neutral Current(A)", {7}, {6, "A"}},
};

inline constexpr std::array kBasicGrid{
    BoxRow{"Voltage(V)", {1, 2, 3}, {2, "V"}},
    BoxRow{"Current(A)", {4, 5, 6}, {6, "A"}},
    BoxRow{"Active Power(W)", {8, 12, 16}, {4, "W"}},
    BoxRow{"Reactive Power(VAR)", {9, 13, 17}, {4, "VAR"}},
    BoxRow{"Apparent Power(VA)", {10, 14, 18}, {4, "VA"}},
    BoxRow{"Power Factor", {11, 15, 19}, {4, ""}},
    BoxRow{"Power Supply Status", {24, 25, 26}, kWords, "Normal"},
};

inline constexpr std::array kBasicSections{
    BoxSection{"", kSingleText10, kBasicTotals},
    BoxSection{"", kSingleText10, kBasicLineValues},
    BoxSection{"", kPhasesText10, kBasicGrid},
};

// ---- harmonics of phases A, B, C: Text7 voltage, Text8 current -------------------------------

inline constexpr int kFirstOrder = 2;
inline constexpr int kLastOrder = 31;
inline constexpr int kOrders = kLastOrder - kFirstOrder + 1;
inline constexpr char kVoltageColumn[] = "Voltage(%)";
inline constexpr char kCurrentColumn[] = "Current(%)";

// Index of the Text7/Text8 boxes of harmonic order n of phase p (0, 1, 2).
constexpr int harmonicBox(int phase, int order)
{
    return kOrders * phase + order - kFirstOrder;
}

inline constexpr std::array<const char*, kLastOrder + 1> kOrderNumbers{
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15",
    "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};

inline constexpr std::array kHarmonicColumns{BoxColumn{kVoltageColumn, TextBox::Text7},
                                             BoxColumn{kCurrentColumn, TextBox::Text8}};

constexpr std::array<BoxRow, kOrders> harmonicRows(int phase)
{
    std::array<BoxRow, kOrders> rows{};
    for (int order = kFirstOrder; order <= kLastOrder; ++order) {
        const int box = harmonicBox(phase, order);
        rows[static_cast<std::size_t>(order - kFirstOrder)] =
            BoxRow{kOrderNumbers[static_cast<std::size_t>(order)], {box, box}, {1, "%"}};
    }
    return rows;
}

inline constexpr std::array kPhaseAHarmonicRows = harmonicRows(0);
inline constexpr std::array kPhaseBHarmonicRows = harmonicRows(1);
inline constexpr std::array kPhaseCHarmonicRows = harmonicRows(2);

inline constexpr std::array kPhaseAHarmonics{
    BoxSection{"Phase A Order", kHarmonicColumns, kPhaseAHarmonicRows}};
inline constexpr std::array kPhaseBHarmonics{
    BoxSection{"Phase B Order", kHarmonicColumns, kPhaseBHarmonicRows}};
inline constexpr std::array kPhaseCHarmonics{
    BoxSection{"Phase C Order", kHarmonicColumns, kPhaseCHarmonicRows}};

// ---- distortion: Text9 -----------------------------------------------------------------------

inline constexpr std::array kDistortionColumns{BoxColumn{kPhaseHeadings[0], TextBox::Text9},
                                               BoxColumn{kPhaseHeadings[1], TextBox::Text9},
                                               BoxColumn{kPhaseHeadings[2], TextBox::Text9}};

inline constexpr std::array kDistortionRows{
    BoxRow{"Voltage Distortion(%)", {0, 1, 2}, {2, "%"}},
    BoxRow{"Current Distortion(%)", {3, 4, 5}, {2, "%"}},
};

inline constexpr std::array kDistortionSections{
    BoxSection{"", kDistortionColumns, kDistortionRows}};

// ---- harmonic power: Text11(1..12) -----------------------------------------------------------

inline constexpr std::array kHarmonicPowerColumns{BoxColumn{kPhaseHeadings[0], TextBox::Text11},
                                                  BoxColumn{kPhaseHeadings[1], TextBox::Text11},
                                                  BoxColumn{kPhaseHeadings[2], TextBox::Text11}};

inline constexpr std::array kHarmonicPowerRows{
    BoxRow{"Fundemental Active Power", {1, 2, 3}, {2, "W"}},
    BoxRow{"Fundemental Reactive Power", {4, 5, 6}, {2, "Var"}},
    BoxRow{"Harmonic Active Power(W)", {7, 8, 9}, {2, "W"}},
    BoxRow{"Harmonic Reactive Power(VA)", {10, 11, 12}, {2, "VA"}},
};

inline constexpr std::array kHarmonicPowerSections{
    BoxSection{"", kHarmonicPowerColumns, kHarmonicPowerRows}};

// ---- energy cumulation: value Text44(i), unit Text45(i) --------------------------------------

inline constexpr std::array kEnergyColumns{BoxColumn{"", TextBox::Text44},
                                           BoxColumn{"unit", TextBox::Text45, "KWh", true}};

// Two places after the point, in the unit the register's size gives.
inline constexpr NumberFormat kEnergy{2, ""};

inline constexpr std::array kEnergyRows{
    BoxRow{"1st Quad Reactive Energy", {0, 0}, kEnergy},
    BoxRow{"2nd Quad Reactive Energy", {1, 1}, kEnergy},
    BoxRow{"3rd Quad Reactive Energy", {2, 2}, kEnergy},
    BoxRow{"4th Quad Reactive Energy", {3, 3}, kEnergy},
    BoxRow{"Forward Reactive Energy", {4, 4}, kEnergy},
    BoxRow{"Backward Reactive Energy", {5, 5}, kEnergy},
    BoxRow{"Forward Active Energy", {6, 6}, kEnergy},
    BoxRow{"Backward Active Energy", {7, 7}, kEnergy},
    BoxRow{"Total Active Energy", {8, 8}, kEnergy},
};

inline constexpr std::array kEnergySections{BoxSection{"", kEnergyColumns, kEnergyRows}};

// ---- the catalogue ---------------------------------------------------------------------------

// In the order of the "Work Mode" menu: Harmonic Power comes before Energy Cumulation. PageId 7
// does not exist: it would poll 'H', which is clear energy.
inline constexpr std::array kPages{
    Page{1, 'B', "basic", "SX", "Basic Parameters", "Basic Parameters", 101 + 3, true,
         decodeBasicParameters, kBasicSections},
    Page{2, 'C', "harmonics-a", "AX", "Phase A Harmonic", "Phase A Harmonic", 129 + 3, true,
         decodePhaseAHarmonics, kPhaseAHarmonics},
    Page{3, 'D', "harmonics-b", "BX", "Phase B Harmonic", "Phase B Harmonic", 129 + 3, true,
         decodePhaseBHarmonics, kPhaseBHarmonics},
    Page{4, 'E', "harmonics-c", "CX", "Phase C Harmonic", "Phase C Harmonic", 129 + 3, true,
         decodePhaseCHarmonics, kPhaseCHarmonics},
    Page{5, 'F', "distortion", "JB", "Distortion Rate", "Distortion", 27 + 3, true,
         decodeDistortion, kDistortionSections},
    Page{8, 'I', "harmonic-power", "XBGL", "Harmonic Power", "Harmonic Power", 51 + 3, true,
         decodeHarmonicPower, kHarmonicPowerSections},
    Page{6, 'G', "energy", "DN", "Energy Cumulation", "Energy Cumulation", 39 + 3, false,
         decodeEnergy, kEnergySections},
};

// The page of a PageId, or nullptr.
constexpr const Page* findPage(std::int16_t pageId)
{
    for (const Page& page : kPages) {
        if (page.pageId == pageId)
            return &page;
    }
    return nullptr;
}

// The page a letter polls, or nullptr.
constexpr const Page* pagePolledBy(CommandLetter letter)
{
    for (const Page& page : kPages) {
        if (page.pollLetter == letter)
            return &page;
    }
    return nullptr;
}

// A page's place in the catalogue, which is its place in the "Work Mode" menu.
constexpr std::size_t placeOf(const Page& page)
{
    return static_cast<std::size_t>(&page - kPages.data());
}

// ---- what the catalogue refuses --------------------------------------------------------------

namespace check {

// Whether `pages` stand together: each polls a letter of the command table that carries nothing,
// changes nothing and that the reply rules give no meaning of their own (PageId 7 would poll 'H',
// which clears energy; 'A' is the link check), and no two share a PageId or a letter.
constexpr bool pagesStandAlone(std::span<const Page> pages)
{
    for (const Page& page : pages) {
        const CommandSpec* command = findCommand(page.pollLetter);
        if (command == nullptr || command->payloadLength != 0 || command->changesMeter ||
            findRequestReply(page.pollLetter) != nullptr)
            return false;
        if (page.pageId <= 0 || page.replyLength <= 6 || page.decode == nullptr)
            return false;
        for (const Page& other : pages) {
            if (&other != &page &&
                (other.pageId == page.pageId || other.pollLetter == page.pollLetter))
                return false;
        }
    }
    return true;
}

// Whether every letter of the command table is either one of `pages`' polls or a request with
// reply rules of its own, so that a letter cannot be half-added.
constexpr bool everyLetterHasItsReply(std::span<const Page> pages)
{
    for (const CommandSpec& command : kCommandTable) {
        bool polled = false;
        for (const Page& page : pages)
            polled = polled || page.pollLetter == command.letter;
        if (polled == (findRequestReply(command.letter) != nullptr))
            return false;
    }
    for (const RequestReply& reply : kRequestReplies) {
        if (findCommand(reply.letter) == nullptr)
            return false;
    }
    return true;
}

// The box arrays are named in the order of TextBox, so that an array indexes tables by its value.
constexpr bool arraysInOrder()
{
    for (std::size_t a = 0; a < kBoxArrayNames.size(); ++a) {
        if (static_cast<std::size_t>(kBoxArrayNames[a].box) != a)
            return false;
    }
    return true;
}

} // namespace check

// The plain build checks these; under the sanitizers comparing addresses is no constant.
#ifndef VANTREL_SANITIZED
static_assert(check::pagesStandAlone(kPages),
              "a page polls a letter the command table does not give it, or gives another meaning");
static_assert(
    check::everyLetterHasItsReply(kPages),
    "a letter of the command table is neither a page's poll nor a request with its reply");
#endif
static_assert(check::arraysInOrder(), "the box arrays are not named in the order of TextBox");

// ---- the boxes of a page, in reading order ---------------------------------------------------

// The largest index any page gives the array, plus one; 0 for an array no page uses.
constexpr int boxArraySize(TextBox array)
{
    int size = 0;
    for (const Page& page : kPages) {
        for (const BoxSection& section : page.sections) {
            for (const BoxRow& row : section.rows) {
                for (std::size_t c = 0; c < section.columns.size(); ++c) {
                    if (section.columns[c].array == array && row.cells[c] + 1 > size)
                        size = row.cells[c] + 1;
                }
            }
        }
    }
    return size;
}

// A box array with its size.
struct BoxArray {
    TextBox box;
    const char* name;
    int size;
};

constexpr std::array<BoxArray, kBoxArrayNames.size()> boxArrays()
{
    std::array<BoxArray, kBoxArrayNames.size()> all{};
    for (std::size_t a = 0; a < kBoxArrayNames.size(); ++a)
        all[a] = {kBoxArrayNames[a].box, kBoxArrayNames[a].name,
                  boxArraySize(kBoxArrayNames[a].box)};
    return all;
}

inline constexpr std::array kBoxArrays = boxArrays();

struct Box {
    TextBox array;
    int index;
    QString objectName; // "Text10(3)"
    QString caption;    // row and column captions: "Voltage(V) Phase A", "Total Active(W)"
    const char* start;  // the text before the first reply
    NumberFormat format;
};

// The boxes of a page, in the order a reader meets them: section by section, row by row, left to
// right. Empty for a PageId without a page.
std::vector<Box> boxesOf(std::int16_t pageId);

// "Text10(3)".
QString objectName(TextBox array, int index);

// How box `array`(`index`) shows its number; words for a box no page has.
const NumberFormat& formatOf(TextBox array, int index);

} // namespace vantrel::catalogue
