// vantrel-cli's command line: what each good line asks for, why each bad one is refused, and
// the frames each calibration command will send.

#include "cli/batchrun.h"
#include "cli/commandline.h"
#include "cli/plan.h"
#include "cli/subcommand.h"
#include "feedback/echo.h"
#include "link/commandset.h"
#include "link/portlist.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

// The subcommand as the summaries below name it: a flag without its dashes, a calibration by
// its last word, anything else by its words.
QString commandName(const Invocation& inv)
{
    // The name is the command's words joined by a space. It is empty for a subcommand that exists
    // only as a flag, which the next test relies on.
    const QString name = inv.command->name();
    // The flag's long form stands first in flags, so cutting two characters turns "--help" into
    // "help". The row for "-V" still expects "version" for the same reason: the summary takes the
    // command's first flag, not the one typed.
    if (name.isEmpty())
        return QString::fromLatin1(inv.command->flags[0]).mid(2);
    // "calibrate " is ten characters long, so "calibrate setup" becomes "setup". "database setup"
    // keeps both its words, which keeps the two setups apart in the comparisons of summary().
    if (name.startsWith(QLatin1String("calibrate ")))
        return name.mid(10);
    return name;
}

// Everything an invocation holds that the command uses, in one line.
QString summary(const Invocation& inv)
{
    // The branches below compare with this shortened name, so "setup" there means calibrate setup
    // only.
    const QString name = commandName(inv);
    QStringList parts{name};
    QStringList boards;
    // A board is written as it could be typed after --port: the port alone, or port=identity. A
    // board without an identity therefore shows no "=".
    for (const BoardPort& b : inv.boards)
        boards.append(b.identity.isEmpty() ? b.port : b.port + QLatin1Char('=') + b.identity);
    // These early returns leave out retries and boards, which play no part in the command. A null
    // helpFor stands for the program's own help, and summarises as plain "help".
    if (name == QLatin1String("help"))
        return inv.helpFor != nullptr ? name + QLatin1Char(' ') + inv.helpFor->name() : name;
    if (name == QLatin1String("version"))
        return name;
    // json and format are printed separately because --json sets both: "ports --json" gives "ports
    // json format=1", while "ports --format csv" gives "ports format=2".
    if (name == QLatin1String("ports"))
        return (inv.json ? QStringLiteral("ports json") : QStringLiteral("ports")) +
               QStringLiteral(" format=%1").arg(int(inv.format));
    // An empty database means none was named on the line, so "journal verify" alone summarises as
    // just its name.
    if (name == QLatin1String("journal verify"))
        return inv.database.isEmpty() ? name : name + QStringLiteral(" database=") + inv.database;
    if (name == QLatin1String("journal list")) {
        const records::JournalFilter& f = inv.journalFilter;
        // Times are printed in UTC with milliseconds, whatever offset was typed, so a row checks
        // the conversion too. "-" marks a bound that was not given, which differs from a bound at
        // the epoch.
        const auto utc = [](const std::optional<qint64>& ms) {
            return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).toString(Qt::ISODateWithMs)
                      : QStringLiteral("-");
        };
        // The five texts go in with one arg() call, which fills their places in a single pass, so
        // a "%1" inside a value is not taken for a place to fill. The format is a number and needs
        // a call of its own.
        return name + QStringLiteral(" board=%1 entry=%2 device=%3 since=%4 until=%5 format=%6")
                          .arg(f.boardIdentity.value_or(QStringLiteral("-")),
                               f.portEntry.value_or(QStringLiteral("-")),
                               f.devicePath.value_or(QStringLiteral("-")), utc(f.fromUtcMs),
                               utc(f.untilUtcMs))
                          .arg(int(inv.format));
    }
    if (name == QLatin1String("journal status"))
        return name + QStringLiteral(" format=%1").arg(int(inv.format));
    // The role is optional. Without --bench-role the line ends in "role=" with nothing after it.
    if (name == QLatin1String("database setup"))
        return name + QStringLiteral(" owner=%1 role=%2").arg(inv.owner, inv.benchRole);
    // The page is shown by its name and its number, so a row such as "basic/1" also checks the
    // mapping from one to the other. The interval is in milliseconds: 0.5 on the line is 500 here.
    if (name == QLatin1String("read")) {
        parts << QStringLiteral("page=%1/%2").arg(inv.pageName).arg(inv.pageId)
              << QStringLiteral("count=%1").arg(inv.count)
              << QStringLiteral("interval=%1").arg(inv.intervalMs)
              << QStringLiteral("format=%1").arg(int(inv.format));
    } else if (name == QLatin1String("setup")) {
        // Both settings are optional values and only the one that was given is printed. A mode of
        // 0 is a real choice (calibration), so the test is for presence, not for a value other
        // than zero.
        if (inv.pulseConstant)
            parts << QStringLiteral("pulse=%1").arg(*inv.pulseConstant);
        if (inv.workingMode)
            parts << QStringLiteral("mode=%1").arg(*inv.workingMode);
    } else if (name == QLatin1String("current-voltage")) {
        // The value is still the text that was typed: "0.5000" keeps its zeros here. It has to,
        // because planFor() later judges the length and the spelling of what was typed.
        parts << QStringLiteral("phase=%1 region=%2 channel=%3 value=%4")
                     .arg(inv.phase)
                     .arg(inv.region)
                     .arg(inv.channel)
                     .arg(inv.value);
    } else if (name == QLatin1String("apparent-power") || name == QLatin1String("phase-lag")) {
        // These two calibrations take the same three options, so they share one form; the name at
        // the head of the line tells them apart.
        parts << QStringLiteral("phase=%1 region=%2 value=%3")
                     .arg(inv.phase)
                     .arg(inv.region)
                     .arg(inv.value);
    } else if (name == QLatin1String("reset")) {
        // A reset that takes no phase or region, such as "reset all", leaves both at 0, which no
        // valid phase (1 to 3) or region (from 1) uses.
        parts << QStringLiteral("kind=%1 phase=%2 region=%3 yes=%4")
                     .arg(int(inv.reset))
                     .arg(inv.phase)
                     .arg(inv.region)
                     .arg(inv.yes);
    } else if (name == QLatin1String("clear-energy")) {
        parts << QStringLiteral("yes=%1").arg(inv.yes);
    }
    // For the commands that reach this point the format appears only when it is not text, which
    // keeps the common rows short. read is left out because its own branch has printed the format
    // already; without the test it would appear twice.
    if (name != QLatin1String("read") && inv.format != OutputFormat::Text)
        parts << QStringLiteral("format=%1").arg(int(inv.format));
    // The boards are joined with "|", not a space, because an identity may hold spaces, as "board
    // 1" in the ports file does.
    parts << QStringLiteral("retries=%1").arg(inv.retries)
          << QStringLiteral("boards=%1").arg(boards.join(QLatin1Char('|')));
    return parts.join(QLatin1Char(' '));
}

