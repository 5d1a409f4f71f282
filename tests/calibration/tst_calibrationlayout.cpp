/*
 * Checks the widget tree that the calibration fixture builds against one table of expected
 * controls. One test walks the table row by row and looks each control up in the page area, while
 * another compares the full set of names in the other direction, so an extra control fails as
 * surely as a missing one. The remaining tests cover the hidden state of the four frames, the fit
 * of button captions and the exclusive choice within each option frame. Each test function builds
 * its own fixture, so no clicks or state carry over from one test or data row to the next.
 */
#include "calibrationfixture.h"
#include "forms/wrappingbutton.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <set>

using namespace vantrel;
using vantrel::test::CalibrationFixture;

namespace {

struct Font {
    const char* family;
    double points;
};
constexpr Font kArial12{"Arial", 12};
constexpr Font kArial1425{"Arial", 14.25};
// The family name is not ASCII, so it has to be decoded as UTF-8 wherever it becomes a QString.
constexpr Font kKaiti1425{"楷体_GB2312", 14.25};

// Gives the positional red flag in the table a readable name.
constexpr bool kRed = true;

// Every control as the window's design gives it: twips within its enclosing frame.
struct Row {
    // Object name used for the lookup; it must be unique in the table and is also expected as the
    // widget's accessible description.
    const char* name;
    // Object name of the immediate parent, not of a more distant ancestor.
    const char* parent;
    // Qt class the widget must be or derive from, so a subclass of QPushButton still satisfies
    // "QPushButton".
    const char* kind;
    const char* text;
    int left;
    int top;
    int width;
    int height;
    // The last three fields are filled by position. A row that needs a later one must spell out
    // those before it, as Text1 does with kArial12, false, 6.
    Font font = kArial12;
    bool red = false;
    // 0 means that no limit is set and Qt's default for a line edit is expected.
    int maxLength = 0;
};

// Adding, removing or renaming a named control in the windows needs the same change here. Texts
// are compared exactly: Label35(2) holds the ASCII percent sign while Label35(3) holds the
// full-width one, so the two are not interchangeable.
const Row kRows[] = {
    // The windows themselves, in the page area.
    {"Frame4(0)", "pageArea", "QGroupBox", "Current / Voltage Calibration", 240, 360, 8055, 5055},
    {"Frame4(1)", "pageArea", "QGroupBox", "Phase Lag Calibration", 240, 360, 7695, 6015},
    {"Frame4(2)", "pageArea", "QGroupBox", "Apparent Power Calibration", 240, 360, 8535, 6015},
    {"Frame4(3)", "pageArea", "QGroupBox", "Calibration Setup", 240, 360, 7575, 5535},

    // Calibration setup.
    {"Frame13", "Frame4(3)", "QGroupBox", "Pulse Constant", 360, 480, 6375, 1575},
    {"Label59", "Frame13", "QLabel", "Input", 240, 600, 855, 375},
    {"Text4", "Frame13", "QLineEdit", "", 1320, 600, 2175, 375},
    {"PLS_CNST", "Frame13", "QPushButton", "Set", 4320, 480, 1455, 735, kArial1425},
    {"Frame14", "Frame4(3)", "QGroupBox", "Working Mode", 360, 2280, 6375, 1695},
    {"Opt_mode1", "Frame14", "QRadioButton", "Normal Measurement Mode", 240, 360, 3495, 495},
    {"Opt_mode2", "Frame14", "QRadioButton", "Calibration Mode", 240, 960, 2415, 495},
    {"WORKING_MODE", "Frame14", "QPushButton", "Set", 4320, 600, 1455, 735, kArial1425},
    {"PLS_CNST_CLOS", "Frame4(3)", "QPushButton", "close window", 4680, 4320, 1455, 735},

    // Current / voltage calibration.
    {"Frame12", "Frame4(0)", "QGroupBox", "Region Select", 360, 480, 2295, 2535},
    {"Option_MF", "Frame12", "QRadioButton", "100%", 240, 600, 1695, 495},
    {"Option_ML", "Frame12", "QRadioButton", "10%", 240, 1200, 1695, 495},
    {"Frame11", "Frame4(0)", "QGroupBox", "Phase selcet", 3000, 480, 2175, 2535},
    {"Option_A1", "Frame11", "QRadioButton", "Phase A", 240, 480, 1575, 495},
    {"Option_B1", "Frame11", "QRadioButton", "Phase B", 240, 1080, 1455, 495},
    {"Option_C1", "Frame11", "QRadioButton", "Phase C", 240, 1800, 1455, 375},
    {"Frame10", "Frame4(0)", "QGroupBox", "Channel Select", 5520, 480, 2175, 2535},
    {"Option_V", "Frame10", "QRadioButton", "Voltage", 240, 600, 1695, 495},
    {"Option_I", "Frame10", "QRadioButton", "Current", 240, 1200, 1695, 495},
    {"Label50", "Frame4(0)", "QLabel", "Condition:", 360, 3120, 1935, 375, kArial12, kRed},
    {"Label51", "Frame4(0)", "QLabel", "", 360, 3480, 5295, 735, kArial12, kRed},
    {"Label42", "Frame4(0)", "QLabel", "", 3840, 3600, 495, 375, kKaiti1425},
    {"Label35(0)", "Frame4(0)", "QLabel", "Standard Meter Value", 360, 4200, 1935, 615},
    {"Text1", "Frame4(0)", "QLineEdit", "0", 2400, 4320, 1575, 405, kArial12, false, 6},
    {"Command5", "Frame4(0)", "QPushButton", "Set", 4200, 4200, 1455, 615},
    {"RESET_LNR", "Frame4(0)", "QPushButton", "Reset Initial Value", 5880, 3480, 1455, 615},
    {"Command4", "Frame4(0)", "QPushButton", "Close Window", 5880, 4200, 1455, 615},

    // Apparent power calibration.
    {"Frame7", "Frame4(2)", "QGroupBox", "Region Select", 360, 600, 2295, 4095},
    {"Opt_1", "Frame7", "QRadioButton", "Region 1", 240, 480, 1695, 495},
    {"Opt_2", "Frame7", "QRadioButton", "Region 2", 240, 960, 1695, 495},
    {"Opt_3", "Frame7", "QRadioButton", "Region 3", 240, 1440, 1695, 495},
    {"Opt_4", "Frame7", "QRadioButton", "Region 4", 240, 1920, 1695, 495},
    {"Opt_5", "Frame7", "QRadioButton", "Region 5", 240, 2400, 1695, 495},
    {"Opt_6", "Frame7", "QRadioButton", "Region 6", 240, 2880, 1695, 495},
    {"Opt_7", "Frame7", "QRadioButton", "Region 7", 240, 3360, 1695, 495},
    {"Frame8", "Frame4(2)", "QGroupBox", "Phase Select", 2880, 600, 2055, 2535},
    {"Option3", "Frame8", "QRadioButton", "Phase A", 240, 480, 1575, 495},
    {"Option4", "Frame8", "QRadioButton", "Phase B", 240, 1080, 1455, 495},
    {"Option5", "Frame8", "QRadioButton", "Phase C", 240, 1800, 1575, 375},
    {"frame9", "Frame4(2)", "QGroupBox", "Error Input", 5160, 600, 2775, 2535},
    {"Label35(1)", "frame9", "QLabel", "Error Rate:", 120, 480, 1455, 375},
    {"Text3", "frame9", "QLineEdit", "0.0", 120, 960, 1935, 405, kArial12, false, 6},
    {"Label35(2)", "frame9", "QLabel", "%", 2160, 960, 495, 375},
    {"Command3", "frame9", "QPushButton", "Set", 360, 1560, 1455, 735},
    {"SET_APP", "Frame4(2)", "QPushButton", "Set Apparent", 2880, 3840, 1455, 735},
    {"RESET_PWR", "Frame4(2)", "QPushButton", "Reset Initial Value", 4680, 3840, 1455, 735},
    {"Command6", "Frame4(2)", "QPushButton", "Close Window", 6480, 3840, 1455, 735},
    {"Label52", "Frame4(2)", "QLabel", "Condition:", 480, 4800, 1695, 375, kArial12, kRed},
    {"Label53", "Frame4(2)", "QLabel", "Phase A", 480, 5160, 1215, 375, kArial12, kRed},
    {"Label54", "Frame4(2)", "QLabel", ",Voltage 100%,Current 100%,PF=1.0", 1560, 5160, 5655, 375,
     kArial12, kRed},
    {"Label33", "Frame4(2)", "QLabel", "Please click\"Set Apparent\" button before calibration",
     480, 5520, 6735, 375, kArial12, kRed},

    // Phase lag calibration.
    {"FRAME5", "Frame4(1)", "QGroupBox", "Current Region Select", 480, 480, 4215, 3855},
    {"Option_I1", "FRAME5", "QRadioButton", "Region 1", 360, 480, 3615, 375},
    {"Option_I2", "FRAME5", "QRadioButton", "Region 2", 360, 840, 3255, 495},
    {"Option_I3", "FRAME5", "QRadioButton", "Region 3", 360, 1200, 3255, 615},
    {"Option_I4", "FRAME5", "QRadioButton", "Region 4", 360, 1680, 3255, 615},
    {"Option_I5", "FRAME5", "QRadioButton", "Region 5", 360, 2160, 3135, 615},
    {"Option_I6", "FRAME5", "QRadioButton", "Region 6", 360, 2640, 3135, 615},
    {"Option_I7", "FRAME5", "QRadioButton", "Region 7", 360, 3120, 3135, 615},
    {"Frame6", "Frame4(1)", "QGroupBox", "Phase Select", 5160, 480, 2055, 2295},
    {"option_A", "Frame6", "QRadioButton", "Phase A", 120, 360, 1455, 495},
    {"option_B", "Frame6", "QRadioButton", "Phase B", 120, 960, 1455, 375},
    {"option_C", "Frame6", "QRadioButton", "Phase C", 120, 1560, 1455, 375},
    {"RESET_PHASE", "Frame4(1)", "QPushButton", "Reset Initial Value", 5640, 3960, 1455, 735},
    {"Label49", "Frame4(1)", "QLabel", "Condition:", 480, 4440, 1575, 375, kArial12, kRed},
    {"Label34", "Frame4(1)", "QLabel", "Phs A", 480, 4920, 735, 375, kArial12, kRed},
    {"Label0", "Frame4(1)", "QLabel", "PF=0.5L", 1440, 4920, 2655, 375, kArial12, kRed},
    {"Label20", "Frame4(1)", "QLabel", "Error", 480, 5400, 855, 375},
    {"Text2", "Frame4(1)", "QLineEdit", "0.0", 1440, 5400, 1695, 375},
    {"Label35(3)", "Frame4(1)", "QLabel", "％", 3240, 5400, 615, 375},
    {"SET_PHASE_COMP", "Frame4(1)", "QPushButton", "Set", 4080, 5040, 1455, 735, kArial1425},
    {"SENSOR_ADJ_CLOS", "Frame4(1)", "QPushButton", "close window", 5640, 5040, 1455, 735},
};

// Reads the caption through whichever accessor the widget's class offers, because QWidget has no
// common one.
QString textOf(const QWidget* w)
{
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    // Covers radio buttons and push buttons alike, since both derive from QAbstractButton.
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    // A marker rather than an empty string, so that a widget of an unexpected class cannot match
    // rows whose text is empty, such as Label51.
    return QStringLiteral("<no text>");
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, so the two names must be changed together.
class CalibrationLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void everyControlHasItsFrameCaptionPlaceAndFont_data();
    void everyControlHasItsFrameCaptionPlaceAndFont();
    void thePageAreaHoldsExactlyTheseControls();
    void theFourWindowsAreBuiltHiddenInThePageArea();
    void everyButtonShowsItsWholeCaption();
    void optionButtonsAreGroupedByTheirFrame_data();
    void optionButtonsAreGroupedByTheirFrame();
};

void CalibrationLayoutTest::everyControlHasItsFrameCaptionPlaceAndFont_data()
{
    // The values streamed into each row below must follow the order and types of these columns,
    // and the QFETCH calls must use the same names and types.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("red");
    QTest::addColumn<int>("maxLength");

    for (const Row& r : kRows) {
        // The control's name doubles as the row tag, so a failure report says which control is
        // wrong.
        QTest::newRow(r.name) << QString::fromUtf8(r.name) << QString::fromUtf8(r.parent)
                              << QString::fromLatin1(r.kind) << QString::fromUtf8(r.text)
                              << QRect(r.left, r.top, r.width, r.height)
                              << QString::fromUtf8(r.font.family) << r.font.points << r.red
                              << r.maxLength;
    }
}

void CalibrationLayoutTest::everyControlHasItsFrameCaptionPlaceAndFont()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    QFETCH(QString, family);
    QFETCH(double, points);
    QFETCH(bool, red);
    QFETCH(int, maxLength);

