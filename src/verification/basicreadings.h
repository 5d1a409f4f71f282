#pragma once

#include "acquisition/decoders.h"
#include "checkpoint.h"

#include <QString>

#include <deque>
#include <optional>

// The meter's own voltage and current readings for a check: the last polls of the basic
// parameters page, averaged.
namespace vantrel::verification {

struct MeterMean {
    QString text; // the mean at the precision the page shows the reading
    double value = 0;
    int polls = 0; // how many readings it is the mean of
    qint64 newestUtcMs = 0;
};

class BasicReadings {
public:
    static constexpr int kMaxPolls = 10;
    // A reading older than this no longer describes the meter under test.
    static constexpr qint64 kMaxAgeMs = 5000;

    // Keeps the readings of a basic parameters page; any other page is ignored.
    void add(const DecodedPage& page);
    void clear();

    // The mean of the last `n` (1..kMaxPolls) readings of the phase's voltage or current, each at
    // most kMaxAgeMs old at `nowUtcMs`; nullopt when there are fewer such readings, for another
    // kind, or a phase outside 1..3.
    std::optional<MeterMean> mean(PointKind kind, int phase, int n, qint64 nowUtcMs) const;

private:
    struct Poll {
        qint64 atUtcMs = 0;
        std::array<std::optional<double>, 3> voltage;
        std::array<std::optional<double>, 3> current;
    };
    std::deque<Poll> polls_;
};

} // namespace vantrel::verification
