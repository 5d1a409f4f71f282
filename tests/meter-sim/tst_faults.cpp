/*
 * Checks the part of the simulator that spoils replies on purpose, and the parser of its command
 * line. An injector takes a rate or a count for each kind of fault and a seed. Its plan() turns a
 * finished reply into a transmission with the bytes, the time each byte is due and the faults
 * applied; countSent() then adds that to the totals. The tests plan one fixed sample reply
 * repeatedly and compare the result with the original, and the parser tests check fields, defaults
 * and error messages.
 */
#include "faults.h"
#include "simoptions.h"
#include "simtesthelpers.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::sim;
using namespace vantrel::sim::test;

namespace {

// A 104-byte reply with a valid checksum, as the meter would send it.
QByteArray sampleReply()
{
    QByteArray r = hex("FF 00 43 00");
    // The cast wraps at 256: i = 36 gives 252 and i = 37 gives 3. With the four bytes of the head
    // this makes 102, so the checksum lands at index 102 and the end byte at 103, where the tests
    // look for them.
    for (int i = 0; i < 98; ++i)
        r.append(static_cast<char>(i * 7));
    // The checksum is the XOR of all bytes before it, head included.
    std::uint8_t c = 0;
    for (const char b : r)
        c ^= static_cast<std::uint8_t>(b);
    r.append(static_cast<char>(c));
    r.append(static_cast<char>(0xE0));
    return r;
}

// The empty braces give the other kinds rate 0 and count 0, so they cannot occur.
std::array<FaultSetting, FaultKindCount> only(Fault f, FaultSetting setting)
{
    std::array<FaultSetting, FaultKindCount> settings{};
    settings[f] = setting;
    return settings;
}

} // namespace

class FaultsTest : public QObject {
    Q_OBJECT
private slots:
    void faultSettingsAreReadAsRateOrCount_data();
    void faultSettingsAreReadAsRateOrCount();
    void aCleanReplyLeavesAtTheLineRate();
    void eachFaultChangesTheReplyAsDescribed_data();
    void eachFaultChangesTheReplyAsDescribed();
    void aCountInjectsTheNextRepliesAndNoMore();
    void anUnsentReplyTakesNoOtherFault();
    void theSameSeedRepeatsTheSameFaults();
    void ratesHoldOverManyReplies();
    void countsLineNamesEveryKindAndTheTotals();
    void commandLineIsReadIntoOptions();
    void badCommandLinesAreRefusedWithAReason_data();
    void badCommandLinesAreRefusedWithAReason();
};

// Both ends of the rate range, 0 and 1, are valid. Rows that are not valid carry zeros only to
// fill the columns, as the test has no setting to compare them with.
void FaultsTest::faultSettingsAreReadAsRateOrCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("count");

    QTest::newRow("rate") << "0.05" << true << 0.05 << 0;
    QTest::newRow("never") << "0" << true << 0.0 << 0;
    QTest::newRow("always") << "1" << true << 1.0 << 0;
    QTest::newRow("count") << "count:3" << true << 0.0 << 3;
    QTest::newRow("rate above 1") << "1.5" << false << 0.0 << 0;
    QTest::newRow("negative rate") << "-0.1" << false << 0.0 << 0;
    QTest::newRow("not a number") << "often" << false << 0.0 << 0;
    QTest::newRow("count without a number") << "count:x" << false << 0.0 << 0;
    QTest::newRow("negative count") << "count:-1" << false << 0.0 << 0;
    QTest::newRow("empty") << "" << false << 0.0 << 0;
}

void FaultsTest::faultSettingsAreReadAsRateOrCount()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, rate);
    QFETCH(int, count);
    const auto setting = parseFaultSetting(text);
    QCOMPARE(setting.has_value(), valid);
    if (valid) {
        QCOMPARE(setting->rate, rate);
        QCOMPARE(setting->count, count);
    }
}

