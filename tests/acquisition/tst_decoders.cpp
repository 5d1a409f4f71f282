/*
 * Checks how the bytes of meter replies become the texts of numbered boxes. The decoder tests
 * build a reply in memory, pass it to one decoder and compare the boxes it fills, mostly as one
 * ordered list, with texts worked out in the test. The helpers at the top place values by byte
 * offset and seal the reply, so a test changes just the bytes it is about. Number formatting is
 * tested on its own first, since the decoders' expected texts follow the same rounding rules.
 */
#include "replyfixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <string>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// One 4-byte field of the basic-parameters reply and the text it must show.
struct BasicField {
    // Counted from the start of the reply. The fields follow each other without a gap: row i is at
    // 10 + 4 * i, so the 23rd starts at 98 and ends with byte 101.
    qsizetype offset;
    int index; // Text10(index)
    double value;
    const char* text;
};

// Every field after the status byte, in reply order, each with a value that shows its format.
constexpr BasicField kBasicFields[] = {
    {10, 1, 220.5, "220.50"},          // voltages, "##0.00"
    {14, 2, 219.25, "219.25"},         //
    {18, 3, 230, "230.00"},            //
    {22, 4, 0.0123456, "0.012346"},    // currents, "#0.000000"
    {26, 5, 5, "5.000000"},            //
    {30, 6, 10.25, "10.250000"},       //
    {34, 7, 0.125, "0.125000"},        // neutral
    {38, 8, 1102.5, "1102.5000"},      // phase A: active, reactive, apparent, PF, "#####0.0000"
    {42, 9, -300.25, "-300.2500"},     //
    {46, 10, 1142.75, "1142.7500"},    //
    {50, 11, 0.96, "0.9600"},          //
    {54, 12, 2, "2.0000"},             // phase B
    {58, 13, 0.0001, "0.0001"},        //
    {62, 14, 123456.5, "123456.5000"}, // more digits than the pattern has places
    {66, 15, -1, "-1.0000"},           //
    {70, 16, 3, "3.0000"},             // phase C
    {74, 17, -0.00001, "0.0000"},      // negative, shows as zero: no minus sign
    {78, 18, 7.5, "7.5000"},           //
    {82, 19, 1, "1.0000"},             //
    {86, 20, 3308.5, "3308.500"},      // totals, "####0.000"
    {90, 21, -900.125, "-900.125"},    //
    {94, 22, 3428.0625, "3428.062"},   // exactly halfway: to the even digit
    {98, 23, -0.5, "-0.500"},          // total power factor
};

// The default status of 0 makes all five status texts read Normal. Sealing comes last, so a test
// that patches the returned reply has to seal it again, as offset9HasNoEffect does.
QByteArray basicReply(std::uint8_t status = 0x00)
{
    QByteArray reply = replyTo('B', 104);
    putBytes(reply, 4, hex("00 00 48 42")); // 50 Hz
    reply[8] = byte(status);
    for (const BasicField& f : kBasicFields)
        putFloat(reply, f.offset, f.value);
    return sealed(reply);
}

// Finds the first text written to the box, so a box written twice goes unnoticed here; the tests
// that compare the whole shown() list catch that.
QString textOf(const PageTexts& texts, TextBox box, int index)
{
    for (const BoxText& t : texts) {
        if (t.box == box && t.index == index)
            return t.text;
    }
    return QStringLiteral("<not written>");
}

// Every voltage and current harmonic word (orders 2 to 31) set to `word`; the fundamental
// words and offsets 66-67 set to `unshown`.
QByteArray harmonicsReply(char letter, unsigned word, unsigned unshown = 0)
{
    QByteArray reply = replyTo(letter, 132);
    // Voltage words fill offsets 6 to 65 and current words 70 to 129: order 31 starts at 6 + 2 *
    // 29 = 64 and at 70 + 58 = 128.
    for (int n = 2; n <= 31; ++n) {
        putWord(reply, 6 + 2 * (n - 2), word);
        putWord(reply, 70 + 2 * (n - 2), word);
    }
    putWord(reply, 4, unshown);
    putWord(reply, 66, unshown);
    putWord(reply, 68, unshown);
    return sealed(reply);
}

// A reply to `letter` whose MeterFloat fields, from offset 4 on, are `values`.
QByteArray floatsReply(char letter, const QList<double>& values)
{
    // The length comes from the page's own definition. The caller must pass no more values than
    // fit; the tests give 'F' six, 'G' nine and 'I' twelve.
    QByteArray reply = replyTo(letter, polledPage(letter).replyLength);
    for (qsizetype i = 0; i < values.size(); ++i)
        putFloat(reply, 4 + 4 * i, values[i]);
    return sealed(reply);
}

