#include "commandline.h"

#include "acquisition/pagecatalogue.h"
#include "acquisition/pollcycle.h"
#include "calibration/numberentry.h"
#include "clitexts.h"
#include "feedback/echo.h"
#include "ports.h"
#include "records/boardidentity.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace vantrel::cli {

namespace {

// The commands an option applies to, as bits of Command.
constexpr unsigned bit(Command c)
{
    return 1u << static_cast<unsigned>(c);
}

constexpr unsigned kBoardCommands =
    bit(Command::Link) | bit(Command::Read) | bit(Command::CalibrateSetup) |
    bit(Command::CalibrateCurrentVoltage) | bit(Command::CalibrateApparentPower) |
    bit(Command::CalibratePhaseLag) | bit(Command::Reset) | bit(Command::ClearEnergy);
constexpr unsigned kRegionPhaseCommands = bit(Command::CalibrateCurrentVoltage) |
                                          bit(Command::CalibrateApparentPower) |
                                          bit(Command::CalibratePhaseLag) | bit(Command::Reset);

struct OptionSpec {
    const char* name;
    bool takesValue;
    bool repeatable;
    unsigned commands;
};

constexpr std::array kOptions{
    OptionSpec{"--port", true, true, kBoardCommands},
    OptionSpec{"--ports-from", true, true, kBoardCommands},
    OptionSpec{"--board", true, false, kBoardCommands},
    OptionSpec{"--retries", true, false, kBoardCommands},
    OptionSpec{"--json", false, false, bit(Command::Ports)},
    OptionSpec{"--count", true, false, bit(Command::Read)},
    OptionSpec{"--interval", true, false, bit(Command::Read)},
    OptionSpec{"--format", true, false, bit(Command::Read)},
    OptionSpec{"--pulse-constant", true, false, bit(Command::CalibrateSetup)},
    OptionSpec{"--mode", true, false, bit(Command::CalibrateSetup)},
    OptionSpec{"--phase", true, false, kRegionPhaseCommands},
    OptionSpec{"--region", true, false, kRegionPhaseCommands},
    OptionSpec{"--channel", true, false, bit(Command::CalibrateCurrentVoltage)},
    OptionSpec{"--standard", true, false, bit(Command::CalibrateCurrentVoltage)},
    OptionSpec{"--error", true, false,
               bit(Command::CalibrateApparentPower) | bit(Command::CalibratePhaseLag)},
    OptionSpec{"--yes", false, false, bit(Command::Reset) | bit(Command::ClearEnergy)},
    OptionSpec{"--database", true, false, bit(Command::JournalVerify)},
    OptionSpec{"--owner", true, false, bit(Command::DatabaseSetup)},
    OptionSpec{"--bench-role", true, false, bit(Command::DatabaseSetup)},
};

const OptionSpec* findOption(const QString& name)
{
    const auto* it = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionSpec& o) {
        return name == QLatin1String(o.name);
    });
    return it == kOptions.end() ? nullptr : &*it;
}

struct Given {
    QString name;
    QString value;
};

QString describe(const char* pattern)
{
    return QString::fromUtf8(pattern);
}

// Without the spaces and tabs around it; any other character stays, to be judged.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from);
}

// The words of a command in messages: "read", "calibrate setup", "reset".
QString commandWords(const QStringList& words)
{
    return words.join(QLatin1Char(' '));
}

class Parser {
public:
    explicit Parser(const QStringList& arguments) : m_args(arguments.mid(1)) {}

    ParsedCommandLine run()
    {
        // --help and --version win wherever they stand.
        for (const QString& a : m_args) {
            if (a == QLatin1String("--help") || a == QLatin1String("-h"))
                return done(Command::Help);
            if (a == QLatin1String("--version"))
                return done(Command::Version);
        }
        if (!split())
            return fail();
        if (m_words.isEmpty())
            return fail(describe(text::kNoCommand));
        if (!command())
            return fail();
        if (!options())
            return fail();
        return {std::move(m_inv), {}};
    }

private:
    ParsedCommandLine done(Command c)
    {
        m_inv.command = c;
        return {std::move(m_inv), {}};
    }
    ParsedCommandLine fail(const QString& error = {})
    {
        return {std::nullopt, error.isEmpty() ? m_error : error};
    }
    bool error(const QString& message)
    {
        m_error = message;
        return false;
    }

