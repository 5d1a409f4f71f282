#pragma once

#include "calibration/entrytexts.h"
#include "calibration/procedures.h"
#include "feedback/porttexts.h"

// Every text the calibration windows show, exactly as the meter engineer knows them: captions,
// conditions, default entries and the reset questions.
namespace vantrel::calibration::text {

// Panel 5 when a calibration sender finds no open port.
inline constexpr const char* kPortCheckActivity = vantrel::text::kOpenPortFirstly;
// Panel 5 after a reset request.
inline constexpr const char* kLink = vantrel::text::kLink;

// Work Status box while a window is shown.
inline constexpr char kText5Setup[] = "Setup Pulse Constant";
inline constexpr char kText5CurrentVoltage[] = "Linearity Calibration";
inline constexpr char kText5ApparentPower[] = "Apparent Power Calibration";
inline constexpr char kText5PhaseLag[] = "Phase Lag Calibration";

// Window captions: kFrameCurrentVoltage, kFramePhaseLag, kFrameApparentPower and kFrameSetup name
// the procedures' sources too (calibration/procedures.h).

// Captions shared by several windows.
inline constexpr char kSet[] = "Set";
inline constexpr char kCloseWindow[] = "Close Window";
inline constexpr char kCloseWindowLower[] = "close window";
inline constexpr char kResetInitialValue[] = "Reset Initial Value";
inline constexpr char kConditionCaption[] = "Condition:";
inline constexpr char kRegionSelect[] = "Region Select";
inline constexpr char kPhaseSelect[] = "Phase Select";
inline constexpr char kPhaseA[] = "Phase A";
inline constexpr char kPhaseB[] = "Phase B";
inline constexpr char kPhaseC[] = "Phase C";
inline constexpr char kRegion1[] = "Region 1";
inline constexpr char kRegion2[] = "Region 2";
inline constexpr char kRegion3[] = "Region 3";
inline constexpr char kRegion4[] = "Region 4";
inline constexpr char kRegion5[] = "Region 5";
inline constexpr char kRegion6[] = "Region 6";
inline constexpr char kRegion7[] = "Region 7";

// Calibration setup.
inline constexpr char kPulseConstantFrame[] = "Pulse Constant";
inline constexpr char kInput[] = "Input";
inline constexpr char kWorkingModeFrame[] = "Working Mode";
inline constexpr char kNormalMeasurementMode[] = "Normal Measurement Mode";
inline constexpr char kCalibrationMode[] = "Calibration Mode";

// Current / voltage calibration.
inline constexpr char kPhaseSelcet[] = "Phase selcet"; // the window's own spelling
inline constexpr char kChannelSelect[] = "Channel Select";
inline constexpr char kRegion100[] = "100%";
inline constexpr char kRegion10[] = "10%";
inline constexpr char kVoltage[] = "Voltage";
inline constexpr char kCurrent[] = "Current";
inline constexpr char kStandardMeterValue[] = "Standard Meter Value";
inline constexpr char kText1AtStartUp[] = "0";
inline constexpr char kCondition100[] = "3 phs balance,Voltage 100%,Current 100%, PF=1.0";
inline constexpr char kCondition10[] = "3 phs balance,Voltage 100%,Current 10%, PF=1.0";
inline constexpr char kDefaultVoltage100[] = "220.00";
inline constexpr char kDefaultCurrent100[] = "5.0000";
inline constexpr char kDefaultCurrent10[] = "0.5000";
inline constexpr char kUnitVolt[] = "V";
inline constexpr char kUnitAmpere[] = "A";

// Apparent power calibration.
inline constexpr char kErrorInput[] = "Error Input";
inline constexpr char kErrorRate[] = "Error Rate:";
inline constexpr char kPercent[] = "%";
inline constexpr char kSetApparent[] = "Set Apparent";
inline constexpr char kApparentRegionAtStartUp[] = ",Voltage 100%,Current 100%,PF=1.0";
inline constexpr char kSetApparentHint[] = "Please click\"Set Apparent\" button before calibration";
inline constexpr const char* kApparentRegionConditions[7] = {
    ", PF=1.0 , 2%Ib",  ", PF=1.0 , 5%Ib",   ", PF=1.0 , 10%Ib",  ", PF=1.0 , 20%Ib",
    ", PF=1.0 , 50%Ib", ", PF=1.0 , 100%Ib", ", PF=1.0 , 200%Ib",
};
inline constexpr const char* kApparentPhaseConditions[3] = {kPhaseA, kPhaseB, kPhaseC};

// Phase lag calibration.
inline constexpr char kCurrentRegionSelect[] = "Current Region Select";
inline constexpr char kPhsA[] = "Phs A";
inline constexpr char kPhsB[] = "Phs B";
inline constexpr char kPhsC[] = "Phs C";
inline constexpr char kPhaseLagRegionAtStartUp[] = "PF=0.5L";
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kFullWidthPercent[] = "％";
inline constexpr const char* kPhaseLagRegionConditions[7] = {
    ", PF=0.5L , 2%Ib",  ", PF=0.5L , 5%Ib",   ", PF=0.5L , 10%Ib",  ", PF=0.5L , 20%Ib",
    ", PF=0.5L , 50%Ib", ", PF=0.5L , 100%Ib", ", PF=0.5L , 200%Ib",
};
inline constexpr const char* kPhaseLagPhaseConditions[3] = {kPhsA, kPhsB, kPhsC};

// The error entries read "0.0" whenever their window opens.
inline constexpr char kErrorEntryDefault[] = "0.0";

// Reset questions.
inline constexpr char kResetTitle[] = "Reset Calibration";
inline constexpr char kResetQuestion[] = "Reset will erase last time calibration data!";
inline constexpr char kResetAllQuestion[] = "Reset will erase ALL last time calibration data!";

// Names of the entries in the messages about a typed number that cannot be sent (those messages
// live with the reading of typed numbers, in calibration/).
inline constexpr const char* kEntryPulseConstant = vantrel::text::kEntryPulseConstant;
inline constexpr const char* kEntryStandardMeterValue = vantrel::text::kEntryStandardMeterValue;
inline constexpr const char* kEntryErrorRate = vantrel::text::kEntryErrorRate;
inline constexpr const char* kEntryPhaseError = vantrel::text::kEntryPhaseError;

} // namespace vantrel::calibration::text
