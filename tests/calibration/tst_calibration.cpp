/*
 * Checks the calibration windows against a test serial line: a row plays a user's steps, and the
 * test compares the frames written, the message boxes, the widgets, the status panels and the
 * timers with what the row expects. A slot whose name ends in _data builds rows, and the slot of
 * the same name without it runs once per row on a new fixture, so rows share no state. The journal
 * holds page changes, questions, messages and frames in the order they happened, and tests clear
 * it after the set-up so that just the step under test shows. Timer ticks are called by hand, and
 * the gate can hold a request back until the test releases it.
 */
#include "calibrationfixture.h"
#include "link/commandset.h"
#include "link/meterfloat.h"
#include "link/requests.h"

#include <QLabel>

using namespace vantrel;
using vantrel::test::CalibrationFixture;
using vantrel::test::FakePrompts;
using vantrel::test::hexFrame;
using vantrel::test::Journal;

namespace {

// The journal writes a message box as "inform [title] text", and this box has an empty title. The
// tests compare whole entries, so a change of wording in the application must be repeated here
// letter for letter.
const QString kPortMessage = QStringLiteral("inform [] Open RS232 Port firstly!");
const QString kAskReset =
    QStringLiteral("ask [Reset Calibration] Reset will erase last time calibration data!");
// Differs from the question above just by the word ALL. The resets of the three windows share the
// other text, so this entry in the journal proves that the reset of everything was the one that
// asked.
const QString kAskResetAll =
    QStringLiteral("ask [Reset Calibration] Reset will erase ALL last time calibration data!");
// The activity panel shows the sentence of the message box without the journal's prefix, so it
// needs a constant of its own.
const QString kRefusedActivity = QStringLiteral("Open RS232 Port firstly!");

// Builds the journal entry of one written frame, so that a test can place the frame in order among
// messages and page changes. The frame must be spelled in upper-case hex with single blanks,
// because the comparison is on text and not on bytes.
QString sent(const char* frame)
{
    return QStringLiteral("sent ") + QLatin1String(frame);
}

// Frames the windows send on their own when they open with a port.
constexpr char kEnterApparentA[] = "FF 00 65 02 01 01 67 E0";
// The payload is the phase followed by 00 here and by 01 for apparent power. The check byte is the
// exclusive or of command, length and payload: 65 xor 02 xor 01 xor 00 gives 66.
constexpr char kEnterPhaseLagA[] = "FF 00 65 02 01 00 66 E0";
// Both payload bytes are zero, so the check byte is 65 xor 02 = 67. It equals that of
// kEnterApparentA because 01 xor 01 cancels out; the payload alone tells the two frames apart.
constexpr char kLeaveApparent[] = "FF 00 65 02 00 00 67 E0";

// Searches the frame's descendants at any depth and sorts the names, because findChildren follows
// the object tree and not the alphabet. Expected lists must be in the same code-point order: upper
// case before lower, so "Option_I1" precedes "option_A", and "Opt_5" precedes "Option4" because
// the underscore sorts below the letter i.
QStringList checkedOptions(const QWidget* frame)
{
    QStringList names;
    for (const QRadioButton* o : frame->findChildren<QRadioButton*>()) {
        if (o->isChecked())
            names.append(o->objectName());
    }
    names.sort();
    return names;
}

// Returns the names in child order, unsorted, which is enough while the rows expect an empty list.
// In Qt an option also counts as disabled when a parent is, so a disabled frame would list its
// options here.
QStringList disabledOptions(const QWidget* frame)
{
    QStringList names;
    for (const QRadioButton* o : frame->findChildren<QRadioButton*>()) {
        if (!o->isEnabled())
            names.append(o->objectName());
    }
    return names;
}

// "Name=text" for each of `names`, read from labels and entries.
QStringList textsOf(const CalibrationFixture& f, const QStringList& names)
{
    QStringList texts;
    for (const QString& n : names) {
        // A name that is neither a label nor an entry gives "Name missing", so the comparison
        // fails and names the widget instead of dereferencing a null pointer.
        if (auto* label = f.widget<QLabel>(n))
            texts.append(n + QLatin1Char('=') + label->text());
        else if (auto* entry = f.widget<QLineEdit>(n))
            texts.append(n + QLatin1Char('=') + entry->text());
        else
            texts.append(n + QStringLiteral(" missing"));
    }
    return texts;
}

// Recovers the widget names from the expected texts, so that a row states each name just once and
// textsOf reads exactly those widgets.
QStringList namesOf(const QStringList& assignments)
{
    QStringList names;
    // Takes what stands before the first equals sign. "Label51=3 phs balance,Voltage 100%,Current
    // 100%, PF=1.0" holds a second one and must still give "Label51".
    for (const QString& a : assignments)
        names.append(a.section(QLatin1Char('='), 0, 0));
    return names;
}

// Gives the index of the window that a button opens, the same number that the journal shows as
// Frame4(n). Any name not tested here falls through to 3, the setup window, so a new opener needs
// its own branch or its row is checked against the wrong frame.
int frameIndexOfOpener(const QString& opener)
{
    if (opener == QLatin1String("SETX_CAL"))
        return 0;
    if (opener == QLatin1String("SETX_SENSOR"))
        return 1;
    if (opener == QLatin1String("PWR_CAL"))
        return 2;
    return 3;
}

// Fixes the order phase, region, channel, working mode, in which the rows list their four numbers.
// Changing it here would silently give the expected lists another meaning.
QList<int> variables(const Calibration& c)
{
    return {c.CalPhase(), c.CalRegion(), c.CalChannel(), c.WorkingMode()};
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration. It pairs a test with its rows by name alone, so renaming one slot of a pair without
// the other leaves the test without data.
class CalibrationTest : public QObject {
    Q_OBJECT
private slots:
    void everyCalibrationExampleWritesItsFrames_data();
    void everyCalibrationExampleWritesItsFrames();
    void openingAWindowSetsItUpBeforeItTestsThePort_data();
    void openingAWindowSetsItUpBeforeItTestsThePort();
    void currentVoltageOptionsApplyTheirEffects_data();
    void currentVoltageOptionsApplyTheirEffects();
    void regionAndPhaseOptionsSetTheVariableAndTheCondition_data();
    void regionAndPhaseOptionsSetTheVariableAndTheCondition();
    void resetsAskFirstAndSayLinkAfterSending_data();
    void resetsAskFirstAndSayLinkAfterSending();
    // Has no partner with rows and therefore runs once. The same holds for the last two slots.
    void resetAllLeavesTheShownWindowAndTheVariablesAlone();
    void closeButtonsRestoreThePage_data();
    void closeButtonsRestoreThePage();
    void sendersWithoutAPortShowThePortMessageAndSendNothing_data();
    void sendersWithoutAPortShowThePortMessageAndSendNothing();
    void badEntriesAreRefusedWithAMessageAndKeptForCorrection_data();
    void badEntriesAreRefusedWithAMessageAndKeptForCorrection();
    void entriesOfSixCharactersRefuseASeventh_data();
    void entriesOfSixCharactersRefuseASeventh();
    void clearEnergyDuringATestStopsBothTimersBeforeItSends_data();
    void clearEnergyDuringATestStopsBothTimersBeforeItSends();
    void clearEnergyWithoutAPortLeavesTheTimersAlone_data();
    void clearEnergyWithoutAPortLeavesTheTimersAlone();
    void aSenderFinishesItsStepOnlyOnceItsRecordIsWritten_data();
    void aSenderFinishesItsStepOnlyOnceItsRecordIsWritten();
    void startTestRightAfterCloseWindowPollsOnlyAfterTheLeave();
    void clearEnergyStopsBothTimersAtTheClickEvenWhenItIsNotSent();
};

// A step is a widget to click, "Name=text" to type into an entry, or the answer Yes or No. The
// answer stands before the button that asks, since it must be ready when the question appears. The
// expected frames are those of the whole run, including the one that a window writes when it
// opens.
void CalibrationTest::everyCalibrationExampleWritesItsFrames_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("frames");

    // Calibration setup.
    QTest::newRow("pulse constant 3200") << QStringList{"PULSE_CONST", "Text4=3200", "PLS_CNST"}
                                         << QStringList{"FF 00 67 02 80 0C E9 E0"};
    // The value travels low byte first: 1200 is 04B0 in hex and is sent as B0 04. The check byte
    // is 67 xor 02 xor B0 xor 04 = D1.
    QTest::newRow("pulse constant 1200") << QStringList{"PULSE_CONST", "Text4=1200", "PLS_CNST"}
                                         << QStringList{"FF 00 67 02 B0 04 D1 E0"};
    QTest::newRow("pulse constant 1600") << QStringList{"PULSE_CONST", "Text4=1600", "PLS_CNST"}
                                         << QStringList{"FF 00 67 02 40 06 23 E0"};
    QTest::newRow("pulse constant 384 is low 80, high 01")
        << QStringList{"PULSE_CONST", "Text4=384", "PLS_CNST"}
        << QStringList{"FF 00 67 02 80 01 E4 E0"};
    QTest::newRow("pulse constant 0") << QStringList{"PULSE_CONST", "Text4=0", "PLS_CNST"}
                                      << QStringList{"FF 00 67 02 00 00 65 E0"};
    // The highest value accepted, 7FFF in hex. The test of bad entries refuses 32768, so these two
    // rows and that one mark both sides of the limit.
    QTest::newRow("pulse constant 32767") << QStringList{"PULSE_CONST", "Text4=32767", "PLS_CNST"}
                                          << QStringList{"FF 00 67 02 FF 7F E5 E0"};
    // A half goes to the even neighbour: 12.5 becomes 12, and 13.5 in the next row becomes 14. One
    // row alone would not prove it, since truncation also gives 12 and rounding up also gives 14.
    QTest::newRow("pulse constant 12.5 sends 12")
        << QStringList{"PULSE_CONST", "Text4=12.5", "PLS_CNST"}
        << QStringList{"FF 00 67 02 0C 00 69 E0"};
    QTest::newRow("pulse constant 13.5 sends 14")
        << QStringList{"PULSE_CONST", "Text4=13.5", "PLS_CNST"}
        << QStringList{"FF 00 67 02 0E 00 6B E0"};
    QTest::newRow("calibration mode") << QStringList{"PULSE_CONST", "Opt_mode2", "WORKING_MODE"}
                                      << QStringList{"FF 00 68 02 00 00 6A E0"};
    // Choosing an option writes nothing by itself. Two choices followed by one click on
    // WORKING_MODE give one frame, which carries the last choice.
    QTest::newRow("normal measurement mode after calibration mode")
        << QStringList{"PULSE_CONST", "Opt_mode2", "Opt_mode1", "WORKING_MODE"}
        << QStringList{"FF 00 68 02 01 00 6B E0"};
    QTest::newRow("normal measurement mode as opened")
        << QStringList{"PULSE_CONST", "WORKING_MODE"} << QStringList{"FF 00 68 02 01 00 6B E0"};
    // Opening the window again puts the selection back to Opt_mode1, so the second frame carries
    // 01 although the mode last sent was 00.
    QTest::newRow("reopening after calibration mode sends normal mode on the next set")
        << QStringList{"PULSE_CONST", "Opt_mode2", "WORKING_MODE", "PULSE_CONST", "WORKING_MODE"}
        << QStringList{"FF 00 68 02 00 00 6A E0", "FF 00 68 02 01 00 6B E0"};
    QTest::newRow("setup close writes nothing")
        << QStringList{"PULSE_CONST", "PLS_CNST_CLOS"} << QStringList{};

    // Current / voltage calibration.
    QTest::newRow("standard value right after opening: A, 100%, voltage, 220")
        << QStringList{"SETX_CAL", "Command5"}
        << QStringList{"FF 00 62 07 01 02 01 00 00 5C 43 78 E0"};
    // The payload is phase 02, region 02, channel 00 and a four-byte number with its low byte
    // first: 5.0 is 40A00000 in hex and is sent as 00 00 A0 40. The length 07 counts these seven
    // bytes.
    QTest::newRow("100%, phase B, current, 5.0000")
        << QStringList{"SETX_CAL", "Option_B1", "Option_I", "Command5"}
        << QStringList{"FF 00 62 07 02 02 00 00 00 A0 40 85 E0"};
    // Choosing 10% while voltage is selected also switches to current and fills in 0.5000. The
    // frame therefore has region 01, channel 00 and 0.5, which is 3F000000, although the steps
    // choose neither channel nor value.
    QTest::newRow("10%, phase C, current forced")
        << QStringList{"SETX_CAL", "Option_ML", "Option_C1", "Command5"}
        << QStringList{"FF 00 62 07 03 01 00 00 00 00 3F 58 E0"};
    QTest::newRow("value 5 typed, phase A, 100%, current")
        << QStringList{"SETX_CAL", "Option_I", "Text1=5", "Command5"}
        << QStringList{"FF 00 62 07 01 02 00 00 00 A0 40 86 E0"};
    // A change of phase must not put the preset 220.00 back. The frame shows phase 02 together
    // with 230.5, which is 43668000 in hex.
    QTest::newRow("a typed value survives a change of phase")
        << QStringList{"SETX_CAL", "Text1=230.5", "Option_B1", "Command5"}
        << QStringList{"FF 00 62 07 02 02 01 00 80 66 43 C1 E0"};
    QTest::newRow("current/voltage reset as opened")
        << QStringList{"SETX_CAL", "Yes", "RESET_LNR"}
        << QStringList{"FF 00 66 04 A1 00 00 00 C3 E0"};
    // The three bytes after A1 stay zero whatever is selected, so the frame equals that of the row
    // above.
    QTest::newRow("current/voltage reset names no phase, region or channel")
        << QStringList{"SETX_CAL", "Option_ML", "Option_C1", "Yes", "RESET_LNR"}
        << QStringList{"FF 00 66 04 A1 00 00 00 C3 E0"};
    QTest::newRow("current/voltage reset answered No")
        << QStringList{"SETX_CAL", "No", "RESET_LNR"} << QStringList{};
    QTest::newRow("current/voltage close writes nothing")
        << QStringList{"SETX_CAL", "Command4"} << QStringList{};

    // Apparent power calibration.
    QTest::newRow("apparent power opening enters phase A")
        << QStringList{"PWR_CAL"} << QStringList{kEnterApparentA};
    // The second request again names phase A, which holds just if the opening restores its
    // selections before it builds the request. Choosing region 5 and phase B in between writes
    // nothing.
    QTest::newRow("apparent power reopened after region 5 and phase B enters phase A")
        << QStringList{"PWR_CAL", "Opt_5", "Option4", "PWR_CAL"}
        << QStringList{kEnterApparentA, kEnterApparentA};
    // The option sets the phase and nothing more; SET_APP then sends the enter request again with
    // phase 02.
    QTest::newRow("phase B, then Set Apparent")
        << QStringList{"PWR_CAL", "Option4", "SET_APP"}
        << QStringList{kEnterApparentA, "FF 00 65 02 02 01 64 E0"};
    QTest::newRow("phase C, then Set Apparent")
        << QStringList{"PWR_CAL", "Option5", "SET_APP"}
        << QStringList{kEnterApparentA, "FF 00 65 02 03 01 65 E0"};
    QTest::newRow("error rate 0.0 as opened, A, region 1")
        << QStringList{"PWR_CAL", "Command3"}
        << QStringList{kEnterApparentA, "FF 00 64 06 01 01 00 00 00 00 62 E0"};
    QTest::newRow("error rate 1, A, region 1")
        << QStringList{"PWR_CAL", "Text3=1", "Command3"}
        << QStringList{kEnterApparentA, "FF 00 64 06 01 01 00 00 80 3F DD E0"};
    QTest::newRow("error rate -0.25, A, region 1")
        << QStringList{"PWR_CAL", "Text3=-0.25", "Command3"}
        << QStringList{kEnterApparentA, "FF 00 64 06 01 01 00 00 80 BE 5C E0"};
    QTest::newRow("error rate -2.5, B, region 3")
        << QStringList{"PWR_CAL", "Option4", "Opt_3", "Text3=-2.5", "Command3"}
        << QStringList{kEnterApparentA, "FF 00 64 06 02 03 00 00 20 C0 83 E0"};
    // Neither an unchanged value nor a reply still outstanding holds back the second request: no
    // reply is delivered between the two clicks.
    QTest::newRow("the same error rate sent twice")
        << QStringList{"PWR_CAL", "Text3=1", "Command3", "Command3"}
        << QStringList{kEnterApparentA, "FF 00 64 06 01 01 00 00 80 3F DD E0",
                       "FF 00 64 06 01 01 00 00 80 3F DD E0"};
    QTest::newRow("apparent power reset, A, region 1")
        << QStringList{"PWR_CAL", "Yes", "RESET_PWR"}
        << QStringList{kEnterApparentA, "FF 00 66 04 A2 A1 A1 00 C0 E0"};
    // This reset names phase and region as A0 plus their number, so phase C gives A3 and region 7
    // gives A7. The first row of its kind gives A1 and A1 in the same way.
    QTest::newRow("apparent power reset, C, region 7")
        << QStringList{"PWR_CAL", "Option5", "Opt_7", "Yes", "RESET_PWR"}
        << QStringList{kEnterApparentA, "FF 00 66 04 A2 A3 A7 00 C4 E0"};
    QTest::newRow("apparent power reset answered No")
        << QStringList{"PWR_CAL", "Option5", "Opt_7", "No", "RESET_PWR"}
        << QStringList{kEnterApparentA};
    QTest::newRow("apparent power close leaves calibration")
        << QStringList{"PWR_CAL", "Command6"} << QStringList{kEnterApparentA, kLeaveApparent};
    // The leave request belongs to the close button. Opening another window just hides this one,
    // and the next frame is the other window's own enter request.
    QTest::newRow("another window hides apparent power without a leave request")
        << QStringList{"PWR_CAL", "SETX_SENSOR"} << QStringList{kEnterApparentA, kEnterPhaseLagA};

    // Phase lag calibration.
    QTest::newRow("phase lag opening enters phase A")
        << QStringList{"SETX_SENSOR"} << QStringList{kEnterPhaseLagA};
    QTest::newRow("phase lag reopened after region 6 and phase C enters phase A")
        << QStringList{"SETX_SENSOR", "Option_I6", "option_C", "SETX_SENSOR"}
        << QStringList{kEnterPhaseLagA, kEnterPhaseLagA};
    QTest::newRow("phase error 0.0 as opened, A, region 1")
        << QStringList{"SETX_SENSOR", "SET_PHASE_COMP"}
        << QStringList{kEnterPhaseLagA, "FF 00 63 06 01 01 00 00 00 00 65 E0"};
    QTest::newRow("phase error 0.5, A, region 1")
        << QStringList{"SETX_SENSOR", "Text2=0.5", "SET_PHASE_COMP"}
        << QStringList{kEnterPhaseLagA, "FF 00 63 06 01 01 00 00 00 3F 5A E0"};
    // The single-precision number nearest to 0.1 is 3DCCCCCD, but the frame carries 3DCCCCCC
    // because the encoder drops the remaining bits. A plain cast to float would fail this row.
    QTest::newRow("phase error 0.1 is truncated")
        << QStringList{"SETX_SENSOR", "Text2=0.1", "SET_PHASE_COMP"}
        << QStringList{kEnterPhaseLagA, "FF 00 63 06 01 01 CC CC CC 3D 94 E0"};
    QTest::newRow("phase error -2.5, C, region 2")
        << QStringList{"SETX_SENSOR", "option_C", "Option_I2", "Text2=-2.5", "SET_PHASE_COMP"}
        << QStringList{kEnterPhaseLagA, "FF 00 63 06 03 02 00 00 20 C0 84 E0"};
    // Unlike Set Apparent, this window has no separate step that sends the phase; the new phase
    // first reaches the line inside the next value request.
    QTest::newRow("choosing phase B writes nothing and the next set carries 02")
        << QStringList{"SETX_SENSOR", "option_B", "SET_PHASE_COMP"}
        << QStringList{kEnterPhaseLagA, "FF 00 63 06 02 01 00 00 00 00 66 E0"};
    QTest::newRow("phase lag reset, A, region 1")
        << QStringList{"SETX_SENSOR", "Yes", "RESET_PHASE"}
        << QStringList{kEnterPhaseLagA, "FF 00 66 04 A3 A1 A1 00 C1 E0"};
    QTest::newRow("phase lag reset, B, region 5")
        << QStringList{"SETX_SENSOR", "option_B", "Option_I5", "Yes", "RESET_PHASE"}
        << QStringList{kEnterPhaseLagA, "FF 00 66 04 A3 A2 A5 00 C6 E0"};
    QTest::newRow("phase lag reset answered No")
        << QStringList{"SETX_SENSOR", "option_B", "Option_I5", "No", "RESET_PHASE"}
        << QStringList{kEnterPhaseLagA};
    QTest::newRow("phase lag close writes nothing")
        << QStringList{"SETX_SENSOR", "SENSOR_ADJ_CLOS"} << QStringList{kEnterPhaseLagA};
    QTest::newRow("another window hides phase lag without a request for it")
        << QStringList{"SETX_SENSOR", "PWR_CAL"} << QStringList{kEnterPhaseLagA, kEnterApparentA};

    // Reset all and clear energy.
    QTest::newRow("reset all calibration")
        << QStringList{"Yes", "INIT_CAL"} << QStringList{"FF 00 66 04 55 00 00 00 37 E0"};
    QTest::newRow("reset all calibration answered No")
        << QStringList{"No", "INIT_CAL"} << QStringList{};
    // With no payload the length is 00, so the check byte repeats the command 48. No answer is
    // prepared because this button asks nothing.
    QTest::newRow("clear energy") << QStringList{"Clear_Energy"}
                                  << QStringList{"FF 00 48 00 48 E0"};
}

// The loop over the journal matters most for rows that expect no frame. An empty list would also
// result from a refused entry or port, and just the absence of an "inform" entry tells that from a
// close button or an answer No.
void CalibrationTest::everyCalibrationExampleWritesItsFrames()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, frames);
    CalibrationFixture f;
    f.run(steps);
    QCOMPARE(f.written(), frames);
    // No message box but the reset questions.
    for (const QString& e : f.journal)
        QVERIFY2(!e.startsWith(QLatin1String("inform")), qPrintable(e));
}

