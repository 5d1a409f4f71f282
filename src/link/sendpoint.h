#pragma once

#include "requests.h"
#include "sendgate.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel {

// Who asks for a meter-changing request, and what the user typed for it: the part of the record
// that only the sender knows.
struct RequestNote {
    QString source;    // "Calibration Setup", "Clear Energy Cumulation", "vantrel-cli"
    QString typedText; // empty when nothing was typed
};

// A request made ready for the line: its frame, and for a request that changes a meter the record
// the send gate makes before the frame may be written.
struct Outgoing {
    QByteArray frame;                   // empty: the request cannot be framed
    std::optional<GatedRequest> record; // none: the request changes nothing and is not recorded
    bool framed() const { return !frame.isEmpty(); }
};

// The one way a request goes out, in the window and in vantrel-cli: frames it and, when it
// changes a meter, fixes everything its record says now, at the click (the port, the typed text
// and the frame itself may not change while the record is being written). A request that cannot
// be framed is only reachable through a programming error: it gets a warning naming `sender` and
// an empty frame, so that nothing is ever put on the line for it.
Outgoing prepareRequest(const Request& request, const RequestNote& note, const QString& portEntry,
                        const QString& devicePath, const char* sender);

} // namespace vantrel
