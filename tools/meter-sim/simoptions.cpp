/*
 * Turns the simulator's command line into a checked SimOptions, or into an error text, a help
 * request or a version request. One table, kOptions, feeds both the parser and the help, so
 * parsing and help text know the same options. parseSimOptions() lets Qt split the arguments, then
 * converts and range-checks the values itself, stopping at the first bad one. It neither prints
 * nor exits: the caller acts on the ParsedOptions it gets.
 */
#include "simoptions.h"

#include <QCommandLineParser>

#include <cmath>

namespace vantrel::sim {

namespace {

// Shown above the option list. The figures in it are plain text, tied to nothing in the code, so
// they must be edited by hand when the simulated behaviour changes. Keep it within Latin-1,
// because it is read with fromLatin1.
const char* const kDescription =
    R"(The simulated three-phase meter: opens a pseudo-terminal, prints its device path as the
first line on stdout and answers every request frame with one reply frame, at the line rate of
19200 baud.

The source it measures is stable: 220 V at 50 Hz and the --currents at the --angles, each
quantity wandering by at most 0.05 % (--steady: not at all). The meter has errors of its own,
fixed by --seed: each phase reads voltage, current and apparent power a few tenths of a percent
high or low, and its angle 0.05 to 0.2 degree off. Calibration removes them: after a
current/voltage calibration the next poll shows the standard value typed (within the wander),
and an apparent power or phase lag calibration with the figure the log's accuracy line gives
brings that reading to the source's. --accurate makes a meter without errors.)";

// Shown after the option list; the newline it opens with sets it apart. It also documents the log
// and count formats, so a change to what the meter logs belongs here too.
const char* const kEpilogue = R"(
Faults: each of --no-reply, --bad-checksum, --stray-byte, --late and --split takes
  RATE      a probability per reply from 0 to 1 (0.02 = one reply in fifty), or
  count:N   the next N replies.
They combine: one reply can be late, split and carry a wrong checksum. A reply that is not sent
gets no other fault. --seed makes a run repeatable.
  --no-reply      the request gets no reply at all
  --bad-checksum  the reply's checksum byte is wrong
  --stray-byte    one extra byte follows the end byte, in the same burst
  --late          the reply starts 1.2 s after the request
  --split         the reply comes in 2 to 4 pieces, all within 100 ms
  --hangup-after  after the Nth reply the meter answers nothing more, and 700 ms later closes
                  the line: the program sees it hung up

Log (stderr, or --log FILE):
  rx FF 00 42 00 42 E0          a request frame
  rx junk 12 34                 bytes that belong to no request frame
  tx FF 00 43 00 ... E0         a reply, byte for byte as it went on the line
  tx FF ... E0 [late split=3]   the same with the faults it carries
  tx none [no-reply]            a request left unanswered on purpose
  tx none [hanging up]          a request that came after the last reply before a hangup
  note done: ... / note refused: ...   what a calibration or setting request did
  state ...                     the calibration registers after every change
  accuracy A region 6: voltage +0.231% current -0.118% apparent-power +0.402% phase-lag -0.098%
      (source 220 V, 5 A, 25 deg)
                                per phase, at the start and after every change: how far each
                                reading is off the source, as a reference standard would find
                                it, and the load region. Type the source's values as standard
                                values, and apparent-power and phase-lag as the errors of that
                                phase and region, and the next line reads 0 (phase-lag is
                                "none" near 90 degrees, where there is no active power)
  line hung up / line ...       the line's own events
Counts, on stderr at exit and on SIGUSR1, one line:
  faults no-reply=0 bad-checksum=0 stray-byte=0 late=0 split=0 hangup=0 replies=0 requests=0
replies counts replies that went on the line in full (faulty ones included); requests counts
whole request frames received.
)";

struct Option {
    const char* name;
    const char* help;
    const char* value; // nullptr for a flag
};

// The defaults quoted in these texts are copies: the real ones are the initialisers of SimOptions
// and its Source. A new row makes the parser accept the option, but it has no effect until
// parseSimOptions() reads it by the same name.
constexpr std::array kOptions{
    Option{"link",
           "Place a symbolic link to the device at PATH (replaces a stale one; removed "
           "at exit).",
           "PATH"},
    Option{"quiet", "Write no log on stderr.", nullptr},
    Option{"log", "Write the log to FILE (emptied first).", "FILE"},
    Option{"seed", "Seed of the fault choices and of the meter's own errors (default 1).", "N"},
    Option{"accurate",
           "A meter without errors of its own: before calibration it reads what the source "
           "presents.",
           nullptr},
    Option{"no-reply", "Leave requests unanswered.", "RATE|count:N"},
    Option{"bad-checksum", "Send a wrong checksum.", "RATE|count:N"},
    Option{"stray-byte", "Send one extra byte after the end byte.", "RATE|count:N"},
    Option{"late", "Send the reply 1.2 s late.", "RATE|count:N"},
    Option{"split", "Send the reply in 2 to 4 pieces within 100 ms.", "RATE|count:N"},
    Option{"hangup-after", "Hang the line up after N replies.", "N"},
    Option{"after-hangup",
           "exit (default): end after the hangup; new-pty: open a new device, print its path, "
           "repoint the link and go on.",
           "exit|new-pty"},
    Option{"energy-scale", "Accumulate energy N times faster than real time (default 1).", "N"},
    Option{"status",
           "Send this status byte (0-255, 0x.. allowed) instead of the one derived "
           "from the voltages.",
           "BYTE"},
    Option{"currents", "Load currents of phases A, B, C in amperes (default 5,4.2,3.6).", "A,B,C"},
    Option{"angles",
           "Angle of each current behind its voltage in degrees; negative leads, beyond 90 "
           "exports (default 25,18,-12).",
           "A,B,C"},
    Option{"steady", "Hold every value of the source steady instead of letting it wander.",
           nullptr},
};

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const Option& o : kOptions) {
        // The value name is what makes Qt expect a value. With it, a missing value is a parse
        // error; without it the option is a flag.
        if (o.value != nullptr)
            parser.addOption(QCommandLineOption(QString::fromLatin1(o.name),
                                                QString::fromLatin1(o.help),
                                                QString::fromLatin1(o.value)));
        else
            parser.addOption(
                QCommandLineOption(QString::fromLatin1(o.name), QString::fromLatin1(o.help)));
    }
}