    // Words (the command and its operands) apart from options and their values.
    bool split()
    {
        for (qsizetype i = 0; i < m_args.size(); ++i) {
            const QString& a = m_args[i];
            if (!a.startsWith(QLatin1String("--"))) {
                m_words.append(a);
                continue;
            }
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? a : a.left(eq);
            const OptionSpec* option = findOption(name);
            if (option == nullptr)
                return error(describe(text::kUnknownOption).arg(echo(name)));
            if (!option->takesValue) {
                if (eq >= 0)
                    return error(describe(text::kFlagWithValue).arg(echo(name)));
                m_given.append({name, {}});
                continue;
            }
            if (eq >= 0) {
                m_given.append({name, a.mid(eq + 1)});
                continue;
            }
            // The next argument is the value whatever it looks like: "--error -0.25".
            if (i + 1 >= m_args.size())
                return error(describe(text::kMissingValue).arg(echo(name)));
            m_given.append({name, m_args[++i]});
        }
        return true;
    }

    bool command()
    {
        const QString first = m_words.takeFirst();
        m_commandWords = QStringList{first};
        if (first == QLatin1String("ports")) {
            m_inv.command = Command::Ports;
        } else if (first == QLatin1String("link")) {
            m_inv.command = Command::Link;
        } else if (first == QLatin1String("read")) {
            m_inv.command = Command::Read;
            if (m_words.isEmpty())
                return error(describe(text::kMissingPage).arg(pageNames()));
            m_inv.pageName = m_words.takeFirst();
            const auto* page = std::find_if(
                catalogue::kPages.begin(), catalogue::kPages.end(),
                [&](const catalogue::Page& p) { return m_inv.pageName == p.commandLineName; });
            if (page == catalogue::kPages.end())
                return error(describe(text::kUnknownPage).arg(echo(m_inv.pageName), pageNames()));
            m_inv.pageId = page->pageId;
        } else if (first == QLatin1String("calibrate")) {
            if (m_words.isEmpty())
                return error(describe(text::kMissingCalibration));
            const QString what = m_words.takeFirst();
            m_commandWords.append(what);
            if (what == QLatin1String("setup"))
                m_inv.command = Command::CalibrateSetup;
            else if (what == QLatin1String("current-voltage"))
                m_inv.command = Command::CalibrateCurrentVoltage;
            else if (what == QLatin1String("apparent-power"))
                m_inv.command = Command::CalibrateApparentPower;
            else if (what == QLatin1String("phase-lag"))
                m_inv.command = Command::CalibratePhaseLag;
            else
                return error(describe(text::kUnknownCalibration).arg(echo(what)));
        } else if (first == QLatin1String("reset")) {
            m_inv.command = Command::Reset;
            if (m_words.isEmpty())
                return error(describe(text::kMissingReset));
            const QString what = m_words.takeFirst();
            if (what == QLatin1String("all"))
                m_inv.reset = ResetKind::All;
            else if (what == QLatin1String("current-voltage"))
                m_inv.reset = ResetKind::CurrentVoltage;
            else if (what == QLatin1String("apparent-power"))
                m_inv.reset = ResetKind::ApparentPower;
            else if (what == QLatin1String("phase-lag"))
                m_inv.reset = ResetKind::PhaseLag;
            else
                return error(describe(text::kUnknownReset).arg(echo(what)));
        } else if (first == QLatin1String("clear-energy")) {
            m_inv.command = Command::ClearEnergy;
        } else if (first == QLatin1String("journal")) {
            if (m_words.isEmpty() || m_words.first() != QLatin1String("verify"))
                return error(describe(text::kJournalNeedsVerify));
            m_commandWords.append(m_words.takeFirst());
            m_inv.command = Command::JournalVerify;
        } else if (first == QLatin1String("database")) {
            if (m_words.isEmpty() || m_words.first() != QLatin1String("setup"))
                return error(describe(text::kDatabaseNeedsSetup));
            m_commandWords.append(m_words.takeFirst());
            m_inv.command = Command::DatabaseSetup;
        } else {
            return error(describe(text::kUnknownCommand).arg(echo(first)));
        }
        if (!m_words.isEmpty())
            return error(describe(text::kUnexpectedArgument).arg(echo(m_words.first())));
        return true;
    }

