/*
 * Holds the wording of problem boxes, the journal window and CSV files as constant character
 * arrays, without logic. A problem box is put together from several of them: what failed, then the
 * database and the cause, then a fix chosen by the kind of failure. Markers from %1 to %4 are
 * filled by the code that uses a text, so their numbers and order are a contract with that code.
 * The outcome words are stored in the database as well as shown, which makes them data and not
 * only wording.
 */
#pragma once

// Texts of the records the user reads: in the journal window, in CSV files and in problem boxes.
namespace vantrel::records::text {

// The board identity of an entry or recording made while none was typed.
inline constexpr char kNotGiven[] = "not given";

// Outcomes of a journal entry, as stored and shown.
inline constexpr char kOutcomeOk[] = "OK";
// Outcomes are append-only and part of the hash chain, so rows already stored keep the word they
// were written with; rewording a constant changes new rows only.
inline constexpr char kOutcomeError[] = "error";
inline constexpr char kOutcomeTimeout[] = "time-out";
inline constexpr char kOutcomeSuperseded[] = "superseded";
inline constexpr char kOutcomeUnknown[] = "unknown";

// The journal's columns in the window.
inline constexpr const char* kJournalColumns[] = {
    "Time (UTC)",  "Host",       "User",    "Program",
    "Session",     "COM Entry",  "Device",  "Source",
    "Command",     "Parameters", "Typed",   "Value Encoded",
    "Frame (hex)", "Board",      "Outcome", "Outcome Time (UTC)",
    "Reply (hex)",
};

// What failed, the first line of a problem box.
inline constexpr char kJournalNotWritten[] =
    "The request was not sent: the calibration journal could not record it.";
// Not interchangeable with kJournalNotWritten: that one says the request never went out, this one
// only that its outcome is late.
inline constexpr char kOutcomeNotWritten[] =
    "The outcome of a calibration request could not be recorded yet; it is written with the "
    "next request.";
inline constexpr char kRecordingNotStarted[] = "Readings cannot be recorded.";
inline constexpr char kRecordingEnded[] =
    "Recording of readings has stopped: the readings could not be stored.";
inline constexpr char kRecordsNotRead[] = "The records could not be read.";
inline constexpr char kCsvNotWritten[] = "The CSV file was not written.";
inline constexpr char kRecordsUnavailable[] = "The records database cannot be used.";

// The lines under it.
inline constexpr char kDatabaseLine[] = "Database: %1";
// %1 is a cause from the list below, with its own markers already filled, or the driver's own
// words.
inline constexpr char kCauseLine[] = "Cause: %1";

// How to fix it, by the kind of failure.
inline constexpr char kFixDiskFull[] =
    "Free space on the disk that holds the database (on the server for PostgreSQL), then try "
    "again.";
// SQLite creates its journal or write-ahead files beside the database, so a writable file in a
// read-only folder is not enough.
inline constexpr char kFixReadOnly[] =
    "Make the database writable for this user: for SQLite the file and its folder must be "
    "writable, for PostgreSQL the user needs the right to insert and a server that is not "
    "read-only. Then try again.";
// Here %1 is the folder and %2 the settings file; in the other fixes that mention database/url, %1
// is the settings file.
inline constexpr char kFixSqliteUnreachable[] =
    "Make sure the folder %1 can be created and written by this user, or name a PostgreSQL "
    "database in VANTREL_DATABASE or under database/url in %2. Then try again.";
inline constexpr char kFixServerUnreachable[] =
    "Check that the PostgreSQL server is running and can be reached from this computer, and "
    "that the address in VANTREL_DATABASE or under database/url in %1 is right. Then try again.";
inline constexpr char kFixBusy[] =
    "Another program is keeping the database busy. Try again in a moment; if it goes on, close "
    "the other program.";
// On Unix, libpq ignores a password file that group or others can read, so a correct password
// there can still fail.
inline constexpr char kFixAuthentication[] =
    "Put the password of this database user in ~/.pgpass (or in the file named by PGPASSFILE), "
    "or set PGPASSWORD, and check the user name in the address. Then try again.";
inline constexpr char kFixMissingDatabase[] =
    "Create the database on the server (createdb), or correct the address in VANTREL_DATABASE "
    "or under database/url in %1. Then try again.";
inline constexpr char kFixNewerSchema[] =
    "This database was written by a newer Vantrel: install that version on this computer.";
// Takes the name of a package to install, whereas kCauseNoDriver takes the name of Qt's driver.
inline constexpr char kFixDriver[] = "Install the package %1, then start the program again.";
inline constexpr char kFixFile[] = "Choose a file in a folder you can write to, then try again.";
inline constexpr char kFixOther[] = "Check the database, then try again.";
// The pattern has no place for a password and shows one host, in keeping with
// kCausePasswordInAddress and kCauseSeveralHosts.
inline constexpr char kFixAddress[] =
    "Write the address as postgresql://user@host:port/database, in VANTREL_DATABASE or under "
    "database/url in %1.";

// Causes that are not the driver's own words.
inline constexpr char kCausePasswordInAddress[] =
    "the database address in %1 holds a password. Vantrel never takes a password from the "
    "address: remove it, and put the password in ~/.pgpass (or in the file named by "
    "PGPASSFILE), or set PGPASSWORD.";
// Filled with kFromEnvironment, this reads "the database address in VANTREL_DATABASE is not a
// PostgreSQL address."
inline constexpr char kCauseNotPostgres[] =
    "the database address in %1 is not a PostgreSQL address.";
inline constexpr char kCauseNoDatabaseName[] = "the database address in %1 names no database.";
inline constexpr char kCauseAddressOptions[] =
    "the database address in %1 has options after '?', which Vantrel does not read (libpq's "
    "environment variables such as PGSSLMODE do the same).";
// In a URL '#' starts the fragment; a name that really contains one has to be written with %23.
inline constexpr char kCauseAddressFragment[] =
    "the database address in %1 has a part after '#', which an address to a database never "
    "has.";
inline constexpr char kCauseBadPort[] =
    "the database address in %1 names a port that is not a number from 1 to 65535.";
// libpq itself accepts a list of hosts, so an address that works in psql can still end here.
inline constexpr char kCauseSeveralHosts[] =
    "the database address in %1 names several servers (a comma between hosts); Vantrel "
    "connects to one server: name that one.";
// QString::arg replaces only a percent sign followed by a digit, so "%-encoding" stays as it is.
inline constexpr char kCauseNotAnAddress[] =
    "the database address in %1 is not a valid address (a space, or a character that must be "
    "written with %-encoding).";
// For example, %0A is a well-formed escape but decodes to a line feed.
inline constexpr char kCauseControlInAddress[] =
    "the database address in %1 holds a control character (written as %-escape), which no "
    "database name, host or user has.";
// QSettings reads an INI value with an unquoted comma as a string list: a,b comes back as two
// strings.
inline constexpr char kCauseAddressList[] =
    "the database address in %1 holds a comma outside double quotes, so it reads as a list and "
    "not as one address; write the address in double quotes.";
inline constexpr char kCauseAddressNotText[] = "the database address in %1 is not text.";
inline constexpr char kCauseSettingsUnreadable[] =
    "the settings file %1 cannot be read, so whether it names a database is not known. Correct "
    "the file or remove it; the records are not written anywhere else meanwhile.";
inline constexpr char kCauseNoSpace[] = "%1 (the disk that holds %2 has no room left)";
inline constexpr char kCauseNoFolder[] = "the folder %1 cannot be created.";
inline constexpr char kCauseNoDriver[] = "Qt's %1 driver is not installed.";
// With a database at version 6 and kSchemaVersion at 5, %1 is 6 and %2 is 5.
inline constexpr char kCauseNewerSchema[] =
    "the database has schema version %1; this program knows versions up to %2.";
inline constexpr char kCauseConnectionLost[] = "the connection to the database was lost.";
inline constexpr char kCauseNoWal[] = "the write-ahead log could not be turned on (%1).";

// Where an address came from.
inline constexpr char kFromEnvironment[] = "VANTREL_DATABASE";
// Fill this marker before putting the text into a cause, or the finished sentence still shows a
// bare %1.
inline constexpr char kFromSettings[] = "database/url in %1";

// How a database is named in problem texts.
inline constexpr char kSqliteFile[] = "the SQLite file %1";
// The order is database, host, port, user. Filled in one arg call, a name that itself contains %2
// is left alone; in chained calls it would be replaced.
inline constexpr char kPostgresDatabase[] = "the PostgreSQL database %1 on %2:%3 as %4";
inline constexpr char kYourLoginName[] = "your login name";

} // namespace vantrel::records::text