// A row gives the exact journal of one opening, so it also fixes the order: the page is shown
// first, and the enter request or the port message comes last. The remaining columns prove that a
// refused port still leaves a fully prepared window.
void CalibrationTest::openingAWindowSetsItUpBeforeItTestsThePort_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QStringList>("before"); // steps before the opening under test
    QTest::addColumn<QString>("opener");
    QTest::addColumn<Journal>("journal");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("vars"); // CalPhase, CalRegion, CalChannel, WorkingMode

    // Setup writes nothing on opening and therefore doesn't test the port, so one journal serves
    // both values of the loop below.
    const Journal setup{"show Frame4(3) Setup Pulse Constant", "work mode entries disabled"};
    for (bool port : {true, false}) {
        const char* p = port ? "with a port" : "without a port";
        QTest::addRow("setup %s", p)
            << port << QStringList{} << "PULSE_CONST" << setup << QStringList{"Opt_mode1"}
            << QStringList{} << QStringList{"Text4="} << QList<int>{0, 0, 0, 1};
    }
    // Of the window's contents, opening resets just the mode. The pulse constant stays at the
    // typed 1600, unlike the entries of the other windows, which go back to their presets.
    QTest::newRow("setup reopened after calibration mode keeps the pulse constant")
        << true << QStringList{"PULSE_CONST", "Text4=1600", "Opt_mode2", "WORKING_MODE"}
        << "PULSE_CONST" << setup << QStringList{"Opt_mode1"} << QStringList{}
        << QStringList{"Text4=1600"} << QList<int>{0, 0, 0, 1};

    const Journal currentVoltage{"show Frame4(0) Linearity Calibration",
                                 "work mode entries disabled"};
    const QStringList cvChecked{"Option_A1", "Option_MF", "Option_V"};
    const QStringList cvTexts{"Text1=220.00", "Label42=V",
                              "Label51=3 phs balance,Voltage 100%,Current 100%, PF=1.0"};
    for (bool port : {true, false}) {
        const char* p = port ? "with a port" : "without a port";
        QTest::addRow("current/voltage %s", p)
            << port << QStringList{} << "SETX_CAL" << currentVoltage << cvChecked << QStringList{}
            << cvTexts << QList<int>{1, 2, 1, 0};
    }
    // The opening has to undo region, phase, channel and text together. Choosing 10% has also
    // disabled the voltage option, so the empty disabled list proves that it is enabled again.
    QTest::newRow("current/voltage reopened after 10%, phase C and a typed value")
        << true << QStringList{"SETX_CAL", "Option_ML", "Option_C1", "Text1=0.51"} << "SETX_CAL"
        << currentVoltage << cvChecked << QStringList{} << cvTexts << QList<int>{1, 2, 1, 0};
    QTest::newRow("current/voltage reopened after current at 100%")
        << true << QStringList{"SETX_CAL", "Option_I", "Text1=4.9"} << "SETX_CAL" << currentVoltage
        << cvChecked << QStringList{} << cvTexts << QList<int>{1, 2, 1, 0};
    // Here the options already stand as the opening wants them, and Qt emits no toggled signal
    // when a checked option is checked again. An opening that left the text to the option handlers
    // would keep 123 instead of 220.00.
    QTest::newRow("current/voltage reopened with its opening selections and a typed value")
        << true << QStringList{"SETX_CAL", "Text1=123"} << "SETX_CAL" << currentVoltage << cvChecked
        << QStringList{} << cvTexts << QList<int>{1, 2, 1, 0};

    const QStringList apChecked{"Opt_1", "Option3"};
    const QStringList apTexts{"Text3=0.0", "Label53=Phase A", "Label54=, PF=1.0 , 2%Ib"};
    // The journal has no "work mode entries disabled" here, in contrast to the other three
    // windows.
    QTest::newRow("apparent power with a port")
        << true << QStringList{} << "PWR_CAL"
        << Journal{"show Frame4(2) Apparent Power Calibration", sent(kEnterApparentA)} << apChecked
        << QStringList{} << apTexts << QList<int>{1, 1, 0, 0};
    // Checked options, texts and variables are the same as with a port; only the last journal
    // entry differs. A test of the port at the start of the opening would break this row.
    QTest::newRow("apparent power without a port")
        << false << QStringList{} << "PWR_CAL"
        << Journal{"show Frame4(2) Apparent Power Calibration", kPortMessage} << apChecked
        << QStringList{} << apTexts << QList<int>{1, 1, 0, 0};
    QTest::newRow("apparent power reopened after region 5, phase B and a typed error")
        << true << QStringList{"PWR_CAL", "Opt_5", "Option4", "Text3=1.5"} << "PWR_CAL"
        << Journal{"show Frame4(2) Apparent Power Calibration", sent(kEnterApparentA)} << apChecked
        << QStringList{} << apTexts << QList<int>{1, 1, 0, 0};
    QTest::newRow("apparent power reopened with its opening selections and a typed error")
        << true << QStringList{"PWR_CAL", "Text3=2.5"} << "PWR_CAL"
        << Journal{"show Frame4(2) Apparent Power Calibration", sent(kEnterApparentA)} << apChecked
        << QStringList{} << apTexts << QList<int>{1, 1, 0, 0};
    // The channel stays at 1, as the current/voltage window left it, while the region goes from 2
    // to 1. Opening apparent power sets phase and region but not the channel.
    QTest::newRow("apparent power after current/voltage keeps the channel")
        << true << QStringList{"SETX_CAL"} << "PWR_CAL"
        << Journal{"show Frame4(2) Apparent Power Calibration", sent(kEnterApparentA)} << apChecked
        << QStringList{} << apTexts << QList<int>{1, 1, 1, 0};

    const QStringList plChecked{"Option_I1", "option_A"};
    const QStringList plTexts{"Text2=0.0", "Label34=Phs A", "Label0=, PF=0.5L , 2%Ib"};
    QTest::newRow("phase lag with a port")
        << true << QStringList{} << "SETX_SENSOR"
        << Journal{"show Frame4(1) Phase Lag Calibration", "work mode entries disabled",
                   sent(kEnterPhaseLagA)}
        << plChecked << QStringList{} << plTexts << QList<int>{1, 1, 0, 0};
    QTest::newRow("phase lag without a port")
        << false << QStringList{} << "SETX_SENSOR"
        << Journal{"show Frame4(1) Phase Lag Calibration", "work mode entries disabled",
                   kPortMessage}
        << plChecked << QStringList{} << plTexts << QList<int>{1, 1, 0, 0};
    QTest::newRow("phase lag reopened after region 6, phase C and a typed error")
        << true << QStringList{"SETX_SENSOR", "Option_I6", "option_C", "Text2=-1.25"}
        << "SETX_SENSOR"
        << Journal{"show Frame4(1) Phase Lag Calibration", "work mode entries disabled",
                   sent(kEnterPhaseLagA)}
        << plChecked << QStringList{} << plTexts << QList<int>{1, 1, 0, 0};
}

