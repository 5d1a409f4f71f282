#include "basicreadings.h"

#include "decimal.h"

#include <cmath>

namespace vantrel::verification {

namespace {

// The basic parameters page and where its grid keeps each phase's voltage and current.
constexpr std::int16_t kBasicPage = 1;
constexpr int kVoltageBox = 1; // Text10(1..3): phases A..C
constexpr int kCurrentBox = 4; // Text10(4..6)
// The places the page shows: the mean is given at the same precision.
constexpr int kVoltagePlaces = 2;
constexpr int kCurrentPlaces = 6;

} // namespace

void BasicReadings::add(const DecodedPage& page)
{
    if (page.pageId != kBasicPage)
        return;
    Poll poll;
    poll.atUtcMs = page.atUtcMs;
    bool any = false;
    for (const BoxText& box : page.boxes) {
        if (box.box != TextBox::Text10 || !box.number)
            continue;
        if (box.index >= kVoltageBox && box.index < kVoltageBox + 3) {
            poll.voltage[static_cast<std::size_t>(box.index - kVoltageBox)] = box.number;
            any = true;
        } else if (box.index >= kCurrentBox && box.index < kCurrentBox + 3) {
            poll.current[static_cast<std::size_t>(box.index - kCurrentBox)] = box.number;
            any = true;
        }
    }
    if (!any)
        return;
    polls_.push_back(poll);
    while (polls_.size() > static_cast<std::size_t>(kMaxPolls))
        polls_.pop_front();
}

void BasicReadings::clear()
{
    polls_.clear();
}

std::optional<MeterMean> BasicReadings::mean(PointKind kind, int phase, int n,
                                             qint64 nowUtcMs) const
{
    if (kind != PointKind::Voltage && kind != PointKind::Current)
        return std::nullopt;
    if (phase < 1 || phase > 3 || n < 1 || n > kMaxPolls ||
        polls_.size() < static_cast<std::size_t>(n))
        return std::nullopt;
    const auto index = static_cast<std::size_t>(phase - 1);
    double sum = 0;
    qint64 newest = 0;
    for (auto it = polls_.end() - n; it != polls_.end(); ++it) {
        const auto& value = kind == PointKind::Voltage ? it->voltage[index] : it->current[index];
        // A reading from the future is a clock that moved, not a fresh one.
        if (!value || nowUtcMs - it->atUtcMs > kMaxAgeMs || it->atUtcMs > nowUtcMs)
            return std::nullopt;
        sum += *value;
        newest = std::max(newest, it->atUtcMs);
    }
    MeterMean m;
    m.value = sum / n;
    m.polls = n;
    m.newestUtcMs = newest;
    m.text = formatFixed(m.value, kind == PointKind::Voltage ? kVoltagePlaces : kCurrentPlaces);
    return m;
}

} // namespace vantrel::verification
