#pragma once

#include <QString>

namespace vantrel {

// The longest value a message repeats whole; a longer one is cut in its middle.
inline constexpr qsizetype kLongestEcho = 80;

// A value the user gave, as a message repeats it: control characters (and the invisible
// characters that reorder or hide text, and line separators) written as escapes ("\n", "\x1B",
// "\u{202E}"), so that a message never drives the terminal or hides part of itself; past
// kLongestEcho characters the middle is replaced by "…", keeping the end, where device names
// tend to differ. A value without such characters and within the length is returned as it is.
QString echo(const QString& value);

} // namespace vantrel
