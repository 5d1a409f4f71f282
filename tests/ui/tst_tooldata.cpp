// What the spectrum and the trends take from decoded texts, and how the trend chart reduces its
// points for drawing. No window is built here.
#include "acquisition/decoders.h"
#include "samplereplies.h"
#include "ui/tools/views/barchart.h"
#include "ui/tools/views/spectrumdata.h"
#include "ui/tools/views/trendchart.h"
#include "ui/tools/views/trenddata.h"

#include <QDateTime>
#include <QTest>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

using namespace vantrel;
using namespace vantrel::ui;

// Makes the type known to Qt's meta-object system so that it can be the type of a test data
// column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(vantrel::PageTexts)

namespace {

// Builds a sample reply for one phase and runs it through the decoder, so the tests take the same
// kind of texts as the decoder hands out and not a hand-made copy of them.
PageTexts harmonicsTexts(int phase)
{
    return decodeHarmonics(samples::harmonicsReply(phase), phase);
}

PageTexts basicTexts()
{
    return decodeBasicParameters(samples::basicParametersReply());
}

TrendSeries series(std::initializer_list<TrendPoint> points)
{
    return TrendSeries(points);
}

// Local midnight of a fixed day, so that tick times read the same in any time zone.
qint64 localTime(int h, int m, int s, int ms = 0)
{
    // A QDateTime built without a zone is in local time; the conversion then gives the UTC
    // milliseconds that the chart works with.
    return QDateTime(QDate(2026, 3, 2), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

} // namespace

// Most tests come as a pair: the _data function fills a table, and the function of the same name
// runs once for each row. The first group covers box texts and the spectrum, the second the trend
// boxes and the stored series, and the last the drawing of the trend chart.
class ToolDataTest : public QObject {
    Q_OBJECT
private slots:
    void aBoxTextIsReadAsTheDecodersWriteNumbers_data();
    void aBoxTextIsReadAsTheDecodersWriteNumbers();
    void theSpectrumIsThePhaseOfTheHarmonicsPage_data();
    void theSpectrumIsThePhaseOfTheHarmonicsPage();
    void theSpectrumTakesOnlyThePhaseOfItsFirstBox();
    void anotherPageHasNoSpectrum_data();
    void anotherPageHasNoSpectrum();
    void aBoxTheReplyDidNotFillHasNoValue();
    void theBarAxisEndsAtARoundValue_data();
    void theBarAxisEndsAtARoundValue();

    void theTrendBoxesAreTheNumericBasicParameters_data();
    void theTrendBoxesAreTheNumericBasicParameters();
    void recordedBoxNamesAreReadAsTheWindowNamesThem_data();
    void recordedBoxNamesAreReadAsTheWindowNamesThem();
    void aBasicParametersPageAddsAPointToEveryTrendBox();
    void otherPagesAndWordsAddNothing_data();
    void otherPagesAndWordsAddNothing();
    void aSeriesKeepsItsNewestPoints();
    void aSeriesNeverGoesBackInTime();
    void aSeriesGivesBackExactlyWhatItTook_data();
    void aSeriesGivesBackExactlyWhatItTook();
    void aSeriesSpanningMonthsKeepsItsTimes_data();
    void aSeriesSpanningMonthsKeepsItsTimes();

    void theValueRangeReachesThePointsJustOutside_data();
    void theValueRangeReachesThePointsJustOutside();
    void anHourOfPointsIsDrawnWithAtMostFourAPixelColumn();
    void aGapInPollingBreaksTheLine();
    void timeTicksFallOnRoundLocalTimes_data();
    void timeTicksFallOnRoundLocalTimes();
};

void ToolDataTest::aBoxTextIsReadAsTheDecodersWriteNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value"); // NaN: not a number
    // NaN in the value column marks a text that must not be taken for a number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("one decimal") << "50.5" << 50.5;
    QTest::newRow("zero") << "0.0" << 0.0;
    QTest::newRow("negative") << "-0.125" << -0.125;
    // 6553.5 is 65535 tenths, the most a 16-bit word can hold at one decimal.
    QTest::newRow("largest harmonic word") << "6553.5" << 6553.5;
    QTest::newRow("six decimals") << "5.012345" << 5.012345;
    QTest::newRow("surrounding spaces") << " 1.5 " << 1.5;
    QTest::newRow("empty") << "" << nan;
    QTest::newRow("a word") << "Normal" << nan;
    // Numbers are read with a decimal point whatever the user's locale, so a comma makes the text
    // no number.
    QTest::newRow("decimal comma") << "50,5" << nan;
    QTest::newRow("infinity") << "inf" << nan;
    QTest::newRow("not a number") << "nan" << nan;
}

void ToolDataTest::aBoxTextIsReadAsTheDecodersWriteNumbers()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const double got = boxNumber(text);
    // NaN is not equal to itself under ==, so it is tested with isnan and not compared with the
    // column.
    if (std::isnan(value))
        QVERIFY2(std::isnan(got), qPrintable(QString::number(got)));
    else
        QCOMPARE(got, value);
}

