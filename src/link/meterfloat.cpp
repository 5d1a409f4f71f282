#include "meterfloat.h"

#include <bit>
#include <cmath>

namespace vantrel {

std::optional<MeterFloat> EncodeMeterFloat(double x)
{
    if (x == 0.0)
        return MeterFloat{0, 0, 0, 0};
    if (!std::isfinite(x))
        return std::nullopt;
    const double magnitude = std::fabs(x);
    if (magnitude < kMeterFloatMin || magnitude >= kMeterFloatLimit)
        return std::nullopt;

    // Within the handled range x is a normal double and its binary32 exponent is normal too, so
    // truncating the 52-bit fraction to its top 23 bits is exactly the meter's bit-by-bit
    // conversion: the integer and fraction digits it shifts in are these bits, in this order.
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023 + 127; // 1 to 151 here
    const auto fraction = static_cast<std::uint32_t>((bits & 0xFFFFFFFFFFFFFULL) >> 29);
    const std::uint32_t sign = x < 0 ? 1U : 0U;
    const std::uint32_t pattern =
        (sign << 31) | (static_cast<std::uint32_t>(exponent) << 23) | fraction;
    return MeterFloat{static_cast<std::uint8_t>(pattern), static_cast<std::uint8_t>(pattern >> 8),
                      static_cast<std::uint8_t>(pattern >> 16),
                      static_cast<std::uint8_t>(pattern >> 24)};
}

double DecodeMeterFloat(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const bool negative = (b3 >> 7) != 0;
    const int exponent = (b3 & 0x7F) * 2 + (b2 >> 7);
    const int mantissa = (b2 & 0x7F) * 65536 + b1 * 256 + b0;
    const double f = mantissa / 8388608.0;
    const double v = exponent != 0 ? std::ldexp(1.0 + f, exponent - 127) : std::ldexp(f, -126);
    return negative ? -v : v;
}

} // namespace vantrel
