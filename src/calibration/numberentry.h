#pragma once

#include "link/meterfloat.h"

#include <QString>

#include <cstdint>
#include <optional>

// Reading the numbers the user types into the calibration windows.
namespace vantrel::calibration {

// Accepts surrounding blanks, an optional sign, then digits with at most one "." decimal point
// and at least one digit ("5", "-2.5", "+.5", "5."). Everything else is refused: exponents,
// commas, hex, a second sign, inner blanks, digits of other scripts, "inf", "nan".
std::optional<double> parseDecimal(const QString& text);

enum class EntryProblem { None, Empty, NotANumber, OutOfRange };

template <typename T> struct EntryReading {
    std::optional<T> value;
    EntryProblem problem = EntryProblem::None;
};

// The nearest whole number, a half going to the even neighbour; refused outside 0 to 32767.
EntryReading<std::uint16_t> readPulseConstant(const QString& text);

// The number in the meter's 4-byte form; refused where EncodeMeterFloat has no encoding, and for
// a non-zero number so small that it reads as zero.
EntryReading<MeterFloat> readMeterFloat(const QString& text);

enum class EntryAccepts { WholeNumber, Decimal };

// The message box about an entry that cannot be sent: `entryName` is the entry as the window
// names it, `typed` its text.
QString entryProblemTitle(const char* entryName);
QString entryProblemText(EntryProblem problem, const char* entryName, const QString& typed,
                         EntryAccepts accepts);

} // namespace vantrel::calibration
