#pragma once

#include "context.h"

#include <QObject>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vantrel::calibration {

// Frame4(3) "Calibration Setup": the pulse constant and the working mode.
class SetupWindow : public QObject {
    Q_OBJECT
public:
    SetupWindow(QGroupBox* frame, Context& context, QObject* parent = nullptr);

    // Menu entry PULSE_CONST.
    void open();

private:
    void setPulseConstant();
    void setWorkingMode();

    Context& m_context;
    OptionEffects m_options;
    QLineEdit* m_text4;
    QRadioButton* m_optMode1;
};

} // namespace vantrel::calibration