// Switches LC_NUMERIC for the life of the object and back.
class NumericLocale {
public:
    // The first setlocale() call must read the current name before the second changes it. Members
    // are initialised in the order they are declared, so m_saved has to stay above m_ok. An
    // unknown name gives a null pointer, leaves the locale as it was and makes ok() false.
    explicit NumericLocale(const char* name)
        : m_saved(std::setlocale(LC_NUMERIC, nullptr)), m_ok(std::setlocale(LC_NUMERIC, name))
    {
    }
    // Also runs when a failed check returns early, so the comma does not leak into later tests.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    // A copy of the name, not the pointer: the next setlocale() call may overwrite the string that
    // was returned.
    std::string m_saved;
    bool m_ok;
};

} // namespace

// Qt Test runs the private slots as tests and pairs each by name with the slot that adds _data,
// which fills its rows. Rename both together, or QFETCH finds no columns.
class DecodersTest : public QObject {
    Q_OBJECT
private slots:
    void formatFixedRoundsTheExactBinaryValueHalfToEven_data();
    void formatFixedRoundsTheExactBinaryValueHalfToEven();
    void formatFixedWritesAPointWhateverTheUsersLocale();

    void basicParametersFillEveryBoxInReplyOrder();
    void statusByteGivesSupplyStatusAndPhaseOrders_data();
    void statusByteGivesSupplyStatusAndPhaseOrders();
    void offset9HasNoEffect();

    void harmonicWordsAreShownInTenthsOfAPercentUnsigned_data();
    void harmonicWordsAreShownInTenthsOfAPercentUnsigned();
    void everyHarmonicWordIsShownExactlyInTenths();
    void harmonicsFillOnlyTheirPhasesBoxes_data();
    void harmonicsFillOnlyTheirPhasesBoxes();
    void fundamentalWordsAndOffsets66And67HaveNoEffect();

    void distortionOver100IsShownAsZero_data();
    void distortionOver100IsShownAsZero();
    void eachDistortionValueComesFromItsOwnField();

    void harmonicPowerIsShownUnchanged_data();
    void harmonicPowerIsShownUnchanged();
    void eachHarmonicPowerGoesToItsBox();

    void energyUnitFollowsTheSizeAndKindOfTheRegister_data();
    void energyUnitFollowsTheSizeAndKindOfTheRegister();
};

// The stored binary value is rounded, not the decimal literal, and only an exact half goes to the
// even digit. A result that rounds to zero loses its minus sign.
void DecodersTest::formatFixedRoundsTheExactBinaryValueHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");

    QTest::newRow("50 Hz") << 50.0 << 2 << "50.00";
    QTest::newRow("leading zero") << 0.5 << 2 << "0.50";
    QTest::newRow("six places") << 0.0123456 << 6 << "0.012346";
    QTest::newRow("negative") << -0.5 << 3 << "-0.500";
    QTest::newRow("more digits than the pattern") << 1234567.891 << 4 << "1234567.8910";
    // 0.125 is exact in binary, so 12.5 hundredths is a true half and goes to 12; 0.375 gives 37.5
    // and goes to 38.
    QTest::newRow("half 0.125 to even, down") << 0.125 << 2 << "0.12";
    QTest::newRow("half 0.375 to even, up") << 0.375 << 2 << "0.38";
    QTest::newRow("half -0.125 to even") << -0.125 << 2 << "-0.12";
    QTest::newRow("half 2.5, no places") << 2.5 << 0 << "2";
    QTest::newRow("half 3.5, no places") << 3.5 << 0 << "4";
    QTest::newRow("half 0.25 to even, one place") << 0.25 << 1 << "0.2";
    // Decimal literals that are not halfway once stored in binary.
    QTest::newRow("1.005 is below the half") << 1.005 << 2 << "1.00";
    QTest::newRow("2.675 is below the half") << 2.675 << 2 << "2.67";
    // Stored as about 0.0250000000000000014, just over the half, so it goes up to 0.03, although a
    // true half would go to the even 0.02.
    QTest::newRow("0.025 is above the half") << 0.025 << 2 << "0.03";
    QTest::newRow("-0.005 is above the half") << -0.005 << 2 << "-0.01";
    QTest::newRow("-0.001 shows as zero, unsigned") << -0.001 << 2 << "0.00";
    QTest::newRow("-0.004 shows as zero, unsigned") << -0.004 << 2 << "0.00";
    QTest::newRow("negative zero") << -0.0 << 2 << "0.00";
    QTest::newRow("negative zero, no places") << -0.0 << 0 << "0";
    // In a standard single-precision float these bits mean infinity; here the top exponent is an
    // ordinary one, 255 - 127 = 128. The text must not be cut: the largest number below, with six
    // places, takes 39 + 1 + 6 = 46 characters.
    QTest::newRow("2^128 prints every digit") << DecodeMeterFloat(0x00, 0x00, 0x80, 0x7F) << 2
                                              << "340282366920938463463374607431768211456.00";
    QTest::newRow("largest meter number") << DecodeMeterFloat(0xFF, 0xFF, 0xFF, 0x7F) << 6
                                          << "680564693277057719623408366969033850880.000000";
    QTest::newRow("smallest meter number")
        << DecodeMeterFloat(0x01, 0x00, 0x00, 0x00) << 6 << "0.000000";
}

