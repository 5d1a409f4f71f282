#pragma once

// Every text vantrel-cli writes of its own; the outcome texts of exchanges are the window's
// (acquisition/), and the explanations of refused numbers are the entries' (calibration/).
namespace vantrel::cli::text {

inline constexpr char kProgram[] = "vantrel-cli";
// The source of every journal entry this program makes.
inline constexpr char kSource[] = "vantrel-cli";

// What --help says after every subcommand's usage. @PAGES@ stands for the pages of the page
// catalogue.
inline constexpr char kUsageShared[] =
    R"(
Talks to metering boards over RS-232 (19200 baud, 8N1) as the Vantrel window does, to many
boards at once, and reads and checks the calibration journal.

'vantrel-cli help COMMAND' (or 'vantrel-cli COMMAND --help') explains COMMAND and every option
it takes.

PAGE: @PAGES@.
DEV: COM1, COM2 or COM6 (resolved as the window resolves them) or the full path of a device; a
command on boards takes --port DEV[=ID] several times, or --ports-from FILE, and --board ID and
--retries N.
--format text|json|csv: every command that prints data (ports, read, link, calibrate, reset,
clear-energy, journal list).
)"
    "\n";

inline constexpr char kTryHelp[] = "Try 'vantrel-cli --help'.";
inline constexpr char kTryCommandHelp[] = "Try 'vantrel-cli help %1'.";
inline constexpr char kJsonAndFormat[] = "--json asks for --format json: give one of them";

// What every subcommand's help ends with.
inline constexpr char kHelpFooter[] =
    R"(Common options: -h, --help (this help), -V, --version.
Output: data on stdout; messages on stderr, one line each, starting with "vantrel-cli: " and the
port they concern.
Exit codes: 0 done; 1 a board answered with an error or did not answer (journal verify: a row
does not match); 2 usage, a refused value or a missing --yes (nothing sent); 3 a port could not
be opened; 4 the journal could not be written (nothing sent), or the records could not be read
or set up; 130 and 143 stopped by Ctrl-C or SIGTERM. With several boards, the highest.
)";

// Usage problems. %1 is an option, a command or a value as given.
inline constexpr char kNoCommand[] = "no command given";
inline constexpr char kUnknownCommand[] = "unknown command '%1'";
inline constexpr char kUnknownOption[] = "unknown option '%1'";
inline constexpr char kUnexpectedArgument[] = "unexpected argument '%1'";
inline constexpr char kOptionNotForCommand[] = "%1 does not apply to '%2'";
inline constexpr char kOptionTwice[] = "%1 is given twice";
inline constexpr char kMissingValue[] = "%1 needs a value";
inline constexpr char kFlagWithValue[] = "%1 takes no value";
inline constexpr char kBadValue[] = "%1 '%2': expected %3";
inline constexpr char kMissingOption[] = "'%1' needs %2";
inline constexpr char kMissingPage[] = "'read' needs a PAGE: %1";
inline constexpr char kUnknownPage[] = "unknown PAGE '%1': expected %2";
// A first word of a family of subcommands ("calibrate setup"): %1 the word, %2 the second words
// it takes; %1 the family ("calibration"), %2 the word as given, %3 the words it takes.
inline constexpr char kFamilyNeeds[] = "'%1' needs %2";
inline constexpr char kUnknownInFamily[] = "unknown %1 '%2': expected %3";
// reset's kinds: %1 the kinds, or %1 the kind as given and %2 the kinds.
inline constexpr char kMissingReset[] = "'reset' needs %1";
inline constexpr char kUnknownReset[] = "unknown reset '%1': expected %2";
inline constexpr char kSetupNeedsOne[] =
    "'calibrate setup' needs either --pulse-constant or --mode, not both";
inline constexpr char kEmptyValue[] = "%1 needs a value that is not empty";
// journal list and journal status.
inline constexpr char kBadTime[] = "%1 '%2': %3";
inline constexpr char kEmptyTimeSpan[] = "--until must be later than --since";
inline constexpr char kNotGiven[] = "not given";
// check
inline constexpr char kNoMeterReading[] =
    "%1: no reading of the point from %2 polls of the basic parameters page, each at most %3 s "
    "old: the page showed no number for it, or the polls took longer. Give fewer --polls, or "
    "check the meter's supply";
