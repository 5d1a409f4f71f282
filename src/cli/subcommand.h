#pragma once

#include "batchrun.h"
#include "commandline.h"
#include "when.h"

#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QIODevice;

// A subcommand of vantrel-cli: its words, its usage, the options it takes, how it reads them and
// what it does. Each one is a file of its own in commands/, which makes it known with a
// Registration; the parser, --help and the runner find it there.
namespace vantrel::cli {

struct Plan;

// The options given on one command line and the words of the subcommand they were given to. A
// subcommand reads its own options through it; every refusal names the option and what it takes.
class OptionReader {
public:
    struct Given {
        QString name;
        QString value;
    };

    OptionReader(QList<Given> given, QString words)
        : m_given(std::move(given)), m_words(std::move(words))
    {
    }

    // "calibrate setup", for messages; a subcommand with an operand may name it too
    // ("reset all").
    const QString& words() const { return m_words; }
    void setWords(QString words) { m_words = std::move(words); }
    const QList<Given>& given() const { return m_given; }
    // The value of option `name`, or nullptr when it was not given.
    const QString* value(const char* name) const;
    bool has(const char* name) const { return value(name) != nullptr; }

    // Refuses with `message`; false, so that a reader can `return error(...)`.
    bool error(const QString& message);
    const QString& problem() const { return m_problem; }

    // Each of `names` must be given.
    bool require(std::initializer_list<const char*> names);
    // A whole number from `low` to `high` when given; `out` unchanged otherwise.
    bool wholeNumber(const char* name, int low, int high, int& out);
    // One of `choices` (as written on the command line) when given, giving its number.
    bool choice(const char* name, std::span<const std::pair<const char*, int>> choices, int& out);
    // --phase A|B|C and --region: 10%|100% (`percentRegions`) or 1..7, into the invocation.
    bool phaseAndRegion(bool percentRegions, Invocation& invocation);
    // --phase, --region 1..7 and --error, which the apparent power and the phase lag take alike,
    // for `procedure`.
    bool regionAndError(calibration::ProcedureId procedure, Invocation& invocation);
    // --format text|json|csv, into the invocation.
    bool format(Invocation& invocation);
    // --yes, which a request that erases something needs: `erases` says what it erases.
    bool confirmed(const char* erases, Invocation& invocation);
    // A time (--since, --until) as parseWhen reads it, into `out` when given.
    bool time(const char* name, DayEdge edge, std::optional<qint64>& out);

private:
    QList<Given> m_given;
    QString m_words;
    QString m_problem;
};

// What a subcommand works on.
enum class Target {
    Program, // nothing outside the program: --help, --version, ports
    Boards,  // every board given by --port and --ports-from, at once
    Records, // the records alone, before the program's event loop runs
};

// An option as a subcommand takes it and as its help explains it.
struct Option {
    const char* name;  // "--count"
    const char* value; // what it takes, "N"; nullptr for a flag
    const char* text;  // what it does
};

struct Subcommand {
    // The words that name it: one ("link") or two ("calibrate", "setup"); none for one that a
    // flag runs.
    std::array<const char*, 2> words{};
    // Flags that run it wherever they stand ("--help", "-h"); the first given wins.
    std::array<const char*, 2> flags{};
    // Its place in --help and among the second words of its family.
    int rank = 0;
    // What it does, for its help.
    const char* about = "";
    // Its lines under "Usage:" in --help; empty for none.
    const char* usage = "";
    // The family of its first word, as messages name it ("calibration" for "calibrate ..."); a
    // family of one names no member.
    const char* family = "";
    Target target = Target::Boards;
    // The options it takes; a subcommand on boards also takes --port, --ports-from, --board and
    // --retries.
    std::span<const Option> options{};
    // The word after its words (read's PAGE, reset's kind), or nullptr when none is given; false,
    // with the reader's error, when it is missing or unknown. None: no word may follow.
    bool (*operand)(const QString* word, OptionReader& reader, Invocation& invocation) = nullptr;
    // Reads its options; false, with the reader's error, when it cannot run. None: nothing to read.
    bool (*read)(OptionReader& reader, Invocation& invocation) = nullptr;
    // On boards: polls a page instead of sending requests.
    bool polls = false;
    // On boards: the requests it sends. None: the steps of the invocation's procedure, which
    // read() chose.
    Plan (*plan)(const Invocation& invocation) = nullptr;
    // Of the program or the records: runs it; its exit code.
    int (*run)(const Invocation& invocation, const Environment& environment) = nullptr;

    // "calibrate setup".
    QString name() const;
    // The option `name` as it takes it, or nullptr.
    const Option* option(const QString& name) const;
};

// Makes a subcommand known; every file of commands/ holds one.
class Registration {
public:
    explicit Registration(const Subcommand& command);
};

// Every subcommand known, by rank.
std::vector<const Subcommand*> subcommands();

// "a, b or c".
QString wordList(const QStringList& words);

// Each of `lines` and a line end.
void writeLines(QIODevice& device, const QStringList& lines);

// `text` on one line: the lines of a longer text (a problem with its cause and fix) joined with
// spaces, blank ones dropped.
QString oneLine(const QString& text);
// One message on stderr: "vantrel-cli: " and `text` on one line.
void writeMessage(QIODevice& err, const QString& text);

// The options a subcommand on boards takes besides its own.
extern const std::array<Option, 4> kBoardOptions;
// The options that may be given several times: each gives one more board.
bool isRepeatable(const QString& option);

// The help of one subcommand: its usage, what it does, and every option it takes explained.
QByteArray commandHelp(const Subcommand& command);

} // namespace vantrel::cli