void DecodersTest::formatFixedRoundsTheExactBinaryValueHalfToEven()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(formatFixed(value, decimals), text);
}

void DecodersTest::formatFixedWritesAPointWhateverTheUsersLocale()
{
    // The application takes the user's locale at start-up; one with a decimal comma must not
    // turn 50.00 into 50,00. Build such a locale so that the test does not depend on which
    // locales the machine has installed.
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty())
        QSKIP("localedef is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("comma.src"));
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\n"
                "END LC_NUMERIC\n");
    }
    QProcess build;
    // The source defines LC_NUMERIC alone, and -c makes localedef write its result despite
    // warnings. The LC_NUMERIC file, not the exit code, decides below whether the build worked.
    build.start(localedef, {QStringLiteral("-c"), QStringLiteral("-i"), source,
                            dir.filePath(QStringLiteral("comma"))});
    QVERIFY(build.waitForFinished());
    if (!QFile::exists(dir.filePath(QStringLiteral("comma/LC_NUMERIC"))))
        QSKIP("localedef could not build a locale here");

    // Null when the variable is not set, which differs from set but empty; the end of the test
    // uses this to unset it or write the old value back.
    const QByteArray savedPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", QFile::encodeName(dir.path()));
    {
        // LOCPATH must already point at the directory, since the C library looks there for a
        // locale called comma. The inner block ends this object's life before LOCPATH is put back.
        NumericLocale comma("comma");
        QVERIFY(comma.ok());
        char probe[16];
        // Proves that the C library now writes a comma. Under a locale with a point, the checks
        // below would pass and show nothing.
        std::snprintf(probe, sizeof probe, "%.2f", 0.5);
        QCOMPARE(probe, "0,50"); // the locale is in force

        QCOMPARE(formatFixed(50, 2), QStringLiteral("50.00"));
        QCOMPARE(formatFixed(-3.5, 2), QStringLiteral("-3.50"));
        QCOMPARE(formatFixed(-0.001, 2), QStringLiteral("0.00"));
        QCOMPARE(textOf(decodeBasicParameters(basicReply()), TextBox::Text10, 0),
                 QStringLiteral("50.00"));
    }
    if (savedPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", savedPath);
}

// One frequency, five status texts and 23 values make 29 boxes. Comparing the whole list also
// finds extra, missing, repeated or misplaced ones.
void DecodersTest::basicParametersFillEveryBoxInReplyOrder()
{
    // Frequency, the five status texts, then the 23 values in reply order.
    QStringList expected{QStringLiteral("Text10(0)=50.00")};
    for (int i = 24; i <= 28; ++i)
        expected.append(QStringLiteral("Text10(%1)=Normal").arg(i));
    for (const BasicField& f : kBasicFields)
        expected.append(QStringLiteral("Text10(%1)=%2").arg(f.index).arg(QLatin1String(f.text)));

    QCOMPARE(shown(decodeBasicParameters(basicReply())), expected);
}