// report
inline constexpr char kNoBoardEntries[] = "the board '%1' has no entries in the journal";
inline constexpr char kPdfOrFormat[] =
    "give --pdf FILE, or --format csv or json for the report on stdout (not both)";
inline constexpr char kReportText[] = "text";
inline constexpr char kReportWritten[] = "Report %1 of %2 (%3 until %4): %5, written to %6";
inline constexpr char kNoOutcomeYet[] = "no outcome yet";
// %1 the workshop database, %2 why it does not answer.
inline constexpr char kListingLocalOnly[] =
    "%1 does not answer, so only this bench's own entries are listed. %2";
inline constexpr char kStatusDatabase[] = "Database: %1";
inline constexpr char kStatusWorkshop[] = "Workshop: %1";
inline constexpr char kStatusNoWorkshop[] =
    "Workshop: none configured (VANTREL_DATABASE or database/url in the settings file)";
inline constexpr char kStatusAnswers[] = "Workshop answers: yes";
inline constexpr char kStatusDoesNotAnswer[] = "Workshop answers: no. %1";
inline constexpr char kStatusPending[] = "Not yet copied: %1 entries (%2 rows)";
inline constexpr char kStatusOldest[] = "Oldest not yet copied: %1";
inline constexpr char kStatusNothingPending[] = "Not yet copied: nothing";
inline constexpr char kStatusLastVerify[] = "Last verify: %1, %2";
inline constexpr char kStatusNeverVerified[] =
    "Last verify: none recorded (run 'vantrel-cli journal verify')";
inline constexpr char kStatusVerifyUnreadable[] = "Last verify: its record cannot be read: %1";
inline constexpr char kNoJournalYet[] = "No journal yet: %1 does not exist.";
inline constexpr char kSetupFailed[] = "The workshop database was not set up.";
inline constexpr char kNoPort[] = "'%1' needs --port or --ports-from";
inline constexpr char kEmptyPort[] = "an empty port in '%1'";
inline constexpr char kEmptyIdentity[] = "an empty board identity in '%1'";
inline constexpr char kPortTwice[] = "the port %1 is given twice";
inline constexpr char kSameDevice[] =
    "the ports %1 and %2 are the same device (%3): give each board once";
inline constexpr char kTooManyPorts[] = "more than %1 ports: one run talks to at most %1 boards";
inline constexpr char kBadPort[] =
    "the port '%1' cannot be a device: %2. Give COM1, COM2, COM6 or the full path of the device";
inline constexpr char kUnknownComName[] =
    "the port '%1' is not one of the window's entries: give COM1, COM2 or COM6, or the full "
    "path of a device";
inline constexpr char kBadIdentity[] =
    "the board identity '%1' cannot be recorded: %2. An identity has at most %3 characters and "
    "no control characters, as the window takes it";
inline constexpr char kPortsFileUnreadable[] = "--ports-from %1: %2";
inline constexpr char kPortsFileEmpty[] = "--ports-from %1: no port in the file";
// Put before a problem of one line of a ports file.
inline constexpr char kPortsFileLine[] = "--ports-from %1, line %2: ";
inline constexpr char kPortsFileTooLong[] = "it is longer than %1 bytes, more than any list of "
                                            "ports";
inline constexpr char kPortsLineTooLong[] = "line %1 is longer than %2 bytes";
inline constexpr char kPortsLineNotText[] = "line %1 is not UTF-8 text";
// The window disables the voltage channel at 10%: the meter calibrates only current there.
inline constexpr char kVoltageAt10[] =
    "--region 10% calibrates the current only (the window offers no voltage channel at 10%); "
    "nothing was sent";
inline constexpr char kNeedsYes[] = "%1 erases %2 on the board: add --yes to send it. Nothing "
                                    "was sent.";
inline constexpr char kErasesCalibration[] = "calibration data";
inline constexpr char kErasesAllCalibration[] = "ALL calibration data";
inline constexpr char kErasesEnergy[] = "the energy registers";

// Board messages on stderr, each after "<port>: ".
inline constexpr char kNotSent[] = "Not Sent. %1";
inline constexpr char kWriteRefused[] = "the port refused the request (%1); nothing more is sent";
inline constexpr char kLineLost[] = "the line was lost (%1)";
inline constexpr char kSingleByte[] = "one byte came back for Command:%1, which is no reply";

} // namespace vantrel::cli::text
