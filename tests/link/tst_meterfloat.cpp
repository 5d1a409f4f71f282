/*
 * Checks the conversion between double and the meter's four-byte float in both directions. Fixed
 * tables pin down the byte order, the truncation and the edges of the range, and each encoded
 * value is decoded again to show what precision was lost. The decoder takes more patterns than the
 * encoder produces: exponent 0 and exponents above 151 are read as finite numbers, while inputs of
 * such sizes, zero apart, are refused by the encoder. The last test walks through the whole shared
 * range and demands the same bytes back.
 */
#include "link/meterfloat.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

using namespace vantrel;

namespace {
// Shows the bytes in stored order, lowest first: 1.0 is the pattern 3F800000 and appears as "00 00
// 80 3F".
QByteArray bytesOf(const MeterFloat& f)
{
    return QByteArray(reinterpret_cast<const char*>(f.data()), 4).toHex(' ').toUpper();
}
// Needs eight hex digits, since b[0] to b[3] are read without a length check. The casts are
// required because char may be signed and brace initialisation does not allow narrowing.
MeterFloat fromHex(const char* spaced)
{
    const QByteArray b = QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
    return {static_cast<std::uint8_t>(b[0]), static_cast<std::uint8_t>(b[1]),
            static_cast<std::uint8_t>(b[2]), static_cast<std::uint8_t>(b[3])};
}
} // namespace

class MeterFloatTest : public QObject {
    Q_OBJECT
private slots:
    void encodesByTruncation_data();
    void encodesByTruncation();
    void decodes_data();
    void decodes();
    void refusesWhatItCannotEncode_data();
    void refusesWhatItCannotEncode();
    void reencodesEveryDecodedPatternWithExponent1To151();
};

void MeterFloatTest::encodesByTruncation_data()
{
    QTest::addColumn<double>("input");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("decodesTo");

    QTest::newRow("0") << 0.0 << QByteArray("00 00 00 00") << 0.0;
    // The bytes prove that the sign is dropped; comparing the decoded value could not, as -0.0
    // equals 0.0.
    QTest::newRow("-0") << -0.0 << QByteArray("00 00 00 00") << 0.0;
    QTest::newRow("1") << 1.0 << QByteArray("00 00 80 3F") << 1.0;
    QTest::newRow("0.5") << 0.5 << QByteArray("00 00 00 3F") << 0.5;
    QTest::newRow("-2.5") << -2.5 << QByteArray("00 00 20 C0") << -2.5;
    QTest::newRow("2.5") << 2.5 << QByteArray("00 00 20 40") << 2.5;
    QTest::newRow("5") << 5.0 << QByteArray("00 00 A0 40") << 5.0;
    QTest::newRow("220") << 220.0 << QByteArray("00 00 5C 43") << 220.0;
    // 0.1 is 1.6 x 2^-4, and 0.6 x 2^23 is 5033164.8. Cutting off the .8 leaves 4CCCCC in the
    // fraction, whereas rounding would give 4CCCCD and a first byte of CD.
    QTest::newRow("0.1 truncated, not rounded up")
        << 0.1 << QByteArray("CC CC CC 3D") << 0.0999999940395355224609375;
    QTest::newRow("12.345") << 12.345 << QByteArray("1E 85 45 41") << 12.3449993133544921875;
    QTest::newRow("-0.001") << -0.001 << QByteArray("6E 12 83 BA")
                            << -0.00099999993108212947845458984375;
    // From 2^24 on, neighbouring values are 2 apart, so the odd number drops to 16777216.
    QTest::newRow("2^24 + 1") << 16777217.0 << QByteArray("00 00 80 4B") << 16777216.0;
    QTest::newRow("smallest handled, 2^-126") << 0x1p-126 << QByteArray("00 00 80 00") << 0x1p-126;
    QTest::newRow("largest handled, just below 2^25")
        << 33554431.99 << QByteArray("FF FF FF 4B") << 33554430.0;
}