// Bits 0 and 1 belong to phase A, 2 and 3 to B, 4 and 5 to C. The lower of each pair means low
// voltage, the higher a lost phase, and low wins when both are set. Bit 6 is the voltage order and
// bit 7 the current order. So 0x2C, binary 0010 1100, has both bits of B and the upper bit of C: B
// is low and C is lost.
void DecodersTest::statusByteGivesSupplyStatusAndPhaseOrders_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("texts"); // Text10(24) to Text10(28)

    const QString n = QStringLiteral("Normal");
    const QString low = QStringLiteral("Low Voltage");
    const QString lost = QStringLiteral("Lost Phase");
    const QString rev = QStringLiteral("Phase Reverse");
    QTest::newRow("0x00 all normal") << 0x00 << QStringList{n, n, n, n, n};
    QTest::newRow("0x01 A low") << 0x01 << QStringList{low, n, n, n, n};
    QTest::newRow("0x02 A lost") << 0x02 << QStringList{lost, n, n, n, n};
    QTest::newRow("0x03 A low, bit 0 wins") << 0x03 << QStringList{low, n, n, n, n};
    QTest::newRow("0x2C B low, C lost") << 0x2C << QStringList{n, low, lost, n, n};
    QTest::newRow("0x08 B lost") << 0x08 << QStringList{n, lost, n, n, n};
    QTest::newRow("0x10 C low") << 0x10 << QStringList{n, n, low, n, n};
    QTest::newRow("0x40 voltage order reversed") << 0x40 << QStringList{n, n, n, rev, n};
    QTest::newRow("0x80 current order reversed") << 0x80 << QStringList{n, n, n, n, rev};
    QTest::newRow("0xFF everything") << 0xFF << QStringList{low, low, low, rev, rev};
}

void DecodersTest::statusByteGivesSupplyStatusAndPhaseOrders()
{
    QFETCH(int, status);
    QFETCH(QStringList, texts);
    const PageTexts decoded = decodeBasicParameters(basicReply(static_cast<std::uint8_t>(status)));
    QStringList got;
    for (int i = 24; i <= 28; ++i)
        got.append(textOf(decoded, TextBox::Text10, i));
    QCOMPARE(got, texts);
}

void DecodersTest::offset9HasNoEffect()
{
    const QStringList baseline = shown(decodeBasicParameters(basicReply()));
    for (unsigned value = 0; value <= 0xFF; ++value) {
        QByteArray reply = basicReply();
        reply[9] = byte(value);
        QCOMPARE(shown(decodeBasicParameters(sealed(reply))), baseline);
    }
}

// The word 00 80 tells unsigned from signed reading: it is 32768 and shows 3276.8, where a signed
// word would give -3276.8.
void DecodersTest::harmonicWordsAreShownInTenthsOfAPercentUnsigned_data()
{
    QTest::addColumn<QByteArray>("word"); // as on the line, low byte first
    QTest::addColumn<QString>("text");

    QTest::newRow("2D 00 is 45") << hex("2D 00") << "4.5";
    QTest::newRow("00 00") << hex("00 00") << "0.0";
    QTest::newRow("01 00") << hex("01 00") << "0.1";
    QTest::newRow("E8 03 is 1000") << hex("E8 03") << "100.0";
    QTest::newRow("FF 7F is 32767") << hex("FF 7F") << "3276.7";
    QTest::newRow("00 80 unsigned") << hex("00 80") << "3276.8";
    QTest::newRow("FF FF unsigned") << hex("FF FF") << "6553.5";
}

void DecodersTest::harmonicWordsAreShownInTenthsOfAPercentUnsigned()
{
    QFETCH(QByteArray, word);
    QFETCH(QString, text);
    // The casts matter because char may be signed: for FF 7F a plain char would count FF as -1 and
    // give 32511 instead of 255 + 256 * 127 = 32767.
    const unsigned value =
        static_cast<std::uint8_t>(word[0]) + 256U * static_cast<std::uint8_t>(word[1]);
    const PageTexts decoded = decodeHarmonics(harmonicsReply('C', value), 0);
    // Thirty orders, each with a voltage and a current. Without this check an empty result would
    // pass, as the loop would have nothing to compare.
    QCOMPARE(decoded.size(), std::size_t{60});
    for (const BoxText& t : decoded)
        QCOMPARE(t.text, text);
}

