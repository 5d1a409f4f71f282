/*
 * Holds the list of subcommands, writes their help and checks the values of their options.
 * Registration adds each command to one shared list, of which subcommands() hands out a sorted
 * copy. The option readers share a convention: an option that was not given succeeds and leaves
 * the result as it was, so the caller sets the default beforehand. A refused value stores its
 * message through error() and returns false, which lets checks be chained and stop at the first
 * problem.
 */
#include "subcommand.h"

#include "clitexts.h"
#include "feedback/echo.h"

#include <QIODevice>

#include <algorithm>

namespace vantrel::cli {

namespace {

std::vector<const Subcommand*>& known()
{
    // A local static is built on the first call, so a Registration made during static
    // initialisation finds the list ready, whichever source file is initialised first.
    static std::vector<const Subcommand*> all;
    return all;
}

QString describe(const char* pattern)
{
    return QString::fromUtf8(pattern);
}

} // namespace

QString Subcommand::name() const
{
    QStringList parts;
    for (const char* word : words) {
        // Unused places in `words` are null and are skipped, so a command of one word gets no
        // trailing space.
        if (word != nullptr)
            parts.append(QLatin1String(word));
    }
    return parts.join(QLatin1Char(' '));
}

// Accepted by option() and listed by commandHelp() for commands on boards. The 256 is written out
// here and must be kept equal to kMostPorts in ports.h by hand.
const std::array<Option, 4> kBoardOptions{{
    {"--port", "DEV[=ID]",
     "COM1, COM2 or COM6 (resolved as the window resolves them) or the full path of a device; "
     "may be given several times, 256 ports at most. ID is the board's identity (200 characters "
     "at most)"},
    {"--ports-from", "FILE",
     "one DEV or DEV=ID a line; lines starting with # are comments; '-' reads standard input"},
    {"--board", "ID",
     "the board identity for the journal, for every port without one of its own (\"not given\" "
     "without it)"},
    {"--retries", "N",
     "times a poll is sent again after a time-out, 0 to 100 (default 2; the energy page is not "
     "retried)"},
}};

bool isRepeatable(const QString& option)
{
    return option == QLatin1String("--port") || option == QLatin1String("--ports-from");
}

const Option* Subcommand::option(const QString& name) const
{
    // The command's own options are searched first, so one of the same name would hide a board
    // option. The pointer leads into the table itself; null means the command does not know the
    // option.
    for (const Option& o : options) {
        if (name == QLatin1String(o.name))
            return &o;
    }
    if (target == Target::Boards) {
        for (const Option& o : kBoardOptions) {
            if (name == QLatin1String(o.name))
                return &o;
        }
    }
    return nullptr;
}

namespace {

// "  --count N          polls of each …", wrapped under its text at 100 columns.
QString optionLines(const Option& option)
{
    constexpr int kTextColumn = 26;
    constexpr int kWidth = 100;
    QString head = QStringLiteral("  ") + QLatin1String(option.name);
    if (option.value != nullptr)
        head += QLatin1Char(' ') + QLatin1String(option.value);
    QString out = head;
    int column = static_cast<int>(head.size());
    // Keeps at least two spaces between the option and its text. A head of 24 characters is
    // followed by two spaces; one of 25 gets a line of its own and the text starts on the next.
    if (column >= kTextColumn - 1) {
        out += QLatin1Char('\n');
        column = 0;
    }
    const QString indent(kTextColumn, QLatin1Char(' '));
    out += QString(kTextColumn - column, QLatin1Char(' '));
    column = kTextColumn;
    bool first = true;
    for (const QString& word : QString::fromUtf8(option.text).split(QLatin1Char(' '))) {
        // The 1 is the space before the word: at column 95 a word of four letters ends at 100 and
        // fits, one of five wraps. Words are not split, so a very long one runs past the edge.
        if (!first && column + 1 + word.size() > kWidth) {
            out += QLatin1Char('\n') + indent;
            column = kTextColumn;
        } else if (!first) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += static_cast<int>(word.size());
        first = false;
    }
    return out + QLatin1Char('\n');
}

// A paragraph wrapped at 100 columns.
QString paragraph(const QString& text)
{
    QString out;
    int column = 0;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        // Lines start at column 0 here, so the column alone shows that no space or break is due;
        // optionLines() starts at 26 and needs its flag for that.
        if (column > 0 && column + 1 + word.size() > 100) {
            out += QLatin1Char('\n');
            column = 0;
        } else if (column > 0) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += static_cast<int>(word.size());
    }
    return out + QLatin1Char('\n');
}

} // namespace

