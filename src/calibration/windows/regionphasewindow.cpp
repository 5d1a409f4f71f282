/*
 * Runs the apparent power and phase lag windows with one class, the differences being held in two
 * design tables. The constructor ties the named options and buttons to handlers; choosing an
 * option writes the shared region or phase and updates the condition label. Opening, setting,
 * resetting and closing each pass the design's procedures to the Context with their own event, and
 * the Context decides whether there is a step to send.
 */
#include "regionphasewindow.h"

#include "calibrationhost.h"
#include "calibrationtexts.h"
#include "layouts.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vantrel::calibration {

// The strings must match the control names in kApparentPowerControls. This design has an extra
// button, SET_APP, and leaves the work mode entries as they are.
const RegionPhaseDesign kApparentPowerDesign{
    .frameIndex = layout::kApparentPower,
    .text5 = text::kText5ApparentPower,
    .regionOptions = {"Opt_1", "Opt_2", "Opt_3", "Opt_4", "Opt_5", "Opt_6", "Opt_7"},
    .regionConditions = text::kApparentRegionConditions,
    .regionLabel = "Label54",
    .phaseOptions = {"Option3", "Option4", "Option5"},
    .phaseConditions = text::kApparentPhaseConditions,
    .phaseLabel = "Label53",
    .entry = "Text3",
    .setButton = "Command3",
    .resetButton = "RESET_PWR",
    .closeButton = "Command6",
    .disablesWorkModeEntries = false,
    .enterButton = "SET_APP",
    .procedures = kApparentPowerWindow,
};

// A null enterButton means that no Set Apparent handler is connected, as this window has no such
// button.
const RegionPhaseDesign kPhaseLagDesign{
    .frameIndex = layout::kPhaseLag,
    .text5 = text::kText5PhaseLag,
    .regionOptions = {"Option_I1", "Option_I2", "Option_I3", "Option_I4", "Option_I5", "Option_I6",
                      "Option_I7"},
    .regionConditions = text::kPhaseLagRegionConditions,
    .regionLabel = "Label0",
    .phaseOptions = {"option_A", "option_B", "option_C"},
    .phaseConditions = text::kPhaseLagPhaseConditions,
    .phaseLabel = "Label34",
    .entry = "Text2",
    .setButton = "SET_PHASE_COMP",
    .resetButton = "RESET_PHASE",
    .closeButton = "SENSOR_ADJ_CLOS",
    .disablesWorkModeEntries = true,
    .enterButton = nullptr,
    .procedures = kPhaseLagWindow,
};

RegionPhaseWindow::RegionPhaseWindow(const RegionPhaseDesign& design, QGroupBox* frame,
                                     Context& context, QObject* parent)
    : QObject(parent), m_design(design), m_context(context), m_options(this),
      m_firstRegion(findControl<QRadioButton>(frame, design.regionOptions[0])),
      m_firstPhase(findControl<QRadioButton>(frame, design.phaseOptions[0])),
      m_entry(findControl<QLineEdit>(frame, design.entry))
{
    auto* regionLabel = findControl<QLabel>(frame, design.regionLabel);
    for (int i = 0; i < 7; ++i) {
        // Option arrays count from 0 and regions from 1: "Opt_1" at index 0 gives region 1 with
        // the 2%Ib text, index 6 gives region 7 with 200%Ib.
        const auto region = static_cast<std::int16_t>(i + 1);
        const QString condition = QString::fromUtf8(design.regionConditions[i]);
        // The handler outlives the loop, so it captures region, text and label pointer by value.
        m_options.on(findControl<QRadioButton>(frame, design.regionOptions[i]),
                     [this, region, condition, regionLabel] {
                         m_context.vars.CalRegion = region;
                         regionLabel->setText(condition);
                     });
    }
    auto* phaseLabel = findControl<QLabel>(frame, design.phaseLabel);
    for (int i = 0; i < 3; ++i) {
        // Phases are numbered like the regions, from 1: A is 1, B is 2 and C is 3.
        const auto phase = static_cast<std::int16_t>(i + 1);
        const QString condition = QString::fromUtf8(design.phaseConditions[i]);
        m_options.on(findControl<QRadioButton>(frame, design.phaseOptions[i]),
                     [this, phase, condition, phaseLabel] {
                         m_context.vars.CalPhase = phase;
                         phaseLabel->setText(condition);
                     });
    }

    connect(findControl<QPushButton>(frame, design.setButton), &QPushButton::clicked, this,
            &RegionPhaseWindow::setError);
    connect(findControl<QPushButton>(frame, design.resetButton), &QPushButton::clicked, this,
            &RegionPhaseWindow::reset);
    connect(findControl<QPushButton>(frame, design.closeButton), &QPushButton::clicked, this,
            &RegionPhaseWindow::close);
    if (design.enterButton != nullptr) {
        connect(findControl<QPushButton>(frame, design.enterButton), &QPushButton::clicked, this,
                [this] { m_context.run(m_design.procedures, Due::SetApparent); });
    }
}

void RegionPhaseWindow::open()
{
    m_context.host.showCalibrationFrame(m_design.frameIndex, QString::fromUtf8(m_design.text5));
    m_options.select(m_firstRegion);
    m_options.select(m_firstPhase);
    // Both variables must be set before the Opening event is run below, since run copies them into
    // the request. Another window may have changed them since this one was last shown.
    m_context.vars.CalRegion = 1;
    m_context.vars.CalPhase = 1;
    // A number typed on an earlier visit is dropped, so each opening starts from 0.0.
    m_entry->setText(QString::fromUtf8(text::kErrorEntryDefault));
    if (m_design.disablesWorkModeEntries)
        m_context.host.setWorkModeEntriesEnabled(false);
    // The window is shown and set up whether or not a port is open.
    m_context.run(m_design.procedures, Due::Opening);
}

void RegionPhaseWindow::setError()
{
    // The entry goes along so that run can read it; a number that cannot be sent is reported there
    // and nothing goes out.
    m_context.run(m_design.procedures, Due::Set, m_entry);
}

void RegionPhaseWindow::reset()
{
    m_context.askAndReset(text::kResetQuestion, m_design.procedures);
}

// Exactly one of the two RestorePage calls takes effect: run returns true once the link has taken
// the callback, and on false the callback is never used. The callback ignores its argument, so a
// leave request that was refused or dropped still brings the page back.
void RegionPhaseWindow::close()
{
    // The page comes back once the leave request is settled, right after its frame; at once when
    // the window sends nothing on closing or no port is open.
    if (!m_context.run(m_design.procedures, Due::Close, nullptr,
                       [this](bool) { m_context.host.RestorePage(); }))
        m_context.host.RestorePage();
}

} // namespace vantrel::calibration
