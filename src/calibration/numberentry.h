#pragma once

#include "entrytexts.h"
#include "link/meterfloat.h"

#include <QString>

#include <cstdint>
#include <optional>

// Reading the numbers typed for calibration requests: into the window's entries, or given to the
// command-line program. Both read them here, so a value one refuses the other refuses too.
namespace vantrel {

// Accepts surrounding blanks, an optional sign, then digits with at most one "." decimal point
// and at least one digit ("5", "-2.5", "+.5", "5."). Everything else is refused: exponents,
// commas, hex, a second sign, inner blanks, digits of other scripts, "inf", "nan".
std::optional<double> parseDecimal(const QString& text);

enum class EntryProblem { None, Empty, NotANumber, OutOfRange, TooLong };

template <typename T> struct EntryReading {
    std::optional<T> value;
    EntryProblem problem = EntryProblem::None;
};

enum class EntryAccepts { WholeNumber, Decimal };

// The most characters an entry takes when it sets no limit of its own (a text box's maximum).
inline constexpr int kNoLengthLimit = 32767;

// One of the window's number entries: its name in messages, what it takes and how many
// characters it holds at most.
struct NumberEntry {
    const char* name;
    EntryAccepts accepts;
    int maxLength;
};

inline constexpr NumberEntry kPulseConstantEntry{text::kEntryPulseConstant,
                                                 EntryAccepts::WholeNumber, kNoLengthLimit};
inline constexpr NumberEntry kStandardMeterValueEntry{text::kEntryStandardMeterValue,
                                                      EntryAccepts::Decimal, 6};
inline constexpr NumberEntry kErrorRateEntry{text::kEntryErrorRate, EntryAccepts::Decimal, 6};
inline constexpr NumberEntry kPhaseErrorEntry{text::kEntryPhaseError, EntryAccepts::Decimal,
                                              kNoLengthLimit};

// The nearest whole number, a half going to the even neighbour; refused outside 0 to 32767, and
// when the text is longer than `maxLength` characters.
EntryReading<std::uint16_t> readPulseConstant(const QString& text, int maxLength = kNoLengthLimit);

// The number in the meter's 4-byte form; refused where EncodeMeterFloat has no encoding, for a
// non-zero number so small that it reads as zero, and when the text is longer than `maxLength`.
EntryReading<MeterFloat> readMeterFloat(const QString& text, int maxLength = kNoLengthLimit);

// The explanation of an entry that cannot be sent: `entryName` is the entry as the window names
// it, `typed` its text, `maxLength` the limit a TooLong text broke.
QString entryProblemTitle(const char* entryName);
QString entryProblemText(EntryProblem problem, const char* entryName, const QString& typed,
                         EntryAccepts accepts, int maxLength = kNoLengthLimit);

} // namespace vantrel
