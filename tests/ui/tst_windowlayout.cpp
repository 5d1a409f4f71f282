/*
 * Checks the main window's form: where frames, boxes and buttons sit, their fonts and starting
 * texts, whether each text fits, and what assistive technology is told. Each test builds a
 * WindowFixture, finds widgets by object name or by array and index, and compares them with tables
 * of places or with fixed counts. The helpers at the top measure text with the widget's own font
 * and drawing area, so results depend on the font substitutions, which are installed once before
 * the first window. A test with a data function runs once per row, each time on a new window.
 */
#include "calibration/windows/calibration.h"
#include "feedback/statuspanels.h"
#include "forms/forms.h"
#include "forms/wrappingbutton.h"
#include "ui/pages.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDate>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QMenu>
#include <QRawFont>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTime>
#include <QTimer>

using namespace vantrel;
using vantrel::test::WindowFixture;

namespace {

// The tests of captions and overlaps walk these seven pages and add Frame2, the Work Status frame,
// for themselves. A page left out here would go unmeasured, though the fixed total in the caption
// test would then no longer match.
const QStringList kPageFrames{"Frame1(0)", "Frame1(1)", "Frame1(2)", "Frame1(3)",
                              "Frame3(0)", "Frame3(1)", "Frame3(2)"};

// There are 1440 twips to the inch, so at 96 dots per inch 15 of them make a pixel. The division
// drops any remainder, but the values in the table are multiples of 15: 8535 by 6255 gives exactly
// 569 by 417.
QRect twips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

// The width a line edit has for its text: its contents rectangle less QLineEdit's own 2 px on
// each side.
int textRoom(const QLineEdit* box)
{
    // QLineEdit keeps its own option setup protected, so a like option is put together by hand.
    // initFrom() leaves the line width out, and without it the style would work out the contents
    // for a box with no border.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    return box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width() - 4;
}

bool textFits(const QLineEdit* box)
{
    return QFontMetrics(box->font()).horizontalAdvance(box->text()) <= textRoom(box);
}

// The label draws its text in its contents rectangle with these flags; nothing may spill over.
bool captionFits(const QLabel* label)
{
    const QRect room = label->contentsRect();
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // The rectangle offered has the label's real width but 10000 px of height, so wrapped text can
    // take the lines it needs and the height that comes back can be compared with the room. A word
    // wider than the label cannot be wrapped and shows as too much width.
    const QRect needed =
        QFontMetrics(label->font())
            .boundingRect(QRect(room.topLeft(), QSize(room.width(), 10000)), flags, label->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// The same measure for a button, against the rectangle it gives for its caption. The flags must
// match the way WrappingButton draws: centred, from the top, wrapped at words.
bool captionFits(const forms::WrappingButton* button)
{
    const QRect room = button->captionRect();
    const QRect needed =
        QFontMetrics(button->font())
            .boundingRect(QRect(room.topLeft(), QSize(room.width(), 10000)),
                          Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, button->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// The title is one line, so width alone is compared: 16 px in all, 8 for each end, are added to
// the text.
bool captionFits(const QGroupBox* frame)
{
    // The title is drawn with a few pixels of indent at either end.
    return QFontMetrics(frame->font()).horizontalAdvance(frame->title()) + 16 <= frame->width();
}

QString describe(const QWidget* w)
{
    return QStringLiteral("%1 %2,%3 %4x%5")
        .arg(w->objectName())
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

} // namespace

// Tests and their tables pair by name: Qt Test fills a table from X_data() and runs X() once per
// row, so renaming one without the other would leave X without the columns it fetches.
class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void theFixedAreasSitAtTheirPlaces_data();
    void theFixedAreasSitAtTheirPlaces();
    void theWindowHasAFixedSizeThatHoldsEveryFrameAndTheStatusBar();
    void controlArraysHoldEveryElementWithItsStartingText_data();
    void controlArraysHoldEveryElementWithItsStartingText();
    void controlsUseTheFontsOfTheirPage_data();
    void controlsUseTheFontsOfTheirPage();

    void everyCaptionOfThePagesIsReadableInFull();
    void noControlOfAPageCoversAnotherOrTheFrameCaption();
    void theWorkStatusBoxesShowEveryTextInFull_data();
    void theWorkStatusBoxesShowEveryTextInFull();

    void everyNamedWidgetCarriesItsNameAsItsAccessibleDescription();
    void everyDisplayBoxHasItsOwnAccessibleName();
    void accessibleNamesJoinRowAndColumnCaptions_data();
    void accessibleNamesJoinRowAndColumnCaptions();
    void theChineseFontsHaveAGlyphForTheFullWidthPercent();

    void theStatusBarHasFivePanelsWithDateAndTimeKeptCurrent();
    void assistiveTechnologyReadsWhatEachPanelShows();
    void noAccessibleNameHidesTheTextAWidgetShows();
    void panels1To5FollowTheStatusTexts();
    void theLogoIsAPictureOfItsOwn();
};

void WindowLayoutTest::initTestCase()
{
    // Runs before any test builds a window. A font keeps the family it was asked for, so tests can
    // compare names like Arial, while glyphs and widths come from the font put in its place.
    forms::installFontSubstitutions();
}

void WindowLayoutTest::theFixedAreasSitAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    // All seven pages have the same corner, (16, 24), and lie over one another; that is why the
    // overlap test compares controls within one frame and not the frames themselves.
    QTest::newRow("Frame1(0)") << "Frame1(0)"
                               << "" << twips(240, 360, 8535, 6255);
    QTest::newRow("Frame1(1)") << "Frame1(1)"
                               << "" << twips(240, 360, 8295, 2535);
    QTest::newRow("Frame1(2)") << "Frame1(2)"
                               << "" << twips(240, 360, 8295, 5055);
    QTest::newRow("Frame1(3)") << "Frame1(3)"
                               << "" << twips(240, 360, 8535, 3375);
    QTest::newRow("Frame3(0)") << "Frame3(0)"
                               << "" << twips(240, 360, 8535, 4935);
    QTest::newRow("Frame3(1)") << "Frame3(1)"
                               << "" << twips(240, 360, 8535, 4935);
    QTest::newRow("Frame3(2)") << "Frame3(2)"
                               << "" << twips(240, 360, 8535, 4935);
    QTest::newRow("Frame2") << "Frame2"
                            << "" << twips(8880, 360, 3135, 2295);
    QTest::newRow("Text5") << "Text5"
                           << "Frame2" << twips(240, 600, 2655, 435);
    QTest::newRow("Text6") << "Text6"
                           << "Frame2" << twips(240, 1440, 2655, 375);
    QTest::newRow("Command1") << "Command1"
                              << "" << twips(9000, 3000, 975, 855);
    QTest::newRow("Command2") << "Command2"
                              << "" << twips(10920, 3000, 975, 855);
    QTest::newRow("Image1") << "Image1"
                            << "" << twips(9720, 4920, 1530, 1095);
}

void WindowLayoutTest::theFixedAreasSitAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    WindowFixture f;
    QWidget* w = f.named<QWidget>(name);
    QCOMPARE(w->geometry(), place);
    QWidget* expectedParent =
        parent.isEmpty() ? f.window.centralWidget() : f.named<QWidget>(parent);
    QCOMPARE(w->parentWidget(), expectedParent);
    // geometry() counts from the parent, so a box within a frame has to be moved into the central
    // widget's coordinates before it is held against its edges. Text5 stands at (16, 40) in
    // Frame2, and Frame2 at (592, 24), which makes (608, 64).
    const QRect inClient(w->mapTo(f.window.centralWidget(), QPoint(0, 0)), w->size());
    QVERIFY2(f.window.centralWidget()->rect().contains(inClient), qPrintable(describe(w)));
}

void WindowLayoutTest::theWindowHasAFixedSizeThatHoldsEveryFrameAndTheStatusBar()
{
    WindowFixture f;
    f.window.show();
    // The layout settles the sizes of the central widget and the status bar when the window is
    // shown, so they are read after that.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QWidget* client = f.window.centralWidget();
    QCOMPARE(client->size(), QSize(809, 449));
    QCOMPARE(f.window.minimumSize(), f.window.maximumSize());
    QCOMPARE(f.window.size(), f.window.minimumSize());

    QStatusBar* bar = f.named<QStatusBar>(QStringLiteral("StatusBar1"));
    QCOMPARE(bar, f.window.statusBar());
    QCOMPARE(bar->height(), 25);
    // Both are placed in the window's coordinates. bottom() of a rectangle is its last row, so
    // with "greater than" the bar may start directly below the central widget without a gap.
    QVERIFY(bar->geometry().top() > client->geometry().bottom());
    QCOMPARE(bar->width(), client->width());

    for (int i = 0; i < 4; ++i) {
        QWidget* frame = f.window.calibration().frame(i);
        QVERIFY(frame != nullptr);
        QCOMPARE(frame->parentWidget(), client);
        QVERIFY2(client->rect().contains(frame->geometry()), qPrintable(describe(frame)));
    }
}

void WindowLayoutTest::controlArraysHoldEveryElementWithItsStartingText_data()
{
    QTest::addColumn<int>("array");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("frame"); // %1: the phase of a harmonics box
    QTest::addColumn<int>("size");
    auto row = [](const char* tag, TextBox box, const char* name, int first, int last,
                  const char* start, const char* frame, int size) {
        QTest::newRow(tag) << int(box) << name << first << last << start << frame << size;
    };
    // One array, two rows, because boxes 24 to 28 start with another text. The size is the whole
    // array's, 29, in both rows: the test expects no box at that index, and box 24, just past this
    // row's last, does exist.
    row("Text10(0..23)", TextBox::Text10, "Text10", 0, 23, "0", "Frame1(0)", 29);
    row("Text10(24..28)", TextBox::Text10, "Text10", 24, 28, "Normal", "Frame1(0)", 29);
    row("Text9", TextBox::Text9, "Text9", 0, 5, "0", "Frame1(1)", 6);
    row("Text44", TextBox::Text44, "Text44", 0, 8, "0", "Frame1(2)", 9);
    row("Text45", TextBox::Text45, "Text45", 0, 8, "KWh", "Frame1(2)", 9);
    // Numbering starts at 1, so the size of 13 is one more than the twelve boxes: it counts index
    // 0, which stays unused.
    row("Text11(1..12)", TextBox::Text11, "Text11", 1, 12, "0", "Frame1(3)", 13);
    row("Text7", TextBox::Text7, "Text7", 0, 89, "0", "Frame3(%1)", 90);
    row("Text8", TextBox::Text8, "Text8", 0, 89, "0", "Frame3(%1)", 90);
}

void WindowLayoutTest::controlArraysHoldEveryElementWithItsStartingText()
{
    QFETCH(int, array);
    QFETCH(QString, name);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, start);
    QFETCH(QString, frame);
    QFETCH(int, size);
    WindowFixture f;
    for (int i = first; i <= last; ++i) {
        const QString element = QStringLiteral("%1(%2)").arg(name).arg(i);
        auto* box = f.window.findChild<QLineEdit*>(element);
        QVERIFY2(box != nullptr, qPrintable(element));
        // The object name and the array lookup have to lead to the same widget; a box filed under
        // a wrong index would show its reading in a wrong place.
        QCOMPARE(f.window.box(TextBox(array), i), box);
        QCOMPARE(box->text(), start);
        QVERIFY2(box->isReadOnly(), qPrintable(element));
        // Thirty boxes belong to each phase: index 29 is the last in Frame3(0), 47 / 30 gives
        // Frame3(1), and 89 / 30 gives Frame3(2). The other arrays have a frame name without %1,
        // which is taken as it is.
        const QString expectedFrame =
            frame.contains(QLatin1String("%1")) ? frame.arg(i / 30) : frame;
        QCOMPARE(box->parentWidget()->objectName(), expectedFrame);
    }
    // Nothing beyond either end; Text11 has no element 0.
    QCOMPARE(f.window.box(TextBox(array), -1), nullptr);
    QCOMPARE(f.window.box(TextBox(array), size), nullptr);
    QCOMPARE(f.window.findChild<QLineEdit*>(QStringLiteral("%1(%2)").arg(name).arg(size)), nullptr);
    QCOMPARE(f.window.findChild<QLineEdit*>(QStringLiteral("Text11(0)")), nullptr);
    QCOMPARE(f.window.box(TextBox::Text11, 0), nullptr);
}

void WindowLayoutTest::controlsUseTheFontsOfTheirPage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::newRow("Form1") << "Form1"
                           << "Arial" << 10.5 << true;
    QTest::newRow("a page frame") << "Frame1(0)"
                                  << "Arial" << 12.0 << true;
    QTest::newRow("a caption") << "Text10Caption(1)"
                               << "Arial" << 12.0 << true;
    QTest::newRow("a display box") << "Text10(1)"
                                   << "Arial" << 12.0 << true;
    QTest::newRow("an energy unit") << "Text45(3)"
                                    << "Arial" << 9.0 << false;
    QTest::newRow("Clear_Energy") << "Clear_Energy"
                                  << "Arial" << 12.0 << true;
    QTest::newRow("a harmonics box") << "Text8(47)"
                                     << "宋体" << 9.0 << false;
    QTest::newRow("an order number") << "Text7Caption(47)"
                                     << "宋体" << 12.0 << false;
    QTest::newRow("Start Test") << "Command1"
                                << "Arial" << 12.0 << true;
    QTest::newRow("Stop Test") << "Command2"
                               << "Arial" << 12.0 << true;
    QTest::newRow("Work Status") << "Frame2"
                                 << "Arial" << 12.0 << true;
}