void CalibrationTest::openingAWindowSetsItUpBeforeItTestsThePort()
{
    QFETCH(bool, portOpen);
    QFETCH(QStringList, before);
    QFETCH(QString, opener);
    QFETCH(Journal, journal);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, vars);

    CalibrationFixture f(portOpen);
    f.run(before);
    // Dropping the entries of the earlier steps leaves those of the opening under test, and the
    // exact comparison below depends on that.
    f.journal.clear();
    f.status.set(StatusPanels::Outcome, QStringLiteral("old outcome"));
    f.status.set(StatusPanels::Activity, QStringLiteral("old activity"));
    // Earlier steps may have armed the reply time-out already. In the row that reopens setup, the
    // WORKING_MODE click did so; the opening sends nothing and must leave the timer running.
    const bool timer1Before = f.poll.Timer1().isActive();

    f.step(opener);

    QCOMPARE(f.journal, journal);
    const QWidget* frame = f.calibration.frame(frameIndexOfOpener(opener));
    QVERIFY(frame->isVisible());
    QCOMPARE(checkedOptions(frame), checked);
    QCOMPARE(disabledOptions(frame), disabled);
    QCOMPARE(textsOf(f, namesOf(texts)), texts);
    QCOMPARE(variables(f.calibration), vars);

    // True just for an opening that was refused. One that writes its enter request changes neither
    // panel, so both old texts must still stand after it.
    const bool portTested = journal.contains(kPortMessage);
    // Reading the last entry is valid because a row's journal begins with at least the "show"
    // entry, and a frame, where there is one, comes at the end.
    const bool sentSomething = journal.last().startsWith(QLatin1String("sent"));
    QCOMPARE(f.status.text(StatusPanels::Outcome),
             portTested ? QString() : QStringLiteral("old outcome"));
    QCOMPARE(f.status.text(StatusPanels::Activity),
             portTested ? kRefusedActivity : QStringLiteral("old activity"));
    // Only a request written arms the reply time-out; a refused one leaves it as it was.
    QCOMPARE(f.poll.Timer1().isActive(), sentSomething || timer1Before);
    // Opening a window must not start polling, whether or not it wrote a request.
    QVERIFY(!f.poll.Timer2().isActive());
}

