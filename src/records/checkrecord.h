#pragma once

#include <QString>

namespace vantrel::records {

// One verification check as the journal keeps it. Numbers are decimal texts exactly as shown
// (never a binary double), so what is hashed, copied and printed is what the engineer saw.
struct CheckRecord {
    QString stage;              // "as found" | "as left"
    QString pointKind;          // "voltage" | "current" | "apparent power" | "phase lag"
    int phase = 0;              // 1..3 (A..C)
    int region = 0;             // voltage/current: 2 = 100 %, 1 = 10 % (the meter's own codes);
                                // apparent power / phase lag: 1..7
    QString load;               // "balanced" | "single phase"
    QString reference;          // voltage/current: the reference meter's reading; else ""
    QString meterReading;       // voltage/current: the meter's reading; else ""
    int meterPolls = 0;         // how many polls were averaged; 0: typed by the engineer
    QString errorPercent;       // as shown, e.g. "1.02", "-0.40"
    QString limitPercent;       // "" = not rated; else e.g. "1.0" (the ± limit in force)
    QString uncertaintyPercent; // the reference's uncertainty in force, "0" when none
    QString verdict;            // "PASS" | "FAIL" | "not rated"
    friend bool operator==(const CheckRecord&, const CheckRecord&) = default;
};

} // namespace vantrel::records
