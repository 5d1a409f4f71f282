// The windows under "Tools" fed by a poll cycle polling a fake line through the line tap: opened
// and closed while polling, and what each shows.
#include "acquisition/pagecatalogue.h"
#include "samplereplies.h"
#include "tappedpoll.h"
#include "ui/tools/views/barchart.h"
#include "ui/tools/views/harmonicspectrumwindow.h"
#include "ui/tools/views/linetrafficwindow.h"
#include "ui/tools/views/trendchart.h"
#include "ui/tools/views/trendswindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace vantrel;
using namespace vantrel::test;
using namespace vantrel::ui;

namespace {

// The pages a user goes through, each polled twice.
constexpr std::int16_t kPages[] = {1, 2, 3, 4, 5, 6, 8};

// One call makes fourteen polls, two for each of the seven pages, and tests count requests and
// rows by that number. The order matters too: phase C's page 4 comes last of the harmonics pages,
// with 5, 6 and 8 after it, so a spectrum window ends up keeping phase C. Page 8 is last, which is
// why the final status names command 73.
void pollEveryPage(TappedPoll& rig)
{
    for (const std::int16_t page : kPages) {
        rig.cycle.setPageId(page);
        rig.pollAndAnswer();
        rig.pollAndAnswer();
    }
}

// Sets the page once and then answers `times` polls of it. Each poll leaves two rows in the tap,
// the request and the reply, so poll(rig, 1, 3) adds six rows.
void poll(TappedPoll& rig, std::int16_t page, int times = 1)
{
    rig.cycle.setPageId(page);
    for (int i = 0; i < times; ++i)
        rig.pollAndAnswer();
}

// Looks through the descendants of `root` but not at `root` itself. A missing control ends the
// whole test program through qFatal, so callers use the result without a null check. T has to be a
// class with its own Q_OBJECT, or the name in the message would be that of its base.
template <typename T> T* named(const QWidget* root, const char* name)
{
    T* found = root->findChild<T*>(QLatin1String(name));
    if (found == nullptr)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// The decoded text of box `array`(`index`) in the sample reply to `letter`.
QString sampleText(CommandLetter letter, TextBox array, int index)
{
    // The expected texts come from the same sample bytes and the same decoders, so the tests hold
    // no copied numbers that would go stale when a sample reply changes.
    const QByteArray reply = samples::sampleReply(letter);
    PageTexts texts;
    switch (letter) {
    case 'B':
        texts = decodeBasicParameters(reply);
        break;
    default:
        // The harmonics letters run on from 'C', so the difference is the phase: 'C' gives 0, 'D'
        // gives 1 and 'E' gives 2. The decoder needs the phase because the box numbers differ from
        // one phase to another.
        texts = decodeHarmonics(reply, letter - 'C');
        break;
    }
    for (const BoxText& t : texts) {
        if (t.box == array && t.index == index)
            return t.text;
    }
    return {};
}

// The event goes straight to the widget and is handled before this returns, so the check that
// follows needs no wait and does not depend on where the real pointer is. `pos` is in the widget's
// own coordinates.
void moveMouse(QWidget* widget, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void drag(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    // A move has no button of its own, hence NoButton first, but it must report the left button as
    // held in the second place. Otherwise a widget takes it for a hover and not for part of a
    // drag.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace

// Each test builds its own TappedPoll, so nothing carries over between them but what belongs to
// the application, such as the clipboard and the tooltip. Windows are declared after the rig and
// so are destroyed before it, except in aWindowMayOutliveTheLineAndThePollCycle, which turns that
// order round on purpose. Qt Test pairs a slot with its table of rows by name: foo_data() runs
// before foo(), so the two names must change together.
class ToolWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void eachWindowOpensAndClosesWhilePolling_data();
    void eachWindowOpensAndClosesWhilePolling();
    void aWindowMayOutliveTheLineAndThePollCycle();
    void eachWindowHasItsObjectNames_data();
    void eachWindowHasItsObjectNames();

    void trafficShowsEveryRowTheTapKeeps();
    void aLongReplyTakesOneRowOfSeveralLines();
    void pauseHoldsTheTableAndResumeTakesWhatCameMeanwhile();
    void clearEmptiesTheTableAndTheTap();
    void copyPutsTheSelectedRowsOnTheClipboardTabSeparated();

    void theSpectrumShowsThePolledPhaseWithItsTime_data();
    void theSpectrumShowsThePolledPhaseWithItsTime();
    void anotherPageKeepsTheSpectrumMarkedWithItsTime();
    void hoveringABarShowsItsValue();

    void trendsTakeEveryBasicParametersReply();
    void atMostSixBoxesCanBeChosen();
    void theTimeAxisZooms();
    void aNewPointDrawnAloneLooksAsTheWholeChartDrawnAgain_data();
    void aNewPointDrawnAloneLooksAsTheWholeChartDrawnAgain();
    void savePictureWritesAPngWhereTheUserSays();
    void aPictureThatCannotBeSavedIsToldToTheUser();
    void aRecordedSessionIsShownUntilLiveIsChosen();
};

// One flag per window rather than one name per row, so that the last row can open the three
// together on the same tap and poll cycle.
void ToolWindowsTest::eachWindowOpensAndClosesWhilePolling_data()
{
    QTest::addColumn<bool>("traffic");
    QTest::addColumn<bool>("spectrum");
    QTest::addColumn<bool>("trends");
    QTest::newRow("Line Traffic") << true << false << false;
    QTest::newRow("Harmonic Spectrum") << false << true << false;
    QTest::newRow("Trends") << false << false << true;
    QTest::newRow("all three") << true << true << true;
}

// Five passes over the pages: before the windows exist, while they are open, after they are closed
// but still alive, and after they are destroyed. The number of requests written shows that polling
// carried on at the same pace through the later passes.
void ToolWindowsTest::eachWindowOpensAndClosesWhilePolling()
{
    QFETCH(bool, traffic);
    QFETCH(bool, spectrum);
    QFETCH(bool, trends);
    TappedPoll rig;
    rig.start(1);
    pollEveryPage(rig);

    std::unique_ptr<LineTrafficWindow> trafficWindow;
    std::unique_ptr<HarmonicSpectrumWindow> spectrumWindow;
    std::unique_ptr<TrendsWindow> trendsWindow;
    if (traffic) {
        trafficWindow = std::make_unique<LineTrafficWindow>(rig.tap);
        trafficWindow->show();
    }
    if (spectrum) {
        spectrumWindow = std::make_unique<HarmonicSpectrumWindow>(rig.cycle);
        spectrumWindow->show();
    }
    if (trends) {
        trendsWindow = std::make_unique<TrendsWindow>(rig.cycle, rig.prompts);
        trendsWindow->show();
    }
    // Waits until the windows are really on screen, so the next pass makes them paint and not just
    // store data.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    // Requests are counted from here, since the pass above has already written its own. One pass
    // adds 2 * 7 = 14.
    const qsizetype before = rig.line.written().size();
    pollEveryPage(rig);
    QCoreApplication::processEvents(); // the windows repaint with what came

    QCOMPARE(rig.line.written().size(), before + 2 * qsizetype(std::size(kPages)));
    if (trafficWindow) {
        // The table takes new rows a moment after the tap does, so the comparison is retried while
        // events run. The tap also holds the rows of the pass made before the window opened, and
        // the table must show those too.
        QTRY_COMPARE(std::size_t(trafficWindow->model().rowCount()), rig.tap.rows().size());
        QVERIFY(!trafficWindow->model().row(0).bytes.isEmpty());
    }
    if (spectrumWindow) {
        QVERIFY(spectrumWindow->spectrum().has_value());
        QCOMPARE(spectrumWindow->spectrum()->phase, 2); // phase C was the last polled
        QVERIFY(spectrumWindow->isKept());              // then other pages
    }
    if (trendsWindow)
        QCOMPARE(trendsWindow->liveHistory().points(1).size(), std::size_t{2});

    // The list type is spelled out because the three pointers have different types, from which no
    // common one can be deduced. Closing does not delete the windows, as the unique_ptrs own them;
    // they go on to receive the next pass while hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{trafficWindow.get(), spectrumWindow.get(),
                                                      trendsWindow.get()}) {
        if (w != nullptr)
            QVERIFY(w->close());
    }
    pollEveryPage(rig);
    // Destroying the windows between two passes shows that the tap and the poll cycle no longer
    // call into them. A connection left behind would be used by the pass that follows.
    trafficWindow.reset();
    spectrumWindow.reset();
    trendsWindow.reset();
    pollEveryPage(rig);

    // Three passes since `before` was taken, at 14 requests each: 42, or 6 * 7.
    QCOMPARE(rig.line.written().size(), before + 6 * qsizetype(std::size(kPages)));
    QCOMPARE(rig.status.text(StatusPanels::Outcome),
             QStringLiteral("Communication OK !Command:73"));
    QVERIFY(rig.prompts.shown().isEmpty());
}

void ToolWindowsTest::aWindowMayOutliveTheLineAndThePollCycle()
{
    // As children of the main window they are deleted after its members, the tap and the poll
    // cycle among them.
    QWidget owner;
    // Held by pointer so that it can be destroyed in the middle of the test, while `owner` and the
    // windows it owns live on to the end of the function.
    auto rig = std::make_unique<TappedPoll>();
    rig->start(2);
    auto* traffic = new LineTrafficWindow(rig->tap, &owner);
    auto* spectrum = new HarmonicSpectrumWindow(rig->cycle, &owner);
    auto* trends = new TrendsWindow(rig->cycle, rig->prompts, &owner);
    for (QWidget* w : {static_cast<QWidget*>(traffic), static_cast<QWidget*>(spectrum),
                       static_cast<QWidget*>(trends)}) {
        // Having a parent would normally embed a widget in it. These must remain separate windows
        // and take from the parent just its ownership.
        QVERIFY(w->isWindow());
        w->show();
    }
    pollEveryPage(*rig);
    // Must come before the reset, because the rows still waiting are taken from the tap, which
    // goes with the rig.
    traffic->showPending();
    // Takes away the tap and the poll cycle that the three windows were built on. They must
    // survive this, and so must their destructors, which run when `owner` goes out of scope.
    rig.reset();
    QCOMPARE(owner.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
    // Rows already taken belong to the model and can be read without the tap: 7 pages, 2 polls
    // each, 2 rows a poll make 28.
    QCOMPARE(traffic->model().rowCount(), 28);
}

void ToolWindowsTest::eachWindowHasItsObjectNames_data()
{
    // The number selects the class to build in the test: 0 for traffic, 1 for the spectrum,
    // anything else for trends. The first name in each list is that of the window itself.
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("Line Traffic") << 0 << "Line Traffic"
                                  << QStringList{"LineTraffic", "TrafficPause", "TrafficClear",
                                                 "TrafficCopy", "TrafficTable"};
    QTest::newRow("Harmonic Spectrum")
        << 1 << "Harmonic Spectrum"
        << QStringList{"HarmonicSpectrum", "SpectrumVoltage", "SpectrumCurrent", "SpectrumTable"};
    QTest::newRow("Trends") << 2 << "Trends" << QStringList{"Trends",           "TrendChart",
                                                            "TrendBoxes",       "TrendsSavePicture",
                                                            "TrendsZoomIn",     "TrendsZoomOut",
                                                            "TrendsWholeRange", "TrendsLive"};
}

void ToolWindowsTest::eachWindowHasItsObjectNames()
{
    QFETCH(int, window);
    QFETCH(QString, title);
    QFETCH(QStringList, names);
    TappedPoll rig;
    std::unique_ptr<QWidget> w;
    if (window == 0)
        w = std::make_unique<LineTrafficWindow>(rig.tap);
    else if (window == 1)
        w = std::make_unique<HarmonicSpectrumWindow>(rig.cycle);
    else
        w = std::make_unique<TrendsWindow>(rig.cycle, rig.prompts);
    QCOMPARE(w->windowTitle(), title);
    QVERIFY(w->isWindow());
    for (const QString& name : names) {
        // The window's own name is compared first because findChild() searches below a widget and
        // would not return the window itself.
        const QWidget* found = w->objectName() == name ? w.get() : w->findChild<QWidget*>(name);
        QVERIFY2(found != nullptr, qPrintable(name));
        // Tools outside the process find controls by their accessible description.
        QCOMPARE(found->accessibleDescription(), name);
    }
}

// Follows the rows from the tap to the cells: those kept before the window opened, those that came
// while it was open, and a poll that got no reply.
void ToolWindowsTest::trafficShowsEveryRowTheTapKeeps()
{
    TappedPoll rig;
    rig.start(1);
    poll(rig, 1, 2); // kept by the tap before the window opens
    LineTrafficWindow window(rig.tap);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    poll(rig, 2);
    // The tick sends another request and the timeout then ends it unanswered. This gives rows 6
    // and 7, after rows 0 to 3 from page 1 and rows 4 and 5 from page 2.
    rig.cycle.onTimer2Tick();
    rig.cycle.onTimer1Timeout();
    // Rows come in together a moment later; the handler of that moment, called here.
    QCOMPARE(window.model().rowCount(), 4);
    // The window took four rows when it was built; the four since then enter the model here, in
    // one step.
    window.showPending();

    const TrafficModel& model = window.model();
    QCOMPARE(model.rowCount(), 8);
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    for (int r = 0; r < model.rowCount(); ++r) {
        const TrafficRow& row = rig.tap.rows()[static_cast<std::size_t>(r)];
        const auto cell = [&](int c) { return model.index(r, c).data().toString(); };
        QVERIFY2(time.match(cell(TrafficModel::Time)).hasMatch(),
                 qPrintable(cell(TrafficModel::Time)));
        QCOMPARE(cell(TrafficModel::Time), TrafficModel::timeText(row.timeMs));
        QCOMPARE(cell(TrafficModel::Note), row.note);
        // The accessible text is the plain hex on one line. The displayed text has line breaks
        // that depend on the column width, so it could not be compared with the tap's bytes
        // directly.
        QCOMPARE(model.index(r, TrafficModel::Bytes).data(Qt::AccessibleTextRole).toString(),
                 QString::fromLatin1(row.bytes.toHex(' ').toUpper()));
    }
    const auto note = [&](int r) { return model.index(r, TrafficModel::Note).data().toString(); };
    const auto direction = [&](int r) {
        return model.index(r, TrafficModel::Direction).data().toString();
    };
    QCOMPARE(direction(4), QStringLiteral("sent"));
    QCOMPARE(note(4), QStringLiteral("poll phase A harmonics"));
    QCOMPARE(direction(3), QStringLiteral("received"));
    QCOMPARE(note(3), QStringLiteral("Communication OK !Command:66"));
    QCOMPARE(note(7), QStringLiteral("Communication Error1 !Command:67"));
    // The timeout row was neither sent nor received, so it has a note but an empty direction.
    QCOMPARE(direction(7), QString());
    // Newest last, and in view.
    const QRect last = window.table()->visualRect(model.index(7, 0));
    QVERIFY(window.table()->viewport()->rect().intersects(last));
}

void ToolWindowsTest::aLongReplyTakesOneRowOfSeveralLines()
{
    TappedPoll rig;
    rig.start(2);
    LineTrafficWindow window(rig.tap);
    window.resize(900, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    poll(rig, 2);
    window.showPending();

    const TrafficModel& model = window.model();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.row(1).bytes.size(), 132);
    const int perLine = model.bytesPerLine();
    // The checks below mean something only if the reply really wraps: with 132 or more bytes to a
    // line there would be a single line, and the row would be no taller than the request's.
    QVERIFY2(perLine > 1 && perLine < 132, qPrintable(QString::number(perLine)));
    const QString shown = model.index(1, TrafficModel::Bytes).data().toString();
    const QStringList lines = shown.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), model.lineCount(1));
    // Division rounded up. With 16 bytes to a line, (132 + 15) / 16 gives 9 lines, the last
    // holding the 4 bytes left over.
    QCOMPARE(lines.size(), (132 + perLine - 1) / perLine);
    // Each byte takes two digits and a space, without the space after the last: 16 bytes make 47
    // characters.
    QCOMPARE(lines.front().size(), 3 * perLine - 1);
    // Each line fits the column, and the row is tall enough for all of them.
    const QFontMetrics fm(TrafficModel::bytesFont());
    QVERIFY(fm.horizontalAdvance(lines.front()) < window.table()->columnWidth(TrafficModel::Bytes));
    QVERIFY(window.table()->rowHeight(1) >= lines.size() * fm.lineSpacing());
    QVERIFY(window.table()->rowHeight(1) > window.table()->rowHeight(0));

