/*
 * Connects the setup frame's controls to two requests: 'g' with the typed pulse constant and 'h'
 * with the working mode. The option buttons only store the mode in the shared context variables;
 * it goes out when WORKING_MODE is clicked. Both senders stop when the port test fails.
 */
#include "setupwindow.h"

#include "calibrationhost.h"
#include "layouts.h"
#include "link/meterlink.h"
#include "texts.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vantrel::calibration {

SetupWindow::SetupWindow(QGroupBox* frame, Context& context, QObject* parent)
    : QObject(parent), m_context(context), m_options(this),
      m_text4(control<QLineEdit>(frame, "Text4")),
      m_optMode1(control<QRadioButton>(frame, "Opt_mode1"))
{
    m_options.on(m_optMode1, [this] { m_context.vars.WorkingMode = 1; });
    m_options.on(control<QRadioButton>(frame, "Opt_mode2"),
                 [this] { m_context.vars.WorkingMode = 0; });

    connect(control<QPushButton>(frame, "PLS_CNST"), &QPushButton::clicked, this,
            &SetupWindow::setPulseConstant);
    connect(control<QPushButton>(frame, "WORKING_MODE"), &QPushButton::clicked, this,
            &SetupWindow::setWorkingMode);
    connect(control<QPushButton>(frame, "PLS_CNST_CLOS"), &QPushButton::clicked, this,
            [this] { m_context.host.RestorePage(); });
}

void SetupWindow::open()
{
    m_context.host.showCalibrationFrame(layout::kSetup, QString::fromUtf8(text::kText5Setup));
    // The last visit may have left Opt_mode2 chosen and the mode at 0. select runs the effect even
    // when Opt_mode1 is already checked.
    m_options.select(m_optMode1);
    m_context.vars.WorkingMode = 1;
    m_context.host.setWorkModeEntriesEnabled(false);
    // Text4 keeps whatever it held: the pulse constant is typed once per meter.
}

void SetupWindow::setPulseConstant()
{
    if (!m_context.portOpenCheck())
        return;
    // Read only after the port test, so a closed port brings no complaint about the entry.
    const std::optional<std::uint16_t> v =
        m_context.pulseConstantFrom(m_text4, text::kEntryPulseConstant);
    if (!v)
        return;
    // Low byte first: 3200 is 12 * 256 + 128 and goes out as 128, 12.
    const char payload[] = {payloadByte(*v & 0xFF), payloadByte(*v / 256)};
    m_context.link.SendRequest('g', QByteArray(payload, sizeof payload));
}

void SetupWindow::setWorkingMode()
{
    if (!m_context.portOpenCheck())
        return;
    // The mode is the low byte, the high byte is 0. The explicit size below keeps that zero, where
    // a plain C string would end.
    const char payload[] = {payloadByte(m_context.vars.WorkingMode), 0};
    m_context.link.SendRequest('h', QByteArray(payload, sizeof payload));
}

} // namespace vantrel::calibration