void WindowLayoutTest::controlsUseTheFontsOfTheirPage()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(double, points);
    QFETCH(bool, bold);
    WindowFixture f;
    // The window is not among its own children, so a search by name below it would not find it.
    QWidget* w = name == QLatin1String("Form1") ? &f.window : f.named<QWidget>(name);
    QCOMPARE(w->font().family(), family);
    QCOMPARE(w->font().pointSizeF(), points);
    QCOMPARE(w->font().bold(), bold);
}

void WindowLayoutTest::everyCaptionOfThePagesIsReadableInFull()
{
    WindowFixture f;
    QStringList roots = kPageFrames;
    roots.append(QStringLiteral("Frame2"));
    // A search that finds nothing would pass in silence, so each label and box is counted and the
    // total is pinned: 104 on the first four pages, 3 x 96 on the harmonics pages and 2 in Work
    // Status, 394 in all. Frame titles and buttons are checked but not counted.
    int checked = 0;
    for (const QString& root : roots) {
        auto* frame = f.named<QGroupBox>(root);
        QVERIFY2(captionFits(frame), qPrintable(describe(frame)));
        for (const QLabel* label : frame->findChildren<QLabel*>()) {
            QVERIFY2(captionFits(label), qPrintable(describe(label) + ' ' + label->text()));
            ++checked;
        }
        for (const QLineEdit* box : frame->findChildren<QLineEdit*>()) {
            QVERIFY2(textFits(box), qPrintable(describe(box) + ' ' + box->text()));
            ++checked;
        }
    }
    for (const char* name : {"Command1", "Command2", "Clear_Energy"}) {
        auto* button = f.named<forms::WrappingButton>(QLatin1String(name));
        QVERIFY2(captionFits(button), name);
    }
    // Every caption, heading, order number and box of the seven pages and Work Status:
    // basic parameters 18 labels and 29 boxes, distortion 5 and 6, energy 9 and 18, harmonic
    // power 7 and 12, each harmonics page 36 and 60, Work Status 2 boxes.
    QCOMPARE(checked, 18 + 29 + 5 + 6 + 9 + 18 + 7 + 12 + 3 * (36 + 60) + 2);
}

