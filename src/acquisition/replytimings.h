#pragma once

// How long a reply may take, in the window and in vantrel-cli alike.
namespace vantrel::replytiming {

// A reply is everything that has arrived once strictly more than this has passed since its first
// byte.
inline constexpr int kPauseMs = 500;
// The same on a clock of whole milliseconds: the first tick past the rule.
inline constexpr int kPauseWholeMs = kPauseMs + 1;
// A request whose reply has not begun within this has timed out.
inline constexpr int kTimeoutMs = 1000;

// The pause's one rule, for a timer that ends it: given the nanoseconds a monotonic clock says
// have passed since the first byte, how many whole milliseconds more to wait; 0 once strictly
// more than `pauseMs` has passed. Read in nanoseconds, the pause ends at the first timer past the
// rule instead of a whole millisecond later. A timer may come back early or for any reason: it
// asks again rather than trusting its interval. Never negative, never more than the whole pause.
constexpr long long pauseRemainingMs(long long elapsedNs, int pauseMs = kPauseMs)
{
    const long long pauseNs = static_cast<long long>(pauseMs) * 1'000'000;
    if (elapsedNs > pauseNs)
        return 0;
    if (elapsedNs < 0)
        return pauseMs; // a clock that went back counts as none passed
    // At least 1: exactly at the pause's end is not yet past it.
    const long long rest = (pauseNs - elapsedNs + 999'999) / 1'000'000;
    return rest > 0 ? rest : 1;
}

} // namespace vantrel::replytiming
