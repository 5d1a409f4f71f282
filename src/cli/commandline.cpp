#include "commandline.h"

#include "acquisition/pagecatalogue.h"
#include "clitexts.h"
#include "feedback/echo.h"
#include "ports.h"
#include "records/boardidentity.h"
#include "subcommand.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace vantrel::cli {

namespace {

QCommandLineOption qtOption(const Option& o)
{
    const QString name = QLatin1String(o.name).mid(2);
    return o.value != nullptr ? QCommandLineOption(name, QString(), QLatin1String(o.value))
                              : QCommandLineOption(name);
}

// Every option any subcommand takes, for the first reading of a command line, which only finds
// the subcommand's words; the subcommand's own parser then reads the line again with the options
// it takes alone.
QList<QCommandLineOption> everyOption()
{
    QList<QCommandLineOption> all;
    QSet<QString> seen;
    const auto add = [&](const Option& o) {
        if (!seen.contains(QLatin1String(o.name))) {
            seen.insert(QLatin1String(o.name));
            all.append(qtOption(o));
        }
    };
    for (const Subcommand* command : subcommands()) {
        for (const Option& o : command->options)
            add(o);
    }
    for (const Option& o : kBoardOptions)
        add(o);
    return all;
}

// The options of one subcommand, and those of the boards when it works on them.
QList<QCommandLineOption> optionsOf(const Subcommand& command)
{
    QList<QCommandLineOption> own;
    for (const Option& o : command.options)
        own.append(qtOption(o));
    if (command.target == Target::Boards) {
        for (const Option& o : kBoardOptions)
            own.append(qtOption(o));
    }
    return own;
}

const QCommandLineOption& helpOption()
{
    static const QCommandLineOption option(
        QStringList{QStringLiteral("h"), QStringLiteral("help")});
    return option;
}

const QCommandLineOption& versionOption()
{
    static const QCommandLineOption option(
        QStringList{QStringLiteral("V"), QStringLiteral("version")});
    return option;
}

// An option as it is written: "--count" for "count", "-x" for the letter x.
QString written(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

bool isAnyOption(const QString& name)
{
    for (const QCommandLineOption& o : everyOption()) {
        if (written(o.names().first()) == name)
            return true;
    }
    return false;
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

// Reads a command line with Qt's parser, one per subcommand: the first knows every option and
// finds the subcommand's words, the subcommand's own then reads the line with the options it
// takes alone, so that each subcommand's options are its own and its help lists them all.
class Parser {
public:
    explicit Parser(const QStringList& arguments) : m_all(arguments) {}

    ParsedCommandLine run()
    {
        QCommandLineParser words;
        words.addOptions(everyOption());
        words.addOption(helpOption());
        words.addOption(versionOption());
        // Read whole even when something is refused: a --help anywhere still gives the help.
        const bool read = parse(words);
        m_words = words.positionalArguments();
        // --help and --version win wherever they stand; the first one given.
        for (const QString& name : words.optionNames()) {
            if (helpOption().names().contains(name))
                return flag("--help", helpTarget(m_words));
            if (versionOption().names().contains(name))
                return flag("--version", nullptr);
        }
        if (!read)
            return fail();
        if (m_words.isEmpty())
            return fail(describe(text::kNoCommand));
        if (m_words.first() == QLatin1String("help")) {
            m_words.removeFirst();
            if (m_words.isEmpty())
                return flag("--help", nullptr);
            if (!command())
                return fail();
            if (!m_words.isEmpty())
                return fail(describe(text::kUnexpectedArgument).arg(echo(m_words.first())));
            return flag("--help", m_inv.command);
        }
        if (!command())
            return fail();

        QCommandLineParser own;
        own.addOptions(optionsOf(*m_inv.command));
        if (!parse(own))
            return fail();
        given(own);
        if (!operand() || !options())
            return fail();
        return {std::move(m_inv), {}};
    }

private:
    ParsedCommandLine fail(const QString& error = {})
    {
        return {std::nullopt, error.isEmpty() ? m_error : error, m_inv.command};
    }
    bool error(const QString& message)
    {
        m_error = message;
        return false;
    }

    // The subcommand that the flag `name` runs, with the subcommand its help is about.
    ParsedCommandLine flag(const char* name, const Subcommand* about)
    {
        for (const Subcommand* command : subcommands()) {
            for (const char* f : command->flags) {
                if (f != nullptr && qstrcmp(f, name) == 0) {
                    Invocation inv;
                    inv.command = command;
                    inv.helpFor = about;
                    return {std::move(inv), {}};
                }
            }
        }
        return fail(describe(text::kUnknownOption).arg(QLatin1String(name)));
    }

    // The subcommand the words name, when they name one: "read --help", "calibrate setup -h".
    static const Subcommand* helpTarget(const QStringList& words)
    {
        if (words.isEmpty())
            return nullptr;
        for (const Subcommand* c : subcommands()) {
            if (c->words[0] == nullptr || words.first() != QLatin1String(c->words[0]))
                continue;
            if (c->words[1] == nullptr ||
                (words.size() > 1 && words[1] == QLatin1String(c->words[1])))
                return c;
        }
        return nullptr;
    }

    // Reads the line with `parser`; its refusal in this program's words.
    bool parse(QCommandLineParser& parser)
    {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        if (parser.parse(m_all))
            return true;
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = written(parser.unknownOptionNames().first());
            if (m_inv.command != nullptr && isAnyOption(name))
                return error(describe(text::kOptionNotForCommand).arg(name, m_inv.command->name()));
            return error(describe(text::kUnknownOption).arg(echo(name)));
        }
        // Otherwise the parser names the option that lacks its value or has one it takes not.
        static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
        static const QRegularExpression unexpected(
            QStringLiteral("^Unexpected value after '(.*)'\\.$"));
        const QString problem = parser.errorText();
        if (const QRegularExpressionMatch m = missing.match(problem); m.hasMatch())
            return error(describe(text::kMissingValue).arg(echo(m.captured(1))));
        if (const QRegularExpressionMatch m = unexpected.match(problem); m.hasMatch())
            return error(describe(text::kFlagWithValue).arg(echo(m.captured(1))));
        return error(problem);
    }

    // The options in the order given, each with its value, and the words after the
    // subcommand's own.
    void given(const QCommandLineParser& parser)
    {
        QHash<QString, qsizetype> used;
        for (const QString& name : parser.optionNames()) {
            const QStringList values = parser.values(name);
            const qsizetype i = used[name]++;
            m_given.append({written(name), i < values.size() ? values[i] : QString()});
        }
        m_words = parser.positionalArguments();
        for (const char* w : m_inv.command->words) {
            if (w != nullptr && !m_words.isEmpty())
                m_words.removeFirst();
        }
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
            if (c.option(g.name) == nullptr)
                return error(describe(text::kOptionNotForCommand).arg(g.name, words));
            if (!isRepeatable(g.name) && seen.contains(g.name))
                return error(describe(text::kOptionTwice).arg(g.name));
            seen.insert(g.name);
        }
        OptionReader reader(m_given, words);
        if (c.target == Target::Boards) {
            if (!boards(reader))
                return false;
            if (!reader.wholeNumber("--retries", 0, 100, m_inv.retries) || !reader.format(m_inv))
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

    QStringList m_all; // the program's name first, as Qt's parser reads them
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
    usage += QString::fromUtf8(text::kUsageShared) + QString::fromUtf8(text::kHelpFooter);
    return usage.replace(QLatin1String("@PAGES@"), pageNames()).toUtf8();
}

} // namespace vantrel::cli
