#pragma once

#include "context.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <span>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vantrel::calibration {

// What tells the apparent power and the phase lag window apart: both calibrate one phase at one
// of seven load regions with an error the user types, and enter the meter's calibration when
// they open. What each sends, and when, is its procedures'.
struct RegionPhaseDesign {
    int frameIndex;    // Frame4(i)
    const char* text5; // Work Status text while shown
    std::array<const char*, 7> regionOptions;
    const char* const* regionConditions; // seven texts
    const char* regionLabel;             // region part of the condition
    std::array<const char*, 3> phaseOptions;
    const char* const* phaseConditions; // three texts
    const char* phaseLabel;             // phase part of the condition
    const char* entry;                  // the error entry
    const char* setButton;              // sends the error
    const char* resetButton;
    const char* closeButton;
    bool disablesWorkModeEntries; // on opening
    const char* enterButton;      // "Set Apparent": sends the enter request again; nullptr: none
    // What the window sends on each event: its calibration and its reset.
    std::span<const ProcedureId> procedures;
};

class RegionPhaseWindow : public QObject {
    Q_OBJECT
public:
    RegionPhaseWindow(const RegionPhaseDesign& design, QGroupBox* frame, Context& context,
                      QObject* parent = nullptr);

    // The window's menu entry.
    void open();

private:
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
