#pragma once

// A poll cycle over a fake line with the line tap between them, as the window wires it, for the
// tests of the traffic and of the windows under "Tools". Header-only: a test that includes it
// links the acquisition library.

#include "acquisition/pollcycle.h"
#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/commandset.h"
#include "link/linetap.h"
#include "link/meterlink.h"
#include "samplereplies.h"

#include <QByteArray>
#include <QObject>

#include <utility>

namespace vantrel::test {

struct TappedPoll {
    FakeSerialLine line;
    FakePrompts prompts;
    StatusPanels status;
    LineTap tap{line};
    NoJournalGate gate;
    MeterLink link{tap, prompts, status, gate};
    PollCycle cycle{link, status};
    qint64 now = 1'700'000'000'000; // ms since the epoch; each reading of the clock adds 10 ms
    QByteArray duringPause;         // arrives while the reply pause waits
    QByteArray afterRead; // arrives after a good reply is read, before buffers are emptied

    TappedPoll()
    {
        tap.setClock([this] { return now += 10; });
        QObject::connect(&cycle, &PollCycle::replyOutcome, &tap, &LineTap::noteOutcome);
        cycle.setPause([this](SerialLine&) { line.arrive(std::exchange(duringPause, {})); });
        QObject::connect(&cycle, &PollCycle::pageDecoded,
                         [this] { line.arrive(std::exchange(afterRead, {})); });
        link.choosePort(1);
    }

    // Start Test on page `pageId`, at "0.5S".
    void start(std::int16_t pageId)
    {
        cycle.setPageId(pageId);
        cycle.setRefreshSpeed(1);
        cycle.startTest();
    }

    // One poll tick; when a poll went out, the meter's reply to it comes back whole, its first
    // byte raising the notification and the rest arriving during the pause.
    void pollAndAnswer()
    {
        const qsizetype before = line.written().size();
        cycle.onTimer2Tick();
        if (line.written().size() == before)
            return;
        const auto letter = static_cast<CommandLetter>(line.written().back().at(2));
        reply(samples::sampleReply(letter));
    }

    void reply(const QByteArray& bytes)
    {
        duringPause = bytes.mid(1);
        line.deliver(bytes.left(1));
        duringPause.clear();
    }
};

} // namespace vantrel::test
