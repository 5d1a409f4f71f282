#pragma once

// The input format of the reply fuzzer, shared with the seed generator:
//
//   byte 0    the request before the reply: row (byte mod 16) of the command table
//   byte 1    how the rest reaches the handler (SplitPlan below)
//   byte 2..  the bytes on the line
//
// The first piece raises the receive notification; the next `duringPause` pieces arrive while
// the handler pauses, so they belong to the same read; every piece after that raises a
// notification of its own, optionally preceded by a new request or a line-error notification.

#include "link/commandset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <cstdint>

namespace vantrel::fuzz {

enum class Between : std::uint8_t {
    Nothing = 0,    // later pieces come while no reply is awaited (unless LastCommand leaves
                    // PollDue at 0, when they are read as replies)
    NewRequest = 1, // the same request is written again before each later piece
    LineError = 2,  // a line-error notification comes before each later piece
    Both = 3,
};

enum class Cut : std::uint8_t {
    Even = 0,      // pieces of (nearly) equal size
    FirstByte = 1, // one byte, as the receive notification usually sees it, then even pieces
    Scattered = 2, // cut points from a small generator, empty pieces possible
    Scattered2 = 3,
};

struct SplitPlan {
    int pieces = 1;      // 1 to 4
    int duringPause = 0; // 0 to pieces - 1
    Between between = Between::Nothing;
    Cut cut = Cut::Even;
};

//   bits 1..0  pieces - 1
//   bits 3..2  pieces arriving during the pause (capped at pieces - 1)
//   bits 5..4  Between
//   bits 7..6  Cut
inline SplitPlan decodeSplit(std::uint8_t b)
{
    SplitPlan plan;
    plan.pieces = 1 + (b & 3);
    plan.duringPause = std::min((b >> 2) & 3, plan.pieces - 1);
    plan.between = static_cast<Between>((b >> 4) & 3);
    plan.cut = static_cast<Cut>((b >> 6) & 3);
    return plan;
}

inline std::uint8_t encodeSplit(const SplitPlan& plan)
{
    return static_cast<std::uint8_t>(((plan.pieces - 1) & 3) | ((plan.duringPause & 3) << 2) |
                                     ((static_cast<int>(plan.between) & 3) << 4) |
                                     ((static_cast<int>(plan.cut) & 3) << 6));
}

// The command-table row a first byte picks, and a first byte that picks `letter`.
inline const CommandSpec& commandFor(std::uint8_t b)
{
    return kCommandTable[b % kCommandTable.size()];
}
inline std::uint8_t commandByte(CommandLetter letter)
{
    for (std::size_t i = 0; i < kCommandTable.size(); ++i) {
        if (kCommandTable[i].letter == letter)
            return static_cast<std::uint8_t>(i);
    }
    return 0;
}

// Cuts `bytes` into exactly plan.pieces pieces (some may be empty) whose concatenation is
// `bytes`.
inline QList<QByteArray> cutPieces(QByteArrayView bytes, const SplitPlan& plan)
{
    const qsizetype n = bytes.size();
    QList<qsizetype> cuts; // plan.pieces - 1 cut points, ascending, within 0..n
    switch (plan.cut) {
    case Cut::Even:
        for (int i = 1; i < plan.pieces; ++i)
            cuts.append(n * i / plan.pieces);
        break;
    case Cut::FirstByte: {
        const qsizetype first = std::min<qsizetype>(1, n);
        const int rest = plan.pieces - 1;
        if (rest > 0)
            cuts.append(first);
        for (int i = 1; i < rest; ++i)
            cuts.append(first + (n - first) * i / rest);
        break;
    }
    case Cut::Scattered:
    case Cut::Scattered2: {
        // A tiny linear congruential generator seeded by the style and the length, so the same
        // input always cuts the same way.
        std::uint32_t state = 0x9E3779B9U ^ static_cast<std::uint32_t>(n) ^
                              (plan.cut == Cut::Scattered2 ? 0x5A5A5A5AU : 0U);
        for (int i = 1; i < plan.pieces; ++i) {
            state = state * 1664525U + 1013904223U;
            cuts.append(static_cast<qsizetype>((state >> 8) % static_cast<std::uint32_t>(n + 1)));
        }
        std::sort(cuts.begin(), cuts.end());
        break;
    }
    }

    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (const qsizetype to : cuts) {
        pieces.append(bytes.sliced(from, to - from).toByteArray());
        from = to;
    }
    pieces.append(bytes.sliced(from).toByteArray());
    return pieces;
}

} // namespace vantrel::fuzz
