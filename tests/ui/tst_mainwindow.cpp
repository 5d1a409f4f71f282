/*
 * Drives the main window as a user would, through menu entries and button clicks, and checks what
 * it shows, what it writes to a fake serial line and which prompts it raises. Nearly every test
 * builds its own WindowFixture, which holds the window, the fake line and the fake prompts, so a
 * test starts from the start-up state whatever ran before it. The helpers turn the window's state
 * into plain lists and strings, so one comparison covers a whole group of frames, menu entries or
 * port marks. A test that expects traffic has to choose a port first, since the senders are
 * refused until one is open. Replies and decoded texts are fed in directly, so polling needs
 * neither a real port nor a wait for a timer.
 */
#include "calibration/windows/calibration.h"
#include "feedback/statuspanels.h"
#include "forms/forms.h"
#include "windowfixture.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <utility>

using namespace vantrel;
using vantrel::test::FakePrompts;
using vantrel::test::hex;
using vantrel::test::WindowFixture;

namespace {

// In the order of the MOD menu, which is not the order of PageId: XBGL stands before DN here, yet
// its PageId is 8 and that of DN is 6.
const QStringList kWorkModeEntries{"SX", "AX", "BX", "CX", "JB", "XBGL", "DN"};

// Names of the page frames and calibration windows that would be seen.
QStringList shownFrames(WindowFixture& f)
{
    QStringList shown;
    for (const char* name : {"Frame1(0)", "Frame1(1)", "Frame1(2)", "Frame1(3)", "Frame3(0)",
                             "Frame3(1)", "Frame3(2)"}) {
        if (f.shown(QLatin1String(name)))
            shown.append(QLatin1String(name));
    }
    // The calibration frames come after the page frames in the result, so a page left visible
    // under a calibration window shows up as an extra entry and fails the comparison.
    for (int i = 0; i < 4; ++i) {
        QWidget* frame = f.window.calibration().frame(i);
        // isVisibleTo asks whether the frame would be seen if the window were shown, so the answer
        // holds without the window being on screen. A null frame counts as not shown.
        if (frame != nullptr && frame->isVisibleTo(&f.window))
            shown.append(frame->objectName());
    }
    return shown;
}

// Text5 holds the title of the page or calibration window on view, so tests read it together with
// shownFrames.
QString text5(WindowFixture& f)
{
    return f.named<QLineEdit>(QStringLiteral("Text5"))->text();
}

// Which of the seven "Work Mode" entries are enabled, in menu order.
QList<bool> workModeEnabled(WindowFixture& f)
{
    QList<bool> enabled;
    for (const QString& name : kWorkModeEntries)
        enabled.append(f.action(qPrintable(name))->isEnabled());
    return enabled;
}

// Gives the list that workModeEnabled returns when all the entries agree. Its length follows
// kWorkModeEntries, so a new entry needs no change here.
QList<bool> all(bool value)
{
    return QList<bool>(kWorkModeEntries.size(), value);
}

// Looks at the menu's own entry in the menu bar, not at the entries inside the menu. The window
// disables this menu as a whole, while for "Work Mode" it disables the single entries.
bool calibrationMenuEnabled(WindowFixture& f)
{
    return f.named<QMenu>(QStringLiteral("SETX"))->menuAction()->isEnabled();
}

// Returns a list and not one name, so that two marks at once, or none, make a comparison fail
// instead of passing unseen.
QStringList checkedPorts(WindowFixture& f)
{
    QStringList checked;
    for (const char* name : {"CO1", "CO2", "CO6"}) {
        if (f.action(name)->isChecked())
            checked.append(QLatin1String(name));
    }
    return checked;
}

// Sends a real mouse press and release, so a disabled button does not react, as it would not for a
// user.
void click(WindowFixture& f, const char* button)
{
    QTest::mouseClick(f.named<QPushButton>(QLatin1String(button)), Qt::LeftButton);
}

// A whole harmonics reply to the poll of `letter`, its order n voltage word n * 10 + 5 and its
// current word n * 10 + 7 (tenths of a percent).
QByteArray harmonicsReply(char letter)
{
    QByteArray reply(132, '\0');
    reply[0] = static_cast<char>(0xFF);
    // The reply carries the code after that of the request: a poll with 'D' (0x44) is answered
    // with 'E' (0x45).
    reply[2] = static_cast<char>(letter + 1);
    for (int n = 2; n <= 31; ++n) {
        // Each order takes two bytes, voltages from byte 6 and currents 64 bytes further on. Order
        // 5 puts 55 at bytes 12 and 13 and 57 at 76 and 77; order 31 ends the currents at bytes
        // 128 and 129, just before the checksum.
        const int v = 6 + 2 * (n - 2);
        for (const auto& [at, word] : {std::pair{v, n * 10 + 5}, std::pair{v + 64, n * 10 + 7}}) {
            // Low byte first. The high byte matters from order 26 on, where the words pass 255:
            // order 31 has voltage word 315, stored as 0x3B 0x01.
            reply[at] = static_cast<char>(word & 0xFF);
            reply[at + 1] = static_cast<char>(word >> 8);
        }
    }
    // The XOR takes in bytes 0 to 129, the leading 0xFF included, so every payload byte must be in
    // place before this loop runs.
    char checksum = 0;
    for (int i = 0; i <= 129; ++i)
        checksum = static_cast<char>(checksum ^ reply[i]);
    reply[130] = checksum;
    reply[131] = static_cast<char>(0xE0);
    return reply;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot named without that ending, which then runs once for each row,
// so the two names must be kept in step.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void startUpShowsTheBasicParametersPageWithNoPortAndTimersStopped();
    void theMenuBarHoldsEveryEntryInOrder();
    void theFirstFrameIsBuiltFirstAndTheRestRightAfterIt();
    void aWorkModeEntryShowsItsPageAndSendsNothing_data();
    void aWorkModeEntryShowsItsPageAndSendsNothing();
    void aPageIdWithoutAPageShowsNothingAndKeepsText5();
    void restorePageReturnsToThePageOfPageId_data();
    void restorePageReturnsToThePageOfPageId();
    void aCalibrationEntryOpensItsWindowInThePagesPlace_data();
    void aCalibrationEntryOpensItsWindowInThePagesPlace();
    void resetAllCalibrationAsksThenSends();
    void clearCumulationSendsTheClearRequest();

    void choosingAPortChecksOnlyItsEntryAndNamesItInPanel1_data();
    void choosingAPortChecksOnlyItsEntryAndNamesItInPanel1();
    void choosingTheCheckedEntryAgainReopensItAndKeepsItsMark();
    void aPortThatFailsToOpenIsStillCheckedAndNamed();
    void sendersAreRefusedUntilAPortIsOpen_data();
    void sendersAreRefusedUntilAPortIsOpen();
    void linkWritesTheLinkCheckFrame();

    void startTestDisablesThePageAndCalibrationMenusAndStopTestEnablesThem();
    void aRefreshSpeedEntrySetsText6AndTheNextTestsInterval_data();
    void aRefreshSpeedEntrySetsText6AndTheNextTestsInterval();

    void decodedTextsReachTheirBoxes();
    void aPollReplyFillsOnlyTheBoxesOfItsPhase();

    void exitClosesThePortAndEndsTheProgram_data();
    void exitClosesThePortAndEndsTheProgram();
};

void MainWindowTest::initTestCase()
{
    // Qt Test calls initTestCase once before the first test, so the substitutions are in place
    // before any window is built.
    forms::installFontSubstitutions();
}

void MainWindowTest::startUpShowsTheBasicParametersPageWithNoPortAndTimersStopped()
{
    WindowFixture f;
    QCOMPARE(f.window.objectName(), QStringLiteral("Form1"));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(shownFrames(f), QStringList{"Frame1(0)"});
    QVERIFY(f.shown(QStringLiteral("Frame2")));
    QVERIFY(f.shown(QStringLiteral("Command1")));
    QVERIFY(f.shown(QStringLiteral("Command2")));
    QCOMPARE(text5(f), QStringLiteral("Basic Parameters"));
    QCOMPARE(f.named<QLineEdit>(QStringLiteral("Text6"))->text(), QStringLiteral("1 second"));

    QCOMPARE(f.panel(1), QString());
    QCOMPARE(f.panel(4), QString());
    QCOMPARE(checkedPorts(f), QStringList());
    // No port is opened at start-up; the line stays untouched until a port entry is chosen.
    QCOMPARE(f.line.openCount(), 0);

    // Both timers already carry the interval that belongs to the starting speed: RefreshSpeed 2 is
    // "1 second", hence 1000 ms, although neither is running.
    for (QTimer* timer : {&f.window.poll().Timer1(), &f.window.poll().Timer2()}) {
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
        QCOMPARE(timer->interval(), 1000);
    }
    QCOMPARE(f.window.poll().PageId(), 1);
    QCOMPARE(f.window.poll().RefreshSpeed(), 2);
    QCOMPARE(f.window.poll().PollDue(), 0);

    QCOMPARE(workModeEnabled(f), all(true));
    QVERIFY(calibrationMenuEnabled(f));
    // The search is recursive, so it takes in the entries inside the menus as well as those on the
    // menu bar.
    for (QAction* action : f.window.findChildren<QAction*>())
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    QVERIFY(f.line.written().isEmpty());
    QVERIFY(f.prompts.shown().isEmpty());
}

// Builds the window by hand and not through the fixture, because it has to look at the controls
// before the window is first shown. The line, prompts and gate are declared before the window, so
// they are destroyed after it.
void MainWindowTest::theFirstFrameIsBuiltFirstAndTheRestRightAfterIt()
{
    test::FakeSerialLine line;
    test::FakePrompts prompts;
    NoJournalGate gate;
    MainWindow window(line, prompts, gate);
    // Before the window is shown: the page it shows first, and nothing that is hidden.
    QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("Text10(0)")) != nullptr);
    QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("Text7(0)")) == nullptr);
    QVERIFY(window.findChild<QGroupBox*>(QStringLiteral("Frame4(0)")) == nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Once painted, everything: tools outside the process find every control by its name.
    QTRY_VERIFY(window.findChild<QGroupBox*>(QStringLiteral("Frame4(3)")) != nullptr);
    // One high or low index of each box group stands for the whole group. The wait above is on
    // Frame4(3), so these lookups rely on the boxes being there once that frame is.
    for (const char* name : {"Text7(89)", "Text8(0)", "Text9(5)", "Text11(12)", "Text44(8)"})
        QVERIFY2(window.findChild<QLineEdit*>(QLatin1String(name)) != nullptr, name);
    // Being built must not mean being seen: the late frames exist by now, but only the first page
    // may be on screen. isVisible can be used here because the window really is shown.
    QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("Text10(0)"))->isVisible());
    QVERIFY(!window.findChild<QGroupBox*>(QStringLiteral("Frame3(0)"))->isVisible());
    QVERIFY(!window.findChild<QGroupBox*>(QStringLiteral("Frame4(3)"))->isVisible());
}