void FaultsTest::aCleanReplyLeavesAtTheLineRate()
{
    FaultInjector injector;
    const QByteArray reply = sampleReply();
    const Transmission t = injector.plan(reply);
    QCOMPARE(t.bytes, reply);
    QCOMPARE(t.delayUs, 0);
    QCOMPARE(t.faultText(), QString());
    QCOMPARE(static_cast<qsizetype>(t.dueUs.size()), reply.size());
    // 10 bits a byte at 19200 baud: 520.8 us each, 104 bytes in 54.2 ms, none early.
    QCOMPARE(t.dueUs.front(), 520);
    // Due times count from the start of the reply: 104 bytes of 520.83 us end at 54166 us. Adding
    // up 104 steps already cut to 520 would give 54080 and send the end too early.
    QCOMPARE(t.dueUs.back(), 54166);
    for (std::size_t i = 1; i < t.dueUs.size(); ++i)
        QVERIFY(t.dueUs[i] - t.dueUs[i - 1] >= 520);
}

void FaultsTest::eachFaultChangesTheReplyAsDescribed_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("no-reply") << int(NoReply);
    QTest::newRow("bad-checksum") << int(BadChecksum);
    QTest::newRow("stray-byte") << int(StrayByte);
    QTest::newRow("late") << int(Late);
    QTest::newRow("split") << int(Split);
}

void FaultsTest::eachFaultChangesTheReplyAsDescribed()
{
    QFETCH(int, fault);
    const QByteArray reply = sampleReply();
    // Several seeds, so the random parts (mask, stray byte, pieces) are seen more than once.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        // A rate of 1 makes this fault certain while the others stay at 0, so exactly one flag may
        // be set.
        FaultInjector injector(only(Fault(fault), {1.0, 0}), seed);
        const Transmission t = injector.plan(reply);
        for (int f = 0; f < FaultKindCount; ++f)
            QCOMPARE(t.faults[f], f == fault);
        switch (fault) {
        case NoReply:
            QVERIFY(t.dropped());
            // plan() counts a dropped reply itself, because such a reply is not passed to
            // countSent(); the other kinds are counted there, after the switch.
            QCOMPARE(injector.counts().injected[NoReply], 1);
            break;
        case BadChecksum:
            QCOMPARE(t.bytes.size(), reply.size());
            // Only the checksum may differ. The data and the end byte stay, so the reply keeps its
            // length and shape and can be told apart only by checking the sum.
            QCOMPARE(t.bytes.left(102), reply.left(102));
            QVERIFY(t.bytes[102] != reply[102]);
            QCOMPARE(t.bytes[103], reply[103]);
            break;
        case StrayByte:
            QCOMPARE(t.bytes.left(104), reply);
            QCOMPARE(t.bytes.size(), 105);
            QCOMPARE(t.dueUs.back(), lineTimeUs(105)); // in the same burst
            break;
        case Late:
            QCOMPARE(t.bytes, reply);
            // The lateness is a delay for the whole reply, kept apart from its bytes.
            QCOMPARE(t.delayUs, kLateDelayUs);
            break;
        case Split: {
            QCOMPARE(t.bytes, reply);
            QVERIFY(t.pieces >= 2 && t.pieces <= 4);
            int pauses = 0;
            // Neighbouring bytes are normally 520 or 521 us apart, so a gap above 1000 us must be
            // a pause between pieces. Three pieces, for example, have two pauses.
            for (std::size_t i = 1; i < t.dueUs.size(); ++i)
                pauses += t.dueUs[i] - t.dueUs[i - 1] > 1000 ? 1 : 0;
            QCOMPARE(pauses, t.pieces - 1);
            // The pauses are bounded too: even the last byte of the last piece is due within the
            // split window.
            QVERIFY(t.dueUs.back() <= kSplitWindowUs);
            QCOMPARE(t.faultText(), QStringLiteral("split=%1").arg(t.pieces));
            break;
        }
        }
        if (!t.dropped()) {
            injector.countSent(t);
            QCOMPARE(injector.counts().injected[fault], 1);
            QCOMPARE(injector.counts().replies, 1);
        }
    }
}

// plan() uses up the count, whether or not countSent() follows. With a rate of 0 nothing is left
// to cause a third fault, so the next fifty replies must come through unchanged.
void FaultsTest::aCountInjectsTheNextRepliesAndNoMore()
{
    FaultInjector injector(only(BadChecksum, {0.0, 2}));
    const QByteArray reply = sampleReply();
    QVERIFY(injector.plan(reply).faults[BadChecksum]);
    QVERIFY(injector.plan(reply).faults[BadChecksum]);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(injector.plan(reply).bytes, reply);
}