// Reads exactly kPhases numbers, in phase order, or yields nothing. Range limits are left to the
// caller, since currents and angles differ in them.
std::optional<std::array<double, kPhases>> parseTriple(const QString& text)
{
    const QStringList parts = text.split(',');
    // split() keeps empty parts, so "5,,3.6" passes this count and fails below, where the empty
    // part is not a number. "5,4.2" fails here.
    if (parts.size() != kPhases)
        return std::nullopt;
    std::array<double, kPhases> values{};
    for (int i = 0; i < kPhases; ++i) {
        bool ok = false;
        // Trimming allows a quoted "5, 4.2, 3.6". The decimal sign is a point whatever the locale,
        // which leaves the comma free as separator.
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    return values;
}

} // namespace

// Sets up a parser of its own and parses nothing, so the help can be had whatever the arguments
// were.
QString simHelpText()
{
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText() + QString::fromLatin1(kEpilogue);
}

ParsedOptions parseSimOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    ParsedOptions result;
    // parse(), unlike process(), returns on an error instead of ending the program. Unknown
    // options and missing values are caught here, ahead of help and version.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Tested before the values are converted, so "--seed x --help" gives the help and not an error
    // about the seed.
    if (parser.isSet(QStringLiteral("help"))) {
        result.help = true;
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.version = true;
        return result;
    }
    // This also catches a list typed with spaces: --currents 5, 4.2, 3.6 without quotes takes "5,"
    // as its value and reports "4.2," as unexpected.
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument: %1")
                           .arg(parser.positionalArguments().constFirst());
        return result;
    }

    // Starts from the defaults; each block below overwrites its field when its option is given. A
    // failure may leave a bad value in o, which does no harm because o is then discarded.
    SimOptions o;
    // Returns a copy of result with options still empty. The three texts go into one arg() call,
    // so a %1 typed by the user is not taken for a placeholder. "--seed abc" gives "--seed abc: a
    // whole number from 0 is expected".
    const auto fail = [&result](const QString& name, const QString& value, const char* wanted) {
        result.error = QStringLiteral("--%1 %2: %3").arg(name, value, QLatin1String(wanted));
        return result;
    };
    // value() gives an empty string for an option that was not set, and the last value for one
    // that was repeated.
    o.linkPath = parser.value(QStringLiteral("link"));
    o.quiet = parser.isSet(QStringLiteral("quiet"));
    o.logFile = parser.value(QStringLiteral("log"));
    o.source.drift = !parser.isSet(QStringLiteral("steady"));
    o.accurate = parser.isSet(QStringLiteral("accurate"));

    if (parser.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        // Base 0 takes the base from the prefix: 0x10 is 16, and 010 is octal 8.
        o.seed = parser.value(QStringLiteral("seed")).toULongLong(&ok, 0);
        if (!ok)
            return fail(QStringLiteral("seed"), parser.value(QStringLiteral("seed")),
                        "a whole number from 0 is expected");
    }
    // The fault names double as option names, and the index f ties a name to its slot in o.faults.
    // Each name therefore needs a row of the same spelling in kOptions. Faults not given keep
    // their default setting.
    for (int f = 0; f < FaultKindCount; ++f) {
        const QString name = QString::fromLatin1(kFaultNames[f]);
        if (!parser.isSet(name))
            continue;
        const auto setting = parseFaultSetting(parser.value(name));
        if (!setting)
            return fail(name, parser.value(name), "a rate from 0 to 1 or count:N is expected");
        o.faults[f] = *setting;
    }
    if (parser.isSet(QStringLiteral("hangup-after"))) {
        bool ok = false;
        const QString v = parser.value(QStringLiteral("hangup-after"));
        o.hangupAfter = v.toInt(&ok);
        // 0 means "never" inside SimOptions, so a typed 0 is refused rather than quietly turning
        // the hangup off.
        if (!ok || o.hangupAfter < 1)
            return fail(QStringLiteral("hangup-after"), v, "a whole number from 1 is expected");
    }
    if (parser.isSet(QStringLiteral("after-hangup"))) {
        const QString v = parser.value(QStringLiteral("after-hangup"));
        if (v == QLatin1String("exit"))
            o.afterHangup = AfterHangup::Exit;
        else if (v == QLatin1String("new-pty"))
            o.afterHangup = AfterHangup::NewPty;
        else
            return fail(QStringLiteral("after-hangup"), v, "exit or new-pty is expected");
    }
    if (parser.isSet(QStringLiteral("energy-scale"))) {
        bool ok = false;
        const QString v = parser.value(QStringLiteral("energy-scale"));
        o.energyScale = v.toDouble(&ok);
        // The finite test is needed besides the sign test: infinity is above 0, and a comparison
        // with NaN is false, so both would pass.
        if (!ok || !std::isfinite(o.energyScale) || o.energyScale <= 0)
            return fail(QStringLiteral("energy-scale"), v, "a number above 0 is expected");
    }
    if (parser.isSet(QStringLiteral("status"))) {
        bool ok = false;
        const QString v = parser.value(QStringLiteral("status"));
        // Read as a wider number first, so that 256 is refused instead of being cut to 0 by the
        // cast. 0x1F and 31 are the same.
        const uint status = v.toUInt(&ok, 0);
        if (!ok || status > 0xFF)
            return fail(QStringLiteral("status"), v, "a byte from 0 to 255 is expected");
        // The field is optional, so a typed 0 stays distinct from no --status at all.
        o.status = static_cast<std::uint8_t>(status);
    }
    if (parser.isSet(QStringLiteral("currents"))) {
        const QString v = parser.value(QStringLiteral("currents"));
        const auto currents = parseTriple(v);
        // Both ends are allowed: 0 is a phase without load and 100 the highest current taken.
        if (!currents || std::any_of(currents->begin(), currents->end(),
                                     [](double c) { return c < 0 || c > 100; }))
            return fail(QStringLiteral("currents"), v,
                        "three currents from 0 to 100 A, separated by commas, are expected");
        o.source.current = *currents;
    }
    if (parser.isSet(QStringLiteral("angles"))) {
        const QString v = parser.value(QStringLiteral("angles"));
        const auto angles = parseTriple(v);
        // No range is checked: negative angles and those beyond 90 degrees are meaningful, as the
        // help says.
        if (!angles)
            return fail(QStringLiteral("angles"), v,
                        "three angles in degrees, separated by commas, are expected");
        o.source.angle = *angles;
    }
    // Set at this one place, after every check has passed, so a caller that finds options filled
    // can use them without looking at error.
    result.options = o;
    return result;
}

} // namespace vantrel::sim