void MainWindowTest::theMenuBarHoldsEveryEntryInOrder()
{
    WindowFixture f;
    // Makes one string per entry, object name then text, such as "CO1 COM1", and "----" for a
    // separator. A single list comparison then catches a wrong name, a wrong text, a wrong order
    // or a misplaced separator.
    const auto entries = [](const QList<QAction*>& actions) {
        QStringList list;
        for (const QAction* a : actions)
            list.append(a->isSeparator() ? QStringLiteral("----")
                                         : a->objectName() + QLatin1Char(' ') + a->text());
        return list;
    };
    QCOMPARE(entries(f.window.menuBar()->actions()),
             (QStringList{"COMMU Comm Port", "LCOM Link", "MOD Work Mode", "SYS Refresh Speed",
                          "SETX Calibration", "TOOLS Tools", "EXIT Exit"}));
    const auto menu = [&](const char* name) {
        auto* m = f.named<QMenu>(QLatin1String(name));
        return entries(m->actions());
    };
    // The three entries first, then the settings beside them.
    QCOMPARE(menu("COMMU"), (QStringList{"CO1 COM1", "CO2 COM2", "CO6 COM6", "----",
                                         "PORT_SETTINGS Port Settings..."}));
    QCOMPARE(menu("MOD"),
             (QStringList{"SX Basic Parameters", "AX Phase A Harmonic", "BX Phase B Harmonic",
                          "CX Phase C Harmonic", "JB Distortion Rate", "XBGL Harmonic Power",
                          "DN Energy Cumulation"}));
    QCOMPARE(menu("SYS"), (QStringList{"S0 0.5S", "S1 1S", "S2 2S", "S5 5S"}));
    QCOMPARE(
        menu("SETX"),
        (QStringList{"PULSE_CONST Calibration Setup", "INIT_CAL Reset All Calibration",
                     "SETX_CAL Current / Voltage Calibration", "PWR_CAL Apparent Power Calibration",
                     "SETX_SENSOR Phase Lag Calibration"}));
    QCOMPARE(
        menu("TOOLS"),
        (QStringList{"BOARD_IDENTITY Board Identity...", "CAL_JOURNAL Calibration Journal",
                     "RECORD_READINGS Record Readings", "EXPORT_READINGS Export Readings...",
                     "----", "LINE_TRAFFIC Line Traffic", "HARMONIC_SPECTRUM Harmonic Spectrum",
                     "TRENDS Trends", "----", "VERIFY_BOARD Verify Board...",
                     "CALIBRATION_REPORT Calibration Report...",
                     "REPORT_SETTINGS Report Settings..."}));
    // These two have no menu behind them; they act as soon as they are triggered. The indices are
    // their places in the list compared above, so a new menu before them shifts both.
    QVERIFY(f.window.menuBar()->actions().at(1)->menu() == nullptr); // Link
    QVERIFY(f.window.menuBar()->actions().at(6)->menu() == nullptr); // Exit

    // The port entries carry a mark that shows the current choice. The speed entries carry none,
    // as Text6 shows the chosen speed instead.
    for (const char* port : {"CO1", "CO2", "CO6"})
        QVERIFY(f.action(port)->isCheckable());
    for (const char* speed : {"S0", "S1", "S2", "S5"})
        QVERIFY(!f.action(speed)->isCheckable());
}