// A row lists the steps after opening and the full state they lead to. Nearly all rows run twice,
// clicked and selected from code, because the effects must hang on the option's change of state
// and not on the mouse.
void CalibrationTest::currentVoltageOptionsApplyTheirEffects_data()
{
    QTest::addColumn<bool>("fromCode");
    QTest::addColumn<QStringList>("steps"); // after opening
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("voltageEnabled");
    QTest::addColumn<QStringList>("checked");

    const QString at100 = QStringLiteral("Label51=3 phs balance,Voltage 100%,Current 100%, PF=1.0");
    const QString at10 = QStringLiteral("Label51=3 phs balance,Voltage 100%,Current 10%, PF=1.0");
    // Holds a row's contents once, so that the two ways of selecting can't drift apart.
    struct Row {
        const char* name;
        QStringList steps;
        int region, channel, phase;
        QStringList texts;
        bool voltageEnabled;
        QStringList checked;
        bool clickOnly = false;
    };
    // Region 1 is 10% and region 2 is 100%; channel 1 is voltage and 0 is current. Choosing 10%
    // forces channel 0, fills in 0.5000 and disables voltage. Going back to 100% fills in 5.0000
    // and enables voltage again, but the channel stays 0 until the user picks voltage.
    const Row rows[] = {
        {"as opened",
         {},
         2,
         1,
         1,
         {"Text1=220.00", "Label42=V", at100},
         true,
         {"Option_A1", "Option_MF", "Option_V"}},
        {"10% while voltage switches to current and disables voltage",
         {"Option_ML"},
         1,
         0,
         1,
         {"Text1=0.5000", "Label42=A", at10},
         false,
         {"Option_A1", "Option_I", "Option_ML"}},
        {"100% again enables voltage but keeps current",
         {"Option_ML", "Option_MF"},
         2,
         0,
         1,
         {"Text1=5.0000", "Label42=A", at100},
         true,
         {"Option_A1", "Option_I", "Option_MF"}},
        {"current at 100%",
         {"Option_I"},
         2,
         0,
         1,
         {"Text1=5.0000", "Label42=A", at100},
         true,
         {"Option_A1", "Option_I", "Option_MF"}},
        {"voltage after current",
         {"Option_I", "Option_V"},
         2,
         1,
         1,
         {"Text1=220.00", "Label42=V", at100},
         true,
         {"Option_A1", "Option_MF", "Option_V"}},
        {"10% after current at 100%",
         {"Option_I", "Option_ML"},
         1,
         0,
         1,
         {"Text1=0.5000", "Label42=A", at10},
         false,
         {"Option_A1", "Option_I", "Option_ML"}},
        {"phase B",
         {"Option_B1"},
         2,
         1,
         2,
         {"Text1=220.00", "Label42=V", at100},
         true,
         {"Option_B1", "Option_MF", "Option_V"}},
        {"phase C at 10%",
         {"Option_ML", "Option_C1"},
         1,
         0,
         3,
         {"Text1=0.5000", "Label42=A", at10},
         false,
         {"Option_C1", "Option_I", "Option_ML"}},
        {"a typed value survives a change of phase",
         {"Text1=230.5", "Option_B1"},
         2,
         1,
         2,
         {"Text1=230.5", "Label42=V", at100},
         true,
         {"Option_B1", "Option_MF", "Option_V"}},
        {"a change of region replaces a typed value",
         {"Text1=230.5", "Option_ML"},
         1,
         0,
         1,
         {"Text1=0.5000", "Label42=A", at10},
         false,
         {"Option_A1", "Option_I", "Option_ML"}},
        {"a change of channel replaces a typed value",
         {"Text1=230.5", "Option_I"},
         2,
         0,
         1,
         {"Text1=5.0000", "Label42=A", at100},
         true,
         {"Option_A1", "Option_I", "Option_MF"}},
        {"the disabled voltage option at 10% takes no click",
         {"Option_ML", "Text1=0.49", "Option_V"},
         1,
         0,
         1,
         {"Text1=0.49", "Label42=A", at10},
         false,
         {"Option_A1", "Option_I", "Option_ML"},
         true},
    };
    for (const Row& r : rows) {
        for (bool fromCode : {false, true}) {
            // setChecked works on a disabled option, while a click on it is ignored. A row about
            // the ignored click would therefore end in another state when selected from code.
            if (fromCode && r.clickOnly)
                continue;
            // The row name goes in as an argument and not as the format, because names such as
            // "10% after current at 100%" contain percent signs.
            QTest::addRow("%s, %s", r.name, fromCode ? "selected from code" : "clicked")
                << fromCode << r.steps << r.region << r.channel << r.phase << r.texts
                << r.voltageEnabled << r.checked;
        }
    }
}

