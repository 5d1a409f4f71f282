/*
 * Builds request frames from hex text and numbers, and decodes numbers out of the meter's reply
 * frames at fixed byte offsets. A test passes a request to the model, then reads the reply with
 * floatAt and the offset functions, whose phase index runs from 0 to 2. A clock moved by hand and
 * a source without drift keep two readings comparable.
 */
#pragma once

#include "link/commandset.h"
#include "link/meterfloat.h"
#include "metermodel.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace vantrel::sim::test {

inline QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

inline QByteArray meterFloat(double value)
{
    const auto bytes = EncodeMeterFloat(value);
    Q_ASSERT(bytes);
    QByteArray out;
    for (const std::uint8_t b : *bytes)
        out.append(static_cast<char>(b));
    return out;
}

// A request frame; the payload is given as bytes and optionally a number in the meter's format.
inline QByteArray request(char letter, const QByteArray& payload = {})
{
    return buildRequestFrame(static_cast<CommandLetter>(letter), payload);
}
inline QByteArray request(char letter, const QByteArray& head, double value)
{
    return request(letter, head + meterFloat(value));
}

inline double floatAt(const QByteArray& frame, qsizetype offset)
{
    const auto b = [&](qsizetype i) { return static_cast<std::uint8_t>(frame.at(offset + i)); };
    return DecodeMeterFloat(b(0), b(1), b(2), b(3));
}

// Low byte first: the bytes 80 0C give 0x0C80, which is 3200.
inline int wordAt(const QByteArray& frame, qsizetype offset)
{
    return static_cast<std::uint8_t>(frame.at(offset)) |
           static_cast<std::uint8_t>(frame.at(offset + 1)) << 8;
}

// A clock the test moves by hand.
struct ManualClock {
    std::int64_t ms = 1'000'000;
    Clock clock()
    {
        // The lambda refers to this object, so the clock must outlive the models that read it.
        return [this] { return ms; };
    }
    void advanceSeconds(double s) { ms += static_cast<std::int64_t>(s * 1000.0); }
};

inline Source steadySource()
{
    Source s;
    s.drift = false;
    return s;
}

// Offsets of the basic-parameters reply.
inline constexpr qsizetype kFrequency = 4;
inline constexpr qsizetype kStatus = 8;
inline qsizetype voltageOffset(int p)
{
    return 10 + 4 * p;
}
inline qsizetype currentOffset(int p)
{
    return 22 + 4 * p;
}
inline constexpr qsizetype kNeutral = 34;
inline qsizetype powerOffset(int p)
{
    return 38 + 16 * p;
} // active, reactive, apparent, PF
inline constexpr qsizetype kTotals = 86;

// The larger of the two tolerances applies: 220 with a relative 1e-5 may be off by 0.0022, while
// an expected 0 still gets 1e-9.
inline bool near(double actual, double expected, double relative, double absolute = 1e-9)
{
    return std::abs(actual - expected) <= std::max(absolute, relative * std::abs(expected));
}

} // namespace vantrel::sim::test