// A machine with one adapter that counts how often its ports are listed.
class CountingLister final : public PortLister {
public:
    // Each call hands out the same single adapter. Its path and description come back in the
    // messages that theSerialPortsAreListedOnceHoweverManyPortsFail() reads.
    QList<SerialPortDescription> ports() const override
    {
        ++m_calls;
        SerialPortDescription d;
        d.devicePath = QStringLiteral("/dev/ttyUSB0");
        d.description = QStringLiteral("FT232R USB UART");
        return {d};
    }
    int calls() const { return m_calls; }

private:
    // Mutable because the interface declares ports() const, while counting has to change the
    // object.
    mutable int m_calls = 0;
};

// Tells whether a text still holds a raw character of Unicode category Cc: the codes below 0x20,
// DELETE, and 0x80 to 0x9F. Direction marks, line separators and lone surrogates belong to other
// categories, so the echo rows check those by comparing the exact text.
bool holdsControlCharacters(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Builds the whole frame from a request's letter and payload and writes it as the tables do. A
// request of letter 0x41 without payload gives "FF 00 41 00 41 E0": two lead bytes, letter,
// payload length, check byte, end byte. The check byte is the exclusive or of the letter, the
// length and the payload.
QString hexFrame(const Request& r)
{
    return QString::fromLatin1(buildRequestFrame(r.letter, r.payload).toHex(' ').toUpper());
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills a
// table, and the slot of the same name without the ending then runs once for each row. Renaming
// one of a pair means renaming the other.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. If a check in it fails, Qt Test skips the rest, so no row runs
    // without its ports files.
    void initTestCase();
    void goodAndBadCommandLines_data();
    void goodAndBadCommandLines();
    void eachCommandPlansTheWindowsFrames_data();
    void eachCommandPlansTheWindowsFrames();
    void aValueTheWindowRefusesIsRefusedWithItsExplanation_data();
    void aValueTheWindowRefusesIsRefusedWithItsExplanation();
    void portsAndIdentitiesPassTheChecksOfTheSettingsAndTheWindow_data();
    void portsAndIdentitiesPassTheChecksOfTheSettingsAndTheWindow();
    void echoedValuesAreEscapedAndCutInTheMiddle_data();
    void echoedValuesAreEscapedAndCutInTheMiddle();
    void theSerialPortsAreListedOnceHoweverManyPortsFail();
    void everyCommandsHelpExplainsEachOptionItTakes();

private:
    // The directory and what the tests put in it are removed when the test object is destroyed.
    // The two paths below point into it.
    QTemporaryDir m_dir;
    QString m_portsFile;
    QString m_emptyPortsFile;
};

void CommandLineTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_portsFile = m_dir.filePath(QStringLiteral("ports.txt"));
    QFile f(m_portsFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file mixes what the reader has to cope with: a comment, an indented comment, an empty
    // line, an identity with a space in it, a port without identity, and spaces around a line. The
    // row "ports from a file" expects three boards from it: "/dev/ttyUSB0=board 1", "/dev/ttyUSB1"
    // and "COM6=B-3".
    f.write("# the bench\n/dev/ttyUSB0=board 1\n\n  # spare\n/dev/ttyUSB1\n COM6=B-3 \n");
    f.close();
    m_emptyPortsFile = m_dir.filePath(QStringLiteral("empty.txt"));
    QFile e(m_emptyPortsFile);
    QVERIFY(e.open(QIODevice::WriteOnly));
    // Only a comment and an empty line, so the file can be read but names no port.
    e.write("# nothing yet\n\n");
}

void CommandLineTest::goodAndBadCommandLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("good");
    // A good line: the invocation's summary. A bad one: a piece of the message.
    QTest::addColumn<QString>("expected");

    // good() and bad() differ only in the flag they store, and that flag decides how the last
    // column is used: compared whole for a good line, searched for in the error for a bad one.
    const auto good = [](const char* name, const char* line, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(line) << true << QString::fromUtf8(expected);
    };
    const auto bad = [](const char* name, const char* line, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(line) << false << QString::fromUtf8(expected);
    };

    good("help", "--help", "help");
    // Help is given even though the page and the last option are both wrong, so a user can add
    // --help to a line that does not work. The help is still the one for read, found from the
    // first word.
    good("help wins over anything", "read nonsense --help --bogus", "help read");
    good("short help", "-h", "help");
    good("version", "--version", "version");
    good("help of a command after it", "read --help", "help read");
    good("help of a command of a family", "calibrate setup --port COM1 -h", "help calibrate setup");
    // "calibrate" alone names a family and no single command, so there is no command help to show
    // and the program's help is given.
    good("help of a family without its second word", "calibrate --help", "help");
    good("help of an unknown word is the program's", "frobnicate --help", "help");
    good("the help subcommand", "help", "help");
    good("help COMMAND", "help journal list", "help journal list");
    good("help of a one-word command", "help link", "help link");
    good("short version", "-V", "version");
    good("version wins over a command", "link --port COM1 -V", "version");
    // The format numbers used from here on are the enumeration's values: 0 for text, 1 for JSON
    // and 2 for CSV.
    good("ports", "ports", "ports format=0");
    good("ports as JSON", "ports --json", "ports json format=1");
    // --json together with the same format by its long name is no contradiction. Together with
    // another format it is refused, as a row further down shows.
    good("ports as JSON twice over", "ports --json --format json", "ports json format=1");
    good("ports as CSV", "ports --format csv", "ports format=2");
    good("link as JSON", "link --port COM1 --format json", "link format=1 retries=2 boards=COM1");
    good("a calibration as CSV", "calibrate setup --port COM1 --mode normal --format=csv",
         "setup mode=1 format=2 retries=2 boards=COM1");
    good("link", "link --port COM1", "link retries=2 boards=COM1");
    // This row fixes the defaults: one reading, an interval of 1000 ms, text output and 2 retries.
    good("read, defaults", "read basic --port COM2",
         "read page=basic/1 count=1 interval=1000 format=0 retries=2 boards=COM2");
    good("read, every option",
         "read energy --port /dev/ttyUSB0 --count 60 --interval 0.5 "
         "--format csv --retries 0",
         "read page=energy/6 count=60 interval=500 format=2 retries=0 boards=/dev/ttyUSB0");
    good("read, option=value", "read harmonic-power --port=COM6 --interval=5 --format=json",
         "read page=harmonic-power/8 count=1 interval=5000 format=1 retries=2 boards=COM6");
    good("read every harmonics page", "read harmonics-c --port COM1",
         "read page=harmonics-c/4 count=1 interval=1000 format=0 retries=2 boards=COM1");
    // The interval is matched as a number, not as text: "2.0" is accepted as the choice 2 and
    // becomes 2000 ms.
    good("read, interval written 2.0", "read distortion --port COM1 --interval 2.0",
         "read page=distortion/5 count=1 interval=2000 format=0 retries=2 boards=COM1");
    // --board fills in only where a port has no identity of its own: COM1 keeps A-17, and
    // /dev/ttyUSB3 becomes "spare".
    good("several ports with identities and a default",
         "link --port COM1=A-17 --port /dev/ttyUSB3 --board spare",
         "link retries=2 boards=COM1=A-17|/dev/ttyUSB3=spare");
    // --ports-from and --port add up. Here the boards of the file come first, in the order of its
    // lines, then COM1.
    good("ports from a file", "link --ports-from @PORTS@ --port COM1",
         "link retries=2 boards=/dev/ttyUSB0=board 1|/dev/ttyUSB1|COM6=B-3|COM1");
    good("pulse constant", "calibrate setup --port COM1 --pulse-constant 3200",
         "setup pulse=3200 retries=2 boards=COM1");
    good("working mode", "calibrate setup --port COM1 --mode calibration",
         "setup mode=0 retries=2 boards=COM1");
    good("normal mode", "calibrate setup --port COM1 --mode normal",
         "setup mode=1 retries=2 boards=COM1");
    // For this command the region is a percentage and is stored by number: 10% as 1 and 100% as 2.
    // The channel is 0 for current and 1 for voltage, and phases A, B and C are 1, 2 and 3.
    good("current and voltage",
         "calibrate current-voltage --port COM1 --phase B --region 10% --channel current "
         "--standard 0.5000",
         "current-voltage phase=2 region=1 channel=0 value=0.5000 retries=2 boards=COM1");
    good("voltage at 100%",
         "calibrate current-voltage --port COM1 --phase C --region 100% --channel voltage "
         "--standard 220.00",
         "current-voltage phase=3 region=2 channel=1 value=220.00 retries=2 boards=COM1");
    // "-0.25" begins with a dash but follows an option that needs a value, so it is taken as that
    // value and not as an unknown option.
    good("a negative error rate",
         "calibrate apparent-power --port COM1 --phase A --region 7 "
         "--error -0.25",
         "apparent-power phase=1 region=7 value=-0.25 retries=2 boards=COM1");
    good("phase lag", "calibrate phase-lag --port COM2 --phase C --region 1 --error 0.1",
         "phase-lag phase=3 region=1 value=0.1 retries=2 boards=COM2");
    good("reset all", "reset all --port COM1 --yes",
         "reset kind=0 phase=0 region=0 yes=1 retries=2 boards=COM1");
    good("reset a region", "reset phase-lag --port COM1 --phase B --region 4 --yes",
         "reset kind=3 phase=2 region=4 yes=1 retries=2 boards=COM1");
    good("clear energy", "clear-energy --yes --port COM1",
         "clear-energy yes=1 retries=2 boards=COM1");
    good("verify the bench's journal", "journal verify", "journal verify");
    // The database is passed on as it was typed, be it an address or the path of a file.
    good("verify a workshop database", "journal verify --database postgresql://a@db/records",
         "journal verify database=postgresql://a@db/records");
    good("verify a file", "journal verify --database=/tmp/old.sqlite",
         "journal verify database=/tmp/old.sqlite");
    good("set the workshop up", "database setup --owner postgresql://owner@db/records",
         "database setup owner=postgresql://owner@db/records role=");
    good("set the workshop up with the benches' role",
         "database setup --bench-role benches --owner postgresql://owner@db/records",
         "database setup owner=postgresql://owner@db/records role=benches");

    bad("nothing", "", "no command given");
    // From here on the expected text is only a piece of the error, chosen to name the culprit. The
    // wording around it can change without touching the row.
    bad("help of an unknown command", "help frobnicate", "unknown command 'frobnicate'");
    bad("help of an unknown second word", "help calibrate energy", "unknown calibration 'energy'");
    bad("help of two commands", "help link read", "unexpected argument 'read'");
    bad("ports, --json and another format", "ports --json --format csv",
        "--json asks for --format json");
    // After a single dash each letter is a short option, so "-port" is refused at "-p" rather than
    // quietly read as "--port".
    bad("a single dash before a long name", "link -port COM1", "unknown option '-p'");
    bad("a short option no command takes", "link --port COM1 -x", "unknown option '-x'");
    bad("link, an unknown format", "link --port COM1 --format yaml",
        "--format 'yaml': expected text|json|csv");
    bad("unknown command", "calibrat --port COM1", "unknown command 'calibrat'");
    bad("unknown option", "link --port COM1 --verbose", "unknown option '--verbose'");
    bad("no port", "link", "'link' needs --port or --ports-from");
    bad("option without its value", "link --port", "--port needs a value");
    bad("flag with a value", "clear-energy --port COM1 --yes=no", "--yes takes no value");
    bad("option of another command", "link --port COM1 --count 2",
        "--count does not apply to 'link'");
    bad("read without page", "read --port COM1", "'read' needs a PAGE");
    bad("unknown page", "read voltages --port COM1", "unknown PAGE 'voltages'");
    bad("extra argument", "link now --port COM1", "unexpected argument 'now'");
    // A good line among the bad ones, placed beside its limit: 0 is the lowest count accepted and
    // means reading until interrupted, and the next row shows -1 refused.
    good("count zero: until interrupted", "read basic --port COM1 --count 0",
         "read page=basic/1 count=0 interval=1000 format=0 retries=2 boards=COM1");
    bad("count below zero", "read basic --port COM1 --count -1",
        "--count '-1': expected a whole number from 0 to 1000000");
    bad("count not a number", "read basic --port COM1 --count ten", "--count 'ten'");
    bad("interval not the window's", "read basic --port COM1 --interval 3",
        "--interval '3': expected 0.5|1|2|5");
    bad("unknown format", "read basic --port COM1 --format xml", "--format 'xml'");
    bad("retries below zero", "link --port COM1 --retries -1", "--retries '-1'");
    // A repeated option is an error, not a case of the last one winning. Only some options, such
    // as --port, may come more than once.
    bad("option twice", "read basic --port COM1 --count 2 --count 3", "--count is given twice");
    // The identity does not make the ports differ: COM1 and COM1=X are one port.
    bad("same port twice", "link --port COM1 --port COM1=X", "the port COM1 is given twice");
    // COM1 leads to /dev/ttyS0 because goodAndBadCommandLines() sets VANTREL_COM1 before it
    // parses. Without that setting this row would depend on the machine.
    bad("a COM name and its device", "link --port COM1 --port /dev/ttyS0",
        "the ports COM1 and /dev/ttyS0 are the same device (/dev/ttyS0): give each board once");
    bad("empty identity", "link --port COM1=", "an empty board identity in 'COM1='");
    bad("empty port", "link --port =X", "an empty port in '=X'");
    bad("ports file missing", "link --ports-from /nonexistent/ports", "--ports-from /nonexistent");
    bad("ports file without a port", "link --ports-from @EMPTY@", "no port in the file");
    // calibrate setup takes exactly one of the two settings. This row gives neither and the next
    // gives both, and both get the same message.
    bad("setup without a choice", "calibrate setup --port COM1",
        "either --pulse-constant or --mode");
    bad("setup with both", "calibrate setup --port COM1 --mode normal --pulse-constant 1",
        "either --pulse-constant or --mode");
    bad("unknown mode", "calibrate setup --port COM1 --mode fast", "--mode 'fast'");
    bad("unknown calibration", "calibrate energy --port COM1", "unknown calibration 'energy'");
    bad("calibrate alone", "calibrate --port COM1", "'calibrate' needs setup");
    // The message lists every missing option at once, so one attempt shows the user what to add.
    bad("missing options", "calibrate current-voltage --port COM1 --phase A",
        "'calibrate current-voltage' needs --region, --channel, --standard");
    // Each option is valid alone; the pair is refused because 10% calibrates the current only.
    bad("voltage at 10%",
        "calibrate current-voltage --port COM1 --phase A --region 10% --channel voltage "
        "--standard 22",
        "calibrates the current only");
    // For phase-lag and apparent-power the region is a number from 1 to 7. The row "region as a
    // percentage" shows that the form used by current-voltage is not accepted there.
    bad("region 8", "calibrate phase-lag --port COM1 --phase A --region 8 --error 0",
        "--region '8': expected a whole number from 1 to 7");
    bad("phase D", "calibrate phase-lag --port COM1 --phase D --region 1 --error 0",
        "--phase 'D': expected A|B|C");
    bad("region as a percentage",
        "calibrate apparent-power --port COM1 --phase A "
        "--region 100% --error 0",
        "--region '100%'");
    // A reset has to be confirmed with --yes, and the check is made while parsing, so no port has
    // been opened by then.
    bad("reset without --yes", "reset all --port COM1", "add --yes to send it. Nothing was sent.");
    bad("reset kind unknown", "reset everything --port COM1 --yes", "unknown reset 'everything'");
    bad("reset region needs phase and region", "reset apparent-power --port COM1 --yes",
        "'reset apparent-power' needs --phase, --region");
    // What applies depends on the kind of reset too: reset takes --region for phase-lag but not
    // for all, and the message names the kind.
    bad("reset all takes no region", "reset all --port COM1 --region 2 --yes",
        "--region does not apply to 'reset all'");
    bad("clear energy without --yes", "clear-energy --port COM1",
        "clear-energy erases the energy registers");
    good("list the journal", "journal list",
         "journal list board=- entry=- device=- since=- until=- format=0");
    // Two conversions are checked here. "com6" is matched without regard to case and stored as
    // COM6. Midnight at +01:00 is 23:00 UTC of the day before, and ".5" of a second is 500 ms,
    // hence 2026-03-01T23:00:00.500Z.
    good("list with every filter",
         "journal list --board B-1 --port com6 --since 2026-03-01T10:00Z --until "
         "2026-03-02T00:00:00.5+01:00 --format csv",
         "journal list board=B-1 entry=COM6 device=- since=2026-03-01T10:00:00.000Z "
         "until=2026-03-01T23:00:00.500Z format=2");
    // An absolute path filters by the device, while a COM name filters by the window's entry. One
    // option fills one of two fields, and the other stays unset.
    good("list by device", "journal list --port /dev/ttyUSB0 --format=json",
         "journal list board=- entry=- device=/dev/ttyUSB0 since=- until=- format=1");
    good("status", "journal status", "journal status format=0");
    good("status as JSON", "journal status --format json", "journal status format=1");
    bad("list, a COM name that is no entry", "journal list --port COM7",
        "the port 'COM7' is not one of the window's entries: give COM1, COM2 or COM6");
    bad("list, a relative path", "journal list --port ttyUSB0", "the port 'ttyUSB0' cannot be");
    // Several --port options are fine for link, but the journal filter holds a single port, so
    // here the second is refused.
    bad("list, two ports", "journal list --port COM1 --port COM2", "--port is given twice");
    bad("list, no such day", "journal list --since 2026-02-30",
        "--since '2026-02-30': there is no such day");
    // ISO 8601 has allowed 24:00 for the end of a day; this parser takes hours up to 23 only, so
    // the next day's 00:00 has to be written instead.
    bad("list, no such time", "journal list --until 2026-03-01T24:00", "no such time of day");
    bad("list, a word for a time", "journal list --since yesterday",
        "--since 'yesterday': expected a date or time in ISO 8601");
    bad("list, an hour alone", "journal list --since 2026-03-01T10", "expected a date or time");
    bad("list, an offset no clock uses", "journal list --since 2026-03-01T10:00+15:00",
        "not one a clock uses");
    // A date without a time is accepted in both bounds. The range is checked only once both are
    // known to be well formed.
    bad("list, until before since", "journal list --since 2026-03-02 --until 2026-03-01",
        "--until must be later than --since");
    bad("list, an unknown format", "journal list --format xml",
        "--format 'xml': expected text|json|csv");
    bad("list takes no count", "journal list --count 2",
        "--count does not apply to 'journal list'");
    // The choices differ between commands: journal status offers text and JSON, while journal list
    // also offers CSV.
    bad("status as CSV", "journal status --format csv", "--format 'csv': expected text|json");
    bad("a COM name that is no entry", "link --port COM7",
        "the port 'COM7' is not one of the window's entries: give COM1, COM2 or COM6");
    bad("journal alone", "journal", "'journal' needs list, verify or status");
    bad("journal, another word", "journal check",
        "unknown journal 'check': expected list, verify or status");
    bad("verify takes no port", "journal verify --port COM1",
        "--port does not apply to 'journal verify'");
    // "--database=" with nothing after it counts as a missing value. Otherwise it would look the
    // same as leaving the option out, which verifies the bench's own journal.
    bad("verify, an empty database", "journal verify --database=", "--database needs a value");
    bad("database alone", "database", "'database' needs setup");
    bad("setup without its owner", "database setup --bench-role b",
        "'database setup' needs --owner");
    bad("setup, an empty role",
        "database setup --owner postgresql://o@db/r --bench-role=", "--bench-role needs a value");
    bad("a board option for setup", "database setup --owner postgresql://o@db/r --yes",
        "--yes does not apply to 'database setup'");
}