void ToolDataTest::theSpectrumIsThePhaseOfTheHarmonicsPage_data()
{
    QTest::addColumn<int>("phase");
    QTest::newRow("phase A") << 0;
    QTest::newRow("phase B") << 1;
    QTest::newRow("phase C") << 2;
}

// Checks both directions of the mapping: each decoded box lands at its place in the arrays, and
// the last line pins one value by hand. For phase 1 that value is (187 + 4 % 4) / 10 = 18.7, for
// phase 2 it is (187 + 5 % 4) / 10 = 18.8.
void ToolDataTest::theSpectrumIsThePhaseOfTheHarmonicsPage()
{
    QFETCH(int, phase);
    const PageTexts texts = harmonicsTexts(phase);
    const std::optional<Spectrum> s = spectrumFrom(texts);
    QVERIFY(s.has_value());
    QCOMPARE(s->phase, phase);
    // Every bar is the number its box shows.
    for (const BoxText& t : texts) {
        // Box indexes run on through the phases, 30 to a phase, so index 61 of phase 2 is place 1
        // in the arrays.
        const auto order = static_cast<std::size_t>(t.index - 30 * phase);
        // Text7 carries the voltage bars and Text8, the other array on this page, the current
        // bars.
        if (t.box == TextBox::Text7) {
            QCOMPARE(s->voltageText[order], t.text);
            QCOMPARE(s->voltage[order], t.text.toDouble());
        } else {
            QCOMPARE(s->currentText[order], t.text);
            QCOMPARE(s->current[order], t.text.toDouble());
        }
    }
    // The sample's third harmonic of current: 187 * 3 / 3 + (3 + phase) % 4 tenths of a percent.
    QCOMPARE(s->current[1], (187 + (3 + phase) % 4) / 10.0);
}

void ToolDataTest::theSpectrumTakesOnlyThePhaseOfItsFirstBox()
{
    PageTexts texts = harmonicsTexts(1);
    const PageTexts other = harmonicsTexts(2);
    // Phase 1 comes first and phase 2 follows, as if two pages had been joined. The first box
    // decides the phase, and the boxes of the other phase must not overwrite places already
    // filled.
    texts.insert(texts.end(), other.begin(), other.end());
    const std::optional<Spectrum> s = spectrumFrom(texts);
    QVERIFY(s.has_value());
    QCOMPARE(s->phase, 1);
    // Box 60 would land on the same place 0 as box 30, so this text shows that the second page was
    // passed over.
    QCOMPARE(s->voltageText[0], harmonicsTexts(1).front().text);
}

void ToolDataTest::anotherPageHasNoSpectrum_data()
{
    QTest::addColumn<PageTexts>("texts");
    QTest::newRow("basic parameters") << basicTexts();
    QTest::newRow("distortion") << decodeDistortion(samples::distortionReply());
    QTest::newRow("energy") << decodeEnergy(samples::energyReply());
    QTest::newRow("harmonic power") << decodeHarmonicPower(samples::harmonicPowerReply());
    QTest::newRow("nothing") << PageTexts{};
    // 90 / 30 is 3, one past the last phase number 2, so the right text box alone does not make a
    // spectrum.
    QTest::newRow("a harmonics index past phase C")
        << PageTexts{{TextBox::Text7, 90, QStringLiteral("1.0")}};
}

