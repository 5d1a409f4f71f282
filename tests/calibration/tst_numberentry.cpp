/*
 * Checks how typed text becomes a number for the meter. Plain decimal parsing comes first, then
 * the two readers, which give either a value (four meter bytes or a 16-bit pulse constant) or the
 * reason for refusing. Text that is no number goes through both readers and must give the same
 * reason, while rounding, encoding and range have tables of their own. The last tests cover the
 * length limit each entry carries and the wording shown for a refusal. The tests share no state,
 * so their order does not matter.
 */
#include "calibration/numberentry.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vantrel;

// QTest columns keep their values as metatypes, so the enum is declared as one. The macro has to
// stand outside any namespace and ahead of the first column that uses the type.
Q_DECLARE_METATYPE(vantrel::EntryProblem)

namespace {
// Writes the four bytes in memory order as text such as "00 00 5C 43", so that a row's expected
// bytes can be read in the table and a failed comparison prints both sides legibly.
QByteArray hex(const MeterFloat& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), 4).toHex(' ').toUpper();
}
} // namespace

// Qt Test runs each _data slot first and then the slot of the same name once per row, so the two
// names of a pair must be changed together.
class NumberEntryTest : public QObject {
    Q_OBJECT
private slots:
    void acceptsASignDigitsAndOneDecimalPoint_data();
    void acceptsASignDigitsAndOneDecimalPoint();
    void refusesEverythingElse_data();
    void refusesEverythingElse();
    void pulseConstantIsRoundedHalfToEvenWithin0To32767_data();
    void pulseConstantIsRoundedHalfToEvenWithin0To32767();
    void meterValuesAreEncodedOrRefusedWhereTheMeterHasNoEncoding_data();
    void meterValuesAreEncodedOrRefusedWhereTheMeterHasNoEncoding();
    void anEntryTakesNoMoreCharactersThanItsLimit_data();
    void anEntryTakesNoMoreCharactersThanItsLimit();
    void theMessageNamesTheEntryAndWhatItTakes_data();
    void theMessageNamesTheEntryAndWhatItTakes();
};

void NumberEntryTest::acceptsASignDigitsAndOneDecimalPoint_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");
    QTest::newRow("whole number") << "3200" << 3200.0;
    QTest::newRow("leading zeros") << "007" << 7.0;
    QTest::newRow("decimal") << "220.00" << 220.0;
    QTest::newRow("minus") << "-2.5" << -2.5;
    QTest::newRow("plus") << "+0.25" << 0.25;
    QTest::newRow("no digit before the point") << ".5" << 0.5;
    QTest::newRow("signed, no digit before the point") << "-.5" << -0.5;
    QTest::newRow("no digit after the point") << "5." << 5.0;
    QTest::newRow("blanks around") << "  12.5 \t" << 12.5;
    QTest::newRow("zero") << "0" << 0.0;
    // QCOMPARE takes -0.0 and 0.0 as equal, so this row settles the value but not the sign. The
    // sign shows in the "-0" row of the meter bytes, where four zero bytes are expected.
    QTest::newRow("minus zero") << "-0.0" << 0.0;
    // The extra 1 adds 1e-22, far less than the gap of about 1.4e-17 between doubles near 0.1, so
    // the text reads as 0.1 and is not refused for its length.
    QTest::newRow("more digits than a double holds") << "0.1000000000000000000001" << 0.1;
}

void NumberEntryTest::acceptsASignDigitsAndOneDecimalPoint()
{
    QFETCH(QString, typed);
    QFETCH(double, value);
    const std::optional<double> parsed = parseDecimal(typed);
    QVERIFY(parsed.has_value());
    // For doubles QCOMPARE allows a relative difference of about one part in 10^12, so these rows
    // check the reading of the text and not the last bit.
    QCOMPARE(*parsed, value);
}