void MainWindowTest::aWorkModeEntryShowsItsPageAndSendsNothing_data()
{
    // The caption is the title of the group box and the title is the text of Text5. They differ
    // only for JB, "Distortion" against "Distortion Rate", which is why they need separate
    // columns. restorePageReturnsToThePageOfPageId uses this table too, so a row added here is run
    // by both tests.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("pageId");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::newRow("SX") << "SX" << 1 << "Frame1(0)"
                        << "Basic Parameters"
                        << "Basic Parameters";
    QTest::newRow("AX") << "AX" << 2 << "Frame3(0)"
                        << "Phase A Harmonic"
                        << "Phase A Harmonic";
    QTest::newRow("BX") << "BX" << 3 << "Frame3(1)"
                        << "Phase B Harmonic"
                        << "Phase B Harmonic";
    QTest::newRow("CX") << "CX" << 4 << "Frame3(2)"
                        << "Phase C Harmonic"
                        << "Phase C Harmonic";
    QTest::newRow("JB") << "JB" << 5 << "Frame1(1)"
                        << "Distortion"
                        << "Distortion Rate";
    QTest::newRow("DN") << "DN" << 6 << "Frame1(2)"
                        << "Energy Cumulation"
                        << "Energy Cumulation";
    QTest::newRow("XBGL is PageId 8") << "XBGL" << 8 << "Frame1(3)"
                                      << "Harmonic Power"
                                      << "Harmonic Power";
}