void ToolDataTest::anotherPageHasNoSpectrum()
{
    QFETCH(PageTexts, texts);
    QVERIFY(!spectrumFrom(texts).has_value());
}

void ToolDataTest::aBoxTheReplyDidNotFillHasNoValue()
{
    // Index 32 is phase 1, place 2, and index 33 is phase 1, place 3. Just these two boxes are
    // present, so the other places show what an unfilled one looks like.
    const PageTexts texts{{TextBox::Text7, 32, QStringLiteral("3.5")},
                          {TextBox::Text8, 33, QStringLiteral("oops")}};
    const std::optional<Spectrum> s = spectrumFrom(texts);
    QVERIFY(s.has_value());
    QCOMPARE(s->phase, 1);
    QCOMPARE(s->voltage[2], 3.5);
    // A text that is no number gives a NaN bar, but the text is kept so that it can still be
    // shown.
    QVERIFY(std::isnan(s->current[3]));
    QCOMPARE(s->currentText[3], QStringLiteral("oops"));
    // A place without a box is NaN and not zero, so a missing reading cannot pass for a measured
    // 0.
    QVERIFY(std::isnan(s->voltage[0]));
    QVERIFY(s->voltageText[0].isEmpty());
}

// The top of the axis is the next value of the form 1, 2 or 5 times a power of ten, and at least
// 1. So 3.2 goes to 5, 7.5 to 10, 18.7 to 20 and 6553.5 to 10000.
void ToolDataTest::theBarAxisEndsAtARoundValue_data()
{
    QTest::addColumn<double>("largest");
    QTest::addColumn<double>("top");
    QTest::newRow("nothing") << 0.0 << 1.0;
    // Without the lower limit of 1, this would end at 0.5.
    QTest::newRow("below one") << 0.4 << 1.0;
    QTest::newRow("one") << 1.0 << 1.0;
    QTest::newRow("just above one") << 1.01 << 2.0;
    QTest::newRow("to five") << 3.2 << 5.0;
    QTest::newRow("to ten") << 7.5 << 10.0;
    QTest::newRow("to twenty") << 18.7 << 20.0;
    // A value that is already round stays as it is; rounding errors must not push it up to 100.
    QTest::newRow("exactly fifty") << 50.0 << 50.0;
    QTest::newRow("largest word") << 6553.5 << 10000.0;
}

void ToolDataTest::theBarAxisEndsAtARoundValue()
{
    QFETCH(double, largest);
    QFETCH(double, top);
    QCOMPARE(niceCeiling(largest), top);
}

// Boxes 0 to 23 hold numbers and can be drawn as a trend. From 24 on the page holds words, such as
// the supply status and the phase order, and these have no caption here.
void ToolDataTest::theTrendBoxesAreTheNumericBasicParameters_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption"); // empty: not a trend box
    QTest::newRow("frequency") << 0 << "Frequency(Hz)";
    QTest::newRow("voltage A") << 1 << "Voltage(V) Phase A";
    QTest::newRow("current C") << 6 << "Current(A) Phase C";
    QTest::newRow("neutral current") << 7 << "Neutral Current(A)";
    QTest::newRow("active power B") << 12 << "Active Power(W) Phase B";
    QTest::newRow("power factor C") << 19 << "Power Factor Phase C";
    QTest::newRow("total active") << 20 << "Total Active(W)";
    QTest::newRow("total power factor") << 23 << "Total Power Factor";
    QTest::newRow("supply status A") << 24 << "";
    QTest::newRow("voltage phase order") << 27 << "";
    QTest::newRow("current phase order") << 28 << "";
}

void ToolDataTest::theTrendBoxesAreTheNumericBasicParameters()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    const std::vector<TrendBox>& boxes = trendBoxes();
    QCOMPARE(boxes.size(), std::size_t{24});
    const auto it = std::find_if(boxes.begin(), boxes.end(),
                                 [index](const TrendBox& b) { return b.index == index; });
    // An index without a trend box gives a null string, which compares equal to the empty caption
    // in the table.
    QCOMPARE(it == boxes.end() ? QString() : it->caption, caption);
}

