#include "subcommand.h"

#include "clitexts.h"
#include "feedback/echo.h"

#include <QIODevice>

#include <algorithm>

namespace vantrel::cli {

namespace {

std::vector<const Subcommand*>& known()
{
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
        if (word != nullptr)
            parts.append(QLatin1String(word));
    }
    return parts.join(QLatin1Char(' '));
}

Registration::Registration(const Subcommand& command)
{
    known().push_back(&command);
}

std::vector<const Subcommand*> subcommands()
{
    std::vector<const Subcommand*> all = known();
    std::stable_sort(all.begin(), all.end(),
                     [](const Subcommand* a, const Subcommand* b) { return a->rank < b->rank; });
    return all;
}

QString wordList(const QStringList& words)
{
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
    for (const Given& g : m_given) {
        if (g.name == QLatin1String(name))
            return &g.value;
    }
    return nullptr;
}

bool OptionReader::error(const QString& message)
{
    m_problem = message;
    return false;
}

bool OptionReader::require(std::initializer_list<const char*> names)
{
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
    invocation.phase = static_cast<std::int16_t>(phase);
    invocation.region = static_cast<std::int16_t>(region);
    return true;
}

bool OptionReader::regionAndError(calibration::ProcedureId procedure, Invocation& invocation)
{
    if (!require({"--phase", "--region", "--error"}) || !phaseAndRegion(false, invocation))
        return false;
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
    int format = int(OutputFormat::Text);
    if (!choice("--format", kFormats, format))
        return false;
    invocation.format = static_cast<OutputFormat>(format);
    return true;
}

bool OptionReader::confirmed(const char* erases, Invocation& invocation)
{
    invocation.yes = has("--yes");
    if (invocation.yes)
        return true;
    return error(describe(text::kNeedsYes).arg(m_words, describe(erases)));
}

} // namespace vantrel::cli
