/*
 * Builds the four calibration frames hidden in the page area, attaches a window object to each,
 * and passes menu and button requests on to them. The four windows share one Context and so one
 * set of phase, region, channel and mode variables: what one window writes is what the next window
 * and the getters here read. Requests started here go through that Context, which tests the port
 * before handing anything to the link.
 */
#include "calibration.h"

#include "acquisition/pollcycle.h"
#include "calibrationtexts.h"
#include "context.h"
#include "currentvoltagewindow.h"
#include "forms/forms.h"
#include "layouts.h"
#include "link/meterlink.h"
#include "regionphasewindow.h"
#include "setupwindow.h"

#include <QGroupBox>

#include <span>

namespace vantrel {

namespace layout = calibration::layout;
using calibration::CurrentVoltageWindow;
using calibration::RegionPhaseWindow;
using calibration::SetupWindow;
using forms::findControl;

namespace {

QGroupBox* buildFrame(QWidget* pageArea, int index, std::span<const forms::Control> controls)
{
    auto* frame = static_cast<QGroupBox*>(forms::build(pageArea, layout::kFrame4[index]));
    frame->setVisible(false); // the main window shows it when its menu entry is chosen
    forms::buildAll(frame, controls);
    return frame;
}

} // namespace

Calibration::Calibration(QWidget* pageArea, MeterLink& link, PollCycle& poll, StatusPanels& status,
                         Prompts& prompts, CalibrationHost& host, QObject* parent)
    : QObject(parent),
      m_context(std::make_unique<calibration::Context>(link, poll, status, prompts, host))
{
    m_frame4[layout::kCurrentVoltage] =
        buildFrame(pageArea, layout::kCurrentVoltage, layout::kCurrentVoltageControls);
    m_frame4[layout::kPhaseLag] =
        buildFrame(pageArea, layout::kPhaseLag, layout::kPhaseLagControls);
    m_frame4[layout::kApparentPower] =
        buildFrame(pageArea, layout::kApparentPower, layout::kApparentPowerControls);
    m_frame4[layout::kSetup] = buildFrame(pageArea, layout::kSetup, layout::kSetupControls);

    m_setup = new SetupWindow(m_frame4[layout::kSetup], *m_context, this);
    // The frame must already hold its controls, because this constructor looks up Option_MF, Text1
    // and the others in it by name.
    m_currentVoltage =
        new CurrentVoltageWindow(m_frame4[layout::kCurrentVoltage], *m_context, this);
    // One class serves this window and phase lag; the design passed in carries the control names,
    // texts and procedures that differ.
    m_apparentPower = new RegionPhaseWindow(calibration::kApparentPowerDesign,
                                            m_frame4[layout::kApparentPower], *m_context, this);
    m_phaseLag = new RegionPhaseWindow(calibration::kPhaseLagDesign, m_frame4[layout::kPhaseLag],
                                       *m_context, this);
}

// Defaulted here because the header merely forward-declares Context, and unique_ptr needs the
// complete type to delete it.
Calibration::~Calibration() = default;

QWidget* Calibration::frame(int index) const
{
    // Both bounds are tested on signed values, before the cast to size_t: -1 and 4 give nullptr, 0
    // to 3 a frame.
    if (index < 0 || index >= static_cast<int>(m_frame4.size()))
        return nullptr;
    return m_frame4[static_cast<std::size_t>(index)];
}

void Calibration::openSetup()
{
    m_setup->open();
}

void Calibration::openCurrentVoltage()
{
    m_currentVoltage->open();
}

void Calibration::openApparentPower()
{
    m_apparentPower->open();
}

void Calibration::openPhaseLag()
{
    m_phaseLag->open();
}

void Calibration::resetAllCalibration()
{
    m_context->askAndReset(calibration::text::kResetAllQuestion, calibration::kResetAllEntry);
}

void Calibration::clearEnergy()
{
    // Tested ahead of run, which tests the port again, so that a click without an open port leaves
    // the poll timers alone.
    if (!m_context->portOpenCheck())
        return;
    // Stopping the poll timers at the click ends a running test's polling: no poll may be
    // judged against the 'H' reply. The request goes out once the journal has recorded it.
    m_context->poll.stopTimers();
    m_context->run(calibration::kClearEnergyButton, calibration::Due::Clear);
}

std::int16_t Calibration::CalPhase() const
{
    return m_context->vars.CalPhase;
}

std::int16_t Calibration::CalRegion() const
{
    // The scale depends on the window that wrote it: 2 is the 100% load point in the
    // current/voltage window, but 5%Ib in the apparent power and phase lag windows.
    return m_context->vars.CalRegion;
}

std::int16_t Calibration::CalChannel() const
{
    return m_context->vars.CalChannel;
}

std::int16_t Calibration::WorkingMode() const
{
    return m_context->vars.WorkingMode;
}

} // namespace vantrel