void ToolDataTest::recordedBoxNamesAreReadAsTheWindowNamesThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<PageTexts>("texts");
    const QString v = QStringLiteral("220.13");
    QTest::newRow("a basic box") << "Text10(1)" << PageTexts{{TextBox::Text10, 1, v}};
    QTest::newRow("the last basic box") << "Text10(28)" << PageTexts{{TextBox::Text10, 28, v}};
    // 89 is the last harmonics box: three phases of 30 make indexes 0 to 89.
    QTest::newRow("a harmonics box") << "Text8(89)" << PageTexts{{TextBox::Text8, 89, v}};
    QTest::newRow("an energy unit") << "Text45(0)" << PageTexts{{TextBox::Text45, 0, v}};
    // The arrays have fixed sizes, so 28 is still accepted for Text10 and 29 is not.
    QTest::newRow("past the array") << "Text10(29)" << PageTexts{};
    QTest::newRow("negative") << "Text10(-1)" << PageTexts{};
    QTest::newRow("no such array") << "Text12(1)" << PageTexts{};
    QTest::newRow("no index") << "Text10" << PageTexts{};
    QTest::newRow("not a number") << "Text10(a)" << PageTexts{};
    // The name must match to its closing bracket; a cut-off name is dropped and not read as box 1.
    QTest::newRow("unclosed") << "Text10(1" << PageTexts{};
    QTest::newRow("empty") << "" << PageTexts{};
}

void ToolDataTest::recordedBoxNamesAreReadAsTheWindowNamesThem()
{
    QFETCH(QString, name);
    QFETCH(PageTexts, texts);
    // One name with one value goes in. A bad name is left out without an error, so the result is
    // then simply empty.
    QCOMPARE(textsOfNamedBoxes({{name, QStringLiteral("220.13")}}), texts);
}

// Adds the same page at two times and expects two points in each trend box, with the value its
// text shows.
void ToolDataTest::aBasicParametersPageAddsAPointToEveryTrendBox()
{
    TrendHistory history;
    const PageTexts texts = basicTexts();
    QVERIFY(history.add(1000, texts));
    QVERIFY(history.add(1500, texts));
    for (const TrendBox& box : trendBoxes()) {
        const auto& points = history.points(box.index);
        QCOMPARE(points.size(), std::size_t{2});
        // Both the text box and the index have to match, since an index alone can occur in several
        // arrays.
        const auto shown = std::find_if(texts.begin(), texts.end(), [&](const BoxText& t) {
            return t.box == TextBox::Text10 && t.index == box.index;
        });
        QVERIFY(shown != texts.end());
        QCOMPARE(points.back().value, shown->text.toDouble());
        QCOMPARE(points.back().timeMs, qint64{1500});
    }
    QCOMPARE(history.firstMs(), qint64{1000});
    QCOMPARE(history.lastMs(), qint64{1500});
    // Box 24 was on the page too, but it holds a word and so has no points.
    QVERIFY(history.points(24).empty());
}

void ToolDataTest::otherPagesAndWordsAddNothing_data()
{
    QTest::addColumn<PageTexts>("texts");
    QTest::newRow("harmonics") << harmonicsTexts(0);
    QTest::newRow("distortion") << decodeDistortion(samples::distortionReply());
    QTest::newRow("supply status and phase order")
        << PageTexts{{TextBox::Text10, 24, QStringLiteral("Normal")},
                     {TextBox::Text10, 27, QStringLiteral("Phase Reverse")}};
    // An empty box on a numeric place is skipped; storing it as 0 would draw a dip that was never
    // measured.
    QTest::newRow("a number box holding no number") << PageTexts{{TextBox::Text10, 1, QString()}};
    QTest::newRow("an index past the page")
        << PageTexts{{TextBox::Text10, 29, QStringLiteral("1")}};
}

void ToolDataTest::otherPagesAndWordsAddNothing()
{
    QFETCH(PageTexts, texts);
    TrendHistory history;
    // The result tells whether the page added a point, so false goes with a history that is still
    // empty.
    QVERIFY(!history.add(1000, texts));
    QVERIFY(history.empty());
}

