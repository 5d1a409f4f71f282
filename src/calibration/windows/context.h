#pragma once

#include "calibration/numberentry.h"
#include "forms/forms.h"
#include "forms/optioneffects.h"
#include "link/meterfloat.h"
#include "link/meterlink.h"
#include "link/requests.h"

#include <QString>

#include <cstdint>
#include <optional>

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
    // Sends a meter-changing request on behalf of the window `source` ("Calibration Setup"),
    // with the text the user typed for it, if any. It goes out once the journal has recorded
    // it; `after` runs then (written) or when it was refused or dropped (not written).
    void send(const Request& request, const char* source, const QString& typed = {},
              MeterLink::AfterSend after = {});
    // A reset: the Yes/No question, the port test, the 'f' request, then (once written) panel 4
    // emptied and panel 5 "Link".
    void askAndReset(const char* question, const Request& reset, const char* source);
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