void DecodersTest::everyHarmonicWordIsShownExactlyInTenths()
{
    // All 65536 words, sixty to a reply: word w reads w / 10, a point, then w % 10.
    for (unsigned first = 0; first <= 0xFFFF; first += 60) {
        QByteArray reply = replyTo('E', 132);
        QStringList expected;
        for (unsigned k = 0; k < 60; ++k) {
            // The last reply begins at word 65520 and runs past 65535; the mask wraps the rest
            // round to 0 to 43, so every slot gets a 16-bit word.
            const unsigned word = (first + k) & 0xFFFFU;
            // Even k is a voltage and odd k a current of the same order. For k = 3, n is 3, the
            // word goes to offset 70 + 2 = 72 and shows in Text8(61).
            const unsigned n = k / 2 + 2;
            putWord(reply, (k % 2 == 0 ? 6 : 70) + 2 * (n - 2), word);
            expected.append(QStringLiteral("%1(%2)=%3.%4")
                                .arg(k % 2 == 0 ? "Text7" : "Text8")
                                .arg(60 + n - 2)
                                .arg(word / 10)
                                .arg(word % 10));
        }
        QCOMPARE(shown(decodeHarmonics(sealed(reply), 2)), expected);
    }
}

// Each phase owns 30 boxes in both Text7 and Text8, so base is 30 * phase: phase C runs from box
// 60 to 89.
void DecodersTest::harmonicsFillOnlyTheirPhasesBoxes_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("base");
    QTest::newRow("C phase A") << 'C' << 0 << 0;
    QTest::newRow("D phase B") << 'D' << 1 << 30;
    QTest::newRow("E phase C") << 'E' << 2 << 60;
}

void DecodersTest::harmonicsFillOnlyTheirPhasesBoxes()
{
    QFETCH(char, letter);
    QFETCH(int, phase);
    QFETCH(int, base);

    // Voltage of order n is n.0 %, current n.5 %, so every box says which order it got.
    QByteArray reply = replyTo(letter, 132);
    QStringList expected;
    for (int n = 2; n <= 31; ++n) {
        // For order 31 the words are 310 and 315, shown as 31.0 and 31.5 in box base + 29. A word
        // read one place off, or voltage swapped with current, changes a text.
        putWord(reply, 6 + 2 * (n - 2), 10U * static_cast<unsigned>(n));
        putWord(reply, 70 + 2 * (n - 2), 10U * static_cast<unsigned>(n) + 5);
        expected.append(QStringLiteral("Text7(%1)=%2.0").arg(base + n - 2).arg(n));
        expected.append(QStringLiteral("Text8(%1)=%2.5").arg(base + n - 2).arg(n));
    }
    QCOMPARE(shown(decodeHarmonics(sealed(reply), phase)), expected);
}

void DecodersTest::fundamentalWordsAndOffsets66And67HaveNoEffect()
{
    const QStringList baseline = shown(decodeHarmonics(harmonicsReply('D', 123), 1));
    for (const unsigned unshown : {0x0001U, 0x00FFU, 0x7FFFU, 0x8000U, 0xFFFFU})
        QCOMPARE(shown(decodeHarmonics(harmonicsReply('D', 123, unshown), 1)), baseline);
}

// The limit applies to the size without the sign, so -150 is cut as well, while exactly 100
// passes. A value over the limit shows as a bare 0, a measured zero as 0.00.
void DecodersTest::distortionOver100IsShownAsZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("100.001") << 100.001 << "0";
    QTest::newRow("100 itself") << 100.0 << "100.00";
    QTest::newRow("-100 itself") << -100.0 << "-100.00";
    QTest::newRow("-3.5") << -3.5 << "-3.50";
    QTest::newRow("-150") << -150.0 << "0";
    QTest::newRow("0") << 0.0 << "0.00";
    // In units of 2^-22, 2.345 is 9835642.88. Cut to 9835642 it is about 2.3449998 and shows 2.34;
    // rounded to 9835643 it would lie just over 2.345 and show 2.35.
    QTest::newRow("2.345 truncated by the meter") << 2.345 << "2.34";
}

void DecodersTest::distortionOver100IsShownAsZero()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    const PageTexts decoded = decodeDistortion(floatsReply('F', QList<double>(6, value)));
    QStringList expected;
    for (int i = 0; i < 6; ++i)
        expected.append(QStringLiteral("Text9(%1)=%2").arg(i).arg(text));
    QCOMPARE(shown(decoded), expected);
}

// Six different values reveal swapped fields or one field read twice, which the test above, with
// six equal values, cannot.
void DecodersTest::eachDistortionValueComesFromItsOwnField()
{
    QCOMPARE(shown(decodeDistortion(floatsReply('F', {1, 2, 3, 4, 5, 6}))),
             (QStringList{"Text9(0)=1.00", "Text9(1)=2.00", "Text9(2)=3.00", "Text9(3)=4.00",
                          "Text9(4)=5.00", "Text9(5)=6.00"}));
}