void FaultsTest::anUnsentReplyTakesNoOtherFault()
{
    std::array<FaultSetting, FaultKindCount> settings{};
    // Each kind has a count of 1 and would therefore hit the very next reply.
    settings.fill({0.0, 1});
    FaultInjector injector(settings);
    const QByteArray reply = sampleReply();

    const Transmission first = injector.plan(reply);
    QVERIFY(first.dropped());
    QCOMPARE(first.faultText(), QStringLiteral("no-reply"));
    // The counts of the others were not spent on a reply that never went out.
    const Transmission second = injector.plan(reply);
    QVERIFY(!second.dropped());
    QVERIFY(second.faults[BadChecksum] && second.faults[StrayByte] && second.faults[Late] &&
            second.faults[Split]);
    // Only the stray byte adds to the length; the other three faults leave it alone.
    QCOMPARE(second.bytes.size(), reply.size() + 1);
}

// Injectors a and b must stay in step over 200 replies, random details included, so a plan may
// depend only on the settings, the seed and the replies before it. The injector c has another seed
// and must differ at least once.
void FaultsTest::theSameSeedRepeatsTheSameFaults()
{
    std::array<FaultSetting, FaultKindCount> settings{};
    settings.fill({0.3, 0});
    FaultInjector a(settings, 7);
    FaultInjector b(settings, 7);
    FaultInjector c(settings, 8);
    const QByteArray reply = sampleReply();
    bool differs = false;
    for (int i = 0; i < 200; ++i) {
        const Transmission ta = a.plan(reply);
        const Transmission tb = b.plan(reply);
        const Transmission tc = c.plan(reply);
        QCOMPARE(ta.bytes, tb.bytes);
        QCOMPARE(ta.dueUs, tb.dueUs);
        QCOMPARE(ta.faults, tb.faults);
        QCOMPARE(ta.delayUs, tb.delayUs);
        differs = differs || ta.faults != tc.faults || ta.bytes != tc.bytes;
    }
    QVERIFY(differs);
}

void FaultsTest::ratesHoldOverManyReplies()
{
    std::array<FaultSetting, FaultKindCount> settings{};
    settings[BadChecksum] = {0.1, 0};
    settings[Split] = {0.02, 0};
    FaultInjector injector(settings, 3);
    const QByteArray reply = sampleReply();
    for (int i = 0; i < 20000; ++i)
        injector.countSent(injector.plan(reply));
    const auto& counts = injector.counts();
    QCOMPARE(counts.replies, 20000);
    // At a rate of 0.1 the expected count is 2000 with a standard deviation of about 42, so the
    // limits are almost five deviations away. For the split rate of 0.02 it is 400 with about 20,
    // or four deviations. The fixed seed gives the same counts on each run.
    QVERIFY2(counts.injected[BadChecksum] > 1800 && counts.injected[BadChecksum] < 2200,
             qPrintable(QString::number(counts.injected[BadChecksum])));
    QVERIFY(counts.injected[Split] > 320 && counts.injected[Split] < 480);
    // Counts are not negative, so a sum of 0 means that each of the three is 0.
    QCOMPARE(counts.injected[NoReply] + counts.injected[StrayByte] + counts.injected[Late], 0);
}

// Two requests against one reply keep the totals from being confused. The whole line is compared,
// so the order and spelling of its names are fixed as well.
void FaultsTest::countsLineNamesEveryKindAndTheTotals()
{
    FaultInjector injector(only(Late, {0.0, 1}));
    injector.countRequest();
    injector.countRequest();
    injector.countSent(injector.plan(sampleReply()));
    injector.countHangup();
    QCOMPARE(injector.counts().line(),
             QStringLiteral("faults no-reply=0 bad-checksum=0 stray-byte=0 late=1 split=0 "
                            "hangup=1 replies=1 requests=2"));
}