void MeterFloatTest::encodesByTruncation()
{
    QFETCH(double, input);
    QFETCH(QByteArray, bytes);
    QFETCH(double, decodesTo);
    const auto encoded = EncodeMeterFloat(input);
    // Ends the test on a refusal, so the dereferences below always have a value.
    QVERIFY(encoded.has_value());
    QCOMPARE(bytesOf(*encoded), bytes);
    // QCOMPARE on doubles allows a relative difference of about 1e-12. One step in the fraction is
    // at least about 6e-8, so an error in the last bit still shows.
    QCOMPARE(DecodeMeterFloat(*encoded), decodesTo);
}

void MeterFloatTest::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("value");
    QTest::newRow("50 Hz") << QByteArray("00 00 48 42") << 50.0;
    // IEEE 754 keeps this exponent for infinity and NaN; here it is an ordinary one, 255 - 127 =
    // 128.
    QTest::newRow("E = 255 is finite: 2^128") << QByteArray("00 00 80 7F") << 0x1p128;
    QTest::newRow("E = 255 with fraction")
        << QByteArray("FF FF FF FF") << -(1.0 + 8388607.0 / 8388608.0) * 0x1p128;
    QTest::newRow("smallest subnormal 2^-149") << QByteArray("01 00 00 00") << 0x1p-149;
    QTest::newRow("largest subnormal") << QByteArray("FF FF 7F 00") << 8388607.0 * 0x1p-149;
    QTest::newRow("negative zero") << QByteArray("00 00 00 80") << 0.0;
}

void MeterFloatTest::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, value);
    const double decoded = DecodeMeterFloat(fromHex(bytes.constData()));
    QVERIFY(std::isfinite(decoded));
    QCOMPARE(decoded, value);
}

void MeterFloatTest::refusesWhatItCannotEncode_data()
{
    QTest::addColumn<double>("input");
    QTest::newRow("2^25") << 0x1p25;
    QTest::newRow("-2^25") << -0x1p25;
    QTest::newRow("1e30") << 1e30;
    // The largest double below the limit. It is refused, not stored as a subnormal, although the
    // decoder reads those.
    QTest::newRow("just below 2^-126") << std::nextafter(0x1p-126, 0.0);
    QTest::newRow("2^-149") << 0x1p-149;
    QTest::newRow("smallest double") << std::numeric_limits<double>::denorm_min();
    // NaN fails every ordered comparison, so it can slip through a range check that the other rows
    // would be caught by.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

void MeterFloatTest::refusesWhatItCannotEncode()
{
    QFETCH(double, input);
    QVERIFY(!EncodeMeterFloat(input).has_value());
}

void MeterFloatTest::reencodesEveryDecodedPatternWithExponent1To151()
{
    // 151 exponents x 2^23 fractions x 2 signs: every pattern the meter can be sent.
    std::uint64_t mismatches = 0;
    // Exponent 1 starts at 2^-126 and 151 ends just below 2^25, the encoder's limits. That makes
    // 2533359616 patterns, so this test takes far longer than the rest.
    for (std::uint32_t e = 1; e <= 151; ++e) {
        for (std::uint32_t sign = 0; sign <= 1; ++sign) {
            for (std::uint32_t m = 0; m < (1U << 23); ++m) {
                // m stays below 2^23 and e below 2^8, so the three fields never overlap.
                const std::uint32_t pattern = (sign << 31) | (e << 23) | m;
                const MeterFloat in{static_cast<std::uint8_t>(pattern),
                                    static_cast<std::uint8_t>(pattern >> 8),
                                    static_cast<std::uint8_t>(pattern >> 16),
                                    static_cast<std::uint8_t>(pattern >> 24)};
                const auto out = EncodeMeterFloat(DecodeMeterFloat(in));
                // Mismatches are counted rather than compared one by one, which keeps Qt Test's
                // macros out of the inner loop.
                if (!out || *out != in)
                    ++mismatches;
            }
        }
    }
    QCOMPARE(mismatches, std::uint64_t{0});
}

// Pure arithmetic needs no application object.
QTEST_APPLESS_MAIN(MeterFloatTest)
#include "tst_meterfloat.moc"
