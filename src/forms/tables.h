#pragma once

#include "forms.h"

#include <algorithm>
#include <array>
#include <cstddef>

// Composing control tables: several tables joined into one, a grid of boxes under column
// headings, and a column of caption-and-box pairs. Everything is constexpr, so a window's layout
// is a table read at compile time.
namespace vantrel::forms {

template <std::size_t... N> constexpr auto join(const std::array<Control, N>&... parts)
{
    std::array<Control, (N + ...)> all{};
    std::size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + static_cast<std::ptrdiff_t>(at)),
      at += N),
     ...);
    return all;
}

// Captions of a box are named "<caption>(i)" after the first box `i` they caption, column
// headings "<heading>(c)".
struct Names {
    const char* box;
    const char* caption;
    const char* heading;
    const char* frame;
    int frameIndex;
};

// ---- a grid of boxes under three column headings ---------------------------------------------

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

// `rows` hold a caption, the three box indices `cells` and the boxes' starting text `start`.
template <typename Row, std::size_t R>
constexpr std::array<Control, 3 + 4 * R>
grid(const Names& n, const std::array<const char*, 3>& headings, const GridPlace& p, int rowHeight,
     const std::array<Row, R>& rows)
{
    std::array<Control, 3 + 4 * R> all{};
    std::size_t at = 0;
    for (int c = 0; c < 3; ++c) {
        all[at++] =
            control(Kind::Label, n.heading, c, headings[static_cast<std::size_t>(c)],
                    {p.columnLeft + c * p.columnPitch, p.headingTop, p.columnWidth, rowHeight},
                    n.frame, n.frameIndex);
    }
    for (std::size_t r = 0; r < R; ++r) {
        const int top = p.rowTop + static_cast<int>(r) * p.rowPitch;
        all[at++] = control(Kind::Label, n.caption, rows[r].cells[0], rows[r].caption,
                            {p.captionLeft, top, p.captionWidth, rowHeight}, n.frame, n.frameIndex);
        for (int c = 0; c < 3; ++c) {
            all[at++] = control(Kind::Display, n.box, rows[r].cells[static_cast<std::size_t>(c)],
                                rows[r].start,
                                {p.columnLeft + c * p.columnPitch, top, p.columnWidth, rowHeight},
                                n.frame, n.frameIndex);
        }
    }
    return all;
}

// ---- a column of caption-and-box pairs -------------------------------------------------------

struct PairPlace {
    int captionLeft;
    int captionWidth;
    int boxLeft;
    int boxWidth;
    int rowTop;
    int rowPitch;
};

// `rows` hold a caption, the box index `box` and the box's starting text `start`.
template <typename Row, std::size_t R>
constexpr std::array<Control, 2 * R> pairs(const Names& n, const PairPlace& p, int rowHeight,
                                           const std::array<Row, R>& rows)
{
    std::array<Control, 2 * R> all{};
    std::size_t at = 0;
    for (std::size_t r = 0; r < R; ++r) {
        const int top = p.rowTop + static_cast<int>(r) * p.rowPitch;
        all[at++] = control(Kind::Label, n.caption, rows[r].box, rows[r].caption,
                            {p.captionLeft, top, p.captionWidth, rowHeight}, n.frame, n.frameIndex);
        all[at++] = control(Kind::Display, n.box, rows[r].box, rows[r].start,
                            {p.boxLeft, top, p.boxWidth, rowHeight}, n.frame, n.frameIndex);
    }
    return all;
}

} // namespace vantrel::forms
