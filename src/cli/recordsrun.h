#pragma once

#include <functional>

namespace vantrel::records {
class Records;
}

// The subcommands on the records ask the records' threads and wait in the event loop for the
// answer: no statement runs on the program's own thread.
namespace vantrel::cli {

// Calls `start` with a `finish` that ends the wait with its exit code, runs the event loop until
// it is called, then closes the records within their deadline. A thread still held by a server
// that was cut off is left to the process's exit, which then comes at once with that code.
int untilAnswered(records::Records& records,
                  const std::function<void(std::function<void(int code)> finish)>& start);

} // namespace vantrel::cli
