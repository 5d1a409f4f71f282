/*
 * Keeps the phase, load point and channel options in step with the shared calibration variables,
 * and the entry, unit and condition label in step with the options. Choosing an option runs its
 * handler, which writes the variables; Set then sends the typed value together with whatever the
 * variables hold. Load point and channel depend on each other, since 10% exists for the current
 * alone, so their handlers read or change each other's state.
 */
#include "currentvoltagewindow.h"

#include "calibrationhost.h"
#include "calibrationtexts.h"
#include "layouts.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vantrel::calibration {

namespace {
constexpr std::int16_t kRegion100 = 2;
constexpr std::int16_t kRegion10 = 1;
constexpr std::int16_t kChannelVoltage = 1;
constexpr std::int16_t kChannelCurrent = 0;
} // namespace

CurrentVoltageWindow::CurrentVoltageWindow(QGroupBox* frame, Context& context, QObject* parent)
    : QObject(parent), m_context(context), m_options(this),
      m_optionMF(findControl<QRadioButton>(frame, "Option_MF")),
      m_optionA1(findControl<QRadioButton>(frame, "Option_A1")),
      m_optionV(findControl<QRadioButton>(frame, "Option_V")),
      m_optionI(findControl<QRadioButton>(frame, "Option_I")),
      m_label51(findControl<QLabel>(frame, "Label51")),
      m_label42(findControl<QLabel>(frame, "Label42")),
      m_text1(findControl<QLineEdit>(frame, "Text1"))
{
    // The effects are registered here, ahead of any call to open, which selects three of these
    // options.
    m_options.on(m_optionMF, [this] { select100(); });
    m_options.on(findControl<QRadioButton>(frame, "Option_ML"), [this] { select10(); });
    m_options.on(m_optionV, [this] { selectVoltage(); });
    m_options.on(m_optionI, [this] { selectCurrent(); });
    m_options.on(m_optionA1, [this] { m_context.vars.CalPhase = 1; });
    m_options.on(findControl<QRadioButton>(frame, "Option_B1"),
                 [this] { m_context.vars.CalPhase = 2; });
    m_options.on(findControl<QRadioButton>(frame, "Option_C1"),
                 [this] { m_context.vars.CalPhase = 3; });

    connect(findControl<QPushButton>(frame, "Command5"), &QPushButton::clicked, this,
            &CurrentVoltageWindow::setStandardValue);
    // Set and Reset pass the same procedure list; the event given to run picks the step.
    connect(findControl<QPushButton>(frame, "RESET_LNR"), &QPushButton::clicked, this,
            [this] { m_context.askAndReset(text::kResetQuestion, kCurrentVoltageWindow); });
    connect(findControl<QPushButton>(frame, "Command4"), &QPushButton::clicked, this,
            [this] { m_context.host.RestorePage(); });
}

void CurrentVoltageWindow::open()
{
    m_context.host.showCalibrationFrame(layout::kCurrentVoltage,
                                        QString::fromUtf8(text::kText5CurrentVoltage));
    m_options.select(m_optionMF);
    m_options.select(m_optionA1);
    m_options.select(m_optionV);
    // Written outright although the options were just selected: the variables are shared, and the
    // phase lag window, for one, may have left CalRegion at 7.
    m_context.vars.CalRegion = kRegion100;
    m_context.vars.CalPhase = 1;
    m_context.vars.CalChannel = kChannelVoltage;
    m_context.host.setWorkModeEntriesEnabled(false);
}

void CurrentVoltageWindow::select100()
{
    Variables& v = m_context.vars;
    v.CalRegion = kRegion100;
    m_label51->setText(QString::fromUtf8(text::kCondition100));
    // Undoes the disabling done by select10, so that voltage can be chosen again.
    m_optionV->setEnabled(true);
    // The channel stays as it was; its default at 100% replaces the entry.
    if (v.CalChannel == kChannelCurrent) {
        // Coming from 10%, the channel is current, so the entry changes from 0.5000 to 5.0000 and
        // the unit stays A.
        m_text1->setText(QString::fromUtf8(text::kDefaultCurrent100));
        m_label42->setText(QString::fromUtf8(text::kUnitAmpere));
    } else if (v.CalChannel == kChannelVoltage) {
        m_text1->setText(QString::fromUtf8(text::kDefaultVoltage100));
        m_label42->setText(QString::fromUtf8(text::kUnitVolt));
    }
}

void CurrentVoltageWindow::select10()
{
    // The meter calibrates only the current at 10%.
    m_optionV->setEnabled(false);
    // CalChannel is not written in this method; that is left to selectCurrent, the effect of this
    // option.
    m_options.select(m_optionI);
    // Region and entry are set after the option is selected. selectCurrent running while CalRegion
    // is still 2 would put 5.0000 in the entry; the lines below make it 0.5000.
    m_context.vars.CalRegion = kRegion10;
    m_label51->setText(QString::fromUtf8(text::kCondition10));
    m_text1->setText(QString::fromUtf8(text::kDefaultCurrent10));
    m_label42->setText(QString::fromUtf8(text::kUnitAmpere));
}

void CurrentVoltageWindow::selectVoltage()
{
    // No region test is needed here, because select10 disables the voltage option and 220.00 is
    // the one voltage default.
    m_context.vars.CalChannel = kChannelVoltage;
    m_text1->setText(QString::fromUtf8(text::kDefaultVoltage100));
    m_label42->setText(QString::fromUtf8(text::kUnitVolt));
}

void CurrentVoltageWindow::selectCurrent()
{
    Variables& v = m_context.vars;
    v.CalChannel = kChannelCurrent;
    // The default follows the load point: region 2 gives 5.0000, region 1 gives 0.5000. Any other
    // region leaves the entry as it was.
    if (v.CalRegion == kRegion100)
        m_text1->setText(QString::fromUtf8(text::kDefaultCurrent100));
    else if (v.CalRegion == kRegion10)
        m_text1->setText(QString::fromUtf8(text::kDefaultCurrent10));
    m_label42->setText(QString::fromUtf8(text::kUnitAmpere));
}

void CurrentVoltageWindow::setStandardValue()
{
    // With the values open writes, run takes phase 1, region 2 and channel 1 along with the typed
    // number.
    m_context.run(kCurrentVoltageWindow, Due::Set, m_text1);
}

} // namespace vantrel::calibration
