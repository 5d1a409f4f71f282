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

const RegionPhaseDesign kApparentPowerDesign{
    .frameIndex = layout::kApparentPower,
    .frameCaption = text::kFrameApparentPower,
    .text5 = text::kText5ApparentPower,
    .regionOptions = {"Opt_1", "Opt_2", "Opt_3", "Opt_4", "Opt_5", "Opt_6", "Opt_7"},
    .regionConditions = text::kApparentRegionConditions,
    .regionLabel = "Label54",
    .phaseOptions = {"Option3", "Option4", "Option5"},
    .phaseConditions = text::kApparentPhaseConditions,
    .phaseLabel = "Label53",
    .entry = "Text3",
    .entryName = text::kEntryErrorRate,
    .setButton = "Command3",
    .errorRequest = requests::errorRate,
    .resetButton = "RESET_PWR",
    .resetRequest = requests::resetApparentPower,
    .closeButton = "Command6",
    .enterMode = 1,
    .disablesWorkModeEntries = false,
    .enterButton = "SET_APP",
    .leavesOnClose = true,
};

const RegionPhaseDesign kPhaseLagDesign{
    .frameIndex = layout::kPhaseLag,
    .frameCaption = text::kFramePhaseLag,
    .text5 = text::kText5PhaseLag,
    .regionOptions = {"Option_I1", "Option_I2", "Option_I3", "Option_I4", "Option_I5", "Option_I6",
                      "Option_I7"},
    .regionConditions = text::kPhaseLagRegionConditions,
    .regionLabel = "Label0",
    .phaseOptions = {"option_A", "option_B", "option_C"},
    .phaseConditions = text::kPhaseLagPhaseConditions,
    .phaseLabel = "Label34",
    .entry = "Text2",
    .entryName = text::kEntryPhaseError,
    .setButton = "SET_PHASE_COMP",
    .errorRequest = requests::phaseError,
    .resetButton = "RESET_PHASE",
    .resetRequest = requests::resetPhaseLag,
    .closeButton = "SENSOR_ADJ_CLOS",
    .enterMode = 0,
    .disablesWorkModeEntries = true,
    .enterButton = nullptr,
    .leavesOnClose = false,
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
        const auto region = static_cast<std::int16_t>(i + 1);
        const QString condition = QString::fromUtf8(design.regionConditions[i]);
        m_options.on(findControl<QRadioButton>(frame, design.regionOptions[i]),
                     [this, region, condition, regionLabel] {
                         m_context.vars.CalRegion = region;
                         regionLabel->setText(condition);
                     });
    }
    auto* phaseLabel = findControl<QLabel>(frame, design.phaseLabel);
    for (int i = 0; i < 3; ++i) {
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
                [this] {
                    if (m_context.portOpenCheck())
                        sendEnter();
                });
    }
}

void RegionPhaseWindow::open()
{
    m_context.host.showCalibrationFrame(m_design.frameIndex, QString::fromUtf8(m_design.text5));
    m_options.select(m_firstRegion);
    m_options.select(m_firstPhase);
    m_context.vars.CalRegion = 1;
    m_context.vars.CalPhase = 1;
    m_entry->setText(QString::fromUtf8(text::kErrorEntryDefault));
    if (m_design.disablesWorkModeEntries)
        m_context.host.setWorkModeEntriesEnabled(false);
    // The window is shown and set up whether or not a port is open.
    if (!m_context.portOpenCheck())
        return;
    sendEnter();
}

void RegionPhaseWindow::sendEnter()
{
    m_context.send(requests::enterCalibration(m_context.vars.CalPhase, m_design.enterMode),
                   m_design.frameCaption);
}

void RegionPhaseWindow::setError()
{
    if (!m_context.portOpenCheck())
        return;
    const std::optional<MeterFloat> b = m_context.meterFloatFrom(m_entry, m_design.entryName);
    if (!b)
        return;
    const Variables& v = m_context.vars;
    m_context.send(m_design.errorRequest(v.CalPhase, v.CalRegion, *b), m_design.frameCaption,
                   m_entry->text());
}

void RegionPhaseWindow::reset()
{
    const Variables& v = m_context.vars;
    m_context.askAndReset(text::kResetQuestion, m_design.resetRequest(v.CalPhase, v.CalRegion),
                          m_design.frameCaption);
}

void RegionPhaseWindow::close()
{
    if (m_design.leavesOnClose && m_context.portOpenCheck()) {
        // The page comes back once the leave request is settled, right after its frame.
        m_context.send(requests::leaveCalibration(), m_design.frameCaption, {},
                       [this](bool) { m_context.host.RestorePage(); });
        return;
    }
    m_context.host.RestorePage();
}

} // namespace vantrel::calibration
