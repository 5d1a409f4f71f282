#pragma once

#include <QString>

namespace vantrel {

// What a calibration window asks of the main window it sits in.
class CalibrationHost {
public:
    virtual ~CalibrationHost() = default;
    // Hides every page frame and the other calibration frames, shows Frame4(index), hides
    // "Start Test" and "Stop Test", and writes `text5` into the Work Status box Text5.
    virtual void showCalibrationFrame(int index, const QString& text5) = 0;
    // Enables or disables the "Work Mode" page entries.
    virtual void setWorkModeEntriesEnabled(bool enabled) = 0;
    // Back from a calibration window to the page of PageId, buttons shown, menus enabled.
    virtual void RestorePage() = 0;
};

} // namespace vantrel
