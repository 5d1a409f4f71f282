#pragma once

#include "calibration/procedures.h"
#include "records/journalquery.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// What a command line of vantrel-cli asks for, read and checked before any port is touched. Each
// subcommand is a file of its own in commands/ (see subcommand.h); this is what they read into.
namespace vantrel::cli {

struct Subcommand;

enum class OutputFormat { Text, Json, Csv };

enum class ResetKind { All, CurrentVoltage, ApparentPower, PhaseLag };

// One board: the port as given ("COM1", "/dev/ttyUSB0") and its identity for the journal (empty
// when none was given).
struct BoardPort {
    QString port;
    QString identity;
    friend bool operator==(const BoardPort&, const BoardPort&) = default;
};

struct Invocation {
    const Subcommand* command = nullptr;
    // --help: the subcommand whose help is asked for; nullptr: the program's.
    const Subcommand* helpFor = nullptr;
    std::vector<BoardPort> boards; // every --port and --ports-from line, in order
    int retries = 2;
    bool json = false; // ports --json

    // read
    QString pageName;
    std::int16_t pageId = 0;
    int count = 1;
    int intervalMs = 1000;
    OutputFormat format = OutputFormat::Text;

    // calibrate setup: one of the two
    std::optional<QString> pulseConstant; // as typed
    std::optional<std::int16_t> workingMode;

    // calibrate and reset: the window's variables
    std::int16_t phase = 0;   // 1-3 for A-C
    std::int16_t region = 0;  // current-voltage: 2 for 100%, 1 for 10%; otherwise 1-7
    std::int16_t channel = 0; // 1 voltage, 0 current
    QString value;            // --standard or --error, as typed

    ResetKind reset = ResetKind::All;
    bool yes = false;
    // calibrate and reset: the procedure whose steps go to every board
    std::optional<calibration::ProcedureId> procedure;

    // journal verify: the database to check (a PostgreSQL address or an SQLite file); empty:
    // the bench's own file, anchored in the workshop database when one is configured
    QString database;
    // database setup
    QString owner;     // the owner's PostgreSQL address
    QString benchRole; // empty: none

    // journal list: which entries; report: the board and the run (board identity, since, until)
    records::JournalFilter journalFilter;

    // check: the point's kind (verification::PointKind), stage and load, the polls averaged, the
    // port read and the board checked; `phase`, `region` and `value` (the reference's reading or
    // the error typed) as for calibrate
    int checkKind = 0;
    bool asLeft = false;
    bool singlePhase = false;
    int checkPolls = 1;
    QString checkPort;
    QString checkBoard;

    // report: the PDF to write (empty: `format`, csv or json, on stdout), the operator named
    // (empty: the login name) and the ambient temperature (empty: not given)
    QString reportPdf;
    QString reportOperator;
    QString reportAmbient;
};

// A command line that cannot run: why, for stderr. Exit code 2, nothing sent.
struct ParsedCommandLine {
    std::optional<Invocation> invocation;
    QString error;
    // The subcommand the refused line names, when it names one: its help is what to read.
    const Subcommand* command = nullptr;
};

// `arguments` holds the program name first, as QCoreApplication::arguments() does. A
// --ports-from file is read here. A port given twice, also as a COM name and the device it maps
// to, is refused.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// The names `read` takes, in PageId order: "basic, harmonics-a, …", from the page catalogue.
QString pageNames();

// The text of --help: every subcommand's usage, then what they share.
QByteArray usageText();

} // namespace vantrel::cli