void NumberEntryTest::refusesEverythingElse_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<EntryProblem>("problem");
    QTest::newRow("empty") << "" << EntryProblem::Empty;
    QTest::newRow("blanks only") << "   " << EntryProblem::Empty;
    QTest::newRow("letters") << "abc" << EntryProblem::NotANumber;
    QTest::newRow("exponent") << "1e3" << EntryProblem::NotANumber;
    QTest::newRow("capital exponent") << "1E3" << EntryProblem::NotANumber;
    QTest::newRow("decimal comma") << "1,5" << EntryProblem::NotANumber;
    QTest::newRow("two minus signs") << "--1" << EntryProblem::NotANumber;
    QTest::newRow("plus and minus") << "+-1" << EntryProblem::NotANumber;
    QTest::newRow("sign alone") << "-" << EntryProblem::NotANumber;
    QTest::newRow("point alone") << "." << EntryProblem::NotANumber;
    QTest::newRow("two points") << "1.2.3" << EntryProblem::NotANumber;
    QTest::newRow("hex") << "0x10" << EntryProblem::NotANumber;
    QTest::newRow("blank inside") << "1 2" << EntryProblem::NotANumber;
    QTest::newRow("blank after the sign") << "- 1" << EntryProblem::NotANumber;
    QTest::newRow("trailing letter") << "12a" << EntryProblem::NotANumber;
    QTest::newRow("infinity") << "inf" << EntryProblem::NotANumber;
    QTest::newRow("not a number") << "nan" << EntryProblem::NotANumber;
    // QChar::isDigit holds for these characters and for the full-width ones below, so a check
    // built on it would let them in. Just the ASCII digits count.
    QTest::newRow("digits of another script")
        << QString::fromUtf8("١٢") << EntryProblem::NotANumber;
    QTest::newRow("full-width digits") << QString::fromUtf8("１２") << EntryProblem::NotANumber;
}

void NumberEntryTest::refusesEverythingElse()
{
    QFETCH(QString, typed);
    QFETCH(EntryProblem, problem);
    // parseDecimal gives no reason for a refusal, so Empty and NotANumber can be told apart only
    // through the two readers, which must agree on every row.
    QVERIFY(!parseDecimal(typed).has_value());
    const EntryReading<MeterFloat> meter = readMeterFloat(typed);
    QVERIFY(!meter.value.has_value());
    QCOMPARE(meter.problem, problem);
    const EntryReading<std::uint16_t> pulse = readPulseConstant(typed);
    QVERIFY(!pulse.value.has_value());
    QCOMPARE(pulse.problem, problem);
}

void NumberEntryTest::pulseConstantIsRoundedHalfToEvenWithin0To32767_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value"); // -1: refused as out of range
    QTest::newRow("3200") << "3200" << 3200;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("32767") << "32767" << 32767;
    // 12.5 lies midway between 12 and 13 and goes to the even 12, while 13.5 goes to 14. Rounding
    // halves upwards would give 13 here and fail.
    QTest::newRow("12.5 goes down to even") << "12.5" << 12;
    QTest::newRow("13.5 goes up to even") << "13.5" << 14;
    QTest::newRow("0.5 goes to 0") << "0.5" << 0;
    QTest::newRow("1.5 goes to 2") << "1.5" << 2;
    QTest::newRow("12.4999 goes down") << "12.4999" << 12;
    QTest::newRow("12.5001 goes up") << "12.5001" << 13;
    QTest::newRow("32766.5 stays in range") << "32766.5" << 32766;
    QTest::newRow("minus 0.4 rounds to 0") << "-0.4" << 0;
    // The range applies to the rounded number, not to the typed one: -0.5 rounds to 0 and is
    // taken, while -0.6 rounds to -1 and is refused.
    QTest::newRow("minus 0.5 rounds to 0") << "-0.5" << 0;
    // Midway between 32767 and 32768 the even neighbour is 32768, one past the top of the range,
    // so this is refused although 32766.5 is taken as 32766.
    QTest::newRow("32767.5 rounds to 32768") << "32767.5" << -1;
    QTest::newRow("32768") << "32768" << -1;
    QTest::newRow("minus 1") << "-1" << -1;
    QTest::newRow("minus 0.6 rounds to -1") << "-0.6" << -1;
    // The low 16 bits of 65536 are all zero, so narrowing to uint16_t before the range check would
    // turn this entry into a valid-looking 0.
    QTest::newRow("65536 would wrap to 0") << "65536" << -1;
    QTest::newRow("beyond a double") << QString(400, QLatin1Char('9')) << -1;
}

