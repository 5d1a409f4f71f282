#pragma once

#include "commandline.h"

class QIODevice;

// The commands about the records themselves: `journal verify` and `database setup`. They talk to
// no board and do nothing but database work, so they run to their end before the program's
// event loop starts.
namespace vantrel::cli {

bool isRecordsCommand(Command command);

// Runs one of them; its exit code. Results go to `out`, problems and notices to `err`.
int runRecordsCommand(const Invocation& invocation, QIODevice& out, QIODevice& err);

} // namespace vantrel::cli