    // A narrower column wraps sooner.
    window.resize(700, 500);
    // The new width reaches the table through events, so the model's figure is awaited. The text
    // and the line count must then agree again, or rows would be cut off or too tall.
    QTRY_VERIFY(model.bytesPerLine() < perLine);
    QCOMPARE(model.index(1, TrafficModel::Bytes).data().toString().count(QLatin1Char('\n')) + 1,
             model.lineCount(1));
}

// Pausing stops the table and not the tap, which goes on collecting. Nothing may be lost or shown
// twice once the table catches up.
void ToolWindowsTest::pauseHoldsTheTableAndResumeTakesWhatCameMeanwhile()
{
    TappedPoll rig;
    rig.start(1);
    LineTrafficWindow window(rig.tap);
    poll(rig, 1);
    window.showPending();
    auto* pause = named<QPushButton>(&window, "TrafficPause");

    pause->click();
    QVERIFY(window.isPaused());
    poll(rig, 1, 3);
    // Even a direct call must add nothing while paused, so the count stays at the two rows of the
    // first poll.
    window.showPending();
    QCOMPARE(window.model().rowCount(), 2);

    pause->click();
    QVERIFY(!window.isPaused());
    // Resuming fills in the three polls made meanwhile at once, without waiting for the next
    // update: 2 + 3 * 2 = 8.
    QCOMPARE(window.model().rowCount(), 8);
    // The sequence numbers show that the gap was filled in order; a count of 8 alone would also
    // fit a repeated row beside a missing one.
    for (int r = 0; r < 8; ++r)
        QCOMPARE(window.model().row(r).sequence, rig.tap.rows()[std::size_t(r)].sequence);
    poll(rig, 1);
    // No showPending() here: after resuming, the window must again take rows by itself.
    QTRY_COMPARE(window.model().rowCount(), 10);
}

