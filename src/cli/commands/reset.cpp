// vantrel-cli reset KIND: the four resets of the calibration, as their windows send them.
#include "cli/clitexts.h"
#include "cli/subcommand.h"
#include "feedback/echo.h"

#include <array>

namespace vantrel::cli {
namespace {

// Reads which reset is wanted and makes sure that it is complete and confirmed. The table kKinds
// drives it: kind() matches the operand with a row and stores that row's reset and procedure, and
// read() finds the row again to learn which options it needs. The operand therefore has to be
// handled before the options.
struct Kind {
    const char* word;
    ResetKind kind;
    calibration::ProcedureId procedure;
    bool regional;      // of one phase and region: needs --phase and --region
    const char* erases; // what it erases, in the refusal without --yes
};

// A new row is accepted as an operand and listed in the error messages at once; the usage and help
// texts below are separate. Each ResetKind may stand in one row only, as kindOf() returns the
// first match.
constexpr std::array kKinds{
    Kind{"all", ResetKind::All, calibration::ProcedureId::ResetAll, false,
         text::kErasesAllCalibration},
    Kind{"current-voltage", ResetKind::CurrentVoltage,
         calibration::ProcedureId::ResetCurrentVoltage, false, text::kErasesCalibration},
    Kind{"apparent-power", ResetKind::ApparentPower, calibration::ProcedureId::ResetApparentPower,
         true, text::kErasesCalibration},
    Kind{"phase-lag", ResetKind::PhaseLag, calibration::ProcedureId::ResetPhaseLag, true,
         text::kErasesCalibration},
};

constexpr Option kOptions[] = {
    {"--phase", "A|B|C", "the phase (apparent-power and phase-lag only)"},
    {"--region", "1..7", "the load region (apparent-power and phase-lag only)"},
    {"--yes", nullptr, "confirms the erasure; without it nothing is sent"},
    {"--format", "text|json|csv",
     "text (default): one line per request that was answered, \"<port> TAB <outcome> TAB "
     "<request>\"; json: one object a line (port, board, time_utc, outcome, request); csv: the "
     "same columns under a header"},
};

QString kinds()
{
    QStringList words;
    for (const Kind& k : kKinds)
        words.append(QLatin1String(k.word));
    return wordList(words);
}

// kind() stores values from the table alone, so after it has run the search finds its row and the
// fallback is not reached.
const Kind& kindOf(const Invocation& invocation)
{
    for (const Kind& k : kKinds) {
        if (k.kind == invocation.reset)
            return k;
    }
    return kKinds.front();
}

bool kind(const QString* word, OptionReader& reader, Invocation& invocation)
{
    if (word == nullptr)
        return reader.error(QString::fromUtf8(text::kMissingReset).arg(kinds()));
    for (const Kind& k : kKinds) {
        if (*word == QLatin1String(k.word)) {
            invocation.reset = k.kind;
            invocation.procedure = k.procedure;
            return true;
        }
    }
    return reader.error(QString::fromUtf8(text::kUnknownReset).arg(echo(*word), kinds()));
}

bool read(OptionReader& reader, Invocation& invocation)
{
    const Kind& k = kindOf(invocation);
    // Set before the checks, so that a refusal names the full command, such as "reset all", and
    // not just "reset".
    reader.setWords(QStringLiteral("reset %1").arg(QLatin1String(k.word)));
    if (k.regional) {
        if (!reader.require({"--phase", "--region"}) || !reader.phaseAndRegion(false, invocation))
            return false;
    } else {
        // These options are refused and not ignored: with "reset all --phase A" the user has one
        // phase in mind, but the whole calibration would be erased.
        for (const char* name : {"--phase", "--region"}) {
            if (reader.has(name))
                return reader.error(QString::fromUtf8(text::kOptionNotForCommand)
                                        .arg(QLatin1String(name), reader.words()));
        }
    }
    // Confirmation comes last, when the command is otherwise valid, and names what this row
    // erases.
    return reader.confirmed(k.erases, invocation);
}

const Subcommand kReset{
    .words = {"reset"},
    .rank = 80,
    .about = "Erases calibration data, as the reset buttons of the calibration windows do: all of "
             "it, the current and voltage calibration, or one phase and region of the apparent "
             "power or phase lag calibration. Each request is journaled before it is sent.",
    .usage = "  vantrel-cli reset all|current-voltage|apparent-power|phase-lag --port DEV\n"
             "                                        [--phase P --region R] --yes [--format F]\n",
    .options = kOptions,
    .operand = kind,
    .read = read,
};
const Registration registration(kReset);

} // namespace
} // namespace vantrel::cli