QByteArray commandHelp(const Subcommand& command)
{
    // The usage goes in as it stands, with its own line breaks, while the description is wrapped.
    QString help =
        QStringLiteral("Usage:\n") + QString::fromUtf8(command.usage) + QLatin1Char('\n');
    help += paragraph(QString::fromUtf8(command.about));
    if (!command.options.empty()) {
        help += QStringLiteral("\nOptions:\n");
        for (const Option& o : command.options)
            help += optionLines(o);
    }
    // The same condition as in option(), so the help lists the board options exactly where they
    // are accepted.
    if (command.target == Target::Boards) {
        help += QStringLiteral("\nPorts and boards:\n");
        for (const Option& o : kBoardOptions)
            help += optionLines(o);
    }
    help += QStringLiteral("\n") + QString::fromUtf8(text::kHelpFooter);
    return help.toUtf8();
}

Registration::Registration(const Subcommand& command)
{
    // Only the address is kept, so the command has to live as long as the list is used.
    known().push_back(&command);
}

std::vector<const Subcommand*> subcommands()
{
    std::vector<const Subcommand*> all = known();
    // Sorts the copy and leaves the shared list alone. Commands of equal rank stay in the order
    // they were registered.
    std::stable_sort(all.begin(), all.end(),
                     [](const Subcommand* a, const Subcommand* b) { return a->rank < b->rank; });
    return all;
}

QString wordList(const QStringList& words)
{
    // Also keeps last() away from an empty list. One word comes back as it is; "A", "B" and "C"
    // become "A, B or C".
    if (words.size() < 2)
        return words.join(QString());
    return QStringList(words.mid(0, words.size() - 1)).join(QStringLiteral(", ")) +
           QStringLiteral(" or ") + words.last();
}

void writeLines(QIODevice& device, const QStringList& lines)
{
    for (const QString& line : lines)
        device.write(line.toUtf8() + '\n');
}

QString oneLine(const QString& text)
{
    QStringList parts;
    // Drops blank lines and the space around each line, so a message of several paragraphs still
    // takes one line on stderr: "a\n\n b" becomes "a b".
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts.join(QLatin1Char(' '));
}

void writeMessage(QIODevice& err, const QString& text)
{
    err.write(QByteArray(text::kProgram) + ": " + oneLine(text).toUtf8() + '\n');
}

const QString* OptionReader::value(const char* name) const
{
    // Returns the first match, so further values of a repeated option are not seen through this
    // method. The pointer leads into m_given; null means not given.
    for (const Given& g : m_given) {
        if (g.name == QLatin1String(name))
            return &g.value;
    }
    return nullptr;
}

bool OptionReader::error(const QString& message)
{
    // Replaces an earlier message. The result is false in every case so that callers can write
    // `return error(...)`.
    m_problem = message;
    return false;
}

bool OptionReader::time(const char* name, DayEdge edge, std::optional<qint64>& out)
{
    const QString* given = value(name);
    if (given == nullptr)
        return true;
    // Parsed without surrounding spaces, but a refusal echoes the text as typed.
    const When when = parseWhen(given->trimmed(), edge, QDateTime::currentDateTime());
    if (!when.utcMs)
        return error(
            QString::fromUtf8(text::kBadTime).arg(QLatin1String(name), echo(*given), when.problem));
    out = when.utcMs;
    return true;
}

