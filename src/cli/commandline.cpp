#include "commandline.h"

#include "acquisition/pagecatalogue.h"
#include "clitexts.h"
#include "feedback/echo.h"
#include "ports.h"
#include "records/boardidentity.h"
#include "subcommand.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace vantrel::cli {

namespace {

struct OptionSpec {
    const char* name;
    bool takesValue;
    bool repeatable;
};

// Every option of every subcommand; which ones a subcommand takes is its own.
constexpr std::array kOptions{
    OptionSpec{"--port", true, true},
    OptionSpec{"--ports-from", true, true},
    OptionSpec{"--board", true, false},
    OptionSpec{"--retries", true, false},
    OptionSpec{"--json", false, false},
    OptionSpec{"--count", true, false},
    OptionSpec{"--interval", true, false},
    OptionSpec{"--format", true, false},
    OptionSpec{"--pulse-constant", true, false},
    OptionSpec{"--mode", true, false},
    OptionSpec{"--phase", true, false},
    OptionSpec{"--region", true, false},
    OptionSpec{"--channel", true, false},
    OptionSpec{"--standard", true, false},
    OptionSpec{"--error", true, false},
    OptionSpec{"--yes", false, false},
    OptionSpec{"--database", true, false},
    OptionSpec{"--owner", true, false},
    OptionSpec{"--bench-role", true, false},
    OptionSpec{"--since", true, false},
    OptionSpec{"--until", true, false},
};

const OptionSpec* findOption(const QString& name)
{
    const auto* it = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionSpec& o) {
        return name == QLatin1String(o.name);
    });
    return it == kOptions.end() ? nullptr : &*it;
}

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

bool takes(const Subcommand& command, const QString& option)
{
    const auto named = [&](const char* name) { return option == QLatin1String(name); };
    return std::any_of(command.options.begin(), command.options.end(), named) ||
           (command.target == Target::Boards &&
            std::any_of(kBoardOptions.begin(), kBoardOptions.end(), named));
}

class Parser {
public:
    explicit Parser(const QStringList& arguments) : m_args(arguments.mid(1)) {}

    ParsedCommandLine run()
    {
        // A flag (--help, --version) wins wherever it stands; the first one given.
        for (const QString& a : m_args) {
            for (const Subcommand* command : subcommands()) {
                for (const char* flag : command->flags) {
                    if (flag != nullptr && a == QLatin1String(flag)) {
                        m_inv.command = command;
                        return {std::move(m_inv), {}};
                    }
                }
            }
        }
        if (!split())
            return fail();
        if (m_words.isEmpty())
            return fail(describe(text::kNoCommand));
        if (!command() || !operand() || !options())
            return fail();
        return {std::move(m_inv), {}};
    }

private:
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

    // The subcommand the first words name: alone ("link"), or with the second word of its family
    // ("calibrate setup").
    bool command()
    {
        const QString first = m_words.takeFirst();
        std::vector<const Subcommand*> family;
        for (const Subcommand* c : subcommands()) {
            if (c->words[0] != nullptr && first == QLatin1String(c->words[0]))
                family.push_back(c);
        }
        if (family.empty())
            return error(describe(text::kUnknownCommand).arg(echo(first)));
        if (family.size() == 1 && family.front()->words[1] == nullptr) {
            m_inv.command = family.front();
            return true;
        }
        QStringList seconds;
        for (const Subcommand* c : family)
            seconds.append(QLatin1String(c->words[1]));
        const QString needs = describe(text::kFamilyNeeds).arg(first, wordList(seconds));
        if (m_words.isEmpty())
            return error(needs);
        const QString second = m_words.takeFirst();
        for (const Subcommand* c : family) {
            if (second == QLatin1String(c->words[1])) {
                m_inv.command = c;
                return true;
            }
        }
        if (family.size() == 1)
            return error(needs);
        return error(
            describe(text::kUnknownInFamily)
                .arg(QLatin1String(family.front()->family), echo(second), wordList(seconds)));
    }

    bool operand()
    {
        const Subcommand& c = *m_inv.command;
        if (c.operand != nullptr) {
            const QString word = m_words.isEmpty() ? QString() : m_words.takeFirst();
            OptionReader reader({}, c.name());
            if (!c.operand(word.isNull() ? nullptr : &word, reader, m_inv))
                return error(reader.problem());
        }
        if (!m_words.isEmpty())
            return error(describe(text::kUnexpectedArgument).arg(echo(m_words.first())));
        return true;
    }

    bool options()
    {
        const Subcommand& c = *m_inv.command;
        const QString words = c.name();
        QSet<QString> seen;
        for (const OptionReader::Given& g : m_given) {
            if (!takes(c, g.name))
                return error(describe(text::kOptionNotForCommand).arg(g.name, words));
            if (!findOption(g.name)->repeatable && seen.contains(g.name))
                return error(describe(text::kOptionTwice).arg(g.name));
            seen.insert(g.name);
        }
        OptionReader reader(m_given, words);
        if (c.target == Target::Boards) {
            if (!boards(reader))
                return false;
            if (!reader.wholeNumber("--retries", 0, 100, m_inv.retries))
                return error(reader.problem());
        }
        if (c.read != nullptr && !c.read(reader, m_inv))
            return error(reader.problem());
        return true;
    }

    bool boards(OptionReader& reader)
    {
        QString defaultIdentity;
        if (const QString* b = reader.value("--board")) {
            if (b->isEmpty())
                return error(describe(text::kEmptyIdentity).arg(QStringLiteral("--board")));
            if (const QString problem = records::boardIdentityProblem(*b); !problem.isEmpty())
                return error(describe(text::kBadIdentity)
                                 .arg(echo(*b), problem)
                                 .arg(records::kLongestBoardIdentity));
            defaultIdentity = *b;
        }
        for (const OptionReader::Given& g : reader.given()) {
            if (g.name == QLatin1String("--port")) {
                if (!addBoard(g.value, {}))
                    return false;
            } else if (g.name == QLatin1String("--ports-from")) {
                if (!readPortsFile(g.value))
                    return false;
            }
        }
        if (m_inv.boards.empty())
            return error(describe(text::kNoPort).arg(reader.words()));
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

    QStringList m_args;
    QStringList m_words;
    QList<OptionReader::Given> m_given;
    Invocation m_inv;
    QString m_error;
};

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    return Parser(arguments).run();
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

QByteArray usageText()
{
    QString usage = QStringLiteral("Usage:\n");
    for (const Subcommand* command : subcommands())
        usage += QString::fromUtf8(command->usage);
    usage += QString::fromUtf8(text::kUsageShared);
    return usage.replace(QLatin1String("@PAGES@"), pageNames()).toUtf8();
}

} // namespace vantrel::cli