void ToolWindowsTest::clearEmptiesTheTableAndTheTap()
{
    TappedPoll rig;
    rig.start(1);
    LineTrafficWindow window(rig.tap);
    poll(rig, 1, 2);
    // Pressed without calling showPending() first, so rows still waiting to be shown have to be
    // dropped as well. If they were kept, the count after the next poll would be 6 and not 2.
    named<QPushButton>(&window, "TrafficClear")->click();
    QCOMPARE(window.model().rowCount(), 0);
    QVERIFY(rig.tap.rows().empty());

    poll(rig, 1);
    window.showPending();
    QCOMPARE(window.model().rowCount(), 2);
    // Reopened, the window shows only what came after the clear.
    LineTrafficWindow again(rig.tap);
    QCOMPARE(again.model().rowCount(), 2);
}

void ToolWindowsTest::copyPutsTheSelectedRowsOnTheClipboardTabSeparated()
{
    TappedPoll rig;
    rig.start(1);
    LineTrafficWindow window(rig.tap);
    window.show();
    poll(rig, 1);
    rig.cycle.onTimer2Tick();
    rig.cycle.onTimer1Timeout();
    window.showPending();
    // A known text, so that the comparison below can succeed only if the button wrote to the
    // clipboard.
    QApplication::clipboard()->setText(QStringLiteral("before"));

    QTableView* table = window.table();
    // Row 2 is selected before row 0, yet the text must list them from top to bottom. Both are
    // requests for the same page and differ only in their time.
    table->selectionModel()->select(window.model().index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(window.model().index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    named<QPushButton>(&window, "TrafficCopy")->click();

    const auto time = [&](int r) {
        return TrafficModel::timeText(rig.tap.rows()[std::size_t(r)].timeMs);
    };
    QCOMPARE(QApplication::clipboard()->text(),
             time(0) + QStringLiteral("\tsent\tFF 00 42 00 42 E0\tpoll basic parameters\n") +
                 time(2) + QStringLiteral("\tsent\tFF 00 42 00 42 E0\tpoll basic parameters\n"));

    // The second way to copy is the keyboard shortcut, which needs the focus on the table. A
    // received row is used this time because its bytes wrap on screen.
    table->selectionModel()->clearSelection();
    table->selectionModel()->select(window.model().index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->setFocus();
    QTest::keySequence(table, QKeySequence::Copy);
    const QStringList fields = QApplication::clipboard()->text().split(QLatin1Char('\t'));
    // Time, direction, bytes and note. The line end belongs to the last field, since the split is
    // made at tabs alone.
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields.at(1), QStringLiteral("received"));
    QCOMPARE(fields.at(2).size(), 104 * 3 - 1); // one line, however the column wraps
    QCOMPARE(fields.at(3), QStringLiteral("Communication OK !Command:66\n"));

    // Nothing selected: the clipboard keeps what it had.
    table->selectionModel()->clearSelection();
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    named<QPushButton>(&window, "TrafficCopy")->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

void ToolWindowsTest::theSpectrumShowsThePolledPhaseWithItsTime_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("phase");
    QTest::newRow("phase A") << 2 << "Phase A";
    QTest::newRow("phase B") << 3 << "Phase B";
    QTest::newRow("phase C") << 4 << "Phase C";
}

void ToolWindowsTest::theSpectrumShowsThePolledPhaseWithItsTime()
{
    QFETCH(int, page);
    QFETCH(QString, phase);
    TappedPoll rig;
    rig.start(static_cast<std::int16_t>(page));
    HarmonicSpectrumWindow window(rig.cycle);
    const qint64 replyAt = QDateTime(QDate(2026, 5, 4), QTime(14, 3, 22)).toMSecsSinceEpoch();
    // A fixed clock makes the time in the title and the caption predictable. It is set before the
    // poll because the time is taken when the reply is read.
    rig.cycle.setClock([replyAt] { return replyAt; });
    QCOMPARE(window.windowTitle(), QStringLiteral("Harmonic Spectrum"));
    QCOMPARE(window.caption()->text(), QStringLiteral("No harmonics page polled yet."));

    poll(rig, static_cast<std::int16_t>(page));

    QCOMPARE(window.windowTitle(), QStringLiteral("Harmonic Spectrum - %1 - 14:03:22").arg(phase));
    QCOMPARE(window.caption()->text(), QStringLiteral("%1, reply at 14:03:22").arg(phase));
    QVERIFY(!window.isKept());
    // Pages 2 to 4 are phases 0 to 2, and their letters follow in step: page 3 gives phase 1 and
    // letter 'D'.
    const int p = page - 2;
    const auto letter = static_cast<CommandLetter>('C' + p);
    QTableWidget* table = window.table();
    QCOMPARE(table->rowCount(), 30);
    for (int order = 2; order <= 31; ++order) {
        // The table starts at order 2, as the fundamental is not listed, so order 31 is in row 29
        // and there are 30 rows. The box that holds an order depends on the phase and is looked up
        // in the catalogue.
        const int r = order - 2;
        QCOMPARE(table->item(r, 0)->text(), QString::number(order));
        const int box = catalogue::harmonicBox(p, order);
        QCOMPARE(table->item(r, 1)->text(), sampleText(letter, TextBox::Text7, box));
        QCOMPARE(table->item(r, 2)->text(), sampleText(letter, TextBox::Text8, box));
    }
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Voltage(%)"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Current(%)"));
    QVERIFY(!window.voltageChart()->isMuted());
    // Bars are counted like the table rows, so bar 1 is order 3.
    QCOMPARE(window.currentChart()->barText(1),
             QStringLiteral("Current(%) order 3: ") +
                 sampleText(letter, TextBox::Text8, catalogue::harmonicBox(p, 3)));
}

