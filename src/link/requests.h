#pragma once

#include "commandset.h"
#include "meterfloat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vantrel {

// One request ready for the line: its letter, its payload in the meter's field order, and for
// requests that change a meter, what the record of it says in words.
struct Request {
    CommandLetter letter = 0;
    QByteArray payload;
    QString parameters;   // "phase B, region 10%, channel current"; empty for a poll
    QString encodedValue; // the number's four bytes in hex as the payload carries them, or empty
};

// The typed payload builders: the one place that knows the field order of every frame. Phase,
// region, channel and mode are the window's 16-bit variables; each field is their low byte, as
// the meter reads it.
namespace requests {

// A request without payload: the link check, a poll or clear energy.
Request plain(CommandLetter letter);

// 'b': phase (1-3 for A-C), region (2: 100%, 1: 10%), channel (1: voltage, 0: current), then the
// reference meter's reading.
Request standardValue(std::int16_t phase, std::int16_t region, std::int16_t channel,
                      const MeterFloat& value);
// 'd': phase, load region (1-7), then the apparent power error rate in percent.
Request errorRate(std::int16_t phase, std::int16_t region, const MeterFloat& value);
// 'c': phase, load region (1-7), then the phase error.
Request phaseError(std::int16_t phase, std::int16_t region, const MeterFloat& value);

// 'e': enter calibration of `phase` in `mode` (1: apparent power, 0: phase lag).
Request enterCalibration(std::int16_t phase, std::int16_t mode);
// 'e' (0, 0): leave calibration.
Request leaveCalibration();

// 'f': the four resets. The region resets carry phase and region with 0xA0 set.
Request resetAll();
Request resetCurrentVoltage();
Request resetApparentPower(std::int16_t phase, std::int16_t region);
Request resetPhaseLag(std::int16_t phase, std::int16_t region);

// 'g': the pulse constant, low byte first.
Request pulseConstant(std::uint16_t constant);
// 'h': working mode (1: normal measurement, 0: calibration), then 0.
Request workingMode(std::int16_t mode);

} // namespace requests
} // namespace vantrel
