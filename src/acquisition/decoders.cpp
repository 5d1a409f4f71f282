#include "decoders.h"

#include "link/meterfloat.h"
#include "pagecatalogue.h"
#include "replytexts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace vantrel {

namespace {

using catalogue::formatOf;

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

// The largest double has 309 integer digits.
using FixedBuffer = std::array<char, 400>;

// `value` as formatFixed writes it, in `buffer`.
std::string_view fixedChars(double value, int decimals, FixedBuffer& buffer)
{
    // to_chars prints the exact binary value correctly rounded, ties to even, like printf in the
    // "C" locale; printf itself would follow the user's locale, which the application takes at
    // start-up, and write 50,00 where a decimal comma is the custom.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc{})
        return {};
    std::string_view s(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    if (s.starts_with('-') && s.find_first_of("123456789") == std::string_view::npos)
        s.remove_prefix(1);
    return s;
}

std::optional<double> numberOf(std::string_view digits)
{
    double v = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Box `array`(`index`) showing `value` as its format in the page catalogue says, with `unit`
// instead of the catalogue's where given (the energy registers').
BoxText shown(TextBox array, int index, double value, const char* unit = nullptr)
{
    const catalogue::NumberFormat& format = formatOf(array, index);
    FixedBuffer buffer;
    const std::string_view s = fixedChars(value, format.decimals, buffer);
    return {array, index, QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())),
            numberOf(s), QLatin1String(unit != nullptr ? unit : format.unit)};
}

BoxText words(TextBox array, int index, QString text)
{
    return {array, index, std::move(text)};
}

} // namespace

QString formatFixed(double value, int decimals)
{
    FixedBuffer buffer;
    const std::string_view s = fixedChars(value, decimals, buffer);
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<double> numberShown(const QString& text)
{
    // The decoders write plain decimals in the C locale; std::from_chars reads exactly those, and
    // at every poll of every box it is many times cheaper than QString::toDouble.
    std::array<char, 64> ascii{};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() >= static_cast<qsizetype>(ascii.size()))
        return std::nullopt;
    std::size_t n = 0;
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii[n++] = static_cast<char>(c.unicode());
    }
    return numberOf(std::string_view(ascii.data(), n));
}

PageTexts decodeBasicParameters(QByteArrayView reply)
{
    PageTexts texts;
    texts.reserve(static_cast<std::size_t>(catalogue::boxArraySize(TextBox::Text10)));
    const auto put = [&](int index, double value) {
        texts.push_back(shown(TextBox::Text10, index, value));
    };

    put(0, meterFloatAt(reply, 4));

    const unsigned status = static_cast<std::uint8_t>(reply[8]);
    texts.push_back(words(TextBox::Text10, 24, supplyStatus(status & 3U)));
    texts.push_back(words(TextBox::Text10, 25, supplyStatus((status >> 2) & 3U)));
    texts.push_back(words(TextBox::Text10, 26, supplyStatus((status >> 4) & 3U)));
    texts.push_back(words(TextBox::Text10, 27, phaseOrder((status & 0x40U) != 0)));
    texts.push_back(words(TextBox::Text10, 28, phaseOrder((status & 0x80U) != 0)));
    // Offset 9 is not read.

    // Voltages, currents A, B, C and neutral, per phase active, reactive, apparent and power
    // factor, then the totals: boxes 1 to 23 in reply order.
    qsizetype offset = 10;
    for (int index = 1; index <= 23; ++index, offset += 4)
        put(index, meterFloatAt(reply, offset));
    return texts;
}

PageTexts decodeHarmonics(QByteArrayView reply, int phase)
{
    PageTexts texts;
    texts.reserve(2 * catalogue::kOrders);
    // Orders 2 to 31; the fundamental words (order 1) and offsets 66-67 are not shown. Words of
    // 0x8000 and above are shown unsigned.
    for (int n = catalogue::kFirstOrder; n <= catalogue::kLastOrder; ++n) {
        const qsizetype v = 6 + 2 * (n - catalogue::kFirstOrder);
        const int box = catalogue::harmonicBox(phase, n);
        texts.push_back(shown(TextBox::Text7, box, wordAt(reply, v) / 10.0));
        texts.push_back(shown(TextBox::Text8, box, wordAt(reply, v + 64) / 10.0));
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
        if (std::fabs(v) > 100) {
            // More than the whole is no distortion rate: the box shows a plain 0.
            texts.push_back({TextBox::Text9, i, QStringLiteral("0"), 0.0,
                             QLatin1String(formatOf(TextBox::Text9, i).unit)});
        } else {
            texts.push_back(shown(TextBox::Text9, i, v));
        }
    }
    return texts;
}

PageTexts decodeHarmonicPower(QByteArrayView reply)
{
    PageTexts texts;
    texts.reserve(12);
    for (int i = 1; i <= 12; ++i)
        texts.push_back(shown(TextBox::Text11, i, meterFloatAt(reply, 4 * i)));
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
        const char* unit = active ? scale->activeUnit : scale->reactiveUnit;
        texts.push_back(shown(TextBox::Text44, i, v / scale->divisor, unit));
        texts.push_back(words(TextBox::Text45, i, QLatin1String(unit)));
    }
    return texts;
}

} // namespace vantrel