void ToolWindowsTest::anotherPageKeepsTheSpectrumMarkedWithItsTime()
{
    TappedPoll rig;
    rig.start(3);
    HarmonicSpectrumWindow window(rig.cycle);
    qint64 now = QDateTime(QDate(2026, 5, 4), QTime(9, 15, 0)).toMSecsSinceEpoch();
    // Each reply read, of any page, is a second after the one before.
    rig.cycle.setClock([&now] { return now += 1000; });
    poll(rig, 3);
    // Row 1 is order 3. The text is remembered to show that the basic parameters, polled next,
    // leave the table as it was.
    const QString voltage3 = window.table()->item(1, 1)->text();

    poll(rig, 1, 3);

    QVERIFY(window.isKept());
    QCOMPARE(window.spectrum()->phase, 1);
    // The first reply was read at 09:15:01. The three replies of page 1 move the clock on to
    // 09:15:04 but must not move the time shown, which belongs to the spectrum.
    QCOMPARE(window.windowTitle(), QStringLiteral("Harmonic Spectrum - Phase B - 09:15:01"));
    QCOMPARE(window.caption()->text(),
             QStringLiteral("Phase B, last reply at 09:15:01 (another page is polled now)"));
    QCOMPARE(window.table()->item(1, 1)->text(), voltage3);
    QVERIFY(window.voltageChart()->isMuted());
    QVERIFY(window.currentChart()->isMuted());

    // A new harmonics reply ends the kept state, whichever phase it is for. It is the fifth reply
    // read, hence 09:15:05 below.
    poll(rig, 4); // after three replies of the basic parameters
    QVERIFY(!window.isKept());
    QCOMPARE(window.windowTitle(), QStringLiteral("Harmonic Spectrum - Phase C - 09:15:05"));
    QVERIFY(!window.voltageChart()->isMuted());
}

