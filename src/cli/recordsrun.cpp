/*
 * Waits in the event loop for one answer from the records, then closes them and returns the exit
 * code.
 */
#include "recordsrun.h"

#include "batchrun.h"
#include "records/records.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace vantrel::cli {

int untilAnswered(records::Records& records,
                  const std::function<void(std::function<void(int code)> finish)>& start)
{
    int code = exitcode::kNotRecorded;
    bool answered = false;
    start([&code, &answered](int given) {
        code = given;
        answered = true;
        QCoreApplication::exit(0);
    });
    // An exit() before exec() has no effect, so an answer given inside `start` must skip the loop
    // or it would wait forever.
    if (!answered)
        QCoreApplication::exec();
    if (!records.shutdown()) {
        // _Exit() flushes no streams and runs no destructors.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace vantrel::cli