void CommandLineTest::goodAndBadCommandLines()
{
    QFETCH(QString, line);
    QFETCH(bool, good);
    QFETCH(QString, expected);
    QStringList args{QStringLiteral("vantrel-cli")};
    // The line is cut at spaces with no quoting, so no value in these rows can hold a space.
    // Skipping empty parts makes the empty line a call with the program name only. The file names
    // are put in after the cut, so a temporary path with a space in it stays one argument.
    for (QString a : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        a.replace(QLatin1String("@PORTS@"), m_portsFile);
        a.replace(QLatin1String("@EMPTY@"), m_emptyPortsFile);
        args.append(a);
    }
    // Set before parsing, since that is when COM1 is resolved to its device. The variable belongs
    // to the process and stays set for the tests that follow.
    qputenv("VANTREL_COM1", "/dev/ttyS0");
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (good) {
        // The check comes before the dereference below and shows the parser's error when a line
        // that should pass is refused.
        QVERIFY2(parsed.invocation.has_value(), qPrintable(parsed.error));
        QCOMPARE(summary(*parsed.invocation), expected);
    } else {
        QVERIFY(!parsed.invocation.has_value());
        QVERIFY2(parsed.error.contains(expected), qPrintable(parsed.error));
    }
}

void CommandLineTest::eachCommandPlansTheWindowsFrames_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("frames");
    // One number for each frame. -1 marks an ordinary step; any other number is the index of the
    // step that, once sent, makes this one due even if a step between them fails.
    QTest::addColumn<QList<int>>("dueOnceSent");

    QTest::newRow("link check") << "link --port COM1" << QStringList{"FF 00 41 00 41 E0"}
                                << QList<int>{-1};
    // The payload is 1600 as two bytes, low byte first: 1600 is 0x0640, sent as 40 06. The check
    // byte is 67 ^ 02 ^ 40 ^ 06 = 23.
    QTest::newRow("pulse constant 1600")
        << "calibrate setup --port COM1 --pulse-constant 1600"
        << QStringList{"FF 00 67 02 40 06 23 E0"} << QList<int>{-1};
    // 1600.5 lies halfway between two whole numbers and goes to the even one, 1600, so the frame
    // equals the one above. Rounding halves up would send 41 06.
    QTest::newRow("pulse constant rounded half to even")
        << "calibrate setup --port COM1 --pulse-constant 1600.5"
        << QStringList{"FF 00 67 02 40 06 23 E0"} << QList<int>{-1};
    QTest::newRow("calibration mode") << "calibrate setup --port COM1 --mode calibration"
                                      << QStringList{"FF 00 68 02 00 00 6A E0"} << QList<int>{-1};
    // The payload is phase 1, region 2, channel 1, then the value as a 32-bit float, low byte
    // first: 220 is 0x435C0000, sent as 00 00 5C 43.
    QTest::newRow("voltage, phase A, 100%")
        << "calibrate current-voltage --port COM1 --phase A --region 100% --channel voltage "
           "--standard 220.00"
        << QStringList{"FF 00 62 07 01 02 01 00 00 5C 43 78 E0"} << QList<int>{-1};
    QTest::newRow("current, phase C, 10%")
        << "calibrate current-voltage --port COM1 --phase C --region 10% --channel current "
           "--standard 0.5"
        << QStringList{"FF 00 62 07 03 01 00 00 00 00 3F 58 E0"} << QList<int>{-1};
    // The leaving frame is tied to step 0, the entering one: once the meter has been told to
    // enter, it must be told to leave, even if the error rate in between fails. -0.25 is
    // 0xBE800000, sent as 00 00 80 BE.
    QTest::newRow("apparent power: enter, error rate, leave")
        << "calibrate apparent-power --port COM1 --phase A --region 1 --error -0.25"
        << QStringList{"FF 00 65 02 01 01 67 E0", "FF 00 64 06 01 01 00 00 80 BE 5C E0",
                       "FF 00 65 02 00 00 67 E0"}
        << QList<int>{-1, -1, 0};
    // The entering frame names phase 1 although phase B is calibrated; B shows up as 02 in the
    // second frame. 0.1 is sent as 0x3DCCCCCC, cut off toward zero, where rounding to the nearest
    // float would end in CD. No leaving frame follows.
    QTest::newRow("phase lag enters for phase A whatever the phase")
        << "calibrate phase-lag --port COM1 --phase B --region 3 --error 0.1"
        << QStringList{"FF 00 65 02 01 00 66 E0", "FF 00 63 06 02 03 CC CC CC 3D 95 E0"}
        << QList<int>{-1, -1};
    QTest::newRow("reset all") << "reset all --port COM1 --yes"
                               << QStringList{"FF 00 66 04 55 00 00 00 37 E0"} << QList<int>{-1};
    // The first byte of a reset's payload selects the kind: 55 for everything, A1 for current and
    // voltage, A2 for apparent power and A3 for phase lag. The first two carry zeros in the other
    // places.
    QTest::newRow("reset current and voltage")
        << "reset current-voltage --port COM1 --yes" << QStringList{"FF 00 66 04 A1 00 00 00 C3 E0"}
        << QList<int>{-1};
    // As the window: its opening enters for phase A, "Reset Initial Value", then "Close Window"
    // leaves, even after a failed reset.
    QTest::newRow("reset apparent power, phase B, region 2")
        << "reset apparent-power --port COM1 --phase B --region 2 --yes"
        << QStringList{"FF 00 65 02 01 01 67 E0", "FF 00 66 04 A2 A2 A2 00 C0 E0",
                       "FF 00 65 02 00 00 67 E0"}
        << QList<int>{-1, -1, 0};
    // The phase lag window enters for phase A when it opens and sends nothing when it closes.
    QTest::newRow("reset phase lag, phase C, region 7")
        << "reset phase-lag --port COM1 --phase C --region 7 --yes"
        << QStringList{"FF 00 65 02 01 00 66 E0", "FF 00 66 04 A3 A3 A7 00 C5 E0"}
        << QList<int>{-1, -1};
    QTest::newRow("clear energy") << "clear-energy --port COM1 --yes"
                                  << QStringList{"FF 00 48 00 48 E0"} << QList<int>{-1};
}

