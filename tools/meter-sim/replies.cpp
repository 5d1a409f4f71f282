/*
 * Turns one request frame into the reply frame the simulated meter sends, applying whatever effect
 * the request has on the MeterModel. answer() checks the frame's length against the request table,
 * then either serialises readings or energy into a payload or runs a setting or calibration and
 * reports its outcome in byte 3. The payload builders write their fields back to back with no
 * tags, so the order of the appends is the wire format. Nothing is kept here between calls: what
 * lasts is in the model.
 */
#include "replies.h"

#include "requesttable.h"

#include "link/meterfloat.h"

#include <bit>
#include <cmath>
#include <limits>

namespace vantrel::sim {

namespace {

// Fundamental words of the harmonics reply: 100.0 %.
constexpr std::uint16_t kFundamentalWord = 1000;

// Low byte first: 1000 (0x03E8) goes out as E8 03.
void appendWord(QByteArray& out, std::uint16_t word)
{
    out.append(static_cast<char>(word & 0xFF));
    out.append(static_cast<char>(word >> 8));
}

// char may be signed, so without the cast a byte such as 0xE0 could widen to a negative number.
// The caller must keep i inside the view.
std::uint8_t byteAt(QByteArrayView v, qsizetype i)
{
    return static_cast<std::uint8_t>(v[i]);
}

double floatAt(QByteArrayView v, qsizetype i)
{
    return DecodeMeterFloat(byteAt(v, i), byteAt(v, i + 1), byteAt(v, i + 2), byteAt(v, i + 3));
}

// The payload is 98 bytes: 4 frequency, 2 status and filler, 12 voltages, 12 currents, 4 neutral,
// 48 for four figures per phase and 16 totals. The 6 frame bytes bring it to the 104 of
// replyLength().
QByteArray basicParameters(const Readings& r)
{
    QByteArray p;
    appendMeterFloat(p, r.frequency);
    p.append(static_cast<char>(r.status));
    p.append('\0'); // offset 9: not used
    for (const PhaseReading& ph : r.phase)
        appendMeterFloat(p, ph.voltage);
    for (const PhaseReading& ph : r.phase)
        appendMeterFloat(p, ph.current);
    appendMeterFloat(p, r.neutralCurrent);
    for (const PhaseReading& ph : r.phase) {
        appendMeterFloat(p, ph.active);
        appendMeterFloat(p, ph.reactive);
        appendMeterFloat(p, ph.apparent);
        appendMeterFloat(p, ph.powerFactor);
    }
    appendMeterFloat(p, r.totalActive);
    appendMeterFloat(p, r.totalReactive);
    appendMeterFloat(p, r.totalApparent);
    appendMeterFloat(p, r.totalPowerFactor);
    return p;
}

// Offsets count from the start of the frame: the fundamental at 4 and 30 harmonics from 6 on put
// the filler word at 66. Both arrays must hold 30 words to make the 132 bytes replyLength() gives.
QByteArray harmonics(const PhaseReading& ph)
{
    QByteArray p;
    appendWord(p, kFundamentalWord);
    for (const std::uint16_t w : ph.voltageHarmonics)
        appendWord(p, w);
    appendWord(p, 0); // offsets 66 and 67: not used
    appendWord(p, kFundamentalWord);
    for (const std::uint16_t w : ph.currentHarmonics)
        appendWord(p, w);
    return p;
}

QByteArray distortion(const Readings& r)
{
    QByteArray p;
    for (const PhaseReading& ph : r.phase)
        appendMeterFloat(p, ph.voltageDistortion);
    for (const PhaseReading& ph : r.phase)
        appendMeterFloat(p, ph.currentDistortion);
    return p;
}

QByteArray harmonicPower(const Readings& r)
{
    QByteArray p;
    for (const PhaseReading& ph : r.phase)
        appendMeterFloat(p, ph.fundamentalActive);
    for (const PhaseReading& ph : r.phase)
        appendMeterFloat(p, ph.fundamentalReactive);
    for (const PhaseReading& ph : r.phase)
        appendMeterFloat(p, ph.harmonicActive);
    for (const PhaseReading& ph : r.phase)
        appendMeterFloat(p, ph.harmonicReactive);
    return p;
}

QByteArray energy(const EnergyRegisters& registers)
{
    QByteArray p;
    for (const double v : registers)
        appendMeterFloat(p, v);
    return p;
}

} // namespace

std::uint8_t replyChecksum(QByteArrayView head)
{
    std::uint8_t c = 0x00;
    for (const char b : head)
        c ^= static_cast<std::uint8_t>(b);
    return c;
}

QByteArray buildReplyFrame(std::uint8_t command, QByteArrayView payload, std::uint8_t byte3)
{
    QByteArray frame;
    frame.reserve(payload.size() + 6);
    frame.append(static_cast<char>(kFrameStart));
    frame.append(static_cast<char>(kFrameSecond));
    frame.append(static_cast<char>(command));
    frame.append(static_cast<char>(byte3));
    frame.append(payload);
    // The checksum is computed before it is appended, so it covers header and payload but not
    // itself: FF 00 42 00 gives BD.
    frame.append(static_cast<char>(replyChecksum(frame)));
    frame.append(static_cast<char>(kFrameEnd));
    return frame;
}

// These are constants, not measured from a frame, so a change to a payload builder must be
// repeated here.
int replyLength(std::uint8_t letter)
{
    switch (letter) {
    case 'B':
        return 104;
    case 'C':
    case 'D':
    case 'E':
        return 132;
    case 'F':
        return 30;
    case 'G':
        return 42;
    case 'I':
        return 54;
    default:
        return 6;
    }
}

void appendMeterFloat(QByteArray& out, double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    MeterFloat bytes{};
    if (const auto encoded = EncodeMeterFloat(value)) {
        bytes = *encoded;
    } else if (std::fabs(value) >= kMeterFloatLimit) {
        // Converting a double beyond float's range is undefined, hence the clamp. The conversion
        // rounds to nearest; if that lands further from zero than the value, nextafter steps back
        // one float, which makes it rounding toward zero.
        constexpr double kLargest = std::numeric_limits<float>::max();
        float f = static_cast<float>(std::clamp(value, -kLargest, kLargest));
        if (std::fabs(static_cast<double>(f)) > std::fabs(value))
            f = std::nextafter(f, 0.0f);
        const auto bits = std::bit_cast<std::uint32_t>(f);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    } // below 2^-126 the meter sends zero
    for (const std::uint8_t b : bytes)
        out.append(static_cast<char>(b));
}

Answer answer(MeterModel& model, QByteArrayView request)
{
    // The size is tested first because byte 2 of a shorter frame may not exist. A 'b' request
    // carries 7 payload bytes, so its frame must be 13 long. Start, checksum and end bytes are not
    // tested here.
    const int payloadLength = request.size() >= 6 ? knownPayloadLength(byteAt(request, 2)) : -1;
    if (payloadLength < 0 || request.size() != payloadLength + 6)
        return {{}, QStringLiteral("not a request frame"), false};
    const auto letter = byteAt(request, 2);
    const auto command = static_cast<std::uint8_t>(letter + 1);
    const QByteArrayView payload = request.sliced(4, request.size() - 6);
    const auto pb = [&](qsizetype i) { return byteAt(payload, i); };

    Answer a;
    Outcome outcome;
    switch (letter) {
    case 'B':
        a.frame = buildReplyFrame(command, basicParameters(model.readings()));
        return a;
    case 'C':
    case 'D':
    case 'E':
        a.frame = buildReplyFrame(command, harmonics(model.readings().phase[letter - 'C']));
        return a;
    case 'F':
        a.frame = buildReplyFrame(command, distortion(model.readings()));
        return a;
    case 'G':
        a.frame = buildReplyFrame(command, energy(model.energy()));
        return a;
    case 'I':
        a.frame = buildReplyFrame(command, harmonicPower(model.readings()));
        return a;
    case 'A':
        a.frame = buildReplyFrame(command, {});
        return a;
    case 'H':
        model.clearEnergy();
        outcome = {true, QStringLiteral("energy registers cleared")};
        break;
    case 'b':
        outcome = model.calibrateStandardValue(pb(0), pb(1), pb(2), floatAt(payload, 3));
        break;
    case 'c':
        outcome = model.calibratePhaseError(pb(0), pb(1), floatAt(payload, 2));
        break;
    case 'd':
        outcome = model.calibrateApparentError(pb(0), pb(1), floatAt(payload, 2));
        break;
    case 'e':
        outcome = model.enterCalibration(pb(0), pb(1));
        break;
    case 'f':
        outcome = model.resetCalibration(pb(0), pb(1), pb(2), pb(3));
        break;
    case 'g':
        // Low byte first: payload 10 27 is 0x2710, a constant of 10000.
        outcome = model.setPulseConstant(static_cast<std::uint16_t>(pb(0) | pb(1) << 8));
        break;
    case 'h':
        outcome = model.setWorkingMode(pb(0), pb(1));
        break;
    default:
        outcome = {false, QStringLiteral("unknown request")};
        break;
    }
    // Polls have returned by now. A refusal is still answered, with the same 6-byte frame and
    // kRefused in byte 3.
    a.frame = buildReplyFrame(command, {}, outcome.accepted ? kAccepted : kRefused);
    a.note = (outcome.accepted ? QStringLiteral("done: ") : QStringLiteral("refused: ")) +
             outcome.message;
    a.changedState = outcome.accepted && letter != 'H'; // the registers, not a setting
    return a;
}

// The request still acts on the model; just the note and the changedState flag are dropped.
QByteArray replyFor(MeterModel& model, QByteArrayView request)
{
    return answer(model, request).frame;
}

} // namespace vantrel::sim
