#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace vantrel::sim {

// The faults the meter can be told to make, in the order they are decided for each reply.
enum Fault { NoReply, BadChecksum, StrayByte, Late, Split, FaultKindCount };
inline constexpr std::array<const char*, FaultKindCount> kFaultNames{"no-reply", "bad-checksum",
                                                                     "stray-byte", "late", "split"};

// A fault's setting: a probability per reply, or a count of the next replies that get it.
struct FaultSetting {
    double rate = 0.0;
    int count = 0;
};
// "0.05" (a rate from 0 to 1) or "count:3".
std::optional<FaultSetting> parseFaultSetting(QStringView text);

// The line: 19200 baud, 10 bits a byte (start, 8 data, stop).
inline constexpr std::int64_t kBitsPerSecond = 19200;
inline constexpr std::int64_t kBitsPerByte = 10;
// When the last of `bytes` bytes, sent back to back from time 0, has left the line.
std::int64_t lineTimeUs(std::int64_t bytes);

inline constexpr std::int64_t kLateDelayUs = 1'200'000;
inline constexpr std::int64_t kSplitWindowUs = 100'000;

// One reply as it will go on the line.
struct Transmission {
    QByteArray bytes;
    std::vector<std::int64_t> dueUs; // per byte: when it has left the line, from the start
    std::int64_t delayUs = 0;        // from the request to the start
    std::array<bool, FaultKindCount> faults{};
    int pieces = 1;

    bool dropped() const { return faults[NoReply]; }
    // "bad-checksum late split=3", empty without faults.
    QString faultText() const;
};

struct FaultCounts {
    std::array<std::int64_t, FaultKindCount> injected{};
    std::int64_t hangups = 0;
    std::int64_t replies = 0;  // replies that went on the line in full, faulty or not
    std::int64_t requests = 0; // whole request frames received

    // faults no-reply=0 bad-checksum=0 stray-byte=0 late=0 split=0 hangup=0 replies=0 requests=0
    QString line() const;
};

// Decides, reply by reply, which faults to inject, from a seeded generator so that a run can be
// repeated exactly; and keeps the counts that a soak compares with what the program reported.
class FaultInjector {
public:
    explicit FaultInjector(const std::array<FaultSetting, FaultKindCount>& settings = {},
                           std::uint64_t seed = 1);

    // Every reply takes the same number of draws whatever is decided, so one fault's setting
    // does not shift another's choices.
    Transmission plan(const QByteArray& reply);

    void countRequest() { ++m_counts.requests; }
    void countSent(const Transmission& t);
    void countHangup() { ++m_counts.hangups; }
    const FaultCounts& counts() const { return m_counts; }

private:
    double uniform();
    std::uint64_t draw(std::uint64_t bound); // 0 .. bound-1
    bool fires(Fault f, double u);

    std::array<FaultSetting, FaultKindCount> m_settings;
    std::mt19937_64 m_random;
    FaultCounts m_counts;
};

} // namespace vantrel::sim
