#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Decimal numbers as the engineer sees them: a whole count of millionths, so that what is
// compared is the text shown and not its nearest binary double.
namespace vantrel::verification {

struct Decimal {
    static constexpr int kPlaces = 6;
    static constexpr std::int64_t kScale = 1'000'000;
    std::int64_t micros = 0;
    friend auto operator<=>(const Decimal&, const Decimal&) = default;
};

// A text parseDecimal accepts ("-1.02", " +.5 "), to kPlaces places: digits beyond them are
// rounded, a half away from zero. nullopt for anything else or a magnitude beyond 10^12.
std::optional<Decimal> parseDecimalText(const QString& text);

// `value` rounded to `places` (0..kPlaces), a half away from zero.
Decimal roundTo(Decimal value, int places);

// `value` with exactly `places` places ("1.00", "-0.40"; no minus on a zero).
QString decimalText(Decimal value, int places);

} // namespace vantrel::verification