void ToolWindowsTest::hoveringABarShowsItsValue()
{
    TappedPoll rig;
    rig.start(2);
    HarmonicSpectrumWindow window(rig.cycle);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    poll(rig, 2);
    BarChart* chart = window.voltageChart();

    // Point at each bar's middle: the bar for order n is the (n - 2)th.
    for (const int order : {2, 5, 17, 31}) {
        const int i = order - 2;
        QPoint pos;
        // Finds the bar by asking the chart from left to right, so the test does not depend on how
        // the bars are laid out. The first hit is the bar's left edge; two pixels further in
        // avoids pointing right at the border.
        for (int x = 0; x < chart->width(); ++x) {
            if (chart->barAt(QPoint(x, chart->height() / 2)) == i) {
                pos = QPoint(x + 2, chart->height() / 2);
                break;
            }
        }
        // `pos` stays at (0, 0) if no column hit the bar, and a found position has x of at least
        // 2, so the null check tells the two apart.
        QVERIFY2(!pos.isNull(), qPrintable(QString::number(order)));
        moveMouse(chart, pos);
        QCOMPARE(chart->hoveredBar(), i);
        const QString expected =
            QStringLiteral("Voltage(%) order %1: %2")
                .arg(order)
                .arg(sampleText('C', TextBox::Text7, catalogue::harmonicBox(0, order)));
        QCOMPARE(chart->barText(i), expected);
        // Asking for the tooltip directly avoids waiting for the delay Qt leaves before it sends
        // this event itself.
        QHelpEvent help(QEvent::ToolTip, pos, chart->mapToGlobal(pos));
        QApplication::sendEvent(chart, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), expected);
    }
    // Near the left edge there is no bar, and the chart must say so with -1 and not give the
    // nearest one.
    QCOMPARE(chart->barAt(QPoint(1, chart->height() / 2)), -1);
    // The tooltip belongs to the application and would otherwise stay visible into the next test.
    QToolTip::hideText();
}