    const QString* value(const char* name) const
    {
        for (const Given& g : m_given) {
            if (g.name == QLatin1String(name))
                return &g.value;
        }
        return nullptr;
    }
    bool has(const char* name) const { return value(name) != nullptr; }

    bool options()
    {
        const QString words = commandWords(m_commandWords);
        QSet<QString> seen;
        for (const Given& g : m_given) {
            const OptionSpec* option = findOption(g.name);
            if ((option->commands & bit(m_inv.command)) == 0)
                return error(describe(text::kOptionNotForCommand).arg(g.name, words));
            if (!option->repeatable && seen.contains(g.name))
                return error(describe(text::kOptionTwice).arg(g.name));
            seen.insert(g.name);
        }
        if (m_inv.command == Command::Ports) {
            m_inv.json = has("--json");
            return true;
        }
        if (m_inv.command == Command::JournalVerify) {
            if (const QString* database = value("--database")) {
                if (database->trimmed().isEmpty())
                    return error(describe(text::kEmptyValue).arg(QStringLiteral("--database")));
                m_inv.database = database->trimmed();
            }
            return true;
        }
        if (m_inv.command == Command::DatabaseSetup) {
            if (!require(words, {"--owner"}))
                return false;
            m_inv.owner = value("--owner")->trimmed();
            if (m_inv.owner.isEmpty())
                return error(describe(text::kEmptyValue).arg(QStringLiteral("--owner")));
            if (const QString* role = value("--bench-role")) {
                if (role->isEmpty())
                    return error(describe(text::kEmptyValue).arg(QStringLiteral("--bench-role")));
                m_inv.benchRole = *role;
            }
            return true;
        }
        return boards(words) && common() && commandOptions(words);
    }

    bool boards(const QString& words)
    {
        QString defaultIdentity;
        if (const QString* b = value("--board")) {
            if (b->isEmpty())
                return error(describe(text::kEmptyIdentity).arg(QStringLiteral("--board")));
            if (const QString problem = records::boardIdentityProblem(*b); !problem.isEmpty())
                return error(describe(text::kBadIdentity)
                                 .arg(echo(*b), problem)
                                 .arg(records::kLongestBoardIdentity));
            defaultIdentity = *b;
        }
        for (const Given& g : m_given) {
            if (g.name == QLatin1String("--port")) {
                if (!addBoard(g.value, {}))
                    return false;
            } else if (g.name == QLatin1String("--ports-from")) {
                if (!readPortsFile(g.value))
                    return false;
            }
        }
        if (m_inv.boards.empty())
            return error(describe(text::kNoPort).arg(words));
        // Each device once, however it is named: COM1 and the device it maps to, a link and
        // the device it leads to, two nodes of one device.
        std::vector<DeviceIdentity> devices;
        for (BoardPort& b : m_inv.boards) {
            const ResolvedPort resolved = resolvePort(b.port);
            if (!resolved.refusal.isEmpty())
                return error(resolved.refusal);
            const DeviceIdentity device = identifyDevice(resolved.device);
            for (std::size_t i = 0; i < devices.size(); ++i) {
                if (!devices[i].sameAs(device))
                    continue;
                const QString& earlier = m_inv.boards[i].port;
                if (earlier.compare(b.port, Qt::CaseInsensitive) == 0)
                    return error(describe(text::kPortTwice).arg(echo(b.port)));
                return error(describe(text::kSameDevice)
                                 .arg(echo(earlier), echo(b.port), echo(device.path)));
            }
            devices.push_back(device);
            if (b.identity.isEmpty())
                b.identity = defaultIdentity;
        }
        return true;
    }

    // `given` is DEV or DEV=ID, as typed after --port or read from line `where` of a ports file.
    bool addBoard(const QString& given, const QString& where)
    {
        const qsizetype eq = given.indexOf(QLatin1Char('='));
        const QString port = trimBlanks(eq < 0 ? given : given.left(eq));
        const QString identity = eq < 0 ? QString() : trimBlanks(given.mid(eq + 1));
        if (port.isEmpty())
            return error(where + describe(text::kEmptyPort).arg(echo(given)));
        if (eq >= 0 && identity.isEmpty())
            return error(where + describe(text::kEmptyIdentity).arg(echo(given)));
        if (const QString problem = records::boardIdentityProblem(identity); !problem.isEmpty())
            return error(where + describe(text::kBadIdentity)
                                     .arg(echo(identity), problem)
                                     .arg(records::kLongestBoardIdentity));
        if (m_inv.boards.size() >= std::size_t(kMostPorts))
            return error(where + describe(text::kTooManyPorts).arg(kMostPorts));
        // Checked here, before any port is touched: a value that cannot be a device is refused
        // whole rather than cut or cleaned.
        if (const QString refusal = resolvePort(port).refusal; !refusal.isEmpty())
            return error(where + refusal);
        m_inv.boards.push_back({port, identity});
        return true;
    }