void CalibrationTest::currentVoltageOptionsApplyTheirEffects()
{
    QFETCH(bool, fromCode);
    QFETCH(QStringList, steps);
    QFETCH(int, region);
    QFETCH(int, channel);
    QFETCH(int, phase);
    QFETCH(QStringList, texts);
    QFETCH(bool, voltageEnabled);
    QFETCH(QStringList, checked);

    CalibrationFixture f;
    // Opens the window by a direct call. This window writes nothing on opening, so the list of
    // written frames must still be empty at the end.
    f.calibration.openCurrentVoltage();
    for (const QString& s : steps) {
        // Typed steps, recognised by their equals sign, go through the fixture in both modes; just
        // the options are switched by setChecked.
        if (fromCode && !s.contains(QLatin1Char('=')))
            f.widget<QRadioButton>(s)->setChecked(true);
        else
            f.step(s);
    }
    QCOMPARE(f.calibration.CalRegion(), region);
    QCOMPARE(f.calibration.CalChannel(), channel);
    QCOMPARE(f.calibration.CalPhase(), phase);
    QCOMPARE(textsOf(f, namesOf(texts)), texts);
    QCOMPARE(f.widget<QRadioButton>(QStringLiteral("Option_V"))->isEnabled(), voltageEnabled);
    QCOMPARE(checkedOptions(f.calibration.frame(0)), checked);
    QVERIFY(f.written().isEmpty()); // no option sends anything
}

// Builds rows for seven regions and three phases in two windows, both clicked and from code. A
// region row expects phase 1 and a phase row expects region 1, which proves that the two groups of
// options don't disturb each other.
void CalibrationTest::regionAndPhaseOptionsSetTheVariableAndTheCondition_data()
{
    QTest::addColumn<bool>("fromCode");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("other"); // selected first, so that the option changes something
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("condition");

    // The regions and their texts, and likewise the phases and theirs, are parallel lists: index n
    // - 1 holds the option that sets n and the text that its label then shows.
    struct Window {
        const char* opener;
        const char* name;
        QStringList regions;
        QStringList regionTexts;
        const char* regionLabel;
        QStringList phases;
        QStringList phaseTexts;
        const char* phaseLabel;
    };
    const Window windows[] = {
        {"PWR_CAL",
         "apparent power",
         {"Opt_1", "Opt_2", "Opt_3", "Opt_4", "Opt_5", "Opt_6", "Opt_7"},
         {", PF=1.0 , 2%Ib", ", PF=1.0 , 5%Ib", ", PF=1.0 , 10%Ib", ", PF=1.0 , 20%Ib",
          ", PF=1.0 , 50%Ib", ", PF=1.0 , 100%Ib", ", PF=1.0 , 200%Ib"},
         "Label54",
         {"Option3", "Option4", "Option5"},
         {"Phase A", "Phase B", "Phase C"},
         "Label53"},
        {"SETX_SENSOR",
         "phase lag",
         {"Option_I1", "Option_I2", "Option_I3", "Option_I4", "Option_I5", "Option_I6",
          "Option_I7"},
         {", PF=0.5L , 2%Ib", ", PF=0.5L , 5%Ib", ", PF=0.5L , 10%Ib", ", PF=0.5L , 20%Ib",
          ", PF=0.5L , 50%Ib", ", PF=0.5L , 100%Ib", ", PF=0.5L , 200%Ib"},
         "Label0",
         {"option_A", "option_B", "option_C"},
         {"Phs A", "Phs B", "Phs C"},
         "Label34"},
    };
    for (const Window& w : windows) {
        for (bool fromCode : {false, true}) {
            const char* how = fromCode ? "selected from code" : "clicked";
            for (int n = 1; n <= 7; ++n) {
                // The option selected first is region 7, or region 1 when 7 itself is under test.
                // Without it the row for region 1 would prove nothing, since opening already
                // selects that region.
                QTest::addRow("%s region %d, %s", w.name, n, how)
                    << fromCode << w.opener << w.regions[n == 7 ? 0 : 6] << w.regions[n - 1] << n
                    << 1 << w.regionLabel << w.regionTexts[n - 1];
            }
            for (int p = 1; p <= 3; ++p) {
                // The same detour for phases: phase 3 is selected first, or phase 1 when 3 is
                // under test.
                QTest::addRow("%s phase %d, %s", w.name, p, how)
                    << fromCode << w.opener << w.phases[p == 3 ? 0 : 2] << w.phases[p - 1] << 1 << p
                    << w.phaseLabel << w.phaseTexts[p - 1];
            }
        }
    }
}

void CalibrationTest::regionAndPhaseOptionsSetTheVariableAndTheCondition()
{
    QFETCH(bool, fromCode);
    QFETCH(QString, opener);
    QFETCH(QString, other);
    QFETCH(QString, option);
    QFETCH(int, region);
    QFETCH(int, phase);
    QFETCH(QString, label);
    QFETCH(QString, condition);

    CalibrationFixture f;
    f.step(opener);
    // Both windows write an enter request when they open, so the comparison at the end is against
    // this list and not an empty one.
    const QStringList openingFrames = f.written();
    const auto select = [&](const QString& name) {
        if (fromCode)
            f.widget<QRadioButton>(name)->setChecked(true);
        else
            f.click(name);
    };
    select(other);
    // Guards the row itself: if the label already showed the expected text, the later comparison
    // would pass even with an option that does nothing.
    QVERIFY(f.widget<QLabel>(label)->text() != condition);
    select(option);
    QCOMPARE(f.calibration.CalRegion(), region);
    QCOMPARE(f.calibration.CalPhase(), phase);
    QCOMPARE(f.widget<QLabel>(label)->text(), condition);
    QCOMPARE(f.written(), openingFrames); // nothing sent, the enter request not repeated
}

// Each reset gets three rows: Yes, No, and Yes without a port. In the third the question still
// comes before the port message, so the port is tested just after the user has agreed.
void CalibrationTest::resetsAskFirstAndSayLinkAfterSending_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("reset");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<Journal>("journal");

    struct Reset {
        const char* name;
        QStringList before;
        const char* step;
        QString question;
        const char* frame;
    };
    // The selections made beforehand show what ends up in the frame. Phase B leaves no trace in
    // the current/voltage reset, while C with region 7 gives A3 A7 and B with region 5 gives A2
    // A5.
    const Reset resets[] = {
        {"reset all", {}, "INIT_CAL", kAskResetAll, "FF 00 66 04 55 00 00 00 37 E0"},
        {"current/voltage reset",
         {"SETX_CAL", "Option_B1"},
         "RESET_LNR",
         kAskReset,
         "FF 00 66 04 A1 00 00 00 C3 E0"},
        {"apparent power reset",
         {"PWR_CAL", "Option5", "Opt_7"},
         "RESET_PWR",
         kAskReset,
         "FF 00 66 04 A2 A3 A7 00 C4 E0"},
        {"phase lag reset",
         {"SETX_SENSOR", "option_B", "Option_I5"},
         "RESET_PHASE",
         kAskReset,
         "FF 00 66 04 A3 A2 A5 00 C6 E0"},
    };
    for (const Reset& r : resets) {
        QTest::addRow("%s answered Yes", r.name)
            << r.before << r.step << true << true << Journal{r.question, sent(r.frame)};
        QTest::addRow("%s answered No", r.name)
            << r.before << r.step << false << true << Journal{r.question};
        QTest::addRow("%s answered Yes without a port", r.name)
            << r.before << r.step << true << false << Journal{r.question, kPortMessage};
    }
}

