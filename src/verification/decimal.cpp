/*
 * Reads, rounds and prints decimals in integer arithmetic on millionths. Each function works on
 * the magnitude and applies the sign last, which makes halves round away from zero for negative
 * values too.
 */
#include "decimal.h"

#include "calibration/numberentry.h"

#include <algorithm>

namespace vantrel::verification {

namespace {

// Keeps scaled values near 10^18 at most, within the 9.2 x 10^18 of a signed 64-bit integer.
constexpr std::int64_t kMaxWhole = 1'000'000'000'000; // 10^12

std::int64_t powerOfTen(int n)
{
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

} // namespace

std::optional<Decimal> parseDecimalText(const QString& text)
{
    // The same texts the window's entries take, nothing more.
    if (!parseDecimal(text))
        return std::nullopt;
    // Reading the first character below relies on parseDecimal having refused blank text.
    const QString t = text.trimmed();
    int at = 0;
    bool negative = false;
    if (t[at] == u'+' || t[at] == u'-') {
        negative = t[at] == u'-';
        ++at;
    }
    std::int64_t whole = 0;
    // The bound is tested after each digit, so a long run of digits stops before it can overflow.
    // 999999999999 is accepted, 10^12 itself is not.
    for (; at < t.size() && t[at] != u'.'; ++at) {
        whole = whole * 10 + (t[at].unicode() - u'0');
        if (whole >= kMaxWhole)
            return std::nullopt;
    }
    std::int64_t fraction = 0;
    int places = 0;
    bool roundUp = false;
    if (at < t.size()) {
        ++at; // the point
        for (; at < t.size(); ++at) {
            const int digit = t[at].unicode() - u'0';
            // The seventh digit alone decides the rounding, and `places` then moves to 7 so later
            // digits are skipped: 1.0000005 gives 1000001, 1.00000049 gives 1000000.
            if (places < Decimal::kPlaces) {
                fraction = fraction * 10 + digit;
                ++places;
            } else if (places == Decimal::kPlaces) {
                roundUp = digit >= 5;
                ++places;
            }
        }
    }
    // Pads a short fraction: ".5" holds 5 after one place and becomes 500000.
    fraction *= powerOfTen(Decimal::kPlaces - std::min(places, Decimal::kPlaces));
    std::int64_t micros = whole * Decimal::kScale + fraction + (roundUp ? 1 : 0);
    return Decimal{negative ? -micros : micros};
}

Decimal roundTo(Decimal value, int places)
{
    places = std::clamp(places, 0, Decimal::kPlaces);
    const std::int64_t step = powerOfTen(Decimal::kPlaces - places);
    const std::int64_t magnitude = value.micros < 0 ? -value.micros : value.micros;
    // For -1.005 at 2 places the step is 10000: 1005000 + 5000, cut to whole steps, is 1010000,
    // giving -1.01. At 6 places the step is 1 and nothing changes.
    const std::int64_t rounded = (magnitude + step / 2) / step * step;
    return Decimal{value.micros < 0 ? -rounded : rounded};
}

QString decimalText(Decimal value, int places)
{
    places = std::clamp(places, 0, Decimal::kPlaces);
    const Decimal r = roundTo(value, places);
    const std::int64_t magnitude = r.micros < 0 ? -r.micros : r.micros;
    const std::int64_t whole = magnitude / Decimal::kScale;
    const std::int64_t fraction =
        (magnitude % Decimal::kScale) / powerOfTen(Decimal::kPlaces - places);
    // The sign comes from the rounded value, so -0.004 at 2 places prints "0.00".
    QString out = r.micros < 0 ? QStringLiteral("-") : QString();
    out += QString::number(whole);
    // Zero padding keeps the digits in place: 1.05 at 2 places has fraction 5, written "05".
    if (places > 0)
        out += u'.' + QStringLiteral("%1").arg(fraction, places, 10, QChar(u'0'));
    return out;
}

} // namespace vantrel::verification