bool OptionReader::require(std::initializer_list<const char*> names)
{
    // Collects all missing names before refusing, so that one message covers them.
    QStringList missing;
    for (const char* n : names) {
        if (!has(n))
            missing.append(QLatin1String(n));
    }
    if (missing.isEmpty())
        return true;
    return error(describe(text::kMissingOption).arg(m_words, missing.join(QStringLiteral(", "))));
}

bool OptionReader::wholeNumber(const char* name, int low, int high, int& out)
{
    const QString* v = value(name);
    if (v == nullptr)
        return true;
    bool ok = false;
    const int n = v->toInt(&ok);
    // `ok` is false for text such as "7x" or "3.5" and for numbers too large for an int, so these
    // get the same message as one out of range. `out` changes only on success.
    if (!ok || n < low || n > high) {
        return error(describe(text::kBadValue)
                         .arg(QLatin1String(name), echo(*v),
                              QStringLiteral("a whole number from %1 to %2").arg(low).arg(high)));
    }
    out = n;
    return true;
}

bool OptionReader::choice(const char* name, std::span<const std::pair<const char*, int>> choices,
                          int& out)
{
    const QString* v = value(name);
    if (v == nullptr)
        return true;
    QStringList names;
    for (const auto& [word, number] : choices) {
        // The comparison is exact, so "a" is not taken for "A". The refusal comes after the whole
        // loop, by which time `names` holds every choice, as in "A|B|C".
        if (*v == QLatin1String(word)) {
            out = number;
            return true;
        }
        names.append(QLatin1String(word));
    }
    return error(describe(text::kBadValue).arg(QLatin1String(name), echo(*v), names.join(u'|')));
}

bool OptionReader::phaseAndRegion(bool percentRegions, Invocation& invocation)
{
    static constexpr std::pair<const char*, int> kPhases[] = {{"A", 1}, {"B", 2}, {"C", 3}};
    static constexpr std::pair<const char*, int> kPercentRegions[] = {{"10%", 1}, {"100%", 2}};
    // 0 stands for an option not given. A command that needs both must call require() first, as
    // regionAndError() does.
    int phase = 0;
    int region = 0;
    if (!choice("--phase", kPhases, phase))
        return false;
    if (percentRegions) {
        if (!choice("--region", kPercentRegions, region))
            return false;
    } else if (!wholeNumber("--region", 1, 7, region)) {
        return false;
    }
    // Written only after both values were accepted, so a bad region leaves the earlier phase in
    // place. The largest value is 7, so the casts lose nothing.
    invocation.phase = static_cast<std::int16_t>(phase);
    invocation.region = static_cast<std::int16_t>(region);
    return true;
}

bool OptionReader::regionAndError(calibration::ProcedureId procedure, Invocation& invocation)
{
    // require() comes first because it makes sure that value("--error") is not null when it is
    // dereferenced below.
    if (!require({"--phase", "--region", "--error"}) || !phaseAndRegion(false, invocation))
        return false;
    // Kept as typed and not checked here; planFor() reads it as a number later and refuses it
    // there if need be.
    invocation.value = *value("--error");
    invocation.procedure = procedure;
    return true;
}

bool OptionReader::format(Invocation& invocation)
{
    static constexpr std::pair<const char*, int> kFormats[] = {
        {"text", int(OutputFormat::Text)},
        {"json", int(OutputFormat::Json)},
        {"csv", int(OutputFormat::Csv)},
    };
    // Text is the format when --format is not given.
    int format = int(OutputFormat::Text);
    if (!choice("--format", kFormats, format))
        return false;
    invocation.format = static_cast<OutputFormat>(format);
    return true;
}

bool OptionReader::confirmed(const char* erases, Invocation& invocation)
{
    // Stored before the test, so the invocation shows the answer even when the command is refused.
    invocation.yes = has("--yes");
    if (invocation.yes)
        return true;
    return error(describe(text::kNeedsYes).arg(m_words, describe(erases)));
}

} // namespace vantrel::cli