    bool readPortsFile(const QString& path)
    {
        QString problem;
        const std::optional<QList<PortsFileLine>> lines = cli::readPortsFile(path, problem);
        if (!lines)
            return error(describe(text::kPortsFileUnreadable).arg(echo(path), problem));
        const std::size_t before = m_inv.boards.size();
        for (const PortsFileLine& line : *lines) {
            const QString text = trimBlanks(line.text);
            if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
                continue;
            const QString where = describe(text::kPortsFileLine).arg(echo(path)).arg(line.number);
            if (!addBoard(text, where))
                return false;
        }
        if (m_inv.boards.size() == before)
            return error(describe(text::kPortsFileEmpty).arg(echo(path)));
        return true;
    }

    bool wholeNumber(const char* name, int low, int high, int& out)
    {
        const QString* v = value(name);
        if (v == nullptr)
            return true;
        bool ok = false;
        const int n = v->toInt(&ok);
        if (!ok || n < low || n > high) {
            return error(
                describe(text::kBadValue)
                    .arg(QLatin1String(name), echo(*v),
                         QStringLiteral("a whole number from %1 to %2").arg(low).arg(high)));
        }
        out = n;
        return true;
    }

    // One of `choices` (as written on the command line), giving its number.
    template <std::size_t N>
    bool choice(const char* name, const std::array<std::pair<const char*, int>, N>& choices,
                int& out)
    {
        const QString* v = value(name);
        if (v == nullptr)
            return true;
        QStringList names;
        for (const auto& [word, number] : choices) {
            if (*v == QLatin1String(word)) {
                out = number;
                return true;
            }
            names.append(QLatin1String(word));
        }
        return error(
            describe(text::kBadValue).arg(QLatin1String(name), echo(*v), names.join(u'|')));
    }

    bool require(const QString& words, std::initializer_list<const char*> names)
    {
        QStringList missing;
        for (const char* n : names) {
            if (!has(n))
                missing.append(QLatin1String(n));
        }
        if (missing.isEmpty())
            return true;
        return error(describe(text::kMissingOption).arg(words, missing.join(QStringLiteral(", "))));
    }

    bool common() { return wholeNumber("--retries", 0, 100, m_inv.retries); }

    bool phaseAndRegion(bool percentRegions)
    {
        int phase = 0;
        int region = 0;
        if (!choice("--phase",
                    std::array<std::pair<const char*, int>, 3>{{{"A", 1}, {"B", 2}, {"C", 3}}},
                    phase))
            return false;
        if (percentRegions) {
            if (!choice("--region",
                        std::array<std::pair<const char*, int>, 2>{{{"10%", 1}, {"100%", 2}}},
                        region))
                return false;
        } else if (!wholeNumber("--region", 1, 7, region)) {
            return false;
        }
        m_inv.phase = static_cast<std::int16_t>(phase);
        m_inv.region = static_cast<std::int16_t>(region);
        return true;
    }

