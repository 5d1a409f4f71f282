// Google Benchmark for the reply path: the frame check, every page decoder, both meter-number
// conversions, and the whole receive handler (PollCycle::OnComm) over a fake line with the
// 500 ms pause replaced by nothing. The replies are the plausible ones of fuzz/samplereplies.h.

#include "acquisition/decoders.h"
#include "acquisition/pollcycle.h"
#include "acquisition/replyframe.h"
#include "acquisition/replytable.h"
#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/meterfloat.h"
#include "link/meterlink.h"
#include "link/requests.h"
#include "samplereplies.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>

using namespace vantrel;

namespace {

// A benchmark that measures the wrong thing is worse than none: stop at once.
void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_reply: %s\n", what);
        std::abort();
    }
}

void BM_CheckReply_Good132(benchmark::State& state)
{
    const QByteArray reply = samples::harmonicsReply(0);
    require(reply.size() == 132 && checkReply(reply, 'C') == ReplyVerdict::Good,
            "the harmonics sample is not a good 132-byte reply");
    for (auto _ : state)
        benchmark::DoNotOptimize(checkReply(reply, 'C'));
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_CheckReply_Good132);

void BM_CheckReply_BadChecksum132(benchmark::State& state)
{
    // A wrong checksum is found only after the whole frame has been XORed: the dearest refusal.
    QByteArray reply = samples::harmonicsReply(0);
    reply[reply.size() - 2] = static_cast<char>(reply[reply.size() - 2] ^ 0x01);
    require(checkReply(reply, 'C') == ReplyVerdict::Bad, "the damaged reply is not refused");
    for (auto _ : state)
        benchmark::DoNotOptimize(checkReply(reply, 'C'));
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_CheckReply_BadChecksum132);

template <typename Decode>
void runDecoder(benchmark::State& state, const QByteArray& reply, CommandLetter letter,
                std::size_t boxes, Decode decode)
{
    require(checkReply(reply, letter) == ReplyVerdict::Good, "the sample reply is not good");
    require(decode(reply).size() == boxes, "the decoder did not fill every box");
    for (auto _ : state) {
        PageTexts texts = decode(reply);
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(boxes));
}

void BM_DecodeBasicParameters(benchmark::State& state)
{
    runDecoder(state, samples::basicParametersReply(), 'B', 29,
               [](QByteArrayView r) { return decodeBasicParameters(r); });
}
BENCHMARK(BM_DecodeBasicParameters);

void BM_DecodeHarmonics(benchmark::State& state)
{
    runDecoder(state, samples::harmonicsReply(1), 'D', 60,
               [](QByteArrayView r) { return decodeHarmonics(r, 1); });
}
BENCHMARK(BM_DecodeHarmonics);

void BM_DecodeDistortion(benchmark::State& state)
{
    runDecoder(state, samples::distortionReply(), 'F', 6,
               [](QByteArrayView r) { return decodeDistortion(r); });
}
BENCHMARK(BM_DecodeDistortion);

void BM_DecodeEnergy(benchmark::State& state)
{
    runDecoder(state, samples::energyReply(), 'G', 18,
               [](QByteArrayView r) { return decodeEnergy(r); });
}
BENCHMARK(BM_DecodeEnergy);

void BM_DecodeHarmonicPower(benchmark::State& state)
{
    runDecoder(state, samples::harmonicPowerReply(), 'I', 12,
               [](QByteArrayView r) { return decodeHarmonicPower(r); });
}
BENCHMARK(BM_DecodeHarmonicPower);

// Numbers as the calibration windows send them: readings, error rates, phase-lag values.
constexpr std::array<double, 8> kTypedValues{220.0, 5.0, 0.1, 12.345, -0.001, 1100.25, -2.5, 0.5};

void BM_EncodeMeterFloat(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeMeterFloat(kTypedValues[i++ & 7]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeMeterFloat);

void BM_DecodeMeterFloat(benchmark::State& state)
{
    std::array<MeterFloat, kTypedValues.size()> patterns{};
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        const auto encoded = EncodeMeterFloat(kTypedValues[k]);
        require(encoded.has_value(), "a sample value cannot be encoded");
        patterns[k] = *encoded;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeMeterFloat(patterns[i++ & 7]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeMeterFloat);

// The whole receive notification for one reply: read, stop Timer1, panel texts, check, decode,
// pageDecoded (to one receiver that keeps the texts, as a page keeps its boxes), PollDue, and the
// buffers emptied. Each round awaits a reply again as a written request would (PollDue 0).
void BM_OnComm(benchmark::State& state)
{
    const auto letter = static_cast<CommandLetter>(state.range(0));
    const QByteArray reply = samples::sampleReply(letter);
    state.SetLabel(QStringLiteral("'%1' %2 bytes")
                       .arg(QLatin1Char(static_cast<char>(letter)))
                       .arg(reply.size())
                       .toStdString());

    test::FakeSerialLine line;
    test::FakePrompts prompts;
    StatusPanels status;
    NoJournalGate gate;
    MeterLink link(line, prompts, status, gate);
    PollCycle cycle(link, status);
    cycle.setPause([](SerialLine&) {});
    PageTexts shown;
    QObject::connect(&cycle, &PollCycle::pageDecoded,
                     [&shown](const DecodedPage& page) { shown = page.boxes; });

    link.choosePort(1);
    const CommandSpec* tableRow = findCommand(letter);
    require(tableRow != nullptr, "no such request");
    link.SendRequest(Request{letter, QByteArray(tableRow->payloadLength, '\0'), {}, {}});

    for (auto _ : state) {
        cycle.setPollDue(0);
        line.deliver(reply);
    }
    require(cycle.ReceiveBuffer() == reply, "the handler did not read the reply");
    require(status.text(StatusPanels::Outcome).startsWith(QLatin1String("Communication OK !")),
            "the handler did not accept the reply");
    require(replyLayoutLength(letter) == 0 || !shown.empty(), "the page was not decoded");
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_OnComm)->ArgName("letter")->Arg('B')->Arg('C')->Arg('F')->Arg('G')->Arg('I')->Arg('A');

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The reply time-out is a QTimer: it needs an application on this thread.
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