void CommandLineTest::eachCommandPlansTheWindowsFrames()
{
    QFETCH(QString, line);
    QFETCH(QStringList, frames);
    QFETCH(QList<int>, dueOnceSent);
    // This split keeps empty parts, unlike the one in goodAndBadCommandLines(), so a double space
    // in a row would pass an empty argument to the parser.
    const ParsedCommandLine parsed =
        parseCommandLine(QStringList{QStringLiteral("vantrel-cli")} + line.split(QLatin1Char(' ')));
    QVERIFY2(parsed.invocation.has_value(), qPrintable(parsed.error));
    // The plan is worked out from the invocation alone, so the frames can be checked without a
    // port or a meter.
    const Plan plan = planFor(*parsed.invocation);
    // Checked before the frames, so a refused value shows its explanation instead of an empty list
    // that differs from the expected one.
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    QStringList planned;
    QList<int> due;
    // Frames and due marks are gathered into two parallel lists, so the number of steps and their
    // order are compared along with their contents.
    for (const Step& s : plan.steps) {
        planned.append(hexFrame(s.request));
        due.append(s.dueOnceSent);
    }
    QCOMPARE(planned, frames);
    QCOMPARE(due, dueOnceSent);
}

void CommandLineTest::aValueTheWindowRefusesIsRefusedWithItsExplanation_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("explanation");
    // "220.001" has 7 characters where the entry takes 6. It is the text's length that is refused,
    // not the size of the number.
    QTest::newRow("a standard value longer than its entry")
        << "calibrate current-voltage --port COM1 --phase A --region 100% --channel voltage "
           "--standard 220.001"
        << "Invalid Standard Meter Value: The entry \"Standard Meter Value\" holds \"220.001\", "
           "which is longer than the 6 characters the entry takes.";
    // "1e3" would be 1000 to many number parsers, but the entry does not take exponents, and the
    // command line follows the entry.
    QTest::newRow("an exponent")
        << "calibrate apparent-power --port COM1 --phase A --region 1 --error 1e3"
        << "Invalid Error Rate: The entry \"Error Rate\" holds \"1e3\", which is not a number.";
    // The number is well formed but above 32767. The explanation then goes on with the range,
    // after an empty line.
    QTest::newRow("a pulse constant out of range")
        << "calibrate setup --port COM1 --pulse-constant 40000"
        << "Invalid Pulse Constant: The entry \"Pulse Constant\" holds 40000, which is outside "
           "the range the meter takes.\n\nType a whole number from 0 to 32767";
    // The row stops at "outside the range" and leaves the limits that follow unchecked, which the
    // comparison by beginning allows.
    QTest::newRow("a phase error the meter cannot encode")
        << "calibrate phase-lag --port COM1 --phase A --region 1 --error 33554432"
        << "Invalid Error: The entry \"Error\" holds 33554432, which is outside the range";
}

