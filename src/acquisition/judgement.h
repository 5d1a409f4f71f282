#pragma once

#include "decoders.h"
#include "link/commandset.h"
#include "replyframe.h"

#include <QByteArrayView>
#include <QString>

namespace vantrel {

// What one whole read means for the request it answers. A function of the bytes and the
// letter only, so that a program that collects replies with timers instead of the window's
// blocking pause judges them the same way.
struct ReplyJudgement {
    ReplyVerdict verdict = ReplyVerdict::Ignored;
    // Status panel 4: "Communication OK !Command:66", "Communication Error !Command:66"; empty
    // when the read is ignored.
    QString outcome;
    // The page's boxes from a good reply to a poll; empty otherwise.
    PageTexts texts;
};

ReplyJudgement judgeReply(QByteArrayView read, CommandLetter letter);

// Status panel 4 when no reply to `letter` came in time: "Communication Error1 !Command:66".
QString timeoutOutcome(CommandLetter letter);

} // namespace vantrel
