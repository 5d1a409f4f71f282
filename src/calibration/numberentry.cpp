/*
 * Turns typed text into a number the meter takes, or into the reason it cannot be sent. The
 * readers check the length first, then readDecimal trims the text, checks its syntax and converts
 * it to a double, which they narrow to a whole number or to the meter's 4-byte form. The first
 * check that fails decides the EntryProblem, from which entryProblemText builds the message.
 */
#include "numberentry.h"

#include "feedback/echo.h"

#include <QRegularExpression>

#include <cmath>

namespace vantrel {

namespace {

// Only ASCII digits: \d would also take the digits of other scripts.
const QRegularExpression& decimalSyntax()
{
    // Digits with an optional fraction ("5", "5.", "5.25"), or a point that digits must follow
    // (".5"), so a lone "." or "+" fails. `$` would also match before a final newline; trimming
    // has removed any.
    static const QRegularExpression re(
        QStringLiteral(R"(^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)$)"));
    return re;
}

enum class Syntax { Empty, Bad, Good };

Syntax classify(const QString& trimmed)
{
    if (trimmed.isEmpty())
        return Syntax::Empty;
    return decimalSyntax().match(trimmed).hasMatch() ? Syntax::Good : Syntax::Bad;
}

// `trimmed` has passed the syntax check. Out of range (overflow, or a non-zero number that
// underflows to zero) gives nullopt, so a tiny value is never sent as 0.
std::optional<double> convert(const QString& trimmed)
{
    QString s = trimmed;
    if (s.startsWith(QLatin1Char('+')))
        s.remove(0, 1);
    const bool negative = s.startsWith(QLatin1Char('-'));
    QString digits = negative ? s.mid(1) : s;
    if (digits.startsWith(QLatin1Char('.')))
        digits.prepend(QLatin1Char('0'));
    if (digits.endsWith(QLatin1Char('.')))
        digits.append(QLatin1Char('0'));

    bool ok = false;
    double value = digits.toDouble(&ok); // always the C locale: "." is the decimal point
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // "0.000" has no digit from 1 to 9 and is a true zero. A point followed by 400 zeros and a 1
    // has one, yet is too small for a double, so it is refused.
    const bool anyNonZeroDigit = digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (value == 0.0 && anyNonZeroDigit)
        return std::nullopt;
    return negative ? -value : value;
}

double roundHalfToEven(double x)
{
    // floor goes down for negative numbers too, so `rest` is at least 0 and the same tests serve
    // both signs: 2.5 gives 2, 3.5 gives 4, and -0.4 has whole -1 and rest 0.6, which gives 0.
    const double whole = std::floor(x);
    const double rest = x - whole;
    if (rest < 0.5)
        return whole;
    if (rest > 0.5)
        return whole + 1.0;
    return std::fmod(whole, 2.0) == 0.0 ? whole : whole + 1.0;
}

// The typed number, or why there is none.
EntryReading<double> readDecimal(const QString& text)
{
    const QString trimmed = text.trimmed();
    switch (classify(trimmed)) {
    case Syntax::Empty:
        return {std::nullopt, EntryProblem::Empty};
    case Syntax::Bad:
        return {std::nullopt, EntryProblem::NotANumber};
    case Syntax::Good:
        break;
    }
    const std::optional<double> x = convert(trimmed);
    // The syntax is already known to be good, so a failed conversion can only mean the range.
    return {x, x ? EntryProblem::None : EntryProblem::OutOfRange};
}

} // namespace

std::optional<double> parseDecimal(const QString& text)
{
    return readDecimal(text).value;
}

EntryReading<std::uint16_t> readPulseConstant(const QString& text, int maxLength)
{
    // Counts the text as typed, blanks included: with a limit of 6, "220.00" passes but the same
    // number with a blank before it is TooLong.
    if (text.size() > maxLength)
        return {std::nullopt, EntryProblem::TooLong};
    const EntryReading<double> x = readDecimal(text);
    if (!x.value)
        return {std::nullopt, x.problem};
    const double v = roundHalfToEven(*x.value);
    // The range applies to the rounded value: "32767.4" is taken as 32767, while "32767.5" rounds
    // to 32768 and is refused. The cast below relies on this check.
    if (!(v >= 0.0 && v <= 32767.0)) // -0.0 passes: "-0.4" is the pulse constant 0
        return {std::nullopt, EntryProblem::OutOfRange};
    return {static_cast<std::uint16_t>(v), EntryProblem::None};
}

EntryReading<MeterFloat> readMeterFloat(const QString& text, int maxLength)
{
    if (text.size() > maxLength)
        return {std::nullopt, EntryProblem::TooLong};
    const EntryReading<double> x = readDecimal(text);
    if (!x.value)
        return {std::nullopt, x.problem};
    const std::optional<MeterFloat> bytes = EncodeMeterFloat(*x.value);
    if (!bytes)
        return {std::nullopt, EntryProblem::OutOfRange};
    return {bytes, EntryProblem::None};
}

QString entryProblemTitle(const char* entryName)
{
    return QString::fromUtf8(text::kEntryTitle).arg(QString::fromUtf8(entryName));
}

QString entryProblemText(EntryProblem problem, const char* entryName, const QString& typed,
                         EntryAccepts accepts, int maxLength)
{
    const QString name = QString::fromUtf8(entryName);
    QString what;
    switch (problem) {
    case EntryProblem::None:
        return {};
    case EntryProblem::Empty:
        what = QString::fromUtf8(text::kEntryEmpty).arg(name);
        break;
    case EntryProblem::NotANumber:
        // Giving both strings to one arg call fills the markers in a single pass, so a "%1" or
        // "%2" in the typed text is not itself replaced.
        what = QString::fromUtf8(text::kEntryNotANumber).arg(name, echo(typed));
        break;
    case EntryProblem::OutOfRange:
        what = QString::fromUtf8(text::kEntryOutOfRange).arg(name, echo(typed.trimmed()));
        break;
    case EntryProblem::TooLong:
        what = QString::fromUtf8(text::kEntryTooLong)
                   .arg(name, echo(typed), QString::number(maxLength));
        break;
    }
    const char* rule = accepts == EntryAccepts::WholeNumber ? text::kEntryAcceptsWholeNumber
                                                            : text::kEntryAcceptsDecimal;
    return what + QStringLiteral("\n\n") + QString::fromUtf8(rule);
}

} // namespace vantrel