void ToolWindowsTest::trendsTakeEveryBasicParametersReply()
{
    TappedPoll rig;
    rig.start(1);
    TrendsWindow window(rig.cycle, rig.prompts);
    // The clock moves 500 ms at each reading. The polls below make 5 + 2 + 1 = 8 readings, so the
    // last point is 4000 ms after this.
    qint64 now = 1'800'000'000'000;
    rig.cycle.setClock([&now] { return now += 500; });
    poll(rig, 1, 5);
    poll(rig, 2, 2); // another page adds nothing
    poll(rig, 1, 1);

    const TrendHistory& h = window.liveHistory();
    // Six of the eight replies were for page 1. Boxes 1 and 20 are both checked because one reply
    // must add a point to each box it fills.
    QCOMPARE(h.points(1).size(), std::size_t{6});
    QCOMPARE(h.points(1).back().value, sampleText('B', TextBox::Text10, 1).toDouble());
    // The clock is read for every decoded page, the harmonics ones too.
    QCOMPARE(h.points(1).back().timeMs, qint64{1'800'000'004'000});
    QCOMPARE(h.points(20).size(), std::size_t{6});
    // The first choice: frequency, voltage and current of phase A, total active power.
    QCOMPARE(window.chosenBoxes(), (std::vector<int>{20, 0, 1, 4}));
    QCOMPARE(window.chart()->boxes().size(), std::size_t{4});
    QVERIFY(window.isLive());
}

void ToolWindowsTest::atMostSixBoxesCanBeChosen()
{
    TappedPoll rig;
    TrendsWindow window(rig.cycle, rig.prompts);
    QListWidget* list = window.boxList();
    QCOMPARE(list->count(), 24);

    // Seven are asked for and six are kept, in the list as well as in the chart. The rig is not
    // started, since choosing boxes needs no readings.
    window.chooseBoxes({1, 2, 3, 4, 5, 6, 20});
    QCOMPARE(window.chosenBoxes().size(), std::size_t{6});
    QCOMPARE(window.chart()->boxes().size(), std::size_t{6});
    int enabled = 0;
    for (int r = 0; r < list->count(); ++r) {
        const QListWidgetItem* item = list->item(r);
        const bool checked = item->checkState() == Qt::Checked;
        // At the limit the unticked boxes are disabled, so a seventh cannot be ticked by hand,
        // while the ticked ones stay enabled so that one can be given up.
        QCOMPARE(bool(item->flags() & Qt::ItemIsEnabled), checked);
        enabled += checked ? 1 : 0;
    }
    QCOMPARE(enabled, 6);

    // Unticking one by hand frees the others again.
    for (int r = 0; r < list->count(); ++r) {
        if (list->item(r)->checkState() == Qt::Checked) {
            // Changing the item stands in for a click: the window must react to the list itself
            // and not just to chooseBoxes().
            list->item(r)->setCheckState(Qt::Unchecked);
            break;
        }
    }
    QCOMPARE(window.chart()->boxes().size(), std::size_t{5});
    for (int r = 0; r < list->count(); ++r)
        QVERIFY(list->item(r)->flags() & Qt::ItemIsEnabled);
}

