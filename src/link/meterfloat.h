#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vantrel {

// The meter's 4-byte number: the binary32 bit pattern, least significant byte first (b0..b3).
using MeterFloat = std::array<std::uint8_t, 4>;

// Smallest and first unhandled magnitudes of EncodeMeterFloat: 2^-126 and 2^25.
inline constexpr double kMeterFloatMin = 0x1p-126;
inline constexpr double kMeterFloatLimit = 0x1p25;

// Encodes x rounded toward zero to 24 significant bits (the meter truncates; it never rounds).
// Zero of either sign gives 00 00 00 00. A non-zero magnitude below 2^-126 or at or above 2^25,
// NaN and infinity are refused with std::nullopt: the meter's encoding is undefined there.
std::optional<MeterFloat> EncodeMeterFloat(double x);

// Decodes the four bytes. E = 255 is an ordinary exponent here (a finite value of at least
// 2^128, never infinity or NaN); E = 0 gives the subnormal M x 2^-149.
double DecodeMeterFloat(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
inline double DecodeMeterFloat(const MeterFloat& b)
{
    return DecodeMeterFloat(b[0], b[1], b[2], b[3]);
}

} // namespace vantrel
