#pragma once

#include "ui/tools/records/recordsseams.h"
#include "verification/reportsettings.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;

namespace vantrel::ui {

// "Tools → Report Settings...": the accuracy class, the meter's type and ratings, the reference
// instrument and the limits the checks and the report are judged by, kept in the settings file.
// OK keeps them only when every value can be used; otherwise a box names each refused value and
// its fix, and the dialog stays open.
class ReportSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportSettingsDialog(RecordsSeams seams, QWidget* parent = nullptr);

    // The settings as the dialog's fields hold them.
    verification::ReportSettings typed() const;
    void show(const verification::ReportSettings& settings);

    void accept() override;

signals:
    // The settings were kept.
    void saved();

private:
    RecordsSeams m_seams;
    QComboBox* m_class;
    QLineEdit* m_meterType;
    QLineEdit* m_un;
    QLineEdit* m_ib;
    QLineEdit* m_imax;
    QLineEdit* m_meterConstant;
    QLineEdit* m_referenceName;
    QLineEdit* m_referenceSerial;
    QCheckBox* m_referenceDueOn;
    QDateEdit* m_referenceDue;
    QLineEdit* m_referenceUncertainty;
    QLineEdit* m_voltageLimit;
    QLineEdit* m_currentLimit;
    std::array<QLineEdit*, 4> m_customLimits{};
    QSpinBox* m_decimals;
};

} // namespace vantrel::ui
