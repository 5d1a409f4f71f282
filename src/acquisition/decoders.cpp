#include "decoders.h"

#include "link/meterfloat.h"
#include "replytexts.h"

#include <array>
#include <charconv>
#include <cmath>

namespace vantrel {

namespace {

double meterFloatAt(QByteArrayView reply, qsizetype offset)
{
    const auto b = [&](qsizetype i) { return static_cast<std::uint8_t>(reply[offset + i]); };
    return DecodeMeterFloat(b(0), b(1), b(2), b(3));
}

unsigned wordAt(QByteArrayView reply, qsizetype offset)
{
    return static_cast<std::uint8_t>(reply[offset]) +
           256U * static_cast<std::uint8_t>(reply[offset + 1]);
}

QString supplyStatus(unsigned twoBits)
{
    if ((twoBits & 1U) != 0)
        return QLatin1String(text::kLowVoltage);
    if ((twoBits & 2U) != 0)
        return QLatin1String(text::kLostPhase);
    return QLatin1String(text::kNormal);
}

QString phaseOrder(bool reversed)
{
    return QLatin1String(reversed ? text::kPhaseReverse : text::kNormal);
}

} // namespace

QString formatFixed(double value, int decimals)
{
    // to_chars prints the exact binary value correctly rounded, ties to even, like printf in the
    // "C" locale; printf itself would follow the user's locale, which the application takes at
    // start-up, and write 50,00 where a decimal comma is the custom. The largest double has 309
    // integer digits.
    std::array<char, 400> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc{})
        return {};
    QString s = QString::fromLatin1(buffer.data(), end - buffer.data());
    if (s.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (const QChar c : s)
            allZero = allZero && !(c >= QLatin1Char('1') && c <= QLatin1Char('9'));
        if (allZero)
            s.remove(0, 1);
    }
    return s;
}

PageTexts decodeBasicParameters(QByteArrayView reply)
{
    PageTexts texts;
    texts.reserve(29);
    const auto put = [&](int index, QString t) {
        texts.push_back({TextBox::Text10, index, std::move(t)});
    };

    put(0, formatFixed(meterFloatAt(reply, 4), 2));

    const unsigned status = static_cast<std::uint8_t>(reply[8]);
    put(24, supplyStatus(status & 3U));
    put(25, supplyStatus((status >> 2) & 3U));
    put(26, supplyStatus((status >> 4) & 3U));
    put(27, phaseOrder((status & 0x40U) != 0));
    put(28, phaseOrder((status & 0x80U) != 0));
    // Offset 9 is not read.

    int index = 1;
    qsizetype offset = 10;
    for (int i = 0; i < 3; ++i, offset += 4) // voltages
        put(index++, formatFixed(meterFloatAt(reply, offset), 2));
    for (int i = 0; i < 4; ++i, offset += 4) // currents A, B, C, neutral
        put(index++, formatFixed(meterFloatAt(reply, offset), 6));
    for (int i = 0; i < 12; ++i, offset += 4) // per phase: active, reactive, apparent, PF
        put(index++, formatFixed(meterFloatAt(reply, offset), 4));
    for (int i = 0; i < 4; ++i, offset += 4) // totals
        put(index++, formatFixed(meterFloatAt(reply, offset), 3));
    return texts;
}

PageTexts decodeHarmonics(QByteArrayView reply, int phase)
{
    PageTexts texts;
    texts.reserve(60);
    const int base = 30 * phase;
    // Orders 2 to 31; the fundamental words (order 1) and offsets 66-67 are not shown. Words of
    // 0x8000 and above are shown unsigned.
    for (int n = 2; n <= 31; ++n) {
        const qsizetype v = 6 + 2 * (n - 2);
        texts.push_back({TextBox::Text7, base + n - 2, formatFixed(wordAt(reply, v) / 10.0, 1)});
        texts.push_back(
            {TextBox::Text8, base + n - 2, formatFixed(wordAt(reply, v + 64) / 10.0, 1)});
    }
    return texts;
}

PageTexts decodePhaseAHarmonics(QByteArrayView reply)
{
    return decodeHarmonics(reply, 0);
}

PageTexts decodePhaseBHarmonics(QByteArrayView reply)
{
    return decodeHarmonics(reply, 1);
}

PageTexts decodePhaseCHarmonics(QByteArrayView reply)
{
    return decodeHarmonics(reply, 2);
}

PageTexts decodeDistortion(QByteArrayView reply)
{
    PageTexts texts;
    texts.reserve(6);
    for (int i = 0; i < 6; ++i) {
        const double v = meterFloatAt(reply, 4 + 4 * i);
        texts.push_back(
            {TextBox::Text9, i, std::fabs(v) > 100 ? QStringLiteral("0") : formatFixed(v, 2)});
    }
    return texts;
}

PageTexts decodeHarmonicPower(QByteArrayView reply)
{
    PageTexts texts;
    texts.reserve(12);
    for (int i = 1; i <= 12; ++i)
        texts.push_back({TextBox::Text11, i, formatFixed(meterFloatAt(reply, 4 * i), 2)});
    return texts;
}

PageTexts decodeEnergy(QByteArrayView reply)
{
    struct Scale {
        double above;
        double divisor;
        const char* activeUnit;
        const char* reactiveUnit;
    };
    // Tested in this order on the unscaled magnitude; the thresholds are strict.
    static constexpr std::array<Scale, 3> kScales{{
        {999999, 1e6, "MWh", "MVarh"},
        {999, 1e3, "KWh", "KVarh"},
        {-1, 1, "Wh", "Varh"},
    }};

    PageTexts texts;
    texts.reserve(18);
    for (int i = 0; i < 9; ++i) {
        const double v = meterFloatAt(reply, 4 + 4 * i);
        const Scale* scale = &kScales.back();
        for (const Scale& s : kScales) {
            if (std::fabs(v) > s.above) {
                scale = &s;
                break;
            }
        }
        const bool active = i > 5;
        texts.push_back({TextBox::Text44, i, formatFixed(v / scale->divisor, 2)});
        texts.push_back(
            {TextBox::Text45, i, QLatin1String(active ? scale->activeUnit : scale->reactiveUnit)});
    }
    return texts;
}

} // namespace vantrel