    CalibrationFixture f;
    // The top-level frames are listed with "pageArea" as parent, so the area needs that object
    // name before parents are compared.
    f.pageArea.setObjectName(QStringLiteral("pageArea"));
    // The search is recursive and matches the exact, case-sensitive name, so it reaches nested
    // controls such as Opt_1 inside Frame7.
    const QList<QWidget*> found = f.pageArea.findChildren<QWidget*>(name);
    // Rejects both a missing and a duplicated name, and has to come before first(), which needs a
    // non-empty list.
    QCOMPARE(found.size(), 1);
    const QWidget* w = found.first();

    QCOMPARE(w->parentWidget()->objectName(), parent);
    QVERIFY2(w->inherits(qPrintable(kind)), w->metaObject()->className());
    QCOMPARE(textOf(w), text);
    // Converts at 15 twips per pixel. Frame4(0) at 240, 360 with size 8055 x 5055 becomes 16, 24
    // with size 537 x 337. All table values are multiples of 15, so the integer division drops
    // nothing. geometry() is relative to the parent, as the table's positions are.
    QCOMPARE(w->geometry(),
             QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    // QFont::family() returns the requested family, so this holds even where the font is not
    // installed and another is substituted.
    QCOMPARE(w->font().family(), family);
    QCOMPARE(w->font().pointSizeF(), points);
    QVERIFY(w->font().bold());
    // Compares two booleans, so a row without the red flag also fails if its text is pure red.
    QCOMPARE(w->palette().color(QPalette::WindowText) == QColor(Qt::red), red);
    QCOMPARE(w->accessibleDescription(), name);
    if (auto* entry = qobject_cast<const QLineEdit*>(w)) {
        QVERIFY(!entry->isReadOnly());
        // Text1 and Text3 expect 6; Text2 and Text4 have 0 in the table and so expect 32767, the
        // QLineEdit default.
        QCOMPARE(entry->maxLength(), maxLength > 0 ? maxLength : 32767);
    }
}

void CalibrationLayoutTest::thePageAreaHoldsExactlyTheseControls()
{
    CalibrationFixture f;
    std::set<QString> names;
    for (const QWidget* w : f.pageArea.findChildren<QWidget*>()) {
        // Unnamed widgets and those with Qt's internal "qt_" prefix are not part of the design and
        // are skipped. insert() reports false in second for a name already seen, which turns a
        // duplicate into a failure instead of letting the set hide it.
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            QVERIFY2(names.insert(w->objectName()).second, qPrintable(w->objectName()));
    }
    std::set<QString> expected;
    for (const Row& r : kRows)
        expected.insert(QString::fromUtf8(r.name));
    QCOMPARE(names, expected);
}

void CalibrationLayoutTest::theFourWindowsAreBuiltHiddenInThePageArea()
{
    CalibrationFixture f;
    for (int i = 0; i < 4; ++i) {
        QWidget* frame = f.calibration.frame(i);
        QVERIFY(frame != nullptr);
        QCOMPARE(frame->objectName(), QStringLiteral("Frame4(%1)").arg(i));
        QCOMPARE(frame->parentWidget(), &f.pageArea);
        // A child of a hidden parent is never visible, so without this check the next one would
        // pass whatever the frame's own state.
        QVERIFY(f.pageArea.isVisible());
        QVERIFY(!frame->isVisible());
    }
    // Indexes just outside 0 to 3 must give null rather than a frame.
    QCOMPARE(f.calibration.frame(-1), nullptr);
    QCOMPARE(f.calibration.frame(4), nullptr);
    // The window-level variables start at 0.
    QCOMPARE(f.calibration.CalPhase(), 0);
    QCOMPARE(f.calibration.CalRegion(), 0);
    QCOMPARE(f.calibration.CalChannel(), 0);
    QCOMPARE(f.calibration.WorkingMode(), 0);
}

void CalibrationLayoutTest::everyButtonShowsItsWholeCaption()
{
    CalibrationFixture f;
    const QList<QPushButton*> buttons = f.pageArea.findChildren<QPushButton*>();
    // Matches the QPushButton rows in the table and keeps the loop below from passing on an empty
    // list. A new button changes both places.
    QCOMPARE(buttons.size(), 13);
    for (const QPushButton* b : buttons) {
        // Captions wider than their button break into lines at their spaces.
        auto* wrapping = qobject_cast<const forms::WrappingButton*>(b);
        QVERIFY2(wrapping != nullptr, qPrintable(b->objectName()));
        const QRect room = wrapping->captionRect();
        // Lays the caption out within the available room using the button's own font. The result
        // can grow beyond that rectangle when a single word is too wide or the wrapped lines are
        // too tall, and contains() then fails.
        const QRect caption = QFontMetrics(b->font()).boundingRect(
            room, Qt::AlignCenter | Qt::TextWordWrap, b->text());
        QVERIFY2(room.contains(caption), qPrintable(b->objectName() + QLatin1String(" \"") +
                                                    b->text() + QLatin1String("\" does not fit")));
    }
}

void CalibrationLayoutTest::optionButtonsAreGroupedByTheirFrame_data()
{
    // Name handed to the fixture's step() before any option is clicked.
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QStringList>("group");
    QTest::addColumn<QStringList>("others"); // options of other frames of the same window
    QTest::newRow("working mode") << "PULSE_CONST" << QStringList{"Opt_mode1", "Opt_mode2"}
                                  << QStringList{};
    QTest::newRow("current/voltage region") << "SETX_CAL" << QStringList{"Option_MF", "Option_ML"}
                                            << QStringList{"Option_A1", "Option_B1", "Option_C1"};
    QTest::newRow("current/voltage phase")
        << "SETX_CAL" << QStringList{"Option_A1", "Option_B1", "Option_C1"}
        << QStringList{"Option_MF", "Option_V"};
    QTest::newRow("current/voltage channel") << "SETX_CAL" << QStringList{"Option_V", "Option_I"}
                                             << QStringList{"Option_MF", "Option_A1"};
    QTest::newRow("apparent power region")
        << "PWR_CAL" << QStringList{"Opt_1", "Opt_2", "Opt_3", "Opt_4", "Opt_5", "Opt_6", "Opt_7"}
        << QStringList{"Option3"};
    QTest::newRow("apparent power phase")
        << "PWR_CAL" << QStringList{"Option3", "Option4", "Option5"} << QStringList{"Opt_1"};
    QTest::newRow("phase lag region")
        << "SETX_SENSOR" << QStringList{"Option_I1", "Option_I2", "Option_I3", "Option_I4",
                                        "Option_I5", "Option_I6", "Option_I7"}
        << QStringList{"option_A"};
    QTest::newRow("phase lag phase")
        << "SETX_SENSOR" << QStringList{"option_A", "option_B", "option_C"}
        << QStringList{"Option_I1"};
}

void CalibrationLayoutTest::optionButtonsAreGroupedByTheirFrame()
{
    QFETCH(QString, opener);
    QFETCH(QStringList, group);
    QFETCH(QStringList, others);
    CalibrationFixture f;
    f.step(opener);
    // Lists which options outside the group are checked at the moment of the call; it is empty
    // when the row names no others.
    const auto checkedOthers = [&] {
        QStringList names;
        for (const QString& o : others) {
            if (f.widget<QRadioButton>(o)->isChecked())
                names.append(o);
        }
        return names;
    };
    // Taken before the first click, so the test needs no assumption about which options start out
    // checked.
    const QStringList othersBefore = checkedOthers();
    for (const QString& chosen : group) {
        // Choosing each option in turn proves exclusivity from every position: after Option_B1 is
        // clicked, Option_A1 and Option_C1 must be off and Option_B1 on.
        f.click(chosen);
        for (const QString& o : group)
            QCOMPARE(f.widget<QRadioButton>(o)->isChecked(), o == chosen);
        // Options in different frames of one window must not switch each other off, which would
        // happen if they shared one exclusive group.
        QCOMPARE(checkedOthers(), othersBefore);
    }
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CalibrationLayoutTest)
#include "tst_calibrationlayout.moc"
