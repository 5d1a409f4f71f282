#pragma once

#include "context.h"

#include <QObject>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vantrel::calibration {

// Frame4(0) "Current / Voltage Calibration": the standard meter value of one phase, channel and
// load point (100% or 10%).
class CurrentVoltageWindow : public QObject {
    Q_OBJECT
public:
    CurrentVoltageWindow(QGroupBox* frame, Context& context, QObject* parent = nullptr);

    // Menu entry SETX_CAL.
    void open();

private:
    void select100();
    void select10();
    void selectVoltage();
    void selectCurrent();
    void setStandardValue();

    Context& m_context;
    OptionEffects m_options;
    QRadioButton* m_optionMF;
    QRadioButton* m_optionA1;
    QRadioButton* m_optionV;
    QRadioButton* m_optionI;
    QLabel* m_label51;
    QLabel* m_label42;
    QLineEdit* m_text1;
};

} // namespace vantrel::calibration