void NumberEntryTest::pulseConstantIsRoundedHalfToEvenWithin0To32767()
{
    QFETCH(QString, typed);
    QFETCH(int, value);
    const EntryReading<std::uint16_t> reading = readPulseConstant(typed);
    if (value < 0) {
        QVERIFY(!reading.value.has_value());
        QCOMPARE(reading.problem, EntryProblem::OutOfRange);
    } else {
        QVERIFY(reading.value.has_value());
        QCOMPARE(int(*reading.value), value);
        QCOMPARE(reading.problem, EntryProblem::None);
    }
}

void NumberEntryTest::meterValuesAreEncodedOrRefusedWhereTheMeterHasNoEncoding_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes"); // empty: refused as out of range
    QTest::newRow("220.00") << "220.00" << QByteArray("00 00 5C 43");
    QTest::newRow("5.0000") << "5.0000" << QByteArray("00 00 A0 40");
    // The nearest float to 0.1 is 3DCCCCCD; the expected bytes are 3DCCCCCC, low byte first,
    // because the bits that do not fit are dropped and not rounded.
    QTest::newRow("0.1 truncated") << "0.1" << QByteArray("CC CC CC 3D");
    QTest::newRow("-2.5") << "-2.5" << QByteArray("00 00 20 C0");
    // An IEEE negative zero would have 80 as its last byte here, so the sign has to be removed
    // before encoding.
    QTest::newRow("minus zero") << "-0" << QByteArray("00 00 00 00");
    // 2^25 - 1 needs 25 bits and a float holds 24. Dropping the last bit gives 33554430, which is
    // 4BFFFFFF; rounding to nearest would reach 2^25, the value the next row refuses.
    QTest::newRow("largest encodable integer part") << "33554431" << QByteArray("FF FF FF 4B");
    QTest::newRow("2^25") << "33554432" << QByteArray();
    QTest::newRow("smallest encodable, 2^-126")
        << "0.000000000000000000000000000000000000011754943508222875079687365372222456778186655567"
           "720875215087517062784172594547271728515625"
        << QByteArray("00 00 80 00");
    QTest::newRow("below 2^-126") << "0.0000000000000000000000000000000000000001" << QByteArray();
    // The double is 0 here although the text is not zero. It must be refused like any other value
    // that is too small, and not sent as the zero bytes that a typed "-0" gives.
    QTest::newRow("so small a double reads it as zero")
        << "0." + QString(400, QLatin1Char('0')) + "1" << QByteArray();
    QTest::newRow("beyond a double") << QString(400, QLatin1Char('9')) << QByteArray();
}

void NumberEntryTest::meterValuesAreEncodedOrRefusedWhereTheMeterHasNoEncoding()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    const EntryReading<MeterFloat> reading = readMeterFloat(typed);
    if (bytes.isEmpty()) {
        QVERIFY(!reading.value.has_value());
        QCOMPARE(reading.problem, EntryProblem::OutOfRange);
    } else {
        QVERIFY(reading.value.has_value());
        QCOMPARE(hex(*reading.value), bytes);
    }
}

void NumberEntryTest::anEntryTakesNoMoreCharactersThanItsLimit_data()
{
    QTest::addColumn<int>("entry"); // 0 pulse constant, 1 standard value, 2 error rate, 3 error
    QTest::addColumn<QString>("typed");
    QTest::addColumn<EntryProblem>("problem");
    const auto none = EntryProblem::None;
    const auto tooLong = EntryProblem::TooLong;
    QTest::newRow("standard value, 6 characters") << 1 << "220.00" << none;
    QTest::newRow("standard value, 7 characters") << 1 << "220.000" << tooLong;
    // The number itself has 5 characters, but with its two blanks the text has 7, so the length is
    // measured before trimming.
    QTest::newRow("standard value, blanks count") << 1 << " 220.0 " << tooLong;
    // The length is judged before the content: seven letters are reported as too long and not as
    // no number.
    QTest::newRow("standard value, 7 letters") << 1 << "abcdefg" << tooLong;
    QTest::newRow("error rate, 6 characters") << 2 << "-0.255" << none;
    QTest::newRow("error rate, 7 characters") << 2 << "-0.2555" << tooLong;
    QTest::newRow("error, no limit of its own") << 3 << "0.1000000000000000000001" << none;
    // OutOfRange shows that text of exactly the limit passed the length check and was then refused
    // for its size. One character more and the length is reported instead.
    QTest::newRow("error, as many as a text box holds")
        << 3 << QString(kNoLengthLimit, QLatin1Char('1')) << EntryProblem::OutOfRange;
    QTest::newRow("error, one more than a text box holds")
        << 3 << QString(kNoLengthLimit + 1, QLatin1Char('1')) << tooLong;
    QTest::newRow("pulse constant, no limit of its own") << 0 << "0000000000003200" << none;
    QTest::newRow("pulse constant, one more than a text box holds")
        << 0 << QString(kNoLengthLimit + 1, QLatin1Char('1')) << tooLong;
}

