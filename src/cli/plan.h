#pragma once

#include "commandline.h"
#include "link/requests.h"

#include <QString>

#include <vector>

// The requests a command sends to each board: the steps of its calibration procedure, in order,
// each made as the window makes it when its event happens (calibration/procedures.h), worked out
// once before any port is opened.
namespace vantrel::cli {

struct Step {
    Request request;
    QString typedText; // what was given for the request's number, for the journal
    // An earlier step whose writing makes this one due even after a failure: the request that
    // leaves calibration follows the one that entered it, whatever happened between. -1: none.
    int dueOnceSent = -1;
};

struct Plan {
    std::vector<Step> steps;
    // Why nothing can be sent (a number the window would refuse, with its explanation); empty
    // when the plan stands.
    QString refusal;
};

// The steps of a subcommand on boards: its own plan (link), or those of the procedure it chose
// (calibrate, reset, clear-energy); `read` polls instead and has none.
Plan planFor(const Invocation& invocation);

} // namespace vantrel::cli
