#pragma once

// Well-formed replies with plausible values for every request of the command table: the seeds of
// the reply fuzzer and the inputs of the reply benchmarks. A balanced three-phase load near 220 V
// and 5 A at 50 Hz with a little harmonic content.

#include "link/commandset.h"
#include "link/meterfloat.h"

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>

namespace vantrel::samples {

// FF 00 letter+1 N payload checksum E0, the checksum being the XOR of every byte before it.
inline QByteArray replyFrame(CommandLetter letter, QByteArrayView payload = {})
{
    QByteArray frame;
    frame.reserve(payload.size() + 6);
    frame.append(static_cast<char>(kFrameStart));
    frame.append(static_cast<char>(kFrameSecond));
    frame.append(static_cast<char>(letter + 1));
    frame.append(static_cast<char>(payload.size()));
    frame.append(payload);
    std::uint8_t checksum = 0;
    for (const char c : frame)
        checksum ^= static_cast<std::uint8_t>(c);
    frame.append(static_cast<char>(checksum));
    frame.append(static_cast<char>(kFrameEnd));
    return frame;
}

inline void appendMeterFloat(QByteArray& payload, double value)
{
    // Every sample value lies inside the encodable range.
    const MeterFloat b = EncodeMeterFloat(value).value_or(MeterFloat{});
    for (const std::uint8_t byte : b)
        payload.append(static_cast<char>(byte));
}

inline void appendMeterFloats(QByteArray& payload, std::initializer_list<double> values)
{
    for (const double v : values)
        appendMeterFloat(payload, v);
}

inline void appendWord(QByteArray& payload, unsigned word)
{
    payload.append(static_cast<char>(word & 0xFFU));
    payload.append(static_cast<char>((word >> 8) & 0xFFU));
}

// 104 bytes: frequency, status byte (all normal), a spare byte, then 23 numbers.
inline QByteArray basicParametersReply()
{
    QByteArray p;
    appendMeterFloat(p, 50.02);
    p.append('\0'); // every phase supplied, both phase orders normal
    p.append('\0');
    appendMeterFloats(p, {220.13, 219.87, 220.41});                 // voltages
    appendMeterFloats(p, {5.012345, 4.987654, 5.103215, 0.118734}); // currents, neutral
    appendMeterFloats(p, {1081.52, 219.64, 1103.34, 0.98});         // phase A
    appendMeterFloats(p, {1073.96, 218.12, 1095.91, 0.98});         // phase B
    appendMeterFloats(p, {1090.27, 265.41, 1124.80, 0.969});        // phase C
    appendMeterFloats(p, {3245.75, 703.17, 3324.05, 0.976});        // totals
    return replyFrame('B', p);
}

// 132 bytes: 31 voltage words, two spare bytes, 31 current words, in tenths of a percent.
inline QByteArray harmonicsReply(int phase)
{
    QByteArray p;
    const auto block = [&](unsigned fundamental, unsigned third) {
        appendWord(p, fundamental);
        for (unsigned n = 2; n <= 31; ++n) {
            // Odd orders dominate and fall off with the order; a phase shifts them slightly.
            const unsigned odd = (n % 2 == 1) ? third * 3 / n : 0;
            appendWord(p, odd + (n + static_cast<unsigned>(phase)) % 4);
        }
    };
    block(1000, 31);
    appendWord(p, 0);
    block(1000, 187);
    return replyFrame(static_cast<CommandLetter>('C' + phase), p);
}

// 30 bytes: voltage distortion A, B, C, then current distortion A, B, C, in percent.
inline QByteArray distortionReply()
{
    QByteArray p;
    appendMeterFloats(p, {2.31, 2.27, 2.45, 18.72, 17.96, 21.08});
    return replyFrame('F', p);
}

// 42 bytes: six reactive registers in var-hours, three active ones in watt-hours, of sizes that
// show each unit.
inline QByteArray energyReply()
{
    QByteArray p;
    appendMeterFloats(p, {512.3, 48213.6, 0.0, 2.4, 1508734.0, 2.4});
    appendMeterFloats(p, {2750321.0, 874.5, 2751195.5});
    return replyFrame('G', p);
}

// 54 bytes: fundamental active, fundamental reactive, harmonic active, harmonic reactive power,
// each for phases A, B, C.
inline QByteArray harmonicPowerReply()
{
    QByteArray p;
    appendMeterFloats(p, {1079.84, 1072.31, 1088.46});
    appendMeterFloats(p, {217.95, 216.48, 263.77});
    appendMeterFloats(p, {1.68, 1.65, 1.81});
    appendMeterFloats(p, {-1.69, 1.64, 1.64});
    return replyFrame('I', p);
}

// The reply to any request of the command table; the link check, clear energy and the
// calibration commands are answered with a frame that carries nothing.
inline QByteArray sampleReply(CommandLetter letter)
{
    switch (letter) {
    case 'B':
        return basicParametersReply();
    case 'C':
    case 'D':
    case 'E':
        return harmonicsReply(letter - 'C');
    case 'F':
        return distortionReply();
    case 'G':
        return energyReply();
    case 'I':
        return harmonicPowerReply();
    default:
        return replyFrame(letter);
    }
}

} // namespace vantrel::samples