void MainWindowTest::aWorkModeEntryShowsItsPageAndSendsNothing()
{
    QFETCH(QString, entry);
    QFETCH(int, pageId);
    QFETCH(QString, frame);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    WindowFixture f;
    // With a port open, an empty line at the end shows that the entry itself sends nothing, and
    // not that a sender was refused.
    f.trigger("CO1");
    // Start from another page, so that the entry has something to hide.
    f.trigger(entry == QLatin1String("DN") ? "SX" : "DN");

    f.trigger(qPrintable(entry));
    QCOMPARE(shownFrames(f), QStringList{frame});
    QCOMPARE(text5(f), title);
    QCOMPARE(f.window.poll().PageId(), pageId);
    QCOMPARE(f.named<QGroupBox>(frame)->title(), caption);
    QVERIFY(f.line.written().isEmpty());
    QVERIFY(!f.window.poll().Timer1().isActive());
    QVERIFY(!f.window.poll().Timer2().isActive());
    QCOMPARE(workModeEnabled(f), all(true));
}

void MainWindowTest::aPageIdWithoutAPageShowsNothingAndKeepsText5()
{
    // JB is shown first so that there is a frame to hide and a Text5 other than the starting one
    // to keep. PageId 7 lies between DN (6) and XBGL (8) and belongs to no page.
    WindowFixture f;
    f.trigger("JB");
    f.window.poll().setPageId(7);
    f.window.ShowPage();
    QCOMPARE(shownFrames(f), QStringList());
    QCOMPARE(text5(f), QStringLiteral("Distortion Rate"));
}

void MainWindowTest::restorePageReturnsToThePageOfPageId_data()
{
    // Takes over the Work Mode table whole. The test fetches only entry, frame and title; the
    // other columns are left unread, which Qt Test allows.
    aWorkModeEntryShowsItsPageAndSendsNothing_data();
}

void MainWindowTest::restorePageReturnsToThePageOfPageId()
{
    QFETCH(QString, entry);
    QFETCH(QString, frame);
    QFETCH(QString, title);
    WindowFixture f;
    f.trigger(qPrintable(entry));
    // Puts the window into a calibration state by direct calls, without a calibration entry, so
    // that RestorePage is tested on its own. PageId keeps the value set by the entry, and that is
    // what leads back: after JB, Frame1(1) and "Distortion Rate" must return.
    f.window.showCalibrationFrame(1, QStringLiteral("Phase Lag Calibration"));
    f.window.setWorkModeEntriesEnabled(false);
    QCOMPARE(shownFrames(f), QStringList{"Frame4(1)"});
    QCOMPARE(text5(f), QStringLiteral("Phase Lag Calibration"));
    QVERIFY(!f.shown(QStringLiteral("Command1")));
    QVERIFY(!f.shown(QStringLiteral("Command2")));
    // Frame2 stays in view beside a calibration window; only the two command buttons go.
    QVERIFY(f.shown(QStringLiteral("Frame2")));
    QCOMPARE(workModeEnabled(f), all(false));

    f.window.RestorePage();
    QCOMPARE(shownFrames(f), QStringList{frame});
    QCOMPARE(text5(f), title);
    QVERIFY(f.shown(QStringLiteral("Command1")));
    QVERIFY(f.shown(QStringLiteral("Command2")));
    QCOMPARE(workModeEnabled(f), all(true));
    QVERIFY(calibrationMenuEnabled(f));
}

