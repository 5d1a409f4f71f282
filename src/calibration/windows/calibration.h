#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>

class QGroupBox;
class QWidget;

namespace vantrel {

class CalibrationHost;
class MeterLink;
class PollCycle;
class Prompts;
class StatusPanels;

namespace calibration {
class Context;
class CurrentVoltageWindow;
class RegionPhaseWindow;
class SetupWindow;
} // namespace calibration

// The four calibration windows (Frame4(0..3)) in the page area, the "Calibration" menu's
// handlers, and clear energy. The main window shows and hides the frames through
// CalibrationHost; everything sent goes through MeterLink.
class Calibration : public QObject {
    Q_OBJECT
public:
    Calibration(QWidget* pageArea, MeterLink& link, PollCycle& poll, StatusPanels& status,
                Prompts& prompts, CalibrationHost& host, QObject* parent = nullptr);
    ~Calibration() override;

    // Frame4(index), index 0 to 3; nullptr outside. Built hidden.
    QWidget* frame(int index) const;

    void openSetup();           // menu PULSE_CONST
    void openCurrentVoltage();  // menu SETX_CAL
    void openApparentPower();   // menu PWR_CAL
    void openPhaseLag();        // menu SETX_SENSOR
    void resetAllCalibration(); // menu INIT_CAL
    void clearEnergy();         // button Clear_Energy on the Energy Cumulation page

    std::int16_t CalPhase() const;
    std::int16_t CalRegion() const;
    std::int16_t CalChannel() const;
    std::int16_t WorkingMode() const;

private:
    std::unique_ptr<calibration::Context> m_context;
    std::array<QGroupBox*, 4> m_frame4{};
    calibration::SetupWindow* m_setup = nullptr;
    calibration::CurrentVoltageWindow* m_currentVoltage = nullptr;
    calibration::RegionPhaseWindow* m_apparentPower = nullptr;
    calibration::RegionPhaseWindow* m_phaseLag = nullptr;
};

} // namespace vantrel
