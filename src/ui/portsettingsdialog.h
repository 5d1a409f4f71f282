#pragma once

#include "link/portlist.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QTimer;

namespace vantrel {
class Prompts;
}

namespace vantrel::ui {

// "Port Settings": which device each COM entry opens. One editable list per entry offers the
// serial ports present and takes any typed path; OK stores the choices in the settings file.
class PortSettingsDialog : public QDialog {
    Q_OBJECT
public:
    PortSettingsDialog(const PortLister& lister, Prompts& prompts, QWidget* parent = nullptr);

    // The device typed or chosen for the entry of `number` (1, 2 or 6).
    QString chosenDevice(int number) const;
    QComboBox* deviceBox(int number) const;
    QTimer* refreshTimer() const { return m_refresh; }

    // Lists the ports present again, leaving what the user typed alone.
    void refreshPorts();
    void restoreDefaults();

    // OK: refuses a path that cannot be a device, otherwise saves every row the environment
    // does not set.
    void accept() override;

private:
    struct Row {
        int number = 0;
        QComboBox* box = nullptr;
        QLabel* about = nullptr; // what the chosen port is, or which variable sets the row
        bool fromEnvironment = false;
        QString refused; // the stored value that cannot be used, as shown at the start
        QString refusal; // what the row says of it; empty when the stored value is usable
    };
    void describe(Row& row);

    const PortLister& m_lister;
    Prompts& m_prompts;
    QList<SerialPortDescription> m_present;
    std::array<Row, 3> m_rows{};
    QTimer* m_refresh = nullptr;
};

} // namespace vantrel::ui