void NumberEntryTest::anEntryTakesNoMoreCharactersThanItsLimit()
{
    QFETCH(int, entry);
    QFETCH(QString, typed);
    QFETCH(EntryProblem, problem);
    // The order must match the numbers listed beside the "entry" column, since each row picks its
    // entry by index.
    const NumberEntry entries[] = {kPulseConstantEntry, kStandardMeterValueEntry, kErrorRateEntry,
                                   kPhaseErrorEntry};
    const NumberEntry& e = entries[entry];
    if (e.accepts == EntryAccepts::WholeNumber) {
        const EntryReading<std::uint16_t> r = readPulseConstant(typed, e.maxLength);
        QCOMPARE(r.problem, problem);
        // A reading holds a value exactly when its problem is None, so a caller may test either
        // one.
        QCOMPARE(r.value.has_value(), problem == EntryProblem::None);
    } else {
        const EntryReading<MeterFloat> r = readMeterFloat(typed, e.maxLength);
        QCOMPARE(r.problem, problem);
        QCOMPARE(r.value.has_value(), problem == EntryProblem::None);
    }
}

void NumberEntryTest::theMessageNamesTheEntryAndWhatItTakes_data()
{
    QTest::addColumn<EntryProblem>("problem");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("accepts");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("rule");
    // EntryAccepts travels through the table as an int and is cast back in the test, which spares
    // it a metatype declaration.
    const int whole = int(EntryAccepts::WholeNumber);
    const int decimal = int(EntryAccepts::Decimal);
    QTest::newRow("empty pulse constant") << EntryProblem::Empty << "" << whole << "is empty"
                                          << "whole number from 0 to 32767";
    QTest::newRow("letters in a decimal entry")
        << EntryProblem::NotANumber << "abc" << decimal << "\"abc\", which is not a number"
        << "decimal number";
    // The expected text has the comma directly after 40000, so the blanks around the typed number
    // must not reach the message.
    QTest::newRow("too large a pulse constant")
        << EntryProblem::OutOfRange << " 40000 " << whole << "40000, which is outside"
        << "whole number from 0 to 32767";
    // Typed text may look like QString::arg place markers. With chained arg calls, a "%2" brought
    // in by one call would be replaced by the next, and the user would not see what was typed.
    QTest::newRow("a percent sign typed as text")
        << EntryProblem::NotANumber << "%1%2" << decimal << "\"%1%2\""
        << "decimal number";
    // This text has just 6 characters. The wording follows the problem passed in, and the text is
    // not measured again.
    QTest::newRow("too long, with percent signs")
        << EntryProblem::TooLong << "%3%1%2" << decimal
        << "\"%3%1%2\", which is longer than the 6 characters"
        << "decimal number";
}

void NumberEntryTest::theMessageNamesTheEntryAndWhatItTakes()
{
    QFETCH(EntryProblem, problem);
    QFETCH(QString, typed);
    QFETCH(int, accepts);
    QFETCH(QString, says);
    QFETCH(QString, rule);
    const QString message =
        entryProblemText(problem, "Some Entry", typed, static_cast<EntryAccepts>(accepts), 6);
    QVERIFY2(message.contains(QStringLiteral("\"Some Entry\"")), qPrintable(message));
    QVERIFY2(message.contains(says), qPrintable(message));
    QVERIFY2(message.contains(rule), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Nothing was sent.")), qPrintable(message));
    QCOMPARE(entryProblemTitle("Some Entry"), QStringLiteral("Invalid Some Entry"));
}

QTEST_GUILESS_MAIN(NumberEntryTest)
#include "tst_numberentry.moc"
