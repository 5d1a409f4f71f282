/*
 * Wires the setup frame's controls once, in the constructor. Each open() shows the frame and
 * starts again from mode 1. Choosing an option only stores 1 or 0 in the shared WorkingMode; the
 * two set buttons then call Context::run() for kSetupWindow, each with its own Due value.
 */
#include "setupwindow.h"

#include "calibrationhost.h"
#include "calibrationtexts.h"
#include "layouts.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vantrel::calibration {

SetupWindow::SetupWindow(QGroupBox* frame, Context& context, QObject* parent)
    : QObject(parent), m_context(context), m_options(this),
      m_text4(findControl<QLineEdit>(frame, "Text4")),
      m_optMode1(findControl<QRadioButton>(frame, "Opt_mode1"))
{
    m_options.on(m_optMode1, [this] { m_context.vars.WorkingMode = 1; });
    m_options.on(findControl<QRadioButton>(frame, "Opt_mode2"),
                 [this] { m_context.vars.WorkingMode = 0; });

    connect(findControl<QPushButton>(frame, "PLS_CNST"), &QPushButton::clicked, this,
            &SetupWindow::setPulseConstant);
    connect(findControl<QPushButton>(frame, "WORKING_MODE"), &QPushButton::clicked, this,
            &SetupWindow::setWorkingMode);
    connect(findControl<QPushButton>(frame, "PLS_CNST_CLOS"), &QPushButton::clicked, this,
            [this] { m_context.host.RestorePage(); });
}

void SetupWindow::open()
{
    m_context.host.showCalibrationFrame(layout::kSetup, QString::fromUtf8(text::kText5Setup));
    m_options.select(m_optMode1);
    // Stored along with the selection, so the shared mode matches the option shown even if the
    // user clicks neither.
    m_context.vars.WorkingMode = 1;
    m_context.host.setWorkModeEntriesEnabled(false);
    // Text4 keeps whatever it held: the pulse constant is typed once per meter.
}

void SetupWindow::setPulseConstant()
{
    m_context.run(kSetupWindow, Due::Set, m_text4);
}

void SetupWindow::setWorkingMode()
{
    // No control is passed: open() or an option button has already put the mode in vars.
    m_context.run(kSetupWindow, Due::SetWorkingMode);
}

} // namespace vantrel::calibration