void WindowLayoutTest::noControlOfAPageCoversAnotherOrTheFrameCaption()
{
    WindowFixture f;
    QStringList roots = kPageFrames;
    roots.append(QStringLiteral("Frame2"));
    for (const QString& root : roots) {
        auto* frame = f.named<QGroupBox>(root);
        // Direct children only: their geometries share the frame's coordinates and can be compared
        // as they are, which would not hold for widgets nested deeper.
        const QList<QWidget*> children = frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QVERIFY(!children.isEmpty());
        for (qsizetype i = 0; i < children.size(); ++i) {
            const QRect a = children[i]->geometry();
            QVERIFY2(frame->rect().contains(a), qPrintable(describe(children[i])));
            // QGroupBox keeps its title above the contents rectangle, so a control that starts no
            // higher than its top leaves the caption free.
            QVERIFY2(a.top() >= frame->contentsRect().top(), qPrintable(describe(children[i])));
            // Starting at i + 1 meets each pair once and never compares a control with itself.
            // Controls that touch are allowed: 0 to 9 and 10 to 19 share no pixel.
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                QVERIFY2(!a.intersects(children[j]->geometry()),
                         qPrintable(describe(children[i]) + " / " + describe(children[j])));
            }
        }
    }
}

void WindowLayoutTest::theWorkStatusBoxesShowEveryTextInFull_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    // The titles come from the catalogue, so a page added there is measured here without a new
    // row. The entries below are listed by hand.
    for (const catalogue::Page& page : catalogue::kPages)
        QTest::newRow(page.menuEntry) << page.menuEntry << "Text5" << page.title;
    QTest::newRow("PULSE_CONST") << "PULSE_CONST"
                                 << "Text5"
                                 << "Setup Pulse Constant";
    QTest::newRow("SETX_CAL") << "SETX_CAL"
                              << "Text5"
                              << "Linearity Calibration";
    QTest::newRow("PWR_CAL") << "PWR_CAL"
                             << "Text5"
                             << "Apparent Power Calibration";
    QTest::newRow("SETX_SENSOR") << "SETX_SENSOR"
                                 << "Text5"
                                 << "Phase Lag Calibration";
    QTest::newRow("S0") << "S0"
                        << "Text6"
                        << "0.5 second";
    QTest::newRow("S1") << "S1"
                        << "Text6"
                        << "1 second";
    QTest::newRow("S2") << "S2"
                        << "Text6"
                        << "2 seconds";
    QTest::newRow("S5") << "S5"
                        << "Text6"
                        << "5 seconds";
}

