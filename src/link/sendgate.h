#pragma once

#include "commandset.h"

#include <QByteArray>
#include <QString>

namespace vantrel {

// What a request that changes a meter says about itself, for the record made before it is sent.
struct GatedRequest {
    CommandLetter letter = 0;
    QByteArray frame;     // exactly the bytes that will be written
    QString source;       // the window or program: "Calibration Setup", "vantrel-cli"
    QString parameters;   // in words: "phase B, region 10%, channel current"
    QString typedText;    // what the user typed; empty when nothing was typed
    QString encodedValue; // the typed value as the frame carries it, in hex; empty when none
    QString portEntry;    // "COM1", "COM2", "COM6"; empty for a device given by its path
    QString devicePath;
};

// How an admitted request ended, once known.
enum class ExchangeOutcome {
    Ok,         // a good reply
    Error,      // a reply that failed its checks
    Timeout,    // no reply within the reply time-out
    Superseded, // another request went out before its reply
};

// Every request that changes a meter passes here before its frame is written (the calibration
// journal implements it). When it refuses, nothing is sent.
class SendGate {
public:
    virtual ~SendGate() = default;
    // Records the request durably. False when it could not: `problem` then says what failed and
    // how to fix it, in words for the user.
    virtual bool admit(const GatedRequest& request, QString& problem) = 0;
    // The outcome of the last admitted request. `reply` holds what was read for Ok and Error.
    virtual void settle(ExchangeOutcome outcome, const QByteArray& reply) = 0;
};

} // namespace vantrel