void MainWindowTest::aCalibrationEntryOpensItsWindowInThePagesPlace_data()
{
    // The titles are not the menu texts: "Calibration Setup" opens "Setup Pulse Constant". The
    // frame indices do not follow the menu order either. INIT_CAL has no row because it opens no
    // window.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("workModeStaysEnabled");
    QTest::newRow("PULSE_CONST") << "PULSE_CONST"
                                 << "Frame4(3)"
                                 << "Setup Pulse Constant" << false;
    QTest::newRow("SETX_CAL") << "SETX_CAL"
                              << "Frame4(0)"
                              << "Linearity Calibration" << false;
    // The only row that leaves the Work Mode entries enabled while its window is open.
    QTest::newRow("PWR_CAL") << "PWR_CAL"
                             << "Frame4(2)"
                             << "Apparent Power Calibration" << true;
    QTest::newRow("SETX_SENSOR") << "SETX_SENSOR"
                                 << "Frame4(1)"
                                 << "Phase Lag Calibration" << false;
}

void MainWindowTest::aCalibrationEntryOpensItsWindowInThePagesPlace()
{
    QFETCH(QString, entry);
    QFETCH(QString, frame);
    QFETCH(QString, title);
    QFETCH(bool, workModeStaysEnabled);
    WindowFixture f;
    f.trigger("CO1");
    // Starts from a page other than the first, so that the return to Frame1(3) at the end can't be
    // mistaken for a fall back to the start-up page.
    f.trigger("XBGL");

    f.trigger(qPrintable(entry));
    QCOMPARE(shownFrames(f), QStringList{frame});
    QCOMPARE(text5(f), title);
    QVERIFY(!f.shown(QStringLiteral("Command1")));
    QVERIFY(!f.shown(QStringLiteral("Command2")));
    QCOMPARE(workModeEnabled(f), all(workModeStaysEnabled));
    QVERIFY(f.prompts.shown().isEmpty());

    // Each window's own close button brings the page of PageId back.
    f.window.RestorePage();
    QCOMPARE(shownFrames(f), QStringList{"Frame1(3)"});
    QCOMPARE(text5(f), QStringLiteral("Harmonic Power"));
}

void MainWindowTest::resetAllCalibrationAsksThenSends()
{
    WindowFixture f;
    f.trigger("CO1");
    // The refusal comes first: a "no" must leave the line empty, so the single frame found later
    // can only come from the "yes". Two prompts in all means that each trigger asked once.
    f.prompts.setAnswerYes(false);
    f.trigger("INIT_CAL");
    QVERIFY(f.line.written().isEmpty());
    f.prompts.setAnswerYes(true);
    f.trigger("INIT_CAL");
    // The byte before the closing E0 is the XOR of the bytes after FF: 66 ^ 04 is 62, and 62 ^ 55
    // is 37.
    QCOMPARE(f.line.written(), QList<QByteArray>{hex("FF 00 66 04 55 00 00 00 37 E0")});
    QCOMPARE(f.prompts.shown().size(), 2);
    QCOMPARE(f.prompts.shown().at(0).title, QStringLiteral("Reset Calibration"));
    QCOMPARE(shownFrames(f), QStringList{"Frame1(0)"});
}

// Unlike the reset of the calibration, this request goes out at once, without a question.
void MainWindowTest::clearCumulationSendsTheClearRequest()
{
    WindowFixture f;
    f.trigger("CO1");
    f.trigger("DN");
    click(f, "Clear_Energy");
    QCOMPARE(f.line.written(), QList<QByteArray>{hex("FF 00 48 00 48 E0")});
    QVERIFY(f.prompts.shown().isEmpty());
}

void MainWindowTest::choosingAPortChecksOnlyItsEntryAndNamesItInPanel1_data()
{
    // Each row starts with another port open, so the test sees both the old mark go and the old
    // port close.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("panel1");
    QTest::newRow("COM1 after COM6") << "CO6"
                                     << "CO1" << 1 << "COM1";
    QTest::newRow("COM2 after COM1") << "CO1"
                                     << "CO2" << 2 << "COM2";
    QTest::newRow("COM6 after COM2") << "CO2"
                                     << "CO6" << 6 << "COM6";
}

