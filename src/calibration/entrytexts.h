#pragma once

// What the program says about a typed number it cannot send: the window in a message box, the
// command-line program on stderr. %1 is the entry's name, %2 the text as typed.
namespace vantrel::text {

inline constexpr char kEntryTitle[] = "Invalid %1";
inline constexpr char kEntryEmpty[] = "The entry \"%1\" is empty.";
inline constexpr char kEntryNotANumber[] = "The entry \"%1\" holds \"%2\", which is not a number.";
inline constexpr char kEntryOutOfRange[] =
    "The entry \"%1\" holds %2, which is outside the range the meter takes.";
// Only a program that is handed the text whole can meet this: the window's entries stop taking
// characters at their limit. %3 is the limit.
inline constexpr char kEntryTooLong[] =
    "The entry \"%1\" holds \"%2\", which is longer than the %3 characters the entry takes.";
inline constexpr char kEntryAcceptsWholeNumber[] =
    "Type a whole number from 0 to 32767, for example 3200: digits, with an optional sign and "
    "an optional \".\" decimal point (a fraction is rounded to the nearest whole number, a half "
    "to the even one). No exponent, comma or other character. Nothing was sent.";
inline constexpr char kEntryAcceptsDecimal[] =
    "Type a decimal number, for example 220.00 or -2.5: digits, with an optional sign and an "
    "optional \".\" decimal point. No exponent, comma or other character. The meter takes 0 or "
    "a size from 1.18E-38 to just below 33554432. Nothing was sent.";

// Names of the entries in those messages.
inline constexpr char kEntryPulseConstant[] = "Pulse Constant";
inline constexpr char kEntryStandardMeterValue[] = "Standard Meter Value";
inline constexpr char kEntryErrorRate[] = "Error Rate";
inline constexpr char kEntryPhaseError[] = "Error";

} // namespace vantrel::text
