#pragma once

#include <QString>

#include <compare>
#include <optional>

// What a verification check is made at: a kind of reading or calibration, a phase and a region.
namespace vantrel::verification {

enum class PointKind { Voltage, Current, ApparentPower, PhaseLag };
enum class Stage { AsFound, AsLeft };
// The limits differ with every phase loaded alike and with the phase under test alone.
enum class Load { Balanced, SinglePhase };

// The meter's own region codes: voltage and current 2 = 100 %, 1 = 10 % of the rated value;
// apparent power and phase lag 1..7 = 2, 5, 10, 20, 50, 100, 200 % of Ib (In).
inline constexpr int kRegion100 = 2;
inline constexpr int kRegion10 = 1;
inline constexpr int kFirstLoadRegion = 1;
inline constexpr int kLastLoadRegion = 7;

struct CheckPoint {
    PointKind kind = PointKind::Voltage;
    int phase = 1; // 1..3 = A..C
    int region = kRegion100;
    friend bool operator==(const CheckPoint&, const CheckPoint&) = default;
    friend auto operator<=>(const CheckPoint&, const CheckPoint&) = default;
};

// The point, or nullopt with `problem` naming what is wrong: a phase outside 1..3, a region the
// kind does not have, voltage at 10 % (the current/voltage window refuses it too).
std::optional<CheckPoint> checkPoint(PointKind kind, int phase, int region, QString& problem);

// The current of the point in percent of Ib (In): 100 or 10 for voltage and current points (the
// rated value's share), 2..200 for the load regions; 0 for a region the kind does not have.
int currentPercent(PointKind kind, int region);

// Words as the journal, the report and the window write them.
QString kindWords(PointKind kind);       // "voltage", "current", "apparent power", "phase lag"
QString kindCommandWord(PointKind kind); // "voltage", "current", "apparent-power", "phase-lag"
QString phaseWords(int phase);           // "phase A"
QString phaseLetter(int phase);          // "A"
QString regionWords(PointKind kind, int region); // "100%", "10%", "region 6 (100% Ib)"
QString pointWords(const CheckPoint& point);     // "voltage, phase A, 100%"
QString stageWords(Stage stage);                 // "as found", "as left"
QString loadWords(Load load);                    // "balanced", "single phase"

// Reading words back: the journal's words and the command line's ("apparent-power" and
// "apparent power" alike; phase "A".."C", case ignored; region "100%" / "10%" for voltage and
// current, "1".."7" for the others). nullopt for anything else.
std::optional<PointKind> parseKind(const QString& words);
std::optional<int> parsePhase(const QString& words);
std::optional<int> parseRegion(PointKind kind, const QString& words);
std::optional<Stage> parseStage(const QString& words);
std::optional<Load> parseLoad(const QString& words);

} // namespace vantrel::verification