void ToolWindowsTest::theTimeAxisZooms()
{
    TappedPoll rig;
    rig.start(1);
    TrendsWindow window(rig.cycle, rig.prompts);
    const qint64 start = 1'800'000'000'000;
    qint64 now = start;
    rig.cycle.setClock([&now] { return now += 500; });
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    poll(rig, 1, 240); // two minutes
    TrendChart* chart = window.chart();
    // The clock moves on before it is read, so the first point is at 500 ms and the 240th at
    // 120000 ms after the start.
    const qint64 first = start + 500;
    const qint64 last = start + 240 * 500;

    // The ends move in steps of about a sixteenth of the span, not with every poll.
    const auto covers = [](std::pair<qint64, qint64> r, qint64 a, qint64 b) {
        // An eighth of the span allows for the stepping at either end. For these readings, 119500
        // / 8 is just under 15 seconds, so a range far too wide still fails.
        const qint64 slack = (b - a) / 8;
        return r.first <= a && r.second >= b && r.first > a - slack && r.second < b + slack;
    };
    QVERIFY(chart->isWholeRange());
    QVERIFY(covers(chart->range(), first, last));

    const qint64 whole = chart->range().second - chart->range().first;
    named<QPushButton>(&window, "TrendsZoomIn")->click();
    QVERIFY(chart->isFollowing());
    QVERIFY(!chart->isWholeRange());
    // Zooming in halves the span and keeps its right end at the newest point, because the chart is
    // following.
    QCOMPARE(chart->range().second - chart->range().first, whole / 2);
    QVERIFY(chart->range().second >= last && chart->range().second < last + whole / 16);
    poll(rig, 1, 10); // following: the span moves with the newest point
    QCOMPARE(chart->range().second - chart->range().first, whole / 2);
    QVERIFY(chart->range().second >= last + 5000);
    QVERIFY(chart->range().second < last + 5000 + whole / 16);

    // A drag across the plot shows that span, and no longer follows.
    const QRect plot = chart->plotRect();
    const QPoint a(plot.left() + plot.width() / 4, plot.center().y());
    const QPoint b(plot.left() + plot.width() / 2, plot.center().y());
    // The times must be read before the drag, which changes the scale: afterwards the same pixels
    // stand for other times.
    const qint64 ta = chart->timeAt(a.x());
    const qint64 tb = chart->timeAt(b.x());
    drag(chart, a, b);
    QCOMPARE(chart->range(), std::pair(ta, tb));
    QVERIFY(!chart->isFollowing());
    poll(rig, 1, 4);
    QCOMPARE(chart->range(), std::pair(ta, tb));

    // The wheel zooms around the pointer; never below five seconds.
    const QPoint middle((a.x() + b.x()) / 2, plot.center().y());
    const qint64 under = chart->timeAt(middle.x());
    // Thirty notches of 120 are far more than are needed to reach the smallest span, so the later
    // ones check that it holds.
    for (int i = 0; i < 30; ++i) {
        QWheelEvent wheel(middle, chart->mapToGlobal(middle), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &wheel);
    }
    QCOMPARE(chart->range().second - chart->range().first, TrendChart::kMinSpanMs);
    // The time under the pointer may shift a little through rounding to whole pixels and
    // milliseconds, so up to a second is accepted.
    QVERIFY(std::abs(chart->timeAt(middle.x()) - under) <= 1000);

    named<QPushButton>(&window, "TrendsZoomOut")->click();
    QCOMPARE(chart->range().second - chart->range().first, 2 * TrendChart::kMinSpanMs);
    named<QPushButton>(&window, "TrendsWholeRange")->click();
    QVERIFY(chart->isWholeRange());
    // `now` is the time of the latest reading, so the whole range must also include the points
    // that came while the dragged span was shown.
    QVERIFY(covers(chart->range(), first, now));
}

void ToolWindowsTest::aNewPointDrawnAloneLooksAsTheWholeChartDrawnAgain_data()
{
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("whole range") << false;
    QTest::newRow("following a zoomed span") << true;
}

// Guards the shortcut of repainting just the strip a new point touches. Leftover or missing pixels
// would show up as a difference from a full repaint.
void ToolWindowsTest::aNewPointDrawnAloneLooksAsTheWholeChartDrawnAgain()
{
    QFETCH(bool, zoomed);
    TappedPoll rig;
    rig.start(1);
    TrendsWindow window(rig.cycle, rig.prompts);
    qint64 now = 1'800'000'000'000;
    rig.cycle.setClock([&now] { return now += 500; });
    window.chooseBoxes({20, 21, 23, 0, 1, 4});
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TrendChart* chart = window.chart();
    poll(rig, 1, 400);
    if (zoomed)
        chart->zoomIn();
    // Lets the full repaints caused by opening, filling and zooming finish before counting starts.
    QCoreApplication::processEvents();

    // Count the repaints that drew only part of the chart.
    struct PartialPaints : QObject {
        QWidget* chart;
        int partial = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->rect() != chart->rect())
                ++partial;
            // Returning false passes the event on; returning true would keep the chart from
            // painting at all.
            return false;
        }
    } counter;
    counter.chart = chart;
    chart->installEventFilter(&counter);
    for (int i = 0; i < 40; ++i) {
        poll(rig, 1);
        // Events run after each poll, since Qt merges waiting updates into one paint and forty
        // polls in a row could give a single repaint.
        QCoreApplication::processEvents();
    }
    chart->removeEventFilter(&counter);
    // Not all forty can be expected to be partial: when the ends of the time axis step forward,
    // the whole chart has to be drawn again. More than twenty shows that the partial path was
    // really used.
    QVERIFY2(counter.partial > 20, qPrintable(QString::number(counter.partial)));

    // What is on screen, drawn a bit at a time, against the same drawn whole.
    const auto onScreen = [&] {
        // Reads the pixels from the screen. Grabbing the chart widget instead would draw it afresh
        // and hide what the partial repaints left behind.
        return window.screen()->grabWindow(window.winId()).toImage().copy(chart->geometry());
    };
    const QImage drawnInParts = onScreen();
    // repaint() draws at once and in full, with no new data in between, so the two images show the
    // same points.
    chart->repaint();
    const QImage drawnWhole = onScreen();
    // A failed grab gives a null image, and two null images compare equal. Checking the size first
    // keeps that from passing as a match.
    QCOMPARE(drawnInParts.size(), chart->size());
    QVERIFY(drawnInParts == drawnWhole);
}