void CalibrationTest::resetsAskFirstAndSayLinkAfterSending()
{
    QFETCH(QStringList, before);
    QFETCH(QString, reset);
    QFETCH(bool, yes);
    QFETCH(bool, portOpen);
    QFETCH(Journal, journal);

    CalibrationFixture f(portOpen);
    f.run(before);
    // Without a port, opening apparent power or phase lag has already added a port message of its
    // own, which must not count as the reset's.
    f.journal.clear();
    const qsizetype writtenBefore = f.line.written().size();
    // Not zero in the rows whose window wrote an enter request on opening. A reset that isn't sent
    // must leave exactly this value.
    const CommandLetter lastCommand = f.link.LastCommand();
    f.status.set(StatusPanels::Outcome, QStringLiteral("old outcome"));
    f.status.set(StatusPanels::Activity, QStringLiteral("old activity"));

    f.prompts.fake.setAnswerYes(yes);
    f.step(reset);

    QCOMPARE(f.journal, journal);
    // A frame needs both the answer and the port. The three branches below follow from this:
    // written, agreed but refused, and declined.
    const bool sentIt = yes && portOpen;
    QCOMPARE(f.line.written().size(), writtenBefore + (sentIt ? 1 : 0));
    // The letter f is 66 in hex, the command byte of the reset frames.
    QCOMPARE(f.link.LastCommand(), sentIt ? CommandLetter('f') : lastCommand);
    if (sentIt) {
        QCOMPARE(f.status.text(StatusPanels::Outcome), QString());
        QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("Link"));
        QCOMPARE(f.poll.PollDue(), 0);
        // Proves arming just for reset all and current/voltage. In the other two rows the window's
        // enter request has already started this timer.
        QVERIFY(f.poll.Timer1().isActive());
    } else if (yes) {
        QCOMPARE(f.status.text(StatusPanels::Outcome), QString());
        QCOMPARE(f.status.text(StatusPanels::Activity), kRefusedActivity);
    } else {
        // An answer No must leave no trace at all, so even the old outcome stays. A refused port
        // does clear it.
        QCOMPARE(f.status.text(StatusPanels::Outcome), QStringLiteral("old outcome"));
        QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("old activity"));
    }
}

// Moves apparent power away from its opening state first, because a reset that reopened or
// reinitialised the window would go unnoticed in a fresh one.
void CalibrationTest::resetAllLeavesTheShownWindowAndTheVariablesAlone()
{
    CalibrationFixture f;
    f.run({"PWR_CAL", "Option4", "Opt_5", "Text3=1.5"});
    f.journal.clear();
    const QList<int> before = variables(f.calibration);

    // No answer is set beforehand, so the test relies on the fake prompt answering Yes by default.
    // If that default changed, the frame would be missing from the journal.
    f.calibration.resetAllCalibration();

    QCOMPARE(f.journal, (Journal{kAskResetAll, sent("FF 00 66 04 55 00 00 00 37 E0")}));
    QVERIFY(f.calibration.frame(2)->isVisible());
    QCOMPARE(variables(f.calibration), before);
    QCOMPARE(checkedOptions(f.calibration.frame(2)), (QStringList{"Opt_5", "Option4"}));
    QCOMPARE(f.widget<QLineEdit>(QStringLiteral("Text3"))->text(), QStringLiteral("1.5"));
}

// Each window is closed with a port and without, after some options were changed. Three of them
// behave the same in both cases; apparent power has a frame to write first.
void CalibrationTest::closeButtonsRestoreThePage_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("close");
    QTest::addColumn<Journal>("journal");

    for (bool port : {true, false}) {
        const char* p = port ? "with a port" : "without a port";
        QTest::addRow("setup %s", p) << port << QStringList{"PULSE_CONST", "Opt_mode2"}
                                     << "PLS_CNST_CLOS" << Journal{"RestorePage"};
        QTest::addRow("current/voltage %s", p)
            << port << QStringList{"SETX_CAL", "Option_ML", "Option_B1"} << "Command4"
            << Journal{"RestorePage"};
        QTest::addRow("phase lag %s", p) << port << QStringList{"SETX_SENSOR", "Option_I4"}
                                         << "SENSOR_ADJ_CLOS" << Journal{"RestorePage"};
    }
    // The order matters: the leave request is in the journal before the page is restored.
    QTest::newRow("apparent power with a port leaves calibration first")
        << true << QStringList{"PWR_CAL", "Option5", "Opt_6"} << "Command6"
        << Journal{sent(kLeaveApparent), "RestorePage"};
    // A refused leave request doesn't keep the window open. The user gets the message, and the
    // page is restored all the same.
    QTest::newRow("apparent power without a port closes after the port message")
        << false << QStringList{"PWR_CAL", "Option5", "Opt_6"} << "Command6"
        << Journal{kPortMessage, "RestorePage"};
}

void CalibrationTest::closeButtonsRestoreThePage()
{
    QFETCH(bool, portOpen);
    QFETCH(QStringList, before);
    QFETCH(QString, close);
    QFETCH(Journal, journal);

    CalibrationFixture f(portOpen);
    f.run(before);
    f.journal.clear();
    const QList<int> vars = variables(f.calibration);

    f.click(close);

    QCOMPARE(f.journal, journal);
    // Closing restores the page but not the selections. Phase, region, channel and mode keep their
    // values, and the next opening sets them anew.
    QCOMPARE(variables(f.calibration), vars);
    // Openings that disable these entries rely on the close button to enable them again; otherwise
    // the user couldn't change the work mode afterwards.
    QVERIFY(f.host.workModeEntriesEnabled);
}

void CalibrationTest::sendersWithoutAPortShowThePortMessageAndSendNothing_data()
{
    QTest::addColumn<QStringList>("steps"); // the last one is the sender
    QTest::newRow("pulse constant") << QStringList{"PULSE_CONST", "Text4=3200", "PLS_CNST"};
    // Fixes the order of the two tests inside a sender: without a port, even "abc" gives the port
    // message and not the one about a bad number. The other rows with a bad entry check the same.
    QTest::newRow("pulse constant with a bad entry: the port comes first")
        << QStringList{"PULSE_CONST", "Text4=abc", "PLS_CNST"};
    QTest::newRow("working mode") << QStringList{"PULSE_CONST", "WORKING_MODE"};
    QTest::newRow("standard meter value") << QStringList{"SETX_CAL", "Command5"};
    QTest::newRow("standard meter value with a bad entry")
        << QStringList{"SETX_CAL", "Text1=1e3", "Command5"};
    QTest::newRow("Set Apparent") << QStringList{"PWR_CAL", "SET_APP"};
    QTest::newRow("error rate") << QStringList{"PWR_CAL", "Command3"};
    QTest::newRow("error rate with a bad entry") << QStringList{"PWR_CAL", "Text3=", "Command3"};
    QTest::newRow("phase error") << QStringList{"SETX_SENSOR", "SET_PHASE_COMP"};
    QTest::newRow("phase error with a bad entry")
        << QStringList{"SETX_SENSOR", "Text2=1,5", "SET_PHASE_COMP"};
    QTest::newRow("clear energy") << QStringList{"Clear_Energy"};
}

void CalibrationTest::sendersWithoutAPortShowThePortMessageAndSendNothing()
{
    QFETCH(QStringList, steps);
    CalibrationFixture f(false);
    // Takes the sender off the list, so that the remaining steps form the set-up. For Clear_Energy
    // that leaves nothing to run.
    const QString sender = steps.takeLast();
    f.run(steps);
    f.journal.clear();
    // A request that goes out leaves this value at 0, as the reset test shows. Starting from 1
    // makes it visible if a refused sender clears it as well.
    f.poll.setPollDue(1);
    f.status.set(StatusPanels::Outcome, QStringLiteral("old outcome"));

    f.step(sender);

    QCOMPARE(f.journal, Journal{kPortMessage});
    QVERIFY(f.line.written().isEmpty());
    // The line also counts attempts to write while it is closed, so this catches a sender that
    // tries first and reports the refusal afterwards.
    QCOMPARE(f.line.writesWhileClosed(), 0);
    // Zero means that no command was recorded since the fixture was made, neither by the sender
    // nor by the opening.
    QCOMPARE(f.link.LastCommand(), CommandLetter(0));
    QCOMPARE(f.poll.PollDue(), 1);
    QVERIFY(!f.poll.Timer1().isActive());
    QCOMPARE(f.status.text(StatusPanels::Outcome), QString());
    QCOMPARE(f.status.text(StatusPanels::Activity), kRefusedActivity);
}