void WindowLayoutTest::theWorkStatusBoxesShowEveryTextInFull()
{
    QFETCH(QString, entry);
    QFETCH(QString, box);
    QFETCH(QString, text);
    WindowFixture f;
    f.trigger("CO1");
    f.trigger(qPrintable(entry));
    auto* edit = f.named<QLineEdit>(box);
    QCOMPARE(edit->text(), text);
    QVERIFY2(textFits(edit),
             qPrintable(QStringLiteral("%1 in %2 pt").arg(text).arg(edit->font().pointSizeF())));
    // Still the box's own face, at most its own size and never too small to read.
    QCOMPARE(edit->font().family(), QStringLiteral("Arial"));
    QVERIFY(edit->font().bold());
    // The size is given as a range since a long title may be set smaller to fit; the width check
    // above would by itself let it shrink to nothing.
    QVERIFY(edit->font().pointSizeF() <= 12.0);
    QVERIFY(edit->font().pointSizeF() >= 7.0);
}

void WindowLayoutTest::everyNamedWidgetCarriesItsNameAsItsAccessibleDescription()
{
    WindowFixture f;
    QList<QWidget*> widgets = f.window.findChildren<QWidget*>();
    widgets.prepend(&f.window);
    int named = 0;
    for (const QWidget* w : widgets) {
        // Qt gives inner widgets of its own names that begin with qt_; those are not the form's to
        // describe.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QCOMPARE(w->accessibleDescription(), w->objectName());
        ++named;
    }
    // The seven pages alone hold four hundred named controls.
    QVERIFY2(named > 400, qPrintable(QString::number(named)));
    for (const char* menu : {"COMMU", "MOD", "SYS", "SETX"})
        QCOMPARE(f.named<QMenu>(QLatin1String(menu))->accessibleDescription(), QLatin1String(menu));
    for (int panel = 1; panel <= 5; ++panel) {
        const QString name = QStringLiteral("Panel%1").arg(panel);
        QCOMPARE(f.named<QLabel>(name)->accessibleDescription(), name);
    }
}

