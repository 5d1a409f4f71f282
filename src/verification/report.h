#pragma once

#include "checkpoint.h"
#include "limits.h"
#include "records/boardrun.h"
#include "records/checkrecord.h"
#include "reportsettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The calibration report of one board and run, assembled from the journal's entries.
namespace vantrel::verification {

// What the caller knows of the report beyond the journal's rows.
struct ReportHeader {
    qint64 number = 0; // 0: none issued (a preview)
    QString board;
    qint64 fromUtcMs = 0;
    qint64 untilUtcMs = 0;
    qint64 issuedUtcMs = 0;
    QString host;
    QString operatorName;
    QString program;
    QString version;
    QString ambient; // the ambient temperature in °C as typed (a number); empty: not given
};

// A calibration value written to a point: what was typed, what was sent, how it went.
struct WrittenValue {
    qint64 atUtcMs = 0;
    QString command; // the request letter
    QString parameters;
    QString typed;
    QString encoded;
    QString outcome; // the journal's outcome text; empty: none known
};

// A reading of a point, as found or as left.
struct PointReading {
    records::CheckRecord check;
    qint64 atUtcMs = 0;
    // As found only: the error is the one the calibration entry was given, not a check's.
    bool fromCalibration = false;
    // The verdict as the report shows it (no PASS when the journal check failed).
    QString shownVerdict;
};

enum class Overall { Pass, Fail, Incomplete };
QString overallWords(Overall overall); // "PASS", "FAIL", "incomplete"

struct ReportRow {
    CheckPoint point;
    std::optional<PointReading> asFound;
    QList<WrittenValue> written;
    std::optional<PointReading> asLeft;
    // The verdict of the point: its as-left check's, or nullopt without one.
    std::optional<Verdict> verdict;
    QString shownVerdict; // as the report shows it: "PASS", "FAIL", "not rated", "no as-left check"
};

// A reset or clear energy of the run.
struct RunEvent {
    qint64 atUtcMs = 0;
    QString command;
    QString parameters;
    QString outcome;
};

struct Report {
    ReportHeader header;
    ReportSettings settings;
    QString decisionRule;
    QList<ReportRow> rows; // every point written or checked in the run, in point order
    QList<RunEvent> events;
    Overall overall = Overall::Incomplete;
    QList<records::BoardRun::ChainHead> heads;
    bool journalIntact = true;
    QString journalProblem;
    bool fromWorkshop = false;
    // Entries the report could not place (a frame that does not read as its request), said on
    // the report rather than left out silently.
    QStringList problems;
};

// The report of `run`:
// - as found, for a point: the last as-found check before the run's first write of that point;
//   without one, the error the apparent power or phase lag calibration was typed with;
// - as left: the last as-left check after the run's last write or reset touching that point;
// - the overall verdict: PASS when every point has a rated as-left check and all pass, FAIL when
//   one fails, incomplete otherwise; never PASS, on any line, when the journal check failed.
Report buildReport(const records::BoardRun& run, const ReportSettings& settings,
                   const ReportHeader& header);

// The report's statement about its journal check ("The journal's chains check out." or why not).
QString journalStatement(const Report& report);

} // namespace vantrel::verification