// Crosses the four entries with the same eight bad texts, then adds numbers outside the range for
// two of them. These texts have at most six characters, so they also fit Text1 and Text3, which
// take no more.
void CalibrationTest::badEntriesAreRefusedWithAMessageAndKeptForCorrection_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("entryName");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("good");  // typed afterwards, and then sent
    QTest::addColumn<QString>("frame"); // its frame

    struct Entry {
        const char* opener;
        const char* entry;
        const char* set;
        const char* name;
        const char* good;
        const char* frame;
    };
    // The last two columns prove that the button works again after a refusal. In the Text1 row the
    // window still stands on voltage, so 5 is sent with channel 01 and check byte 87, not with
    // channel 00 and 86 as in the example for current.
    const Entry entries[] = {
        {"PULSE_CONST", "Text4", "PLS_CNST", "Pulse Constant", "3200", "FF 00 67 02 80 0C E9 E0"},
        {"SETX_CAL", "Text1", "Command5", "Standard Meter Value", "5",
         "FF 00 62 07 01 02 01 00 00 A0 40 87 E0"},
        {"PWR_CAL", "Text3", "Command3", "Error Rate", "1", "FF 00 64 06 01 01 00 00 80 3F DD E0"},
        {"SETX_SENSOR", "Text2", "SET_PHASE_COMP", "Error", "0.5",
         "FF 00 63 06 01 01 00 00 00 3F 5A E0"},
    };
    struct Bad {
        const char* name;
        const char* typed;
        const char* problem;
    };
    const Bad common[] = {
        {"empty", "", "is empty"},
        {"blanks", "   ", "is empty"},
        {"letters", "abc", "which is not a number"},
        {"an exponent", "1e3", "which is not a number"},
        {"a decimal comma", "1,5", "which is not a number"},
        {"two minus signs", "--1", "which is not a number"},
        {"a point alone", ".", "which is not a number"},
        {"hex", "0x1F", "which is not a number"},
    };
    for (const Entry& e : entries) {
        for (const Bad& b : common) {
            QTest::addRow("%s with %s", e.entry, b.name)
                << e.opener << e.entry << b.typed << e.set << e.name << b.problem << e.good
                << e.frame;
        }
    }
    // The extra rows pick their entries by position, so a new entry belongs at the end of the list
    // or these two indexes must change with it.
    const Entry& pulse = entries[0];
    const Entry& phaseError = entries[3];
    // The range applies to the rounded value: 32767.5 lies halfway, goes to the even neighbour
    // 32768 and is refused, though the typed number is below it.
    const Bad outOfRange[] = {
        {"32768", "32768", "outside the range"},
        {"32767.5, which rounds to 32768", "32767.5", "outside the range"},
        {"-1", "-1", "outside the range"},
        {"70000", "70000", "outside the range"},
    };
    for (const Bad& b : outOfRange) {
        QTest::addRow("Text4 with %s", b.name)
            << pulse.opener << pulse.entry << b.typed << pulse.set << pulse.name << b.problem
            << pulse.good << pulse.frame;
    }
    // These are valid numbers, so the message must speak of the range and not of a missing number.
    // Text2 is used because it takes any length. An ordinary single-precision float holds 33554432
    // exactly, so its refusal comes from the narrower limit of the meter's encoding.
    const Bad unencodable[] = {
        {"a value too small for the meter", "0.0000000000000000000000000000000000000001",
         "outside the range"},
        {"2^25", "33554432", "outside the range"},
        {"more than a double holds",
         "1000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000",
         "outside the range"},
    };
    for (const Bad& b : unencodable) {
        QTest::addRow("Text2 with %s", b.name)
            << phaseError.opener << phaseError.entry << b.typed << phaseError.set << phaseError.name
            << b.problem << phaseError.good << phaseError.frame;
    }
}

// A refusal must change nothing but the journal: no frame, no new last command, both panels as
// before and the typed text still in place for correction.
void CalibrationTest::badEntriesAreRefusedWithAMessageAndKeptForCorrection()
{
    QFETCH(QString, opener);
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QString, set);
    QFETCH(QString, entryName);
    QFETCH(QString, problem);
    QFETCH(QString, good);
    QFETCH(QString, frame);

    CalibrationFixture f;
    f.step(opener);
    f.type(entry, typed);
    // Makes sure that the entry took the whole text in place of its preset. If it dropped
    // characters while typing, the button would judge another text than the row names.
    QCOMPARE(f.widget<QLineEdit>(entry)->text(), typed);
    f.journal.clear();
    const QStringList writtenBefore = f.written();
    const CommandLetter lastCommand = f.link.LastCommand();
    f.status.set(StatusPanels::Outcome, QStringLiteral("old outcome"));
    f.status.set(StatusPanels::Activity, QStringLiteral("old activity"));

    f.click(set);

    QCOMPARE(f.written(), writtenBefore);
    QCOMPARE(f.link.LastCommand(), lastCommand);
    // Exactly one box, so a bad entry raises no second message.
    QCOMPARE(f.journal.size(), 1);
    const FakePrompts::Shown& box = f.prompts.fake.shown().last();
    QCOMPARE(box.kind, FakePrompts::Kind::Inform);
    QCOMPARE(box.title, QStringLiteral("Invalid ") + entryName);
    QVERIFY2(box.text.contains(QLatin1Char('"') + entryName + QLatin1Char('"')),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(problem), qPrintable(box.text));
    QVERIFY2(box.text.contains(QLatin1String("Nothing was sent.")), qPrintable(box.text));
    QCOMPARE(f.widget<QLineEdit>(entry)->text(), typed);
    // Unlike a refused port, which clears the outcome and sets the activity text, a bad entry is
    // reported by its box alone.
    QCOMPARE(f.status.text(StatusPanels::Outcome), QStringLiteral("old outcome"));
    QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("old activity"));

    // Corrected, the same button sends.
    f.type(entry, good);
    f.click(set);
    // The earlier frames are part of the comparison because apparent power and phase lag have
    // already written their enter request. One new frame also proves that the refused click was
    // not sent late.
    QCOMPARE(f.written(), writtenBefore + QStringList{frame});
}

// Gives all four entries the same seven characters. Where a limit applies, the first six remain
// and the last is dropped, so "-12.345" becomes "-12.34"; a minus sign and a point count too.
void CalibrationTest::entriesOfSixCharactersRefuseASeventh_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("kept");
    QTest::newRow("Text1 takes six") << "SETX_CAL"
                                     << "Text1"
                                     << "-12.34";
    QTest::newRow("Text3 takes six") << "PWR_CAL"
                                     << "Text3"
                                     << "-12.34";
    QTest::newRow("Text2 has no limit") << "SETX_SENSOR"
                                        << "Text2"
                                        << "-12.345";
    QTest::newRow("Text4 has no limit") << "PULSE_CONST"
                                        << "Text4"
                                        << "-12.345";
}

void CalibrationTest::entriesOfSixCharactersRefuseASeventh()
{
    QFETCH(QString, opener);
    QFETCH(QString, entry);
    QFETCH(QString, kept);
    CalibrationFixture f;
    f.step(opener);
    f.type(entry, QStringLiteral("-12.345"));
    QCOMPARE(f.widget<QLineEdit>(entry)->text(), kept);
}

// Both rows expect command 72, which is 48 in hex, the letter H. The outcome must speak of the
// clear request and not of the energy poll that was still waiting for its reply.
void CalibrationTest::clearEnergyDuringATestStopsBothTimersBeforeItSends_data()
{
    QTest::addColumn<bool>("replyComes");
    QTest::addColumn<QString>("panel4");
    QTest::newRow("then the reply comes") << true << "Communication OK !Command:72";
    QTest::newRow("then the reply times out") << false << "Communication Error1 !Command:72";
}

void CalibrationTest::clearEnergyDuringATestStopsBothTimersBeforeItSends()
{
    QFETCH(bool, replyComes);
    QFETCH(QString, panel4);
    CalibrationFixture f;
    // Replaces the pause in polling by one that does nothing, so the test doesn't wait.
    f.poll.setPause([](SerialLine&) {});
    f.poll.setPageId(6);
    QVERIFY(f.poll.startTest());
    // Calls the tick directly, because no event loop runs here to fire the timer. On page 6 it
    // writes the energy request.
    f.poll.onTimer2Tick();
    QCOMPARE(f.written(), QStringList{"FF 00 47 00 47 E0"}); // the energy poll
    QVERIFY(f.poll.Timer1().isActive());
    QVERIFY(f.poll.Timer2().isActive());
    f.journal.clear();

    f.calibration.clearEnergy();

    QCOMPARE(f.journal, Journal{sent("FF 00 48 00 48 E0")}); // no question
    // The probe notes both timers at each write: once for the poll and once for the clear request.
    // The state afterwards would not do, because Timer1 runs again by then and hides whether it
    // was stopped first.
    QCOMPARE(f.probe.timersAtWrite.size(), 2);
    QVERIFY(!f.probe.timersAtWrite.last().timer1);
    QVERIFY(!f.probe.timersAtWrite.last().timer2);
    QVERIFY(!f.poll.Timer2().isActive());
    QVERIFY(f.poll.Timer1().isActive()); // armed again as the reply time-out of 'H'
    QCOMPARE(f.link.LastCommand(), CommandLetter('H'));
    QCOMPARE(f.poll.PollDue(), 0);

    // The reply code 49 is the command 48 plus one, and its check byte B6 is FF xor 49. Both ways
    // of ending the exchange must leave polling stopped.
    if (replyComes)
        f.line.deliver(QByteArray::fromHex("FF0049B6E0"));
    else
        f.poll.onTimer1Timeout();

    QCOMPARE(f.status.text(StatusPanels::Outcome), panel4);
    QCOMPARE(f.poll.PollDue(), 0);
    QVERIFY(!f.poll.Timer1().isActive());
    QVERIFY(!f.poll.Timer2().isActive()); // no poll follows
    // Still the poll and the clear request, so the end of the exchange has triggered no further
    // frame.
    QCOMPARE(f.line.written().size(), 2);

    // "Start Test" resumes polling.
    QVERIFY(f.poll.startTest());
    f.poll.onTimer2Tick();
    QCOMPARE(f.written().last(), QStringLiteral("FF 00 47 00 47 E0"));
}