void ToolWindowsTest::savePictureWritesAPngWhereTheUserSays()
{
    TappedPoll rig;
    rig.start(1);
    TrendsWindow window(rig.cycle, rig.prompts);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    poll(rig, 1, 20);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString offered;
    // Replaces the file dialog, which would block the test. The lambda reads `offered` at each
    // call, so changing the variable changes the next answer.
    window.setFileNameChooser([&](QWidget*) { return offered; });

    // A name without a suffix gets .png added, as the file read back shows.
    offered = dir.filePath(QStringLiteral("bench-run"));
    named<QPushButton>(&window, "TrendsSavePicture")->click();
    QImage saved(dir.filePath(QStringLiteral("bench-run.png")));
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.size(), window.chart()->grab().size());

    // A suffix in capitals already counts, so the file must be found under exactly this name and
    // not as second.PNG.png.
    offered = dir.filePath(QStringLiteral("second.PNG"));
    window.savePicture();
    QVERIFY(!QImage(offered).isNull());

    offered.clear(); // cancelled
    window.savePicture();
    // An empty name means the user cancelled: no third file is written and no message is shown.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    QVERIFY(rig.prompts.shown().isEmpty());
}

void ToolWindowsTest::aPictureThatCannotBeSavedIsToldToTheUser()
{
    TappedPoll rig;
    TrendsWindow window(rig.cycle, rig.prompts);
    QTemporaryDir dir;
    // The folder does not exist, so writing must fail, on any platform and without changing
    // permissions.
    const QString path = dir.filePath(QStringLiteral("no-such-folder/trends.png"));
    window.setFileNameChooser([&](QWidget*) { return path; });
    window.savePicture();
    // The message goes through the prompts given to the window, where the test can read it, and
    // names the full path the user chose.
    QCOMPARE(rig.prompts.texts(),
             QStringList{QStringLiteral("The picture could not be saved to %1.").arg(path)});
}

void ToolWindowsTest::aRecordedSessionIsShownUntilLiveIsChosen()
{
    TappedPoll rig;
    rig.start(1);
    TrendsWindow window(rig.cycle, rig.prompts);
    poll(rig, 1, 3);
    const PageTexts texts = decodeBasicParameters(samples::basicParametersReply());
    // Out of time order on purpose: the history has to sort them, or the range checked below would
    // not start at 1000.
    std::vector<TimedTexts> session{{5000, texts}, {1000, texts}, {3000, texts}};
    auto* live = named<QPushButton>(&window, "TrendsLive");
    // While live readings are shown there is nothing to return to, so the button is disabled until
    // a recording is opened.
    QVERIFY(!live->isEnabled());

    window.showRecorded(QStringLiteral("COM1, 2026-05-04 09:00"), session);

    QVERIFY(!window.isLive());
    QVERIFY(live->isEnabled());
    QCOMPARE(named<QLabel>(&window, "TrendsSource")->text(),
             QStringLiteral("Recorded: COM1, 2026-05-04 09:00"));
    const TrendHistory* shown = window.chart()->history();
    // The recording has a history of its own. Loading it into the live one would mix old readings
    // with those still coming in.
    QVERIFY(shown != &window.liveHistory());
    QCOMPARE(shown->points(1).size(), std::size_t{3});
    // The readings span four seconds, 1000 to 5000, but the range shown is five seconds long and
    // starts at the earliest of them.
    QCOMPARE(window.chart()->range(), std::pair(qint64{1000}, qint64{6000}));

    poll(rig, 1, 2); // live polling goes on underneath
    QCOMPARE(window.chart()->history()->points(1).size(), std::size_t{3});
    QCOMPARE(window.liveHistory().points(1).size(), std::size_t{5});

    // Going back needs no new poll: the chart is pointed at the live history again, which has
    // meanwhile grown from 3 to 5 points.
    live->click();
    QVERIFY(window.isLive());
    QCOMPARE(window.chart()->history(), &window.liveHistory());
    QCOMPARE(named<QLabel>(&window, "TrendsSource")->text(),
             QStringLiteral("Live: the basic parameters as they are polled"));
}

// Provides main() with the application object the widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in a .cpp file, so its generated code has to be compiled
// here.
QTEST_MAIN(ToolWindowsTest)
#include "tst_toolwindows.moc"