void WindowLayoutTest::everyDisplayBoxHasItsOwnAccessibleName()
{
    WindowFixture f;
    QSet<QString> names;
    int boxes = 0;
    for (const catalogue::BoxArray& array : catalogue::kBoxArrays) {
        for (int i = 0; i < array.size; ++i) {
            QLineEdit* box = f.window.box(array.box, i);
            // Text11 has no element 0. That is the one gap in the arrays, so 245 boxes are counted
            // although the sizes add up to 246.
            if (box == nullptr)
                continue;
            ++boxes;
            QVERIFY2(!box->accessibleName().isEmpty(), qPrintable(box->objectName()));
            QVERIFY2(!names.contains(box->accessibleName()), qPrintable(box->accessibleName()));
            names.insert(box->accessibleName());
        }
    }
    QCOMPARE(boxes, 29 + 6 + 12 + 9 + 9 + 90 + 90);
    for (const char* name : {"Text5", "Text6"})
        QVERIFY(!f.named<QLineEdit>(QLatin1String(name))->accessibleName().isEmpty());
}

void WindowLayoutTest::accessibleNamesJoinRowAndColumnCaptions_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");
    QTest::newRow("grid") << "Text10(1)"
                          << "Voltage(V) Phase A";
    QTest::newRow("grid, last row") << "Text10(26)"
                                    << "Power Supply Status Phase C";
    QTest::newRow("powers") << "Text10(13)"
                            << "Reactive Power(VAR) Phase B";
    QTest::newRow("total") << "Text10(22)"
                           << "Total Apparent(VA)";
    QTest::newRow("line value") << "Text10(28)"
                                << "Current Phase Order";
    QTest::newRow("distortion") << "Text9(4)"
                                << "Current Distortion(%) Phase B";
    QTest::newRow("harmonic power") << "Text11(12)"
                                    << "Harmonic Reactive Power(VA) Phase C";
    QTest::newRow("fundamental") << "Text11(1)"
                                 << "Fundemental Active Power Phase A";
    QTest::newRow("energy value") << "Text44(6)"
                                  << "Forward Active Energy";
    QTest::newRow("energy unit") << "Text45(0)"
                                 << "1st Quad Reactive Energy unit";
    QTest::newRow("first harmonic") << "Text7(0)"
                                    << "Phase A Order 2 Voltage(%)";
    // 33 / 30 = 1 is phase B, and the remainder 3 plus 2 is order 5, since the first box of each
    // page is order 2.
    QTest::newRow("phase B order 5") << "Text7(33)"
                                     << "Phase B Order 5 Voltage(%)";
    QTest::newRow("last harmonic") << "Text8(89)"
                                   << "Phase C Order 31 Current(%)";
}