void CommandLineTest::aValueTheWindowRefusesIsRefusedWithItsExplanation()
{
    QFETCH(QString, line);
    QFETCH(QString, explanation);
    const ParsedCommandLine parsed =
        parseCommandLine(QStringList{QStringLiteral("vantrel-cli")} + line.split(QLatin1Char(' ')));
    // These lines parse without error. The values are judged only by planFor(), so a refusal here
    // is a property of the plan and not of the command line.
    QVERIFY2(parsed.invocation.has_value(), qPrintable(parsed.error));
    const Plan plan = planFor(*parsed.invocation);
    // A refused plan must hold no steps at all, not even an entering frame, or the closing words
    // "Nothing was sent." would not hold.
    QVERIFY(plan.steps.empty());
    QVERIFY2(plan.refusal.startsWith(explanation), qPrintable(plan.refusal));
    QVERIFY2(plan.refusal.endsWith(QLatin1String("Nothing was sent.")), qPrintable(plan.refusal));
}

void CommandLineTest::portsAndIdentitiesPassTheChecksOfTheSettingsAndTheWindow_data()
{
    QTest::addColumn<QStringList>("args");     // after the program name; @FILE@: the file below
    QTest::addColumn<QByteArray>("portsFile"); // null: none
    QTest::addColumn<QString>("expected");     // the message whole (@FILE@ as above); empty: good
    QTest::addColumn<int>("boards");           // for a good line

    const QString missing = m_dir.filePath(QStringLiteral("no-such-device"));
    const QString link = m_dir.filePath(QStringLiteral("null-link"));
    // Makes a symbolic link in the temporary directory that leads to /dev/null, a device that
    // exists on the platforms with such paths. The row "a link and the device it leads to" uses
    // it.
    QFile::link(QStringLiteral("/dev/null"), link);
    // An empty list {} given for the file makes a null byte array, which the test reads as "write
    // no file". An empty expected text marks a good line, and only then does the number of boards
    // count.
    const auto row = [](const char* name, QStringList args, QByteArray file, QString expected,
                        int boards = 0) {
        QTest::newRow(name) << args << file << expected << boards;
    };
    // One port more than a run accepts, each with its own path so that the check for duplicates
    // does not strike first.
    QByteArray manyPorts;
    for (int i = 1; i <= 257; ++i)
        manyPorts += "/dev/bench/port-" + QByteArray::number(i) + '\n';
    // Exactly as many as a run accepts, this time with identities, so the limit is shown from both
    // sides.
    QByteArray allowedPorts;
    for (int i = 1; i <= 256; ++i)
        allowedPorts +=
            "/dev/bench/port-" + QByteArray::number(i) + "=B" + QByteArray::number(i) + '\n';

    row("a relative path", {"link", "--port", "ttyUSB0"}, {},
        "the port 'ttyUSB0' cannot be a device: it is not an absolute path. Give COM1, COM2, COM6 "
        "or the full path of the device");
    // The message shows the escape character as \x1B and not raw, since printing it raw would let
    // the path steer the terminal.
    row("an escape sequence in the path", {"link", "--port", "/dev/tty\x1b[2JUSB0"}, {},
        "the port '/dev/tty\\x1B[2JUSB0' cannot be a device: it holds control characters. Give "
        "COM1, COM2, COM6 or the full path of the device");
    // The slash and 4096 letters make 4097 bytes, one too many. The echo in the message is cut to
    // 80 characters: the slash and 38 letters, an ellipsis, and the last 40.
    row("a path past 4096 bytes", {"link", "--port", "/" + QString(4096, 'a')}, {},
        "the port '/" + QString(38, 'a') + QChar(0x2026) + QString(40, 'a') +
            "' cannot be a device: it is longer than 4096 bytes. Give COM1, COM2, COM6 or the full "
            "path of the device");
    row("a path of 4096 bytes", {"link", "--port", "/" + QString(4095, 'a')}, {}, {}, 1);
    // The length is given because the text holds a NUL, at which a plain C string would end: 10 +
    // 1 + 10 + 1 = 22 bytes. The path is refused whole, not shortened to the part before the NUL.
    row("a NUL in a ports file", {"link", "--ports-from", "@FILE@"},
        QByteArray("/tmp/meter\0/dev/ttyS0\n", 22),
        "--ports-from @FILE@, line 1: the port '/tmp/meter\\x00/dev/ttyS0' cannot be a device: it "
        "holds control characters. Give COM1, COM2, COM6 or the full path of the device");
    // The literal is in two pieces so that the E after \x7f is not read as a further hex digit. Of
    // the 16 bytes the first 10 come before the line feed, and only that first line is reported.
    row("a binary ports file", {"link", "--ports-from", "@FILE@"},
        QByteArray("\x7f"
                   "ELF\x02\x01\x01\0\0\0\n\x03\0>\0",
                   16),
        "--ports-from @FILE@, line 1: the port '\\x7FELF\\x02\\x01\\x01\\x00\\x00\\x00' cannot be "
        "a "
        "device: it holds control characters. Give COM1, COM2, COM6 or the full path of the "
        "device");
    // Bytes that cannot be decoded are reported by line number alone, without echoing them. The
    // comment line above counts, so the line is 2.
    row("a ports file that is not UTF-8", {"link", "--ports-from", "@FILE@"},
        QByteArray("# bench\n/dev/tty\xff\xfeUSB0\n"),
        "--ports-from @FILE@: line 2 is not UTF-8 text");
    // The slash and 8192 letters are 8193 bytes. The limit on the line is met before the shorter
    // one on paths, so the message speaks of the line.
    row("a line past 8192 bytes", {"link", "--ports-from", "@FILE@"},
        "/" + QByteArray(8192, 'a') + '\n',
        "--ports-from @FILE@: line 1 is longer than 8192 bytes");
    // One byte over the limit and nothing but empty lines. The answer is about the size and not
    // "no port in the file", so the size is judged first.
    row("a ports file past 1 MiB", {"link", "--ports-from", "@FILE@"},
        QByteArray(1024 * 1024 + 1, '\n'),
        "--ports-from @FILE@: it is longer than 1048576 bytes, more than any list of ports");
    row("257 ports", {"link", "--ports-from", "@FILE@"}, manyPorts,
        "--ports-from @FILE@, line 257: more than 256 ports: one run talks to at most 256 boards");
    row("256 ports", {"link", "--ports-from", "@FILE@"}, allowedPorts, {}, 256);
    // The file alone is within the limit; the extra port from the command line breaks it. The
    // total is what counts, and the message names no file line because the last port did not come
    // from one.
    row("256 ports and one more", {"link", "--ports-from", "@FILE@", "--port", "/dev/ttyUSB9"},
        allowedPorts, "more than 256 ports: one run talks to at most 256 boards");
    row("an identity of 200 characters",
        {"link", "--port", "/dev/ttyUSB0", "--board", QString(200, 'B')}, {}, {}, 1);
    row("an identity of 201 characters",
        {"link", "--port", "/dev/ttyUSB0", "--board", QString(201, 'B')}, {},
        "the board identity '" + QString(39, 'B') + QChar(0x2026) + QString(40, 'B') +
            "' cannot be recorded: it is longer than 200 characters. An identity has at most 200 "
            "characters and no control characters, as the window takes it");
    // An identity of any length is quoted in at most 80 characters, so the message is the same as
    // for 201.
    row("an identity of 100,000 characters",
        {"link", "--port", "/dev/ttyUSB0", "--board", QString(100000, 'B')}, {},
        "the board identity '" + QString(39, 'B') + QChar(0x2026) + QString(40, 'B') +
            "' cannot be recorded: it is longer than 200 characters. An identity has at most 200 "
            "characters and no control characters, as the window takes it");
    row("a line break in the identity", {"link", "--port", "/dev/ttyUSB0", "--board", "A-7\nB-8"},
        {},
        "the board identity 'A-7\\nB-8' cannot be recorded: it holds control characters. An "
        "identity has at most 200 characters and no control characters, as the window takes it");
    // The literal is split after \x07 because B is a hex digit and would otherwise become part of
    // the escape.
    row("a control character in an identity of the file", {"link", "--ports-from", "@FILE@"},
        QByteArray("/dev/ttyUSB0=A\x07"
                   "B\n"),
        "--ports-from @FILE@, line 1: the board identity 'A\\x07B' cannot be recorded: it holds "
        "control characters. An identity has at most 200 characters and no control characters, "
        "as the window takes it");
    // Ports are compared by the device they lead to, not by their spelling. The message gives both
    // as typed and the shared device in brackets.
    row("a link and the device it leads to", {"link", "--port", "/dev/null", "--port", link}, {},
        "the ports /dev/null and " + link +
            " are the same device (/dev/null): give each board "
            "once");
    row("one device spelt two ways", {"link", "--port", "/dev/null", "--port", "/dev/./null=X"}, {},
        "the ports /dev/null and /dev/./null are the same device (/dev/null): give each board "
        "once");
    // Devices that do not exist are accepted while parsing, because an adapter may be plugged in
    // later; opening the port is what reports them. Two different missing paths stay two boards.
    row("two missing devices", {"link", "--port", missing, "--port", missing + "2"}, {}, {}, 2);
    // A missing path cannot be resolved through the file system, yet "/./" is still reduced, so
    // the two spellings are recognised as one device.
    row("one missing device twice, spelt two ways",
        {"link", "--port", missing, "--port", m_dir.path() + "/./no-such-device"}, {},
        "the ports " + missing + " and " + m_dir.path() +
            "/./no-such-device are the same device (" + missing + "): give each board once");
}