void MainWindowTest::choosingAPortChecksOnlyItsEntryAndNamesItInPanel1()
{
    QFETCH(QString, before);
    QFETCH(QString, entry);
    QFETCH(int, port);
    QFETCH(QString, panel1);
    WindowFixture f;
    f.trigger(qPrintable(before));
    f.trigger(qPrintable(entry));
    QCOMPARE(checkedPorts(f), QStringList{entry});
    QCOMPARE(f.panel(1), panel1);
    QCOMPARE(f.line.openedPort(), port);
    QCOMPARE(f.line.closeCount(), 1); // the port chosen before
    QVERIFY(f.prompts.shown().isEmpty());
    QVERIFY(f.window.link().PortOpenCheck(QStringLiteral("unused")));
}

// Triggering a checkable action normally flips its mark, so a second choice of CO6 could clear it.
// The port must also be closed before it is opened again, hence two opens but one close.
void MainWindowTest::choosingTheCheckedEntryAgainReopensItAndKeepsItsMark()
{
    WindowFixture f;
    f.trigger("CO6");
    f.trigger("CO6");
    QCOMPARE(checkedPorts(f), QStringList{"CO6"});
    QCOMPARE(f.line.openCount(), 2);
    QCOMPARE(f.line.closeCount(), 1);
    QVERIFY(f.line.isOpen());
    QCOMPARE(f.panel(1), QStringLiteral("COM6"));
}

// The mark and Panel1 follow the choice, not the state of the line. After the failure COM2 is
// marked and named although nothing is open, and COM1, closed beforehand, is not opened again.
void MainWindowTest::aPortThatFailsToOpenIsStillCheckedAndNamed()
{
    WindowFixture f;
    f.trigger("CO1");
    f.line.setPortFails(2);
    f.trigger("CO2");
    QCOMPARE(f.prompts.shown().size(), 1);
    QCOMPARE(f.prompts.shown().at(0).kind, FakePrompts::Kind::Warn);
    QCOMPARE(f.prompts.shown().at(0).title, QStringLiteral("Error Message"));
    QCOMPARE(f.prompts.shown().at(0).text, QStringLiteral("Serial Port Failure"));
    QCOMPARE(checkedPorts(f), QStringList{"CO2"});
    QCOMPARE(f.panel(1), QStringLiteral("COM2"));
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.line.closeCount(), 1); // COM1, before trying COM2
}

void MainWindowTest::sendersAreRefusedUntilAPortIsOpen_data()
{
    // The second row matters because a port is then marked and named; the senders must go by
    // whether the line is open, not by the mark.
    QTest::addColumn<bool>("afterFailedPort");
    QTest::newRow("no port chosen") << false;
    QTest::newRow("chosen port failed to open") << true;
}

void MainWindowTest::sendersAreRefusedUntilAPortIsOpen()
{
    QFETCH(bool, afterFailedPort);
    WindowFixture f;
    if (afterFailedPort) {
        f.line.setPortFails(6);
        f.trigger("CO6");
        // Drops the warning about the failed port, so that the prompt lists below hold only what
        // the senders raise.
        f.prompts.take();
    }

    // Puts in an old outcome so that an empty panel 4 afterwards shows that the refusal cleared
    // it, and not that it was empty all along.
    f.window.status().set(StatusPanels::Outcome, QStringLiteral("earlier outcome"));
    click(f, "Command1");
    QCOMPARE(f.panel(5), QStringLiteral("Open RS232 Port firstly!"));
    QCOMPARE(f.panel(4), QString());
    QCOMPARE(f.prompts.texts(), QStringList{"Open RS232 Port firstly!"});
    QVERIFY(!f.window.poll().Timer2().isActive());
    QCOMPARE(workModeEnabled(f), all(true));
    QVERIFY(calibrationMenuEnabled(f));
    f.prompts.take();

    f.window.status().set(StatusPanels::Outcome, QStringLiteral("earlier outcome"));
    f.trigger("LCOM");
    // Link writes a shorter text to the panel than to the prompt, while Command1 uses the same
    // text for both.
    QCOMPARE(f.panel(5), QStringLiteral("Open port firstly"));
    QCOMPARE(f.panel(4), QString());
    QCOMPARE(f.prompts.texts(), QStringList{"Open RS232 Port firstly!"});
    QVERIFY(!f.window.poll().Timer1().isActive());

    QVERIFY(f.line.written().isEmpty());
    QCOMPARE(f.line.writesWhileClosed(), 0);
}

