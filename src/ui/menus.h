#pragma once

#include "acquisition/pagecatalogue.h"

#include <QObject>

#include <array>
#include <cstdint>

class QAction;
class QMenu;
class QMenuBar;

namespace vantrel {

class Calibration;

namespace ui {

// What a "Calibration" menu entry opens.
using CalibrationOpener = void (Calibration::*)();

// The menu bar, in its order: "Comm Port", "Link", "Work Mode", "Refresh Speed", "Calibration",
// "Tools", "Exit". It says what was chosen and shows what it is told; it decides nothing.
class Menus : public QObject {
    Q_OBJECT
public:
    explicit Menus(QMenuBar* bar);

    // Checks the entry of `portNumber` and unchecks the others; 0 unchecks all.
    void showCheckedPort(int portNumber);
    void setWorkModeEntriesEnabled(bool enabled);
    void setCalibrationEnabled(bool enabled);
    // "Tools", between "Calibration" and "Exit"; its entries are the tools' own.
    QMenu* tools() const { return m_tools; }

signals:
    void portChosen(int portNumber);
    void portSettingsChosen();
    void linkChosen();
    void pageChosen(std::int16_t pageId);
    void refreshSpeedChosen(std::int16_t refreshSpeed);
    void calibrationChosen(vantrel::ui::CalibrationOpener open);
    void exitChosen();

private:
    QMenu* m_setx = nullptr;
    QMenu* m_tools = nullptr;
    std::array<QAction*, 3> m_portEntries{};
    std::array<QAction*, catalogue::kPages.size()> m_workModeEntries{};
};

} // namespace ui
} // namespace vantrel
