#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

class QSettings;

// What the calibration report and the checks' limits depend on, kept in the settings file's
// group "Report" and typed once.
namespace vantrel::verification {

enum class AccuracyClass { S02, S05, One, Two, Custom };

struct ReportSettings {
    AccuracyClass accuracyClass = AccuracyClass::One;
    QString meterType;
    // Ratings as decimal texts: rated voltage (V), basic or rated current Ib / In (A), maximum
    // current (A), meter constant (imp/kWh).
    QString un = QStringLiteral("220");
    QString ib = QStringLiteral("5");
    QString imax = QStringLiteral("60");
    QString meterConstant;
    // The reference instrument the checks are read from.
    QString referenceName;
    QString referenceSerial;
    QDate referenceCalibrationDue;                      // null: not given
    QString referenceUncertainty = QStringLiteral("0"); // percent; 0: simple acceptance
    // The workshop's own limits for voltage and current readings (the standards cover energy
    // only); empty: the class's PF 1.0 limit at that current.
    QString voltageReadingLimit;
    QString currentReadingLimit;
    // The "custom" class: one limit per point kind, indexed by PointKind.
    std::array<QString, 4> customLimits;
    // Places after the point of the errors shown and judged.
    int decimals = 2;
    friend bool operator==(const ReportSettings&, const ReportSettings&) = default;
};

// The settings file's keys, under group "Report".
namespace key {
inline constexpr char kGroup[] = "Report";
inline constexpr char kClass[] = "AccuracyClass";
inline constexpr char kMeterType[] = "MeterType";
inline constexpr char kUn[] = "RatedVoltage";
inline constexpr char kIb[] = "BasicCurrent";
inline constexpr char kImax[] = "MaximumCurrent";
inline constexpr char kMeterConstant[] = "MeterConstant";
inline constexpr char kReferenceName[] = "ReferenceName";
inline constexpr char kReferenceSerial[] = "ReferenceSerial";
inline constexpr char kReferenceDue[] = "ReferenceCalibrationDue";
inline constexpr char kReferenceUncertainty[] = "ReferenceUncertainty";
inline constexpr char kVoltageReadingLimit[] = "VoltageReadingLimit";
inline constexpr char kCurrentReadingLimit[] = "CurrentReadingLimit";
inline constexpr std::array<const char*, 4> kCustomLimits{
    "CustomLimitVoltage", "CustomLimitCurrent", "CustomLimitApparentPower", "CustomLimitPhaseLag"};
inline constexpr char kDecimals[] = "Decimals";
} // namespace key

// Reads group "Report" into `settings`. A key that is absent keeps the value `settings` had; a
// key whose value cannot be used keeps it too and adds a refusal naming the key, the value and
// the fix. An empty list: everything read.
QStringList loadReportSettings(QSettings& file, ReportSettings& settings);
void saveReportSettings(QSettings& file, const ReportSettings& settings);

// The refusals `settings` earns as a whole (the same texts load gives), for a dialog that checks
// what was typed before it saves: unreadable numbers, Imax below Ib, a custom class without a
// limit for every kind, decimals outside 0..6.
QStringList reportSettingsProblems(const ReportSettings& settings);

} // namespace vantrel::verification
