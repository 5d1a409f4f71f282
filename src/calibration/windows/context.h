#pragma once

#include "calibration/numberentry.h"
#include "calibration/procedures.h"
#include "forms/forms.h"
#include "forms/optioneffects.h"
#include "link/meterfloat.h"
#include "link/meterlink.h"
#include "link/requests.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

class QLineEdit;

namespace vantrel {

class CalibrationHost;
class PollCycle;
class Prompts;
class StatusPanels;

namespace calibration {

using forms::findControl;
using forms::OptionEffects;

// The window-level calibration variables, 16-bit signed as the window keeps them. All start at
// 0; the windows set them when they open and from their options.
struct Variables {
    std::int16_t CalPhase = 0;
    std::int16_t CalRegion = 0;
    std::int16_t CalChannel = 0;
    std::int16_t WorkingMode = 0;
};

// What every calibration window works with, and the steps they share.
class Context {
public:
    Context(MeterLink& link, PollCycle& poll, StatusPanels& status, Prompts& prompts,
            CalibrationHost& host);

    MeterLink& link;
    PollCycle& poll;
    StatusPanels& status;
    Prompts& prompts;
    CalibrationHost& host;
    Variables vars;

    // The open-port test of every calibration sender.
    bool portOpenCheck();
    // The event `due` of a window whose requests are those of `procedures`: the port test, then
    // the number typed into `entry` when the step carries one, then the step's request made of
    // the window's variables, sent on behalf of its procedure's source with the text typed. It
    // goes out once the journal has recorded it; `after` runs then (written) or when it was
    // refused or dropped (not written). False when nothing was sent: no open port, a number that
    // cannot be sent, or no step for the event.
    bool run(std::span<const ProcedureId> procedures, Due due, QLineEdit* entry = nullptr,
             MeterLink::AfterSend after = {});
    // A reset: the Yes/No question, then the step of `procedures` due on Reset, then (once
    // written) panel 4 emptied and panel 5 "Link".
    void askAndReset(const char* question, std::span<const ProcedureId> procedures);
    // The number typed into `entry`. When it cannot be sent the user is told which entry is
    // wrong and what it takes; the entry keeps its text and gets the focus for correction.
    std::optional<MeterFloat> meterFloatFrom(QLineEdit* entry, const char* entryName);
    std::optional<std::uint16_t> pulseConstantFrom(QLineEdit* entry, const char* entryName);

private:
    void reportEntry(QLineEdit* entry, EntryProblem problem, const char* entryName,
                     EntryAccepts accepts);
};

} // namespace calibration
} // namespace vantrel
