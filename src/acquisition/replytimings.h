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

// The pause's one rule, for a timer that ends it: given the whole milliseconds a monotonic clock
// says have passed since the first byte, how many more to wait; 0 once strictly more than
// `pauseMs` has passed. A timer may fire early by a millisecond or come back for any reason: it
// asks again rather than trusting its interval. Never negative, never more than the whole pause.
constexpr long long pauseRemainingMs(long long elapsedMs, int pauseMs = kPauseMs)
{
    if (elapsedMs > pauseMs)
        return 0;
    if (elapsedMs < 0)
        return pauseMs + 1; // a clock that went back counts as none passed
    return pauseMs + 1 - elapsedMs;
}

} // namespace vantrel::replytiming