void CommandLineTest::portsAndIdentitiesPassTheChecksOfTheSettingsAndTheWindow()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, portsFile);
    QFETCH(QString, expected);
    QFETCH(int, boards);
    const QString file = m_dir.filePath(QStringLiteral("given-ports.txt"));
    // Null and empty differ here: null leaves the file alone, while an empty array would write an
    // empty file. The rows share one file name, so each row that writes truncates what the row
    // before left. The block also closes the file, which flushes it before parsing.
    if (!portsFile.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(portsFile), portsFile.size());
    }
    for (QString& a : args)
        a.replace(QLatin1String("@FILE@"), file);
    const ParsedCommandLine parsed =
        parseCommandLine(QStringList{QStringLiteral("vantrel-cli")} + args);
    // A good line is checked by its number of boards only; the goodAndBadCommandLines() table
    // covers the contents.
    if (expected.isEmpty()) {
        QVERIFY2(parsed.invocation.has_value(), qPrintable(parsed.error));
        QCOMPARE(int(parsed.invocation->boards.size()), boards);
        return;
    }
    QVERIFY(!parsed.invocation.has_value());
    // The message is compared whole, with the real file name put in. The copy is needed because
    // replace() changes the text it is called on.
    QCOMPARE(parsed.error, QString(expected).replace(QLatin1String("@FILE@"), file));
    // Several rows pass raw control characters in; none of them may reach the message unescaped.
    QVERIFY(!holdsControlCharacters(parsed.error));
}