void MainWindowTest::linkWritesTheLinkCheckFrame()
{
    WindowFixture f;
    f.trigger("CO2");
    f.window.status().set(StatusPanels::Outcome, QStringLiteral("earlier outcome"));
    f.trigger("LCOM");
    QCOMPARE(f.line.written(), QList<QByteArray>{hex("FF 00 41 00 41 E0")});
    QCOMPARE(f.panel(4), QString());
    QCOMPARE(f.panel(5), QStringLiteral("Link"));
    // Timer1 runs after a link check and Timer2 during a test, so each sender has its own timer to
    // check.
    QVERIFY(f.window.poll().Timer1().isActive());
    QVERIFY(f.prompts.shown().isEmpty());
}

void MainWindowTest::startTestDisablesThePageAndCalibrationMenusAndStopTestEnablesThem()
{
    WindowFixture f;
    f.trigger("CO1");
    click(f, "Command1");
    QVERIFY(f.window.poll().Timer2().isActive());
    // Starting a test marks a poll as due without sending it; stopping clears the mark again.
    QCOMPARE(f.window.poll().PollDue(), 1);
    QCOMPARE(workModeEnabled(f), all(false));
    // The mirror image of MOD in the list below, which stays enabled itself while its seven
    // entries are disabled.
    QVERIFY(!calibrationMenuEnabled(f));
    // What stays usable during a test.
    for (const char* name :
         {"CO1", "CO2", "CO6", "LCOM", "S0", "S1", "S2", "S5", "EXIT", "SYS", "COMMU", "MOD"}) {
        QVERIFY2(f.action(name)->isEnabled(), name);
    }
    QVERIFY(f.named<QPushButton>(QStringLiteral("Command1"))->isEnabled());
    QVERIFY(f.line.written().isEmpty()); // the first poll waits for the first tick

    click(f, "Command2");
    QVERIFY(!f.window.poll().Timer1().isActive());
    QVERIFY(!f.window.poll().Timer2().isActive());
    QCOMPARE(f.window.poll().PollDue(), 0);
    QCOMPARE(f.panel(5), QStringLiteral("Stop test"));
    QCOMPARE(workModeEnabled(f), all(true));
    QVERIFY(calibrationMenuEnabled(f));
}

void MainWindowTest::aRefreshSpeedEntrySetsText6AndTheNextTestsInterval_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("refreshSpeed");
    QTest::addColumn<QString>("text6");
    QTest::addColumn<int>("intervalMs");
    // RefreshSpeed is the place of the entry in the menu, counted from 1, not the seconds in its
    // name: S5 is speed 4 and gives 5000 ms.
    QTest::newRow("S0") << "S0" << 1 << "0.5 second" << 500;
    QTest::newRow("S1") << "S1" << 2 << "1 second" << 1000;
    QTest::newRow("S2") << "S2" << 3 << "2 seconds" << 2000;
    QTest::newRow("S5") << "S5" << 4 << "5 seconds" << 5000;
}

void MainWindowTest::aRefreshSpeedEntrySetsText6AndTheNextTestsInterval()
{
    QFETCH(QString, entry);
    QFETCH(int, refreshSpeed);
    QFETCH(QString, text6);
    QFETCH(int, intervalMs);
    WindowFixture f;
    // From a speed other than the row's, so that Text6 has to change.
    f.trigger(entry == QLatin1String("S5") ? "S0" : "S5");
    f.trigger(qPrintable(entry));
    QCOMPARE(f.named<QLineEdit>(QStringLiteral("Text6"))->text(), text6);
    QCOMPARE(f.window.poll().RefreshSpeed(), refreshSpeed);
    QVERIFY(!f.action(qPrintable(entry))->isChecked());
    QVERIFY(!f.window.poll().Timer2().isActive());

    // The interval is read only after Command1, because the chosen speed is promised for the next
    // test. Choosing a speed must not start Timer2 by itself, as checked just above.
    f.trigger("CO1");
    click(f, "Command1");
    QCOMPARE(f.window.poll().Timer2().interval(), intervalMs);
}

