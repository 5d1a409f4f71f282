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

} // namespace vantrel::replytiming