// Rows hold the four raw bytes, which lets them state negative zero and 2^128 directly. Unlike
// distortion, harmonic power has no limit above which it shows as 0.
void DecodersTest::harmonicPowerIsShownUnchanged_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("-12.5") << meterFloatBytes(-12.5) << "-12.50";
    QTest::newRow("0") << meterFloatBytes(0) << "0.00";
    QTest::newRow("12345.678") << meterFloatBytes(12345.678) << "12345.68";
    QTest::newRow("negative zero") << hex("00 00 00 80") << "0.00";
    QTest::newRow("2^128, no limit")
        << hex("00 00 80 7F") << "340282366920938463463374607431768211456.00";
}

void DecodersTest::harmonicPowerIsShownUnchanged()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QByteArray reply = replyTo('I', 54);
    QStringList expected;
    for (int i = 1; i <= 12; ++i) {
        // These boxes count from 1, so box i reads offset 4 * i: the first is at 4 and the twelfth
        // at 48.
        putBytes(reply, 4 * i, field);
        expected.append(QStringLiteral("Text11(%1)=%2").arg(i).arg(text));
    }
    QCOMPARE(shown(decodeHarmonicPower(sealed(reply))), expected);
}

void DecodersTest::eachHarmonicPowerGoesToItsBox()
{
    QList<double> values;
    QStringList expected;
    for (int i = 1; i <= 12; ++i) {
        values.append(i + 0.25);
        expected.append(QStringLiteral("Text11(%1)=%1.25").arg(i));
    }
    QCOMPARE(shown(decodeHarmonicPower(floatsReply('I', values))), expected);
}

// The size without its sign picks the unit: plain below 1000, kilo from 1000 and mega from
// 1000000, with the value divided to match. Registers 0 to 5 are reactive and 6 to 8 active.
void DecodersTest::energyUnitFollowsTheSizeAndKindOfTheRegister_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");

    QTest::newRow("0 in register 8") << 8 << 0.0 << "0.00"
                                     << "Wh";
    QTest::newRow("0 in register 0") << 0 << 0.0 << "0.00"
                                     << "Varh";
    QTest::newRow("999 stays in Wh") << 6 << 999.0 << "999.00"
                                     << "Wh";
    QTest::newRow("1000 is kilo") << 6 << 1000.0 << "1.00"
                                  << "KWh";
    QTest::newRow("1500 in register 4") << 4 << 1500.0 << "1.50"
                                        << "KVarh";
    // The unit is chosen before rounding: 999999 is below a million, so it becomes 999.999 kilo,
    // which two decimals round up to 1000.00 instead of moving on to 1.00 MWh.
    QTest::newRow("999999 is kilo, rounded") << 7 << 999999.0 << "1000.00"
                                             << "KWh";
    QTest::newRow("1000000 is mega") << 7 << 1000000.0 << "1.00"
                                     << "MWh";
    QTest::newRow("2500000 in register 5") << 5 << 2500000.0 << "2.50"
                                           << "MVarh";
    QTest::newRow("-5000 by its size") << 7 << -5000.0 << "-5.00"
                                       << "KWh";
    QTest::newRow("-999 stays in Wh") << 8 << -999.0 << "-999.00"
                                      << "Wh";
    QTest::newRow("-2500000 is mega") << 3 << -2500000.0 << "-2.50"
                                      << "MVarh";
    QTest::newRow("2000 in reactive register 5") << 5 << 2000.0 << "2.00"
                                                 << "KVarh";
    QTest::newRow("2000 in active register 6") << 6 << 2000.0 << "2.00"
                                               << "KWh";
}

void DecodersTest::energyUnitFollowsTheSizeAndKindOfTheRegister()
{
    QFETCH(int, index);
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(QString, unit);

    // The other registers hold 0.25, so every box shows where its value came from.
    QList<double> values(9, 0.25);
    values[index] = value;
    QStringList expected;
    for (int i = 0; i < 9; ++i) {
        const bool active = i > 5;
        // A register gives two boxes in turn, its value and then its unit, so the order within the
        // pair is checked as well.
        expected.append(QStringLiteral("Text44(%1)=%2").arg(i).arg(i == index ? text : "0.25"));
        expected.append(QStringLiteral("Text45(%1)=%2")
                            .arg(i)
                            .arg(i == index ? unit : (active ? "Wh" : "Varh")));
    }
    QCOMPARE(shown(decodeEnergy(floatsReply('G', values))), expected);
}

// Starts the tests without a GUI application, so no display is needed. The moc include follows
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(DecodersTest)
#include "tst_decoders.moc"