void WindowLayoutTest::accessibleNamesJoinRowAndColumnCaptions()
{
    QFETCH(QString, box);
    QFETCH(QString, name);
    WindowFixture f;
    QCOMPARE(f.named<QLineEdit>(box)->accessibleName(), name);
}

void WindowLayoutTest::theChineseFontsHaveAGlyphForTheFullWidthPercent()
{
    WindowFixture f;
    const QString songti = QStringLiteral("宋体");
    const QString kaiti = QStringLiteral("楷体_GB2312");
    // Counts the widgets met per family, so the glyph check cannot pass just because no widget has
    // these fonts. For the first family it comes to 3 x 90: on each harmonics page 60 boxes and 30
    // order numbers.
    QMap<QString, int> seen;
    for (const QWidget* w : f.window.findChildren<QWidget*>()) {
        const QString family = w->font().family();
        if (family != songti && family != kaiti)
            continue;
        ++seen[family];
        // The raw font is the physical one the widget's font resolves to, a substitute where there
        // is one. The question is thus whether that font has the glyph, whatever family name the
        // widget carries.
        const QRawFont raw = QRawFont::fromFont(w->font());
        QVERIFY2(raw.isValid(), qPrintable(w->objectName()));
        QVERIFY2(raw.supportsCharacter(U'％'),
                 qPrintable(w->objectName() + " in " + raw.familyName()));
    }
    // The harmonic pages' boxes and order numbers, and the calibration unit label.
    QCOMPARE(seen.value(songti), 3 * 90);
    QVERIFY(seen.value(kaiti) > 0);
}

