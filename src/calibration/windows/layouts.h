/*
 * Describes the calibration windows as constant tables from which Calibration builds the real
 * widgets: first the frame out of kFrame4, then the matching control table inside it. The names
 * are the link to the window classes, which find their controls by these strings at run time, so a
 * name changed here must change there too, and the compiler will not notice a mismatch. In each
 * table a frame is listed ahead of the controls that name it in `.in(...)`. Captions come from the
 * shared texts, and two entry lengths come from the number entry rules, so neither is repeated
 * here.
 */
#pragma once

#include "calibration/numberentry.h"
#include "calibrationtexts.h"
#include "forms/forms.h"

#include <array>

// The four calibration windows as the window's design lays them out: positions and sizes in
// twips within the enclosing frame, fonts, red condition labels and entry limits. Each window's
// table is built with its Frame4 element as the root: a control without `.in(...)` stands in it.
namespace vantrel::calibration::layout {

using forms::button;
using forms::Control;
using forms::entry;
using forms::frame;
using forms::kArial1425Bold;
using forms::kKaiti1425Bold;
using forms::label;
using forms::option;

// Frame4(i) in the page area, where the page frames stand too.
inline constexpr std::array<Control, 4> kFrame4{{
    frame("Frame4", text::kFrameCurrentVoltage, {240, 360, 8055, 5055}).element(0),
    frame("Frame4", text::kFramePhaseLag, {240, 360, 7695, 6015}).element(1),
    frame("Frame4", text::kFrameApparentPower, {240, 360, 8535, 6015}).element(2),
    frame("Frame4", text::kFrameSetup, {240, 360, 7575, 5535}).element(3),
}};

// Index of the current/voltage frame in kFrame4, in the frame array Calibration keeps, and in the
// call to showCalibrationFrame, so it has to agree with the array position and with element(0).
// Label51 and Label42 are empty in this window's table because the option handlers fill in the
// condition and the unit, for example "V" beside 220.00 or "A" beside 5.0000.
inline constexpr int kCurrentVoltage = 0;
// Second in kFrame4, although its control table stands last in this file; the order of the tables
// does not matter, because Calibration pairs frame and table through these constants. Label34 and
// Label0 share the top 4920 and read as one line, "Phs A" followed by ", PF=0.5L , 2%Ib" for phase
// A and region 1, which is why the region texts begin with a comma.
inline constexpr int kPhaseLag = 1;
// Third in kFrame4. The region options of this window are stacked 480 twips apart: the seventh
// starts at 480 * 7 = 3360 and, being 495 high, ends at 3855, inside the 4095 of Frame7. An eighth
// would start at 3840 and end at 4335, so the frame would have to grow. Label35 occurs twice here
// and is told apart by its element number, 1 for the caption and 2 for the percent sign.
inline constexpr int kApparentPower = 2;
// Last valid index. Another window would need a new element in kFrame4 and a larger frame array in
// Calibration, whose bounds check follows that array's size and now turns 4 away. The setup table
// holds two independent groups, Frame13 for the pulse constant and Frame14 for the working mode,
// each with its own Set button, so the two have separate button names, PLS_CNST and WORKING_MODE.
inline constexpr int kSetup = 3;

// Frame4(3) "Calibration Setup".
inline constexpr Control kSetupControls[] = {
    frame("Frame13", text::kPulseConstantFrame, {360, 480, 6375, 1575}),
    label("Label59", text::kInput, {240, 600, 855, 375}).in("Frame13"),
    entry("Text4", "", {1320, 600, 2175, 375}).in("Frame13"),
    button("PLS_CNST", text::kSet, {4320, 480, 1455, 735}).in("Frame13").inFont(kArial1425Bold),
    frame("Frame14", text::kWorkingModeFrame, {360, 2280, 6375, 1695}),
    option("Opt_mode1", text::kNormalMeasurementMode, {240, 360, 3495, 495}).in("Frame14"),
    option("Opt_mode2", text::kCalibrationMode, {240, 960, 2415, 495}).in("Frame14"),
    button("WORKING_MODE", text::kSet, {4320, 600, 1455, 735}).in("Frame14").inFont(kArial1425Bold),
    button("PLS_CNST_CLOS", text::kCloseWindowLower, {4680, 4320, 1455, 735}),
};

// Frame4(0) "Current / Voltage Calibration".
inline constexpr Control kCurrentVoltageControls[] = {
    frame("Frame12", text::kRegionSelect, {360, 480, 2295, 2535}),
    option("Option_MF", text::kRegion100, {240, 600, 1695, 495}).in("Frame12"),
    option("Option_ML", text::kRegion10, {240, 1200, 1695, 495}).in("Frame12"),
    frame("Frame11", text::kPhaseSelcet, {3000, 480, 2175, 2535}),
    option("Option_A1", text::kPhaseA, {240, 480, 1575, 495}).in("Frame11"),
    option("Option_B1", text::kPhaseB, {240, 1080, 1455, 495}).in("Frame11"),
    option("Option_C1", text::kPhaseC, {240, 1800, 1455, 375}).in("Frame11"),
    frame("Frame10", text::kChannelSelect, {5520, 480, 2175, 2535}),
    option("Option_V", text::kVoltage, {240, 600, 1695, 495}).in("Frame10"),
    option("Option_I", text::kCurrent, {240, 1200, 1695, 495}).in("Frame10"),
    label("Label50", text::kConditionCaption, {360, 3120, 1935, 375}).red(),
    label("Label51", "", {360, 3480, 5295, 735}).red(),
    label("Label42", "", {3840, 3600, 495, 375}).inFont(kKaiti1425Bold),
    label("Label35", text::kStandardMeterValue, {360, 4200, 1935, 615}).element(0),
    entry("Text1", text::kText1AtStartUp, {2400, 4320, 1575, 405})
        .limit(kStandardMeterValueEntry.maxLength),
    button("Command5", text::kSet, {4200, 4200, 1455, 615}),
    button("RESET_LNR", text::kResetInitialValue, {5880, 3480, 1455, 615}),
    button("Command4", text::kCloseWindow, {5880, 4200, 1455, 615}),
};

// Frame4(2) "Apparent Power Calibration".
inline constexpr Control kApparentPowerControls[] = {
    frame("Frame7", text::kRegionSelect, {360, 600, 2295, 4095}),
    option("Opt_1", text::kRegion1, {240, 480 * 1, 1695, 495}).in("Frame7"),
    option("Opt_2", text::kRegion2, {240, 480 * 2, 1695, 495}).in("Frame7"),
    option("Opt_3", text::kRegion3, {240, 480 * 3, 1695, 495}).in("Frame7"),
    option("Opt_4", text::kRegion4, {240, 480 * 4, 1695, 495}).in("Frame7"),
    option("Opt_5", text::kRegion5, {240, 480 * 5, 1695, 495}).in("Frame7"),
    option("Opt_6", text::kRegion6, {240, 480 * 6, 1695, 495}).in("Frame7"),
    option("Opt_7", text::kRegion7, {240, 480 * 7, 1695, 495}).in("Frame7"),
    frame("Frame8", text::kPhaseSelect, {2880, 600, 2055, 2535}),
    option("Option3", text::kPhaseA, {240, 480, 1575, 495}).in("Frame8"),
    option("Option4", text::kPhaseB, {240, 1080, 1455, 495}).in("Frame8"),
    option("Option5", text::kPhaseC, {240, 1800, 1575, 375}).in("Frame8"),
    frame("frame9", text::kErrorInput, {5160, 600, 2775, 2535}),
    label("Label35", text::kErrorRate, {120, 480, 1455, 375}).element(1).in("frame9"),
    entry("Text3", text::kErrorEntryDefault, {120, 960, 1935, 405})
        .in("frame9")
        .limit(kErrorRateEntry.maxLength),
    label("Label35", text::kPercent, {2160, 960, 495, 375}).element(2).in("frame9"),
    button("Command3", text::kSet, {360, 1560, 1455, 735}).in("frame9"),
    button("SET_APP", text::kSetApparent, {2880, 3840, 1455, 735}),
    button("RESET_PWR", text::kResetInitialValue, {4680, 3840, 1455, 735}),
    button("Command6", text::kCloseWindow, {6480, 3840, 1455, 735}),
    label("Label52", text::kConditionCaption, {480, 4800, 1695, 375}).red(),
    label("Label53", text::kPhaseA, {480, 5160, 1215, 375}).red(),
    label("Label54", text::kApparentRegionAtStartUp, {1560, 5160, 5655, 375}).red(),
    label("Label33", text::kSetApparentHint, {480, 5520, 6735, 375}).red(),
};

// Frame4(1) "Phase Lag Calibration".
inline constexpr Control kPhaseLagControls[] = {
    frame("FRAME5", text::kCurrentRegionSelect, {480, 480, 4215, 3855}),
    option("Option_I1", text::kRegion1, {360, 480, 3615, 375}).in("FRAME5"),
    option("Option_I2", text::kRegion2, {360, 840, 3255, 495}).in("FRAME5"),
    option("Option_I3", text::kRegion3, {360, 1200, 3255, 615}).in("FRAME5"),
    option("Option_I4", text::kRegion4, {360, 1680, 3255, 615}).in("FRAME5"),
    option("Option_I5", text::kRegion5, {360, 2160, 3135, 615}).in("FRAME5"),
    option("Option_I6", text::kRegion6, {360, 2640, 3135, 615}).in("FRAME5"),
    option("Option_I7", text::kRegion7, {360, 3120, 3135, 615}).in("FRAME5"),
    frame("Frame6", text::kPhaseSelect, {5160, 480, 2055, 2295}),
    option("option_A", text::kPhaseA, {120, 360, 1455, 495}).in("Frame6"),
    option("option_B", text::kPhaseB, {120, 960, 1455, 375}).in("Frame6"),
    option("option_C", text::kPhaseC, {120, 1560, 1455, 375}).in("Frame6"),
    button("RESET_PHASE", text::kResetInitialValue, {5640, 3960, 1455, 735}),
    label("Label49", text::kConditionCaption, {480, 4440, 1575, 375}).red(),
    label("Label34", text::kPhsA, {480, 4920, 735, 375}).red(),
    label("Label0", text::kPhaseLagRegionAtStartUp, {1440, 4920, 2655, 375}).red(),
    label("Label20", text::kErrorCaption, {480, 5400, 855, 375}),
    entry("Text2", text::kErrorEntryDefault, {1440, 5400, 1695, 375}),
    label("Label35", text::kFullWidthPercent, {3240, 5400, 615, 375}).element(3),
    button("SET_PHASE_COMP", text::kSet, {4080, 5040, 1455, 735}).inFont(kArial1425Bold),
    button("SENSOR_ADJ_CLOS", text::kCloseWindowLower, {5640, 5040, 1455, 735}),
};

} // namespace vantrel::calibration::layout