// The first argument is the program name, as in argv. One fault is given as a rate and one as a
// count, and a kind that is not named must stay at 0.
void FaultsTest::commandLineIsReadIntoOptions()
{
    const ParsedOptions parsed = parseSimOptions({"vantrel-meter-sim",
                                                  "--link",
                                                  "/tmp/meter",
                                                  "--quiet",
                                                  "--log",
                                                  "/tmp/meter.log",
                                                  "--seed",
                                                  "42",
                                                  "--no-reply",
                                                  "0.01",
                                                  "--split",
                                                  "count:2",
                                                  "--hangup-after",
                                                  "50",
                                                  "--after-hangup",
                                                  "new-pty",
                                                  "--energy-scale",
                                                  "3600",
                                                  "--status",
                                                  "0x40",
                                                  "--currents",
                                                  "1,2,3",
                                                  "--angles",
                                                  "10,-20,170",
                                                  "--steady",
                                                  "--accurate"});
    QVERIFY2(parsed.options, qPrintable(parsed.error));
    const SimOptions& o = *parsed.options;
    QCOMPARE(o.linkPath, QStringLiteral("/tmp/meter"));
    QVERIFY(o.quiet);
    QCOMPARE(o.logFile, QStringLiteral("/tmp/meter.log"));
    QCOMPARE(o.seed, 42u);
    QCOMPARE(o.faults[NoReply].rate, 0.01);
    QCOMPARE(o.faults[Split].count, 2);
    QCOMPARE(o.faults[Late].rate, 0.0);
    QCOMPARE(o.hangupAfter, 50);
    QCOMPARE(o.afterHangup, AfterHangup::NewPty);
    QCOMPARE(o.energyScale, 3600.0);
    // With value_or a missing status fails this comparison instead of reading an empty optional.
    // The value also shows that hexadecimal input is understood.
    QCOMPARE(o.status.value_or(0), 0x40);
    QCOMPARE(o.source.current, (std::array<double, 3>{1, 2, 3}));
    QCOMPARE(o.source.angle, (std::array<double, 3>{10, -20, 170}));
    QVERIFY(!o.source.drift);
    QVERIFY(o.accurate);

    // An absent status stays unset, which keeps it distinct from a given 0.
    const ParsedOptions defaults = parseSimOptions({"vantrel-meter-sim"});
    QVERIFY(defaults.options);
    QVERIFY(!defaults.options->quiet);
    QCOMPARE(defaults.options->hangupAfter, 0);
    QVERIFY(!defaults.options->status);
    QVERIFY(defaults.options->source.drift);
    QVERIFY(!defaults.options->accurate);
    QCOMPARE(defaults.options->seed, 1u);
    QVERIFY(parseSimOptions({"vantrel-meter-sim", "--help"}).help);
}

// The second column is text the message must contain, so the user can see which argument was
// refused.
void FaultsTest::badCommandLinesAreRefusedWithAReason_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("rate above 1") << QStringList{"--late", "2"} << "--late";
    // 0 is what the options hold when no hangup is asked for, so it is not accepted as a given
    // value.
    QTest::newRow("hangup after 0") << QStringList{"--hangup-after", "0"} << "--hangup-after";
    QTest::newRow("unknown after-hangup")
        << QStringList{"--after-hangup", "maybe"} << "--after-hangup";
    QTest::newRow("energy scale 0") << QStringList{"--energy-scale", "0"} << "--energy-scale";
    // One more than the largest value of a byte.
    QTest::newRow("status 256") << QStringList{"--status", "256"} << "--status";
    QTest::newRow("two currents") << QStringList{"--currents", "1,2"} << "--currents";
    QTest::newRow("negative current") << QStringList{"--currents", "1,-2,3"} << "--currents";
    QTest::newRow("angle not a number") << QStringList{"--angles", "1,x,3"} << "--angles";
    QTest::newRow("seed not a number") << QStringList{"--seed", "many"} << "--seed";
    QTest::newRow("a stray argument") << QStringList{"COM1"} << "COM1";
}

void FaultsTest::badCommandLinesAreRefusedWithAReason()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    // The parser expects the program name first; without it the argument under test would stand in
    // that place.
    arguments.prepend("vantrel-meter-sim");
    const ParsedOptions parsed = parseSimOptions(arguments);
    QVERIFY(!parsed.options);
    QVERIFY2(parsed.error.contains(mentions), qPrintable(parsed.error));
}

QTEST_GUILESS_MAIN(FaultsTest)
#include "tst_faults.moc"