void WindowLayoutTest::theStatusBarHasFivePanelsWithDateAndTimeKeptCurrent()
{
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QStatusBar* bar = f.window.statusBar();
    // One left of the first pixel, so that a first panel at x = 0 passes; after that each panel
    // must begin beyond the right edge of the one before.
    int right = -1;
    for (int panel = 1; panel <= 5; ++panel) {
        auto* label = f.named<QLabel>(QStringLiteral("Panel%1").arg(panel));
        QCOMPARE(label->parentWidget(), bar);
        QVERIFY2(label->x() > right, qPrintable(describe(label)));
        right = label->geometry().right();
        QVERIFY(bar->rect().contains(label->geometry()));
    }

    auto* clock = f.window.findChild<QTimer*>(QStringLiteral("StatusClock"));
    QVERIFY(clock != nullptr);
    QVERIFY(clock->isActive());
    QCOMPARE(clock->interval(), 1000);
    QSignalSpy ticked(clock, &QTimer::timeout);
    // After a tick, the date and time below have been through a running clock and are not just
    // what the window started with.
    QVERIFY(ticked.wait(3000));

    QCOMPARE(f.panel(2), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    const QTime shown = QTime::fromString(f.panel(3), QStringLiteral("HH:mm:ss"));
    QVERIFY2(shown.isValid(), qPrintable(f.panel(3)));
    // The second may change between the tick and this line, hence one second of leeway.
    QVERIFY2(qAbs(shown.secsTo(QTime::currentTime())) <= 1, qPrintable(f.panel(3)));
}

namespace {

// What assistive technology reads of a widget, through the same interface it uses.
QString readByAssistiveTechnology(QWidget* w, QAccessible::Text what)
{
    // A widget without an interface gives a text no widget is expected to show, so the comparison
    // fails instead of crashing on a null pointer.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface != nullptr ? iface->text(what) : QStringLiteral("<no interface>");
}

} // namespace

void WindowLayoutTest::assistiveTechnologyReadsWhatEachPanelShows()
{
    WindowFixture f;
    f.trigger("CO1");
    f.window.status().report(QStringLiteral("Communication OK !Command:66"),
                             QStringLiteral("communicate"));
    for (int panel = 1; panel <= 5; ++panel) {
        auto* label = f.named<QLabel>(QStringLiteral("Panel%1").arg(panel));
        QVERIFY(!label->text().isEmpty());
        // The panel's description carries its object name; its accessible name has to be the text
        // on show, or a listener would hear "Panel4" in place of the outcome.
        QCOMPARE(readByAssistiveTechnology(label, QAccessible::Name), label->text());
        QVERIFY(!label->toolTip().isEmpty()); // what the panel is for
    }
    QCOMPARE(
        readByAssistiveTechnology(f.named<QLabel>(QStringLiteral("Panel1")), QAccessible::Name),
        QStringLiteral("COM1"));

    // An empty panel reads as empty; a new outcome reads as itself. (The offscreen platform has
    // no accessibility bridge, so the change announcement itself cannot be observed here.)
    f.window.status().report(QString(), QStringLiteral("Sampling"));
    auto* panel4 = f.named<QLabel>(QStringLiteral("Panel4"));
    QCOMPARE(readByAssistiveTechnology(panel4, QAccessible::Name), QString());
    // report() puts its first text in panel 4, and the accessible name has to follow it at once,
    // with no turn of the event loop between.
    f.window.status().report(QStringLiteral("Communication Error1 !Command:66"), QString());
    QCOMPARE(readByAssistiveTechnology(panel4, QAccessible::Name),
             QStringLiteral("Communication Error1 !Command:66"));
}

void WindowLayoutTest::noAccessibleNameHidesTheTextAWidgetShows()
{
    WindowFixture f;
    // Offenders are gathered and compared with an empty list at the end, so one run names them
    // all.
    QStringList hidden;
    for (QLabel* label : f.window.findChildren<QLabel*>()) {
        if (!label->text().isEmpty() &&
            !readByAssistiveTechnology(label, QAccessible::Name).contains(label->text()))
            hidden.append(label->objectName());
    }
    // A box's accessible name is its caption, so its text is read as the value; labels and buttons
    // give their text through the name.
    for (QLineEdit* box : f.window.findChildren<QLineEdit*>()) {
        if (readByAssistiveTechnology(box, QAccessible::Value) != box->text())
            hidden.append(box->objectName());
    }
    for (QAbstractButton* button : f.window.findChildren<QAbstractButton*>()) {
        if (!readByAssistiveTechnology(button, QAccessible::Name).contains(button->text()))
            hidden.append(button->objectName());
    }
    QCOMPARE(hidden, QStringList{});
}

void WindowLayoutTest::panels1To5FollowTheStatusTexts()
{
    WindowFixture f;
    // The date is read before all five panels are written to, panels 2 and 3 included, to show
    // that set() leaves it alone.
    const QString date = f.panel(2);
    for (int panel = 1; panel <= 5; ++panel)
        f.window.status().set(panel, QStringLiteral("text %1").arg(panel));
    QCOMPARE(f.panel(1), QStringLiteral("text 1"));
    QCOMPARE(f.panel(4), QStringLiteral("text 4"));
    QCOMPARE(f.panel(5), QStringLiteral("text 5"));
    // Date and time belong to the status bar itself.
    QCOMPARE(f.panel(2), date);
    // The clock may tick on during the test, so the time is not compared with an earlier reading;
    // it is enough that the given text is not there.
    QVERIFY(f.panel(3) != QStringLiteral("text 3"));
}

void WindowLayoutTest::theLogoIsAPictureOfItsOwn()
{
    WindowFixture f;
    auto* image = f.named<QLabel>(QStringLiteral("Image1"));
    const QPixmap pixmap = image->pixmap();
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), image->size());
    // Counts the different colours. A blank or evenly filled picture has one; at least 6 shows
    // that something is drawn.
    QSet<QRgb> colours;
    const QImage picture = pixmap.toImage();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    }
    QVERIFY2(colours.size() >= 6, qPrintable(QString::number(colours.size())));
}

QTEST_MAIN(WindowLayoutTest)
#include "tst_windowlayout.moc"