void MainWindowTest::decodedTextsReachTheirBoxes()
{
    // Pairs the address used in the signal, box and index, with the object name of the line edit
    // that must receive the text, so a mix-up between the two numberings is caught.
    struct Row {
        TextBox box;
        int index;
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        {TextBox::Text10, 28, "Text10(28)", "Phase Reverse"},
        {TextBox::Text9, 5, "Text9(5)", "1.25"},
        {TextBox::Text11, 12, "Text11(12)", "-12.50"},
        {TextBox::Text44, 8, "Text44(8)", "2.50"},
        {TextBox::Text45, 8, "Text45(8)", "MWh"},
        {TextBox::Text7, 89, "Text7(89)", "3276.7"},
        {TextBox::Text8, 0, "Text8(0)", "4.5"},
    };
    WindowFixture f;
    PageTexts texts;
    for (const Row& row : rows)
        texts.push_back({row.box, row.index, QLatin1String(row.text)});
    // Indices the window does not have are passed over.
    texts.push_back({TextBox::Text11, 0, QStringLiteral("x")});
    // One past the highest index used above, Text10(28); the next line tries a negative one.
    texts.push_back({TextBox::Text10, 29, QStringLiteral("x")});
    texts.push_back({TextBox::Text7, -1, QStringLiteral("x")});

    // Emits the signal directly, so the way from decoded texts to boxes is tested without a port,
    // a poll or a reply.
    emit f.window.poll().pageDecoded(DecodedPage{.boxes = texts});
    for (const Row& row : rows)
        QCOMPARE(f.named<QLineEdit>(QLatin1String(row.name))->text(), QLatin1String(row.text));
    // The neighbours of two filled boxes must keep their starting texts, which would reveal an
    // index that is off by one.
    QCOMPARE(f.named<QLineEdit>(QStringLiteral("Text10(27)"))->text(), QStringLiteral("Normal"));
    QCOMPARE(f.named<QLineEdit>(QStringLiteral("Text7(88)"))->text(), QStringLiteral("0"));
}

void MainWindowTest::aPollReplyFillsOnlyTheBoxesOfItsPhase()
{
    WindowFixture f;
    f.trigger("BX");
    f.trigger("CO1");
    click(f, "Command1");
    // Calls the tick by hand, so the test need not wait a second for the first poll.
    f.window.poll().onTimer2Tick();
    QCOMPARE(f.line.takeWritten(), QList<QByteArray>{hex("FF 00 44 00 44 E0")});

    // The code 'D' matches the request just written, 0x44, which is the 68 named in the outcome.
    // Order 2 comes first in each block, so order 5 lands on index 30 + 3 = 33, with 55 and 57
    // tenths read as "5.5" and "5.7".
    f.line.deliver(harmonicsReply('D'));
    QCOMPARE(f.panel(4), QStringLiteral("Communication OK !Command:68"));
    // Phase B: Text7(30..59) and Text8(30..59); order 5 is index 33.
    QCOMPARE(f.named<QLineEdit>(QStringLiteral("Text7(30)"))->text(), QStringLiteral("2.5"));
    QCOMPARE(f.named<QLineEdit>(QStringLiteral("Text7(33)"))->text(), QStringLiteral("5.5"));
    QCOMPARE(f.named<QLineEdit>(QStringLiteral("Text8(33)"))->text(), QStringLiteral("5.7"));
    QCOMPARE(f.named<QLineEdit>(QStringLiteral("Text8(59)"))->text(), QStringLiteral("31.7"));
    // The boxes right before and right after the block of phase B must still hold their starting
    // "0".
    for (const char* untouched : {"Text7(29)", "Text8(29)", "Text7(60)", "Text8(60)"})
        QCOMPARE(f.named<QLineEdit>(QLatin1String(untouched))->text(), QStringLiteral("0"));
}

void MainWindowTest::exitClosesThePortAndEndsTheProgram_data()
{
    // The column closes is the number of closes expected: with no port chosen there is nothing to
    // close, so it is 0 and not 1.
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("fromTitleBar");
    QTest::addColumn<int>("closes");
    QTest::newRow("Exit, COM1 open") << "CO1" << false << 1;
    QTest::newRow("Exit, no port chosen") << "" << false << 0;
    QTest::newRow("title-bar close, COM6 open") << "CO6" << true << 1;
    QTest::newRow("title-bar close, no port chosen") << "" << true << 0;
}

void MainWindowTest::exitClosesThePortAndEndsTheProgram()
{
    QFETCH(QString, port);
    QFETCH(bool, fromTitleBar);
    QFETCH(int, closes);
    WindowFixture f;
    // Only the window may end the program here, not the closing of the last window.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (!port.isEmpty())
        f.trigger(qPrintable(port));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    // Queued with a zero delay so that it runs inside exec() below. Asking the application to quit
    // before its event loop has started would have no effect, and the loop would then run until
    // the watchdog.
    QTimer::singleShot(0, &f.window, [&f, fromTitleBar] {
        if (fromTitleBar)
            f.window.close();
        else
            f.trigger("EXIT");
    });
    // Should the program not end, the watchdog ends the loop with another code.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);

    // Leaving by either way must also clear the mark and the remembered port number, not only
    // close the line.
    QVERIFY(!f.line.isOpen());
    QCOMPARE(f.line.closeCount(), closes);
    QCOMPARE(checkedPorts(f), QStringList());
    QCOMPARE(f.window.link().checkedPort(), 0);
    QVERIFY(!f.window.isVisible());
}

// Supplies main with a QApplication, which widgets need. The moc file is included because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
