/*
 * Builds a board's run in memory for the verification tests, row by row in the order of the calls.
 * Calibrations are encoded and framed by the program's own request code, and checks go through
 * makeCheck with the settings given at construction. Both kinds of row start from the same base,
 * which numbers and times them, and are appended to the public `run`. A ready-made report header
 * for the same board completes the set.
 */
#pragma once

#include "link/commandset.h"
#include "link/meterfloat.h"
#include "link/requests.h"
#include "records/records.h"
#include "verification/check.h"
#include "verification/report.h"

#include <QString>

// A board's run built as the journal would hand it over: calibration requests with the frames
// they send, and checks made by makeCheck.
namespace vantrel::verification::testing {

class RunBuilder {
public:
    explicit RunBuilder(ReportSettings settings = {}) : settings_(std::move(settings)) {}

    // The reference returned lets a test adjust the row just added. Use it before adding another,
    // since appending may move the rows in memory.
    records::JournalRow& write(const Request& request, const QString& typed,
                               const QString& outcome = QStringLiteral("OK"))
    {
        records::JournalRow row = base();
        row.source = QStringLiteral("Calibration");
        row.command = QString(QChar::fromLatin1(request.letter));
        row.parameters = request.parameters;
        row.typedText = typed;
        row.encodedValue = request.encodedValue;
        // Two upper-case digits a byte, separated by spaces, as in "FF 00 48".
        row.frameHex = QString::fromLatin1(
            buildRequestFrame(request.letter, request.payload).toHex(' ').toUpper());
        row.outcome = outcome;
        run.rows.append(row);
        return run.rows.last();
    }

    // An apparent power ('d') or phase lag ('c') calibration with the error typed for it.
    records::JournalRow& calibrate(PointKind kind, int phase, int region, const QString& typed,
                                   const QString& outcome = QStringLiteral("OK"))
    {
        const auto value = *EncodeMeterFloat(typed.toDouble());
        const auto p = static_cast<std::int16_t>(phase);
        const auto r = static_cast<std::int16_t>(region);
        if (kind == PointKind::ApparentPower)
            return write(requests::errorRate(p, r, value), typed, outcome);
        if (kind == PointKind::PhaseLag)
            return write(requests::phaseError(p, r, value), typed, outcome);
        // Reached by the kinds not handled above: voltage is channel 1, anything else channel 0.
        const std::int16_t channel = kind == PointKind::Voltage ? 1 : 0;
        return write(requests::standardValue(p, r, channel, value), typed, outcome);
    }

    records::JournalRow& check(Stage stage, PointKind kind, int phase, int region,
                               const QString& value, Load load = Load::Balanced)
    {
        CheckInput input;
        input.point = {kind, phase, region};
        input.stage = stage;
        input.load = load;
        // Voltage and current are judged from two readings, so "100.5" means half a percent above
        // the reference; for other kinds `value` is the error itself.
        if (kind == PointKind::Voltage || kind == PointKind::Current) {
            // `value` is the meter's reading against a reference of 100.
            input.reference = QStringLiteral("100");
            input.meterReading = value;
        } else {
            input.error = value;
        }
        QString problem;
        const auto record = makeCheck(input, settings_, problem);
        // A fixture that cannot make its own check is a broken test, in every build type.
        if (!record)
            qFatal("RunBuilder::check: %s", qPrintable(problem));
        // Taken only once the check is made. The row keeps `value` as typed beside the finished
        // record.
        records::JournalRow row = base();
        row.source = QStringLiteral("Verification");
        row.command = QStringLiteral("check");
        row.parameters = checkWords(*record);
        row.typedText = value;
        row.check = *record;
        run.rows.append(row);
        return run.rows.last();
    }

    records::BoardRun run;

private:
    records::JournalRow base()
    {
        records::JournalRow row;
        // Counted up first, so ids start at 1; `uid` and `chainSeq` follow the same number and
        // stay unique and gapless within one builder.
        row.id = ++id_;
        // One minute apart in the order added: row 3 is 180,000 ms after the base time.
        row.atUtcMs = 1'800'000'000'000 + id_ * 60'000;
        row.host = QStringLiteral("bench-1");
        row.userName = QStringLiteral("tester");
        row.program = QStringLiteral("vantrel");
        row.boardIdentity = QStringLiteral("BOARD-7");
        row.uid = QStringLiteral("uid-%1").arg(id_);
        row.dbId = QStringLiteral("db-bench-1");
        row.chainSeq = id_;
        return row;
    }

    ReportSettings settings_;
    qint64 id_ = 0;
};

// The period is one day, 86,400,000 ms, from the base time of RunBuilder's rows, and the issue
// time is an hour after its end. Rows a minute apart stay inside it up to row 1440, which falls
// exactly on the end.
inline ReportHeader sampleHeader()
{
    ReportHeader h;
    h.number = 17;
    h.board = QStringLiteral("BOARD-7");
    h.fromUtcMs = 1'800'000'000'000;
    h.untilUtcMs = 1'800'086'400'000;
    h.issuedUtcMs = 1'800'090'000'000;
    h.host = QStringLiteral("bench-1");
    h.operatorName = QStringLiteral("Ada Tester");
    h.program = QStringLiteral("vantrel");
    h.version = QStringLiteral("0.1.0");
    h.ambient = QStringLiteral("23.5");
    return h;
}

} // namespace vantrel::verification::testing
