/*
 * Frames a request and, when its command row says that it changes the meter, attaches the record
 * for the send gate.
 */
#include "sendpoint.h"

#include "commandset.h"
#include "log/categories.h"

namespace vantrel {

Outgoing prepareRequest(const Request& request, const RequestNote& note, const QString& portEntry,
                        const QString& devicePath, const char* sender)
{
    Outgoing out;
    out.frame = buildRequestFrame(request.letter, request.payload);
    if (out.frame.isEmpty()) {
        qCWarning(log::lcLine, "%s: no request '%c' with %lld payload bytes", sender,
                  request.letter, static_cast<long long>(request.payload.size()));
        // Returns before a record is made, so a request without a frame never carries one.
        return out;
    }
    const CommandSpec* row = findCommand(request.letter);
    if (row != nullptr && row->changesMeter) {
        // The record copies the finished frame, so both hold the same bytes.
        out.record = GatedRequest{
            .letter = request.letter,
            .frame = out.frame,
            .source = note.source,
            .parameters = request.parameters,
            .typedText = note.typedText,
            .encodedValue = request.encodedValue,
            .portEntry = portEntry,
            .devicePath = devicePath,
        };
    }
    return out;
}

} // namespace vantrel
