#pragma once

// Texts of the records the user reads: in the journal window, in CSV files and in problem boxes.
namespace vantrel::records::text {

// The board identity of an entry or recording made while none was typed.
inline constexpr char kNotGiven[] = "not given";

// Outcomes of a journal entry, as stored and shown.
inline constexpr char kOutcomeOk[] = "OK";
inline constexpr char kOutcomeError[] = "error";
inline constexpr char kOutcomeTimeout[] = "time-out";
inline constexpr char kOutcomeSuperseded[] = "superseded";
inline constexpr char kOutcomeUnknown[] = "unknown";
// A request whose frame never went out (its record came too late, or it was dropped from the
// queue by a port change, a lost line or the end of the program).
inline constexpr char kOutcomeNotSent[] = "not sent";

// The host of an entry of this bench listed beside the workshop's, not copied there yet.
inline constexpr char kAwaitingCopy[] = "%1 (not yet copied)";

// The journal's columns in the window, in the order a bench engineer reads an entry. The time is
// local; the host is shown only when the entries of several benches are listed.
inline constexpr const char* kJournalColumns[] = {
    "Time", "Board", "COM Entry", "Source", "Parameters", "Typed", "Outcome", "Host",
};
// The UTC time under the local one (the time column's tooltip, the details).
inline constexpr char kUtcTime[] = "%1 UTC";
// An outcome that means the request did not take effect: a word beside the colour, so that it
// reads the same without colour.
inline constexpr char kOutcomeFailed[] = "FAILED: %1";
inline constexpr char kOutcomeNotSentShown[] = "NOT SENT";
inline constexpr char kNoOutcomeYet[] = "(none yet)";

// The details of the chosen entry, one "caption: value" line each.
inline constexpr char kDetailTime[] = "Time";
inline constexpr char kDetailTimeUtc[] = "Time (UTC)";
inline constexpr char kDetailHost[] = "Host";
inline constexpr char kDetailUser[] = "User";
inline constexpr char kDetailProgram[] = "Program";
inline constexpr char kDetailSession[] = "Session";
inline constexpr char kDetailComEntry[] = "COM Entry";
inline constexpr char kDetailDevice[] = "Device";
inline constexpr char kDetailSource[] = "Source";
inline constexpr char kDetailCommand[] = "Command";
inline constexpr char kDetailParameters[] = "Parameters";
inline constexpr char kDetailTyped[] = "Typed";
inline constexpr char kDetailEncoded[] = "Value Encoded";
inline constexpr char kDetailFrame[] = "Frame (hex)";
inline constexpr char kDetailBoard[] = "Board";
inline constexpr char kDetailOutcome[] = "Outcome";
inline constexpr char kDetailOutcomeTime[] = "Outcome Time";
inline constexpr char kDetailOutcomeTimeUtc[] = "Outcome Time (UTC)";
inline constexpr char kDetailReply[] = "Reply (hex)";
inline constexpr char kDetailEntry[] = "Entry";

// What failed, the first line of a problem box.
inline constexpr char kJournalNotWritten[] =
    "The request was not sent: the calibration journal could not record it.";
inline constexpr char kCheckNotWritten[] =
    "The check was not recorded: the calibration journal could not record it.";
inline constexpr char kReportNumberNotIssued[] =
    "No report number was given: the calibration journal could not record it.";
// The source and command of a verification check's journal entry.
inline constexpr char kCheckSource[] = "Verification";
inline constexpr char kCheckCommand[] = "check";
// A check in the journal window: it sends nothing, so it never has an outcome; its verdict shows
// where a request's outcome would.
inline constexpr char kCheckVerdictShown[] = "check: %1";
inline constexpr char kCheckNoOutcome[] = "none: a check sends nothing";
inline constexpr char kDetailCheck[] = "Check";
inline constexpr char kCheckDetails[] = "%1, %2, phase %3, region %4, %5 load; reference %6, "
                                        "meter %7 (%8 polls); error %9 %, limit %10 %, "
                                        "uncertainty %11 %: %12";
inline constexpr char kOutcomeNotWritten[] =
    "The outcome of a calibration request could not be recorded yet; it is written with the "
    "next request.";
inline constexpr char kRecordingNotStarted[] = "Readings cannot be recorded.";
inline constexpr char kRecordingEnded[] =
    "Recording of readings has stopped: the readings could not be stored.";
inline constexpr char kRecordsNotRead[] = "The records could not be read.";
inline constexpr char kCsvNotWritten[] = "The CSV file was not written.";
inline constexpr char kRecordsUnavailable[] = "The records database cannot be used.";
inline constexpr char kWorkshopUnusable[] =
    "The workshop database cannot be used: nothing is copied there, and every entry stays in "
    "this bench's own file.";
inline constexpr char kWorkshopNotCopied[] =
    "The journal is not being copied to the workshop database now; every entry is kept in this "
    "bench's own file and copied once the workshop database answers.";
// The cause when the local commit of a request did not come back in time.
inline constexpr char kCauseRecordTooSlow[] =
    "the journal's file did not confirm the record within %1 seconds (a full or failing disk, "
    "or another program holding the file locked).";

// The lines under it.
inline constexpr char kDatabaseLine[] = "Database: %1";
inline constexpr char kCauseLine[] = "Cause: %1";

// How to fix it, by the kind of failure.
inline constexpr char kFixDiskFull[] =
    "Free space on the disk that holds the database (on the server for PostgreSQL), then try "
    "again.";
inline constexpr char kFixReadOnly[] =
    "Make the database writable for this user: for SQLite the file and its folder must be "
    "writable, for PostgreSQL the user needs the right to insert and a server that is not "
    "read-only. Then try again.";
inline constexpr char kFixSqliteUnreachable[] =
    "Make sure the folder %1 can be created and written by this user, or name a PostgreSQL "
    "database in VANTREL_DATABASE or under database/url in %2. Then try again.";
inline constexpr char kFixServerUnreachable[] =
    "Check that the PostgreSQL server is running and can be reached from this computer, and "
    "that the address in VANTREL_DATABASE or under database/url in %1 is right. Then try again.";
inline constexpr char kFixBusy[] =
    "Another program is keeping the database busy. Try again in a moment; if it goes on, close "
    "the other program.";
inline constexpr char kFixAuthentication[] =
    "Put the password of this database user in ~/.pgpass (or in the file named by PGPASSFILE), "
    "or set PGPASSWORD, and check the user name in the address. Then try again.";
inline constexpr char kFixMissingDatabase[] =
    "Create the database on the server (createdb), or correct the address in VANTREL_DATABASE "
    "or under database/url in %1. Then try again.";
inline constexpr char kFixNewerSchema[] =
    "This database was written by a newer Vantrel: install that version on this computer.";
inline constexpr char kFixOlderSchema[] =
    "Ask the owner of the workshop database to bring it up to date with "
    "vantrel-cli database setup --owner postgresql://OWNER@HOST/DATABASE. Until then this bench "
    "keeps its records in its own file and copies them later.";
inline constexpr char kFixDamaged[] =
    "Keep a copy of the damaged file as it is, then restore the file from a backup (or move it "
    "aside, so that a new one is made). The workshop database holds a copy of what was copied "
    "before.";
inline constexpr char kFixDriver[] = "Install the package %1, then start the program again.";
inline constexpr char kFixFile[] = "Choose a file in a folder you can write to, then try again.";
inline constexpr char kFixOther[] = "Check the database, then try again.";
inline constexpr char kFixAddress[] =
    "Write the address as postgresql://user@host:port/database, in VANTREL_DATABASE or under "
    "database/url in %1.";

// Causes that are not the driver's own words.
inline constexpr char kCausePasswordInAddress[] =
    "the database address in %1 holds a password. Vantrel never takes a password from the "
    "address: remove it, and put the password in ~/.pgpass (or in the file named by "
    "PGPASSFILE), or set PGPASSWORD.";
inline constexpr char kCauseNotPostgres[] =
    "the database address in %1 is not a PostgreSQL address.";
inline constexpr char kCauseNoDatabaseName[] = "the database address in %1 names no database.";
inline constexpr char kCauseAddressOptions[] =
    "the database address in %1 has options after '?', which Vantrel does not read (libpq's "
    "environment variables such as PGSSLMODE do the same).";
inline constexpr char kCauseAddressFragment[] =
    "the database address in %1 has a part after '#', which an address to a database never "
    "has.";
inline constexpr char kCauseBadPort[] =
    "the database address in %1 names a port that is not a number from 1 to 65535.";
inline constexpr char kCauseSeveralHosts[] =
    "the database address in %1 names several servers (a comma between hosts); Vantrel "
    "connects to one server: name that one.";
inline constexpr char kCauseNotAnAddress[] =
    "the database address in %1 is not a valid address (a space, or a character that must be "
    "written with %-encoding).";
inline constexpr char kCauseControlInAddress[] =
    "the database address in %1 holds a control character (written as %-escape), which no "
    "database name, host or user has.";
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
inline constexpr char kCauseNewerSchema[] =
    "the database has schema version %1; this program knows versions up to %2.";
inline constexpr char kCauseOlderSchema[] =
    "the workshop database has schema version %1; this program writes version %2.";
inline constexpr char kCauseNoWorkshopSchema[] = "the workshop database has no Vantrel tables yet.";
inline constexpr char kCauseNotLocal[] =
    "the journal is written to the bench's own file only; %1 receives copies of it.";
inline constexpr char kCauseCopyAhead[] =
    "the workshop database holds a row of %1 (uid %2) that this bench's file does not have: the "
    "file was replaced or changed; check it with vantrel-cli journal verify.";
inline constexpr char kCauseSetupNeedsPostgres[] =
    "the workshop database is a PostgreSQL database: give its address as "
    "postgresql://OWNER@HOST/DATABASE.";
inline constexpr char kCauseRoleName[] =
    "'%1' is not a plain role name (letters, digits and _, not starting with a digit).";
inline constexpr char kCauseRoleIsOwner[] =
    "'%1' is the owner's own role: the benches need a role of their own that may only insert "
    "and read.";
inline constexpr char kCauseRoleMissing[] =
    "the role %1 does not exist and %2 may not make roles: have the server's administrator "
    "make it (CREATE ROLE %1 NOLOGIN), then run the set-up again.";
inline constexpr char kCauseFileWithoutChain[] =
    "the file has schema version %1, which has no hash chain yet: Vantrel chains its rows the "
    "next time it opens the file.";
inline constexpr char kCauseNoEntry[] = "the journal has no entry %1.";
inline constexpr char kCauseCheckHasNoOutcome[] =
    "entry %1 is a verification check: it sent nothing, so it has no outcome.";
inline constexpr char kCauseCheckField[] =
    "the check's %1 \"%2\" is not one of %3; the verification code must give one of those.";
inline constexpr char kCauseCheckNumber[] =
    "the check's %1 %2 is outside %3; the verification code must give a number in that range.";
inline constexpr char kCauseNoReportTimes[] =
    "the report's run ends (%2) before it begins (%1); give an end after the beginning.";
inline constexpr char kCauseConnectionLost[] = "the connection to the database was lost.";
inline constexpr char kCauseNoWal[] = "the write-ahead log could not be turned on (%1).";

// Said once when records were found readable by other users and made private.
inline constexpr char kNarrowedFolder[] =
    "The records folder %1 could be read by other users; it is now private to you (mode 0700).";
inline constexpr char kNarrowedFile[] =
    "The records file %1 could be read by other users; it is now private to you (mode 0600).";

// Where an address came from.
inline constexpr char kFromEnvironment[] = "VANTREL_DATABASE";
inline constexpr char kFromSettings[] = "database/url in %1";

// How a database is named in problem texts.
inline constexpr char kSqliteFile[] = "the SQLite file %1";
inline constexpr char kPostgresDatabase[] = "the PostgreSQL database %1 on %2:%3 as %4";
inline constexpr char kYourLoginName[] = "your login name";

// What setting up the workshop database did.
inline constexpr char kSetupCreated[] = "Created the workshop schema (version %1) in %2.";
inline constexpr char kSetupMigrated[] =
    "Brought the workshop schema from version %1 to version %2 in %3.";
inline constexpr char kSetupUpToDate[] = "The workshop schema is at version %1 already in %2.";
inline constexpr char kSetupRoleCreated[] =
    "Created the role %1 without login: let each bench's login role join it (GRANT %1 TO "
    "bench_login).";
inline constexpr char kSetupRoleGranted[] =
    "The role %1 may insert and read the records; it cannot change, delete or truncate them, "
    "nor alter the tables or their triggers.";

// What checking the journal's chains found (journal verify, the journal window).
// The result of a check could not be kept for later: %1 why.
inline constexpr char kVerifyNotKept[] =
    "The result of the check could not be kept for 'vantrel-cli journal status': %1";
inline constexpr char kVerifyIntact[] = "Journal intact: %1 rows checked (%2 entries).";
inline constexpr char kVerifyChanged[] = "Journal changed: %1";
inline constexpr char kVerifyCheckedBefore[] = "The %1 rows before it match.";
inline constexpr char kVerifyHead[] = "Head of chain %1: seq %2, hash %3";
inline constexpr char kVerifyUnreadable[] = "The journal could not be checked: %1";
inline constexpr char kVerifyDamaged[] = "the database file is damaged (%1).";
inline constexpr char kVerifyInserted[] = "%1 was inserted: its place in the chain belongs to %2.";
inline constexpr char kVerifyOutside[] =
    "%1 is outside the chain: its place comes before rows already checked.";
inline constexpr char kVerifyMissing[] = "a row is missing at %1; the chain goes on with %2.";
inline constexpr char kVerifyFieldChanged[] = "%1 was changed: its fields do not match its hash.";
inline constexpr char kVerifyBrokenLink[] =
    "the link to %1 is broken: the row before it is not the row it was chained to (that row "
    "was replaced, or its hash recomputed).";
inline constexpr char kVerifyOtherChain[] =
    "%1 belongs to another chain than this file's own (%2): it was inserted.";
inline constexpr char kVerifyDiffersFromCopy[] =
    "%1 differs from the workshop's copy in %2: the chain was recomputed after a change.";
inline constexpr char kVerifyCopySays[] = " The workshop's copy differs in %1.";
inline constexpr char kVerifyCopyHolds[] = " The workshop's copy holds %1 there.";
inline constexpr char kVerifyCutOff[] =
    "the chain was cut off: the workshop's copy reaches seq %1, the local file only seq %2; "
    "%3 and the rows after it are gone.";
inline constexpr char kAnchorAgrees[] =
    "Anchor: the workshop database holds this chain up to seq %1 and agrees with it.";
inline constexpr char kAnchorDisagrees[] =
    "Anchor: the workshop database holds this chain up to seq %1 and does not agree with it.";
inline constexpr char kAnchorNoWorkshop[] =
    "No anchor: no workshop database is configured, so a cut-off tail or a chain recomputed "
    "after a change cannot be seen.";
inline constexpr char kAnchorUnreachable[] =
    "No anchor: %1 could not be read (%2), so a cut-off tail or a chain recomputed after a "
    "change cannot be seen.";
inline constexpr char kAnchorNoCopy[] =
    "No anchor yet: the workshop database holds no copy of this chain.";

} // namespace vantrel::records::text