void CommandLineTest::echoedValuesAreEscapedAndCutInTheMiddle_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("echoed");
    QTest::newRow("plain") << "/dev/ttyUSB0"
                           << "/dev/ttyUSB0";
    QTest::newRow("80 characters") << QString(80, 'x') << QString(80, 'x');
    // 81 characters are cut to 39, an ellipsis and 40, which makes 80 again. The text at exactly
    // 80, in the row above, stays whole.
    QTest::newRow("81 characters, the end kept")
        << QString(41, 'a') + QString(40, 'z')
        << QString(39, 'a') + QChar(0x2026) + QString(40, 'z');
    // Shows why the middle is dropped: names like this differ near the end, in the serial number
    // and the port, and the cut keeps both.
    QTest::newRow("a by-id name past 80 characters")
        << "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_Controller_"
           "4a3b2c1d0e-if00-port0"
        << "/dev/serial/by-id/usb-Silicon_Labs_CP21" + QString(QChar(0x2026)) +
               "_Bridge_Controller_4a3b2c1d0e-if00-port0";
    // The value is split after \x07 because c is a hex digit. Control characters become \x and two
    // digits, and the printable rest of a terminal sequence stays readable.
    QTest::newRow("escape, bell, delete") << "a\x1b[31mb\x07"
                                             "c\x7f"
                                          << "a\\x1B[31mb\\x07c\\x7F";
    QTest::newRow("tab, line feed, carriage return") << "a\tb\nc\rd"
                                                     << "a\\tb\\nc\\rd";
    QTest::newRow("a C1 control") << QString::fromUtf8("a\u009bb") << "a\\x9Bb";
    QTest::newRow("a right-to-left override")
        << QString::fromUtf8("a\u202Egnp.exe") << "a\\u{202E}gnp.exe";
    QTest::newRow("a line separator") << QString::fromUtf8("a\u2028b") << "a\\u{2028}b";
    QTest::newRow("a lone surrogate") << QString(QChar(0xD800)) + "x"
                                      << "\\u{D800}x";
    // The plug sign is stored as two surrogates. As a proper pair it is kept, unlike the lone
    // surrogate in the row above.
    QTest::newRow("letters of other scripts kept")
        << QString::fromUtf8("Prüfstand 计量板 №7 🔌") << QString::fromUtf8("Prüfstand 计量板 №7 🔌");
    // The expected text for this row is built in the test function, which finds the row by its
    // name. Renaming the row means changing the name there as well.
    QTest::newRow("escapes are never split by the cut")
        << QString(60, QChar(0x1B)) << QString(9, 'x');
}

