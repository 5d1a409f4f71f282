#pragma once

#include "checkpoint.h"
#include "reportsettings.h"

#include <QString>

#include <optional>

// The limits of error of the accuracy classes and the verdict of one check against them.
namespace vantrel::verification {

QString classWords(AccuracyClass accuracyClass); // "0.2S", "0.5S", "1", "2", "custom"
std::optional<AccuracyClass> parseClass(const QString& words);
// The standard a class's limits come from ("IEC 62053-22:2003"); empty for "custom".
QString classStandard(AccuracyClass accuracyClass);

// The ± limit in force at a point, in percent, as a decimal text ("1.0"), and where it comes
// from, for the report ("IEC 62053-21:2003 class 1, PF 1.0, balanced, from 10% Ib").
struct Limit {
    QString percent;
    QString basis;
    friend bool operator==(const Limit&, const Limit&) = default;
};

// The limit at `point` under `load`; nullopt when the point is not rated: below the class's
// lowest current for that load and power factor, above Imax, or a custom limit not given.
std::optional<Limit> limitFor(const CheckPoint& point, Load load, const ReportSettings& settings);

enum class Verdict { Pass, Fail, NotRated };
QString verdictWords(Verdict verdict); // "PASS", "FAIL", "not rated"
std::optional<Verdict> parseVerdict(const QString& words);

// The verdict of an error (a decimal text, as typed or shown) against a limit: the error rounded
// to `decimals` places (a half away from zero) and compared as a decimal, never a binary double,
// so 1.0000000002 passes a 1.0 limit and an error exactly at the limit passes. With an
// uncertainty above 0 the error must lie within the limit less the uncertainty (a guard band).
// NotRated without a limit; Fail for an error or uncertainty that is not a decimal number.
Verdict judge(const QString& errorText, const std::optional<Limit>& limit,
              const QString& uncertaintyText, int decimals);

// The decision rule as the report states it, for the uncertainty in force.
QString decisionRule(const QString& uncertaintyText);

} // namespace vantrel::verification