// The two rows differ in what there is to protect: with no port the timers are idle, and after a
// lost line they are those of a running test.
void CalibrationTest::clearEnergyWithoutAPortLeavesTheTimersAlone_data()
{
    QTest::addColumn<bool>("testRunning");
    QTest::newRow("no port ever chosen") << false;
    QTest::newRow("the line lost during a test") << true;
}

void CalibrationTest::clearEnergyWithoutAPortLeavesTheTimersAlone()
{
    QFETCH(bool, testRunning);
    CalibrationFixture f(testRunning);
    if (testRunning) {
        QVERIFY(f.poll.startTest());
        f.poll.onTimer2Tick();
        // The line goes away after the poll was written, so clearEnergy meets a closed line while
        // a test is still running.
        f.line.hangUp();
    }
    f.journal.clear();
    // These states must survive. With a port, clearEnergy stops both timers at once, so equality
    // here proves that it tests the port before it touches them.
    const bool timer1 = f.poll.Timer1().isActive();
    const bool timer2 = f.poll.Timer2().isActive();
    const qsizetype written = f.line.written().size();

    f.calibration.clearEnergy();

    QCOMPARE(f.journal, Journal{kPortMessage});
    QCOMPARE(f.line.written().size(), written);
    QCOMPARE(f.poll.Timer1().isActive(), timer1);
    QCOMPARE(f.poll.Timer2().isActive(), timer2);
    // Guards the second row: if the test had not really been running, an idle timer would stay
    // idle and the comparison above would prove nothing.
    QCOMPARE(timer2, testRunning);
}

// While the gate is held a request is accepted but not yet written. The rows give the journal
// during that time and after the release, and so show which parts of a step wait for the write and
// which come at once.
void CalibrationTest::aSenderFinishesItsStepOnlyOnceItsRecordIsWritten_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("meanwhile"); // what the user does while the record is written
    QTest::addColumn<Journal>("whileRecording");
    QTest::addColumn<Journal>("once");
    QTest::addColumn<QString>("panel5");

    // Built from phase 1, region 2, channel 1 and 231.5, the state at the moment of the click. The
    // value differs from the preset 220 and from what is typed later, so a frame made from any
    // other state can't match.
    const QString standard = hexFrame(
        buildRequestFrame('b', requests::standardValue(1, 2, 1, *EncodeMeterFloat(231.5)).payload));
    QTest::newRow("Close Window leaves, then restores the page")
        << QStringList{"PWR_CAL"} << "Command6" << QStringList{} << Journal{}
        << Journal{sent(kLeaveApparent), QStringLiteral("RestorePage")} << "";
    // The question comes at the click, before anything is held, so it appears in both journals.
    // The frame and the word Link wait for the release.
    QTest::newRow("a reset says Link once written")
        << QStringList{"SETX_CAL", "Yes"} << "RESET_LNR" << QStringList{} << Journal{kAskReset}
        << Journal{kAskReset, sent("FF 00 66 04 A1 00 00 00 C3 E0")} << "Link";
    // During the wait the window moves to phase B, current and 9. The frame must not follow, so
    // the request has to take its values at the click and not when it is written.
    QTest::newRow("Set sends what was typed at the click")
        << QStringList{"SETX_CAL", "Text1=231.5"} << "Command5"
        << QStringList{"Option_B1", "Option_I", "Text1=9"} << Journal{}
        << Journal{QStringLiteral("sent ") + standard} << "old activity";
}

void CalibrationTest::aSenderFinishesItsStepOnlyOnceItsRecordIsWritten()
{
    QFETCH(QStringList, before);
    QFETCH(QString, sender);
    QFETCH(QStringList, meanwhile);
    QFETCH(Journal, whileRecording);
    QFETCH(Journal, once);
    QFETCH(QString, panel5);

    CalibrationFixture f;
    f.run(before);
    // Apparent power armed this timer when it opened. It must be idle before the click, or the
    // test below couldn't tell whether the held request had started it too early.
    f.poll.Timer1().stop(); // the opening's reply came
    f.journal.clear();
    f.status.set(StatusPanels::Activity, QStringLiteral("old activity"));
    f.gate.hold = true;

    f.step(sender);
    f.run(meanwhile);
    QCOMPARE(f.journal, whileRecording);
    // The time allowed for a reply must not run while the request is still waiting, or it could
    // expire before the meter has received anything.
    QVERIFY(!f.poll.Timer1().isActive());
    QCOMPARE(f.status.text(StatusPanels::Activity), QStringLiteral("old activity"));

    // Lets the held request go out. What depended on it, such as restoring the page, must then
    // follow in the same call, since no events are processed before the comparison.
    f.gate.release();
    QCOMPARE(f.journal, once);
    QVERIFY(f.poll.Timer1().isActive());
    QCOMPARE(f.status.text(StatusPanels::Activity),
             panel5.isEmpty() ? QStringLiteral("old activity") : panel5);
}

// Runs the leave request and a newly started test against each other. The poll must not overtake
// the leave request that is still held.
void CalibrationTest::startTestRightAfterCloseWindowPollsOnlyAfterTheLeave()
{
    CalibrationFixture f;
    f.poll.setPause([](SerialLine&) {});
    f.run({"PWR_CAL"});
    // Answers the enter request, so that no earlier exchange is open when the window closes. The
    // code 66 is the request's 65 plus one, so the same reply also answers the leave request
    // further down.
    f.line.deliver(QByteArray::fromHex("FF00660099E0"));
    f.journal.clear();
    f.gate.hold = true;
    f.step(QStringLiteral("Command6"));
    QVERIFY(f.poll.startTest());
    f.poll.onTimer2Tick();
    // The tick came while the leave request was held and must write nothing; even the page is not
    // restored yet.
    QVERIFY(f.journal.isEmpty());

    f.gate.release();
    // The leave request needs its reply before the next tick may write a poll. The journal then
    // shows leave, page and poll in this order.
    f.line.deliver(QByteArray::fromHex("FF00660099E0"));
    f.poll.onTimer2Tick();
    QCOMPARE(f.journal, (Journal{sent(kLeaveApparent), QStringLiteral("RestorePage"),
                                 sent("FF 00 42 00 42 E0")}));
}

// Here the clear request fails after the click. The timers were stopped at the click and stay
// stopped, so the user has to start the test again to resume polling.
void CalibrationTest::clearEnergyStopsBothTimersAtTheClickEvenWhenItIsNotSent()
{
    CalibrationFixture f;
    f.poll.setPageId(6);
    QVERIFY(f.poll.startTest());
    f.poll.onTimer2Tick();
    f.journal.clear();
    f.gate.hold = true;
    // With this text set, the release ends in a refusal instead of a write.
    f.gate.refusal = QStringLiteral("The journal's disk is full.");

    f.calibration.clearEnergy();
    // Checked before the release: both timers stop at the click and don't wait for the outcome. If
    // they ran on, another poll could come between the click and the clear request.
    QVERIFY(!f.poll.Timer1().isActive());
    QVERIFY(!f.poll.Timer2().isActive());
    // No message yet either, because the refusal is known just after the release.
    QVERIFY(f.journal.isEmpty());

    f.gate.release();
    QCOMPARE(f.journal.size(), 1);
    QVERIFY2(f.journal.first().startsWith(QStringLiteral("inform [Not Sent] The journal's disk")),
             qPrintable(f.journal.first()));
    QCOMPARE(f.line.written().size(), 1); // the energy poll only
    QVERIFY(!f.poll.Timer2().isActive());
}

// The tests create widgets, so the generated main must set up a QApplication, which this macro
// does when Qt Widgets is in use. The include after it is needed because a class with Q_OBJECT is
// defined in a source file; without it the meta-object code would be missing at link time.
QTEST_MAIN(CalibrationTest)
#include "tst_calibration.moc"