void CommandLineTest::echoedValuesAreEscapedAndCutInTheMiddle()
{
    QFETCH(QString, value);
    QFETCH(QString, echoed);
    const QString got = echo(value);
    // Each of the 60 characters becomes four, 240 in total. The 39 places before the ellipsis hold
    // nine whole escapes (36), as a tenth would need 40; the 40 places after it hold ten.
    if (QTest::currentDataTag() == QByteArray("escapes are never split by the cut")) {
        // Whole escapes either side of the ellipsis: 9 * 4 + 1 + 10 * 4 = 77 characters.
        QCOMPARE(got, QString(9, 'x').replace(QLatin1String("x"), QLatin1String("\\x1B")) +
                          QChar(0x2026) +
                          QString(10, 'x').replace(QLatin1String("x"), QLatin1String("\\x1B")));
        return;
    }
    QCOMPARE(got, echoed);
    // The limit applies to the result, after escaping, so a value that grows through its escapes
    // is still held to it.
    QVERIFY(got.size() <= kLongestEcho);
    QVERIFY(!holdsControlCharacters(got));
}

void CommandLineTest::theSerialPortsAreListedOnceHoweverManyPortsFail()
{
    QStringList args{QStringLiteral("vantrel-cli"), QStringLiteral("link")};
    // 256 ports, as many as one run accepts, each a path that does not exist in the temporary
    // directory. They differ, so parsing lets them through and every one of them fails at opening.
    for (int i = 1; i <= 256; ++i)
        args << QStringLiteral("--port") << m_dir.filePath(QStringLiteral("gone-%1").arg(i));
    const ParsedCommandLine parsed = parseCommandLine(args);
    QVERIFY2(parsed.invocation.has_value(), qPrintable(parsed.error));

    QByteArray out;
    QByteArray err;
    QBuffer outBuffer(&out);
    QBuffer errBuffer(&err);
    QVERIFY(outBuffer.open(QIODevice::WriteOnly));
    QVERIFY(errBuffer.open(QIODevice::WriteOnly));
    // The run is given pointers to the lister and the two buffers. They are declared before it and
    // so are destroyed after it.
    CountingLister lister;
    Environment env;
    env.out = &outBuffer;
    env.err = &errBuffer;
    env.lister = &lister;
    BatchRun run(*parsed.invocation, std::move(env));
    // The spy is connected before start(), so the signal cannot slip by unseen.
    QSignalSpy finished(&run, &BatchRun::finished);
    run.start();
    // Waits in an event loop, which the run needs to get on with its work, for up to 30 seconds.
    // It returns false if no signal arrives in that time.
    QVERIFY(finished.wait(30000));
    // The signal's first argument is the exit code of the whole run.
    QCOMPARE(finished.first().first().toInt(), int(exitcode::kPortNotOpened));
    // The point of the test: 256 failures share one listing. Listing again for each failure would
    // give 256 here.
    QCOMPARE(lister.calls(), 1);
    const QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for each port, so sharing the listing must not merge or drop messages.
    QCOMPARE(lines.size(), 256);
    // Each message carries the list of ports present, as if it had been made for that port alone.
    for (const QString& line : lines)
        QVERIFY2(
            line.endsWith(QLatin1String("Serial ports present: /dev/ttyUSB0 (FT232R USB UART).")),
            qPrintable(line));
}

void CommandLineTest::everyCommandsHelpExplainsEachOptionItTakes()
{
    // Finds long options in a usage text. The class has no digits or capitals, so an option named
    // with either would be cut short here.
    static const QRegularExpression optionInUsage(QStringLiteral("--[a-z-]+"));
    int commands = 0;
    for (const Subcommand* command : subcommands()) {
        // Entries without words are reached by a flag alone, such as --version, and have no
        // command help to check.
        if (command->words[0] == nullptr)
            continue;
        ++commands;
        const QString name = command->name();
        const QString help = QString::fromUtf8(commandHelp(*command));
        QVERIFY2(help.startsWith(QStringLiteral("Usage:\n") + QString::fromUtf8(command->usage)),
                 qPrintable(name));
        QVERIFY2(qstrlen(command->about) > 0, qPrintable(name));
        QVERIFY2(help.contains(QLatin1String("Exit codes:")), qPrintable(name));
        std::vector<Option> taken(command->options.begin(), command->options.end());
        // Options that commands working on boards have in common are kept in one list outside the
        // command. They are added here because the help has to explain them as well.
        if (command->target == Target::Boards)
            taken.insert(taken.end(), kBoardOptions.begin(), kBoardOptions.end());
        for (const Option& o : taken) {
            QVERIFY2(qstrlen(o.text) > 0,
                     qPrintable(name + QLatin1Char(' ') + QLatin1String(o.name)));
            // Its line: the option, what it takes, then the first words of its text.
            QString head = QStringLiteral("\n  ") + QLatin1String(o.name);
            // A null value marks a flag such as --yes, whose line goes straight on to its
            // explanation. For the others the value's placeholder must follow the name after one
            // space.
            if (o.value != nullptr)
                head += QLatin1Char(' ') + QLatin1String(o.value);
            QVERIFY2(help.contains(head), qPrintable(name + QLatin1String(": ") + head));
            // Takes the first two words only, so a line break further on in the explanation does
            // not matter.
            const QString firstWords = QString::fromUtf8(o.text).section(QLatin1Char(' '), 0, 1);
            QVERIFY2(help.contains(firstWords),
                     qPrintable(name + QLatin1String(": ") + firstWords));
        }
        // Every option its usage names is one it takes, and its parser knows it.
        auto it = optionInUsage.globalMatch(QString::fromUtf8(command->usage));
        // The other direction: the loop above goes from options to help, this one from the usage
        // text to the options. An option removed from a command but left in its usage is caught
        // here.
        while (it.hasNext()) {
            const QString option = it.next().captured();
            QVERIFY2(command->option(option) != nullptr,
                     qPrintable(name + QLatin1String(" names ") + option));
        }
    }
    // Without this floor the loop would pass if subcommands() came back empty or every entry were
    // skipped. It is a minimum, so adding a command needs no change here.
    QVERIFY(commands >= 13);
}

// The main function made here uses a core application without a display, which still provides the
// event loop that the run of 256 ports waits in.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_clicommandline.moc"
