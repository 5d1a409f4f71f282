#include "judgement.h"

#include "replytable.h"
#include "replytexts.h"

namespace vantrel {

namespace {

QString withCommand(const char* outcome, CommandLetter letter)
{
    return QLatin1String(outcome) + QLatin1String(text::kCommand) + QString::number(letter);
}

} // namespace

ReplyJudgement judgeReply(QByteArrayView read, CommandLetter letter)
{
    ReplyJudgement j;
    j.verdict = checkReply(read, letter);
    switch (j.verdict) {
    case ReplyVerdict::Ignored:
        break;
    case ReplyVerdict::Bad:
    case ReplyVerdict::TooShort:
        // A reply too short for its page is refused whole, so no box ever shows bytes that
        // were not received.
        j.outcome = withCommand(text::kCommunicationError, letter);
        break;
    case ReplyVerdict::Good: {
        j.outcome = withCommand(text::kCommunicationOk, letter);
        const ReplyRow* row = findReply(letter);
        if (row != nullptr && row->decode != nullptr)
            j.texts = row->decode(read);
        break;
    }
    }
    return j;
}

QString timeoutOutcome(CommandLetter letter)
{
    return withCommand(text::kCommunicationTimeout, letter);
}

} // namespace vantrel
