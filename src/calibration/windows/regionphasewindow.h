#pragma once

#include "context.h"

#include <QObject>

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vantrel::calibration {

// What tells the apparent power and the phase lag window apart: both calibrate one phase at one
// of seven load regions with an error the user types, and enter the meter's calibration when
// they open.
struct RegionPhaseDesign {
    int frameIndex;           // Frame4(i)
    const char* frameCaption; // the window's name, as the record of its requests gives it
    const char* text5;        // Work Status text while shown
    std::array<const char*, 7> regionOptions;
    const char* const* regionConditions; // seven texts
    const char* regionLabel;             // region part of the condition
    std::array<const char*, 3> phaseOptions;
    const char* const* phaseConditions; // three texts
    const char* phaseLabel;             // phase part of the condition
    const char* entry;                  // the error entry
    const char* entryName;              // its name in messages
    const char* setButton;              // sends the error
    // The error request: requests::errorRate ('d') or requests::phaseError ('c').
    Request (*errorRequest)(std::int16_t phase, std::int16_t region, const MeterFloat& value);
    const char* resetButton;
    // The reset of this window's phase and region.
    Request (*resetRequest)(std::int16_t phase, std::int16_t region);
    const char* closeButton;
    std::int16_t enterMode;       // the mode of the enter request
    bool disablesWorkModeEntries; // on opening
    const char* enterButton;      // sends the enter request again; nullptr: none
    bool leavesOnClose;           // close sends 'e' 00 00 when a port is open
};

class RegionPhaseWindow : public QObject {
    Q_OBJECT
public:
    RegionPhaseWindow(const RegionPhaseDesign& design, QGroupBox* frame, Context& context,
                      QObject* parent = nullptr);

    // The window's menu entry.
    void open();

private:
    void sendEnter();
    void setError();
    void reset();
    void close();

    const RegionPhaseDesign& m_design;
    Context& m_context;
    OptionEffects m_options;
    QRadioButton* m_firstRegion;
    QRadioButton* m_firstPhase;
    QLineEdit* m_entry;
};

extern const RegionPhaseDesign kApparentPowerDesign;
extern const RegionPhaseDesign kPhaseLagDesign;

} // namespace vantrel::calibration
