#pragma once

#include "checkpoint.h"
#include "records/checkrecord.h"
#include "reportsettings.h"

#include <QString>

#include <optional>

// One verification check, from what the engineer typed or the meter read to the record the
// journal keeps.
namespace vantrel::verification {

struct CheckInput {
    CheckPoint point;
    Stage stage = Stage::AsFound;
    Load load = Load::Balanced;
    // Voltage and current: the reference meter's reading as typed, and the meter's own reading
    // (the mean of `meterPolls` polls, or typed when `meterPolls` is 0).
    QString reference;
    QString meterReading;
    int meterPolls = 0;
    // Apparent power and phase lag: the error in percent read from the reference standard.
    QString error;
};

// The record of the check, its error worked out ((meter - reference) / reference x 100 for voltage
// and current), shown at the settings' decimals, its limit and verdict; nullopt with `problem`
// naming the entry and the fix when a number cannot be read by the window's number rules (the
// same refusals and lengths), the reference is 0, or the point is not one that can be checked.
std::optional<records::CheckRecord> makeCheck(const CheckInput& input,
                                              const ReportSettings& settings, QString& problem);

// The journal entry's parameters: readable words for the check
// ("as found, voltage, phase A, 100%, balanced: error 1.02 %, limit ±1.0 %, PASS").
QString checkWords(const records::CheckRecord& check);

// The point a record is about; nullopt when its words are not a point's.
std::optional<CheckPoint> pointOf(const records::CheckRecord& check);

} // namespace vantrel::verification