void ToolDataTest::aSeriesKeepsItsNewestPoints()
{
    TrendHistory history;
    const PageTexts texts{{TextBox::Text10, 0, QStringLiteral("50.00")}};
    // 25 polls more than fit, so polls 0 to 24 fall out and the oldest one left is poll 25, at 25
    // * 500 = 12500 ms.
    const qint64 polls = TrendHistory::kLiveCapacity + 25;
    for (qint64 i = 0; i < polls; ++i)
        history.add(i * 500, texts);
    QCOMPARE(history.points(0).size(), TrendHistory::kLiveCapacity);
    QCOMPARE(history.points(0).front().timeMs, qint64{25 * 500});
    QCOMPARE(history.points(0).back().timeMs, (polls - 1) * 500);
}

void ToolDataTest::aSeriesNeverGoesBackInTime()
{
    TrendHistory history;
    const PageTexts texts{{TextBox::Text10, 0, QStringLiteral("50.00")}};
    history.add(10'000, texts);
    // The point is kept, but at the time of the one before it: the stored times become 10000,
    // 10000 and 11000. Code that searches the series by time can so rely on times that never fall.
    history.add(9'000, texts); // the system clock was set back
    history.add(11'000, texts);
    const auto& points = history.points(0);
    QCOMPARE(points[1].timeMs, qint64{10'000});
    QCOMPARE(points[2].timeMs, qint64{11'000});
}

void ToolDataTest::aSeriesGivesBackExactlyWhatItTook_data()
{
    QTest::addColumn<QString>("text");
    // A series starts with 8 bytes a point and changes to 16 once a value or a time does not fit
    // the short form without loss.
    QTest::addColumn<bool>("wide"); // whether the series had to keep 16 bytes a point
    QTest::newRow("voltage") << "220.15" << false;
    QTest::newRow("power factor") << "-0.987" << false;
    QTest::newRow("whole") << "50" << false;
    QTest::newRow("zero") << "0.00" << false;
    // A negative zero equals zero under ==, so only the comparison of bits below can tell whether
    // its sign was kept.
    QTest::newRow("negative zero") << "-0.00" << false;
    // Nine significant digits and nine decimals are the edges that still fit the short form; the
    // rows with ten of either need the wide one.
    QTest::newRow("nine digits") << "12345678.9" << false;
    QTest::newRow("nine decimals") << "0.000000001" << false;
    QTest::newRow("ten decimals") << "0.1234567891" << true;
    QTest::newRow("too many digits") << "1234567890" << true;
    QTest::newRow("huge") << "1e300" << true;
}

// The value under test is stored between ordinary ones, so a change to the wide form also has to
// carry over the points already held, and the points after it have to be right as well.
void ToolDataTest::aSeriesGivesBackExactlyWhatItTook()
{
    QFETCH(QString, text);
    QFETCH(bool, wide);
    const double value = text.toDouble();
    // A full ring of three, so that the value is read back after the ring has wrapped.
    TrendSeries s(3);
    // Four points into a ring of three drop the one at 0 ms. The two pushes that follow drop 500
    // and 1000, which leaves 1500, 2000 and 2500.
    for (qint64 t = 0; t < 4; ++t)
        s.push_back({t * 500, 220.15});
    s.push_back({2'000, value});
    s.push_back({2'500, 49.98});
    QCOMPARE(s.wide(), wide);
    QCOMPARE(s.size(), std::size_t{3});
    const std::array<TrendPoint, 3> expected{{{1'500, 220.15}, {2'000, value}, {2'500, 49.98}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(s[i].timeMs, expected[i].timeMs);
        // Bit for bit: the sign of a zero and the last bit of a double count.
        QCOMPARE(std::bit_cast<quint64>(s[i].value), std::bit_cast<quint64>(expected[i].value));
    }
    // Three points take 24 bytes in the short form and 48 in the wide one.
    QCOMPARE(s.bytes(), std::size_t{3} * (wide ? 16 : 8));
}

void ToolDataTest::aSeriesSpanningMonthsKeepsItsTimes_data()
{
    // Milliseconds in a day: 24 * 60 * 60 * 1000.
    constexpr qint64 kDay = 86'400'000;
    QTest::addColumn<std::size_t>("capacity");
    QTest::addColumn<std::vector<qint64>>("times");
    QTest::addColumn<bool>("wide");
    // 2^32 ms is 49.7 days from the series' base.
    QTest::newRow("the base moves up as old points go")
        << std::size_t{2} << std::vector<qint64>{0, 40 * kDay, 80 * kDay, 120 * kDay} << false;
    // Each push replaces the only point, so the distance between the old and the new one never has
    // to be stored.
    QTest::newRow("a ring of one") << std::size_t{1} << std::vector<qint64>{0, 100 * kDay} << false;
    // The three points kept at the end, at days 30, 60 and 90, are 60 days apart. That is more
    // than 49.7, so moving the base cannot help and the series goes wide.
    QTest::newRow("kept points spanning 60 days")
        << std::size_t{3} << std::vector<qint64>{0, 30 * kDay, 60 * kDay, 90 * kDay} << true;
}

void ToolDataTest::aSeriesSpanningMonthsKeepsItsTimes()
{
    QFETCH(std::size_t, capacity);
    QFETCH(std::vector<qint64>, times);
    QFETCH(bool, wide);
    // A start far beyond 32 bits, as real clock times in milliseconds are, so the series cannot
    // get by with storing the times themselves in the short form.
    const qint64 start = 1'800'000'000'000;
    TrendSeries s(capacity);
    for (std::size_t i = 0; i < times.size(); ++i)
        s.push_back({start + times[i], static_cast<double>(i)});
    QCOMPARE(s.wide(), wide);
    QCOMPARE(s.size(), capacity);
    // With four times and a capacity of three one point is dropped, so s[0] must be times[1] and
    // carry the value 1.
    const std::size_t dropped = times.size() - capacity;
    for (std::size_t i = 0; i < capacity; ++i) {
        QCOMPARE(s[i].timeMs, start + times[dropped + i]);
        QCOMPARE(s[i].value, static_cast<double>(dropped + i));
    }
}

void ToolDataTest::theValueRangeReachesThePointsJustOutside_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // Points: 0 ms: 5, 1000: 1, 2000: 9, 3000: 4, 4000: 7.
    QTest::newRow("everything") << qint64{0} << qint64{4000} << 1.0 << 9.0;
    // No point lies between 2500 and 2600, yet the line crosses this stretch. The neighbours at
    // 2000 (9) and 3000 (4) give the range 4 to 9.
    QTest::newRow("inside, with a neighbour each side")
        << qint64{2500} << qint64{2600} << 4.0 << 9.0;
    // Only one neighbour exists here, so both ends of the range are its value.
    QTest::newRow("before the first") << qint64{-900} << qint64{-100} << 5.0 << 5.0;
    QTest::newRow("after the last") << qint64{5000} << qint64{6000} << 7.0 << 7.0;
}

void ToolDataTest::theValueRangeReachesThePointsJustOutside()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(double, low);
    QFETCH(double, high);
    const auto s = series({{0, 5}, {1000, 1}, {2000, 9}, {3000, 4}, {4000, 7}});
    const auto range = valueRange(s, from, to);
    QVERIFY(range.has_value());
    QCOMPARE(range->first, low);
    QCOMPARE(range->second, high);
    // An empty series gives no range at all, and the caller has to handle that.
    QVERIFY(!valueRange({}, from, to).has_value());
}

void ToolDataTest::anHourOfPointsIsDrawnWithAtMostFourAPixelColumn()
{
    TrendSeries hour;
    // 7200 points at 500 ms make one hour, twelve for each pixel of a 600 px wide area, so the
    // trace has to be reduced.
    for (qint64 i = 0; i < 7200; ++i)
        hour.push_back({i * 500, std::sin(static_cast<double>(i) / 50.0) * 10 + 220});
    // The area does not start at 0, so a forgotten offset in x or y would put vertices outside it.
    const QRectF area(100, 20, 600, 200);
    const auto lines = tracePolylines(hour, 0, 7199 * 500, area, 209, 231, 15'000);
    // The points are 500 ms apart, far below the 15 s that break a line, so all of them form one
    // polyline.
    QCOMPARE(lines.size(), std::size_t{1});
    const QPolygonF& line = lines.front();
    // Both edges count, so 600 px touch 601 columns; four vertices in each make 2404 at most, down
    // from 7200.
    QVERIFY2(line.size() <= 4 * 601, qPrintable(QString::number(line.size())));
    // The lower limit catches a reduction that goes too far and leaves pixel columns without a
    // vertex.
    QVERIFY(line.size() >= 600);
    // Every vertex inside the area, the extremes of the wave reached.
    double top = area.bottom();
    double bottom = area.top();
    for (const QPointF& p : line) {
        QVERIFY(p.x() >= area.left() && p.x() <= area.right() + 1);
        QVERIFY(p.y() >= area.top() - 1e-9 && p.y() <= area.bottom() + 1e-9);
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // The wave peaks at 230 on an axis from 209 to 231, which is 1 / 22 or about 4.5 % below the
    // top. The limit of 6 % allows for that and still fails if the reduction loses the peaks.
    QVERIFY(top < area.top() + area.height() * 0.06);
    QVERIFY(bottom > area.bottom() - area.height() * 0.06);
}

// The steps from 1000 to 60000 ms and from 60500 to 200000 ms are longer than the 15 s limit, so
// six points fall into runs of three, two and one.
void ToolDataTest::aGapInPollingBreaksTheLine()
{
    const auto s = series({{0, 1}, {500, 2}, {1000, 3}, {60'000, 4}, {60'500, 5}, {200'000, 6}});
    // 2000 px for 200 s is 100 ms a pixel. Points 500 ms apart are then 5 px apart, so none share
    // a column and the sizes below are plain point counts.
    const auto lines = tracePolylines(s, 0, 200'000, QRectF(0, 0, 2000, 100), 0, 10, 15'000);
    QCOMPARE(lines.size(), std::size_t{3});
    QCOMPARE(lines[0].size(), 3);
    QCOMPARE(lines[1].size(), 2);
    // A lone point still gets a polyline of its own and is not dropped.
    QCOMPARE(lines[2].size(), 1);
    // Value 1 at the bottom, 6 at 60 % of the height from the bottom.
    QCOMPARE(lines[0].front().y(), 90.0);
    QCOMPARE(lines[2].front().y(), 40.0);
}

// The steps follow from the 90 px spacing passed in the test. A minute on 600 px gives 9 s for 90
// px, so the step is 10 s; an hour gives 540 s, so 600 s; five minutes on 300 px give 90 s, so 120
// s.
void ToolDataTest::timeTicksFallOnRoundLocalTimes_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<double>("width");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("firstTick");
    QTest::newRow("a minute on 600 px: 10 s") << localTime(14, 3, 7) << localTime(14, 4, 7) << 600.0
                                              << qint64{10'000} << localTime(14, 3, 10);
    QTest::newRow("an hour on 600 px: 10 min") << localTime(14, 3, 7) << localTime(15, 3, 7)
                                               << 600.0 << qint64{600'000} << localTime(14, 10, 0);
    // 90 px are exactly 1 s here, so a step that just meets the spacing is accepted. The range
    // starts 400 ms after a full second, and the first tick waits for the next one.
    QTest::newRow("ten seconds on 900 px: 1 s")
        << localTime(9, 0, 0, 400) << localTime(9, 0, 10, 400) << 900.0 << qint64{1000}
        << localTime(9, 0, 1);
    // The start of the range belongs to it, so a round time there gets a tick.
    QTest::newRow("a tick right on the start") << localTime(9, 0, 0) << localTime(9, 5, 0) << 300.0
                                               << qint64{120'000} << localTime(9, 0, 0);
}

void ToolDataTest::timeTicksFallOnRoundLocalTimes()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(double, width);
    QFETCH(qint64, step);
    QFETCH(qint64, firstTick);
    const auto [ticks, chosen] = timeTicks(from, to, width, 90);
    QCOMPARE(chosen, step);
    QVERIFY(!ticks.empty());
    QCOMPARE(ticks.front(), firstTick);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        QCOMPARE(ticks[i] - ticks[i - 1], step);
    // Together with the next check this pins the last tick: it lies within the range, and one step
    // more would leave it.
    QVERIFY(ticks.back() <= to);
    QVERIFY(ticks.back() + step > to);
}

// Creates only a core application, so these tests run without a display.
QTEST_GUILESS_MAIN(ToolDataTest)
#include "tst_tooldata.moc"