    bool commandOptions(const QString& words)
    {
        switch (m_inv.command) {
        case Command::Read:
            return readOptions();
        case Command::CalibrateSetup: {
            if (has("--pulse-constant") == has("--mode"))
                return error(describe(text::kSetupNeedsOne));
            if (const QString* v = value("--pulse-constant"))
                m_inv.pulseConstant = *v;
            int mode = 0;
            if (!choice(
                    "--mode",
                    std::array<std::pair<const char*, int>, 2>{{{"normal", 1}, {"calibration", 0}}},
                    mode))
                return false;
            if (has("--mode"))
                m_inv.workingMode = static_cast<std::int16_t>(mode);
            return true;
        }
        case Command::CalibrateCurrentVoltage: {
            if (!require(words, {"--phase", "--region", "--channel", "--standard"}) ||
                !phaseAndRegion(true))
                return false;
            int channel = 0;
            if (!choice(
                    "--channel",
                    std::array<std::pair<const char*, int>, 2>{{{"current", 0}, {"voltage", 1}}},
                    channel))
                return false;
            m_inv.channel = static_cast<std::int16_t>(channel);
            if (m_inv.region == 1 && m_inv.channel == 1)
                return error(describe(text::kVoltageAt10));
            m_inv.value = *value("--standard");
            return true;
        }
        case Command::CalibrateApparentPower:
        case Command::CalibratePhaseLag:
            if (!require(words, {"--phase", "--region", "--error"}) || !phaseAndRegion(false))
                return false;
            m_inv.value = *value("--error");
            return true;
        case Command::Reset:
            return resetOptions();
        case Command::ClearEnergy:
            m_inv.yes = has("--yes");
            if (!m_inv.yes) {
                return error(
                    describe(text::kNeedsYes)
                        .arg(QStringLiteral("clear-energy"), describe(text::kErasesEnergy)));
            }
            return true;
        default:
            return true;
        }
    }

    bool readOptions()
    {
        if (!wholeNumber("--count", 1, 1000000, m_inv.count))
            return false;
        if (const QString* v = value("--interval")) {
            const std::optional<double> seconds = parseDecimal(*v);
            const auto* speed =
                seconds ? std::find_if(std::begin(kRefreshSpeeds), std::end(kRefreshSpeeds),
                                       [&](const RefreshSpeedRow& r) {
                                           return *seconds * 1000.0 ==
                                                  static_cast<double>(r.intervalMs);
                                       })
                        : std::end(kRefreshSpeeds);
            if (speed == std::end(kRefreshSpeeds))
                return error(
                    describe(text::kBadValue)
                        .arg(QStringLiteral("--interval"), echo(*v), QStringLiteral("0.5|1|2|5")));
            m_inv.intervalMs = speed->intervalMs;
        }
        int format = 0;
        if (!choice("--format",
                    std::array<std::pair<const char*, int>, 3>{{{"text", int(OutputFormat::Text)},
                                                                {"json", int(OutputFormat::Json)},
                                                                {"csv", int(OutputFormat::Csv)}}},
                    format))
            return false;
        m_inv.format = static_cast<OutputFormat>(format);
        return true;
    }

    bool resetOptions()
    {
        const bool regional =
            m_inv.reset == ResetKind::ApparentPower || m_inv.reset == ResetKind::PhaseLag;
        const QString words =
            QStringLiteral("reset %1")
                .arg(m_inv.reset == ResetKind::All              ? "all"
                     : m_inv.reset == ResetKind::CurrentVoltage ? "current-voltage"
                     : m_inv.reset == ResetKind::ApparentPower  ? "apparent-power"
                                                                : "phase-lag");
        if (regional) {
            if (!require(words, {"--phase", "--region"}) || !phaseAndRegion(false))
                return false;
        } else {
            for (const char* name : {"--phase", "--region"}) {
                if (has(name))
                    return error(
                        describe(text::kOptionNotForCommand).arg(QLatin1String(name), words));
            }
        }
        m_inv.yes = has("--yes");
        if (!m_inv.yes) {
            const char* what = m_inv.reset == ResetKind::All ? text::kErasesAllCalibration
                                                             : text::kErasesCalibration;
            return error(describe(text::kNeedsYes).arg(words, describe(what)));
        }
        return true;
    }

    QStringList m_args;
    QStringList m_words;
    QStringList m_commandWords;
    QList<Given> m_given;
    Invocation m_inv;
    QString m_error;
};

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    return Parser(arguments).run();
}

QByteArray usageText()
{
    return QString::fromUtf8(text::kUsage).replace(QLatin1String("@PAGES@"), pageNames()).toUtf8();
}

QString pageNames()
{
    std::vector<const catalogue::Page*> pages;
    for (const catalogue::Page& page : catalogue::kPages)
        pages.push_back(&page);
    std::sort(pages.begin(), pages.end(), [](const catalogue::Page* a, const catalogue::Page* b) {
        return a->pageId < b->pageId;
    });
    QStringList names;
    for (const catalogue::Page* page : pages)
        names.append(QLatin1String(page->commandLineName));
    return names.join(QStringLiteral(", "));
}

} // namespace vantrel::cli
