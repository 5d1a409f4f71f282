// The windows under "Tools" that show the records, offscreen against SQLite files: Board
// Identity, Calibration Journal and Export Readings; and the page columns they export, checked
// against the real page frames and decoders.

#include "acquisition/decoders.h"
#include "csvreader.h"
#include "forms/forms.h"
#include "records/boardidentity.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/journalmodel.h"
#include "records/recorder.h"
#include "records/records.h"
#include "recordsfixture.h"
#include "samplereplies.h"
#include "testdatabases.h"
#include "ui/pagegeometry.h"
#include "ui/pages.h"
#include "ui/tools/records/boardidentitydialog.h"
#include "ui/tools/records/calibrationjournalwindow.h"
#include "ui/tools/records/exportreadingswindow.h"
#include "ui/tools/records/journalstatus.h"
#include "ui/tools/records/outcomedelegate.h"
#include "ui/tools/records/readingcolumns.h"
#include "ui/tools/records/recordswindowtexts.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <ctime>
#include <functional>
#include <set>

using namespace vantrel;
using namespace vantrel::records;
using test::TestDatabases;

namespace {

// The records as a program has them over `database`'s file: read on their own thread.
RecordsSetup setupOf(const Database& database)
{
    // Only the location is handed on, not the Database object. The empty second member leaves the
    // records without a workshop database, which is why the journal window in
    // theJournalWindowShowsTheChecksResult says that none is configured.
    return {database.location(), std::nullopt, QStringLiteral("vantrel")};
}

// Answers the windows' file dialog and records their problem boxes.
struct Desk {
    // The answer to the next file dialog; a test sets it before it clicks an export button. While
    // it is empty the dialog counts as cancelled.
    QString nextFileName;
    // The file names the windows suggested, in the order of asking. A name is added before the
    // answer is given, so a cancelled dialog leaves its name here too.
    QStringList asked;
    // Title and text of each problem box, in order. Nothing is displayed, so a failing export or
    // read cannot block a test on a modal box.
    QList<std::pair<QString, QString>> problems;

    // Both functions capture this Desk by address, so it has to outlive the window that holds them
    // and must not be copied or moved in between. The tests declare the desk before the window, so
    // that it is destroyed after it.
    ui::RecordsSeams seams()
    {
        ui::RecordsSeams s;
        s.askSaveFileName = [this](QWidget*, const QString&, const QString& suggested) {
            asked.append(suggested);
            return nextFileName;
        };
        s.showProblem = [this](QWidget*, const QString& title, const QString& text) {
            problems.append({title, text});
        };
        return s;
    }
};

// Gives nothing when the file cannot be opened, so callers check the result before they use the
// rows. The file is opened without text mode, so the reader gets the bytes as they were written,
// line ends included.
std::optional<QList<QStringList>> readCsvFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return test::readCsv(file.readAll());
}

// Looks through all descendants by object name and returns null when the name is absent or belongs
// to another type. Callers that use the result at once therefore depend on the object names of the
// windows staying as they are.
template <typename W> W* child(QWidget& window, const char* name)
{
    return window.findChild<W*>(QString::fromLatin1(name));
}

// Each page's PageId, the request that polls it and its decoder.
struct PageSample {
    std::int16_t pageId;
    PageTexts texts;
};

// Runs the real decoder on the sample reply that fits the page, so the texts used here have the
// boxes and the order that the decoder gives them.
PageTexts decodedSample(std::int16_t pageId)
{
    switch (pageId) {
    case 1:
        return decodeBasicParameters(samples::sampleReply('B'));
    case 2:
    case 3:
    case 4:
        // The three harmonics pages differ in the letter and in a number counted from 0. Page 2
        // gives 'C' and 0, page 3 gives 'D' and 1, page 4 gives 'E' and 2.
        return decodeHarmonics(samples::sampleReply(static_cast<CommandLetter>('C' + pageId - 2)),
                               pageId - 2);
    case 5:
        return decodeDistortion(samples::sampleReply('F'));
    case 6:
        return decodeEnergy(samples::sampleReply('G'));
    case 8:
        return decodeHarmonicPower(samples::sampleReply('I'));
    // A page without a case here yields no boxes. eachDecodedBoxIsAColumnOfItsPage requires a
    // non-empty result, so such a page in the catalogue fails there instead of passing with
    // nothing compared.
    default:
        return {};
    }
}

// Makes one row for each page of the catalogue, so a page added there is tested without a change
// here. The id travels as an int because the tests fetch it under exactly that type; they cast it
// back to 16 bits for each call.
void addPageRows()
{
    QTest::addColumn<int>("pageId");
    for (const catalogue::Page& page : catalogue::kPages)
        QTest::addRow("%s", page.title) << static_cast<int>(page.pageId);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase before the
// others, and calls a slot ending in _data first to fill the table for its namesake. The tests
// share the settings file and the folder of m_databases; those that need a database ask for a
// fresh one, and those that read the board identity store their own starting value.
class RecordsWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void theBoardIdentityIsKeptInTheSettingsFileAsTyped();
    void cancellingTheBoardIdentityChangesNothing();

    void theJournalWindowListsTheEntriesNewestFirst();
    void theJournalWindowFiltersByComEntryBoardAndDates();
    void theJournalWindowShowsNewEntriesWhileOpen();
    void theJournalWindowExportsTheEntriesItShows();
    void theJournalWindowSaysWhenTheJournalCannotBeRead();
    void theJournalWindowMarksARequestThatDidNotTakeEffect_data();
    void theJournalWindowMarksARequestThatDidNotTakeEffect();
    void theJournalWindowShowsWhatMattersWithoutScrolling();
    void theJournalWindowKeepsTheChosenEntryAndCopiesItsDetails();
    void theJournalWindowsDatesAreLocalDays_data();
    void theJournalWindowsDatesAreLocalDays();
    void theStatusLinesSayHowTheCopyAndTheCheckStand_data();
    void theStatusLinesSayHowTheCopyAndTheCheckStand();
    void theJournalWindowShowsTheChecksResult();

    void theExportWindowListsEachRecordingsPages();
    void theExportWindowWritesTheChosenPageWithItsCaptions();
    void theExportWindowSaysWhenTheFileCannotBeWritten();

    void eachPagesColumnsAreItsBoxesUnderTheirAccessibleNames_data();
    void eachPagesColumnsAreItsBoxesUnderTheirAccessibleNames();
    void eachDecodedBoxIsAColumnOfItsPage_data();
    void eachDecodedBoxIsAColumnOfItsPage();

private:
    // Set up once in initTestCase. Besides the databases its folder holds the settings file, the
    // exported CSV files and the plain files that stand in the way of a path.
    TestDatabases m_databases;
};

void RecordsWindowsTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error, false), qPrintable(error));
    // A zone far from UTC (+05:45, no tz database needed), so that a time or a day taken in UTC
    // instead of local shows.
    qputenv("TZ", "<+0545>-05:45");
    // Makes the C library take up the changed variable. In this notation the sign is reversed: the
    // offset is what must be added to local time to get UTC, so -05:45 is a zone east of
    // Greenwich.
    tzset();
    // Shows that Qt has taken up the zone as well: 5 * 3600 + 45 * 60 = 20700 seconds. Without
    // this the tests of local days could fail for a reason that is hard to see.
    QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 5 * 3600 + 45 * 60);
}

// ---- Board Identity ------------------------------------------------------------------------

void RecordsWindowsTest::theBoardIdentityIsKeptInTheSettingsFileAsTyped()
{
    // A known earlier value shows two things: the dialog starts from what is stored, and pressing
    // OK replaces it.
    storeBoardIdentity(QStringLiteral("old label"));
    ui::BoardIdentityDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("BoardIdentity"));
    QCOMPARE(dialog.accessibleDescription(), QStringLiteral("BoardIdentity"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Board Identity"));
    QLineEdit* edit = child<QLineEdit>(dialog, "BoardIdentityText");
    QVERIFY(edit);
    QCOMPARE(edit->accessibleDescription(), QStringLiteral("BoardIdentityText"));
    QCOMPARE(edit->text(), QStringLiteral("old label"));

    // The spy is in place before any typing, so the single signal expected below also proves that
    // the keystrokes themselves emit nothing.
    QSignalSpy changed(&dialog, &ui::BoardIdentityDialog::boardIdentityChanged);
    edit->clear();
    // The text is chosen for what storage could damage: a slash, a comma, quotes, a letter outside
    // Latin-1 and a space at the end. A dialog that trimmed its text would fail on that last
    // space.
    QTest::keyClicks(edit, QStringLiteral("SN 0042/"));
    edit->insert(QString::fromUtf8("β")); // QTest types Latin-1 only
    QTest::keyClicks(edit, QStringLiteral(", rev \"C\" "));
    child<QDialogButtonBox>(dialog, "BoardIdentityButtons")->button(QDialogButtonBox::Ok)->click();

    const QString typed = QString::fromUtf8("SN 0042/β, rev \"C\" ");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toString(), typed);
    QCOMPARE(storedBoardIdentity(), typed);
    // Opens the file by its path to pin down where the value is kept and under which key. A
    // different file name or key would lose the label of existing installations even if the dialog
    // still agreed with itself.
    QSettings file(m_databases.folder() + QStringLiteral("/config/vantrel/vantrel.conf"),
                   QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("board/identity")).toString(), typed);

    // A dialog made after the change has to start with the new text, not with one remembered from
    // before.
    ui::BoardIdentityDialog again;
    QCOMPARE(child<QLineEdit>(again, "BoardIdentityText")->text(), typed);
}

void RecordsWindowsTest::cancellingTheBoardIdentityChangesNothing()
{
    storeBoardIdentity(QStringLiteral("kept"));
    ui::BoardIdentityDialog dialog;
    QSignalSpy changed(&dialog, &ui::BoardIdentityDialog::boardIdentityChanged);
    QLineEdit* edit = child<QLineEdit>(dialog, "BoardIdentityText");
    // The text is really changed before Cancel is clicked. Otherwise the last check would hold
    // even for a dialog that stored its text when rejected.
    QTest::keyClicks(edit, QStringLiteral(" and more"));
    child<QDialogButtonBox>(dialog, "BoardIdentityButtons")
        ->button(QDialogButtonBox::Cancel)
        ->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(changed.isEmpty());
    QCOMPARE(storedBoardIdentity(), QStringLiteral("kept"));
}

// ---- Calibration Journal -------------------------------------------------------------------

void RecordsWindowsTest::theJournalWindowListsTheEntriesNewestFirst()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    test::JournalWriter gate(journal);
    QString problem;
    // As MeterLink settles them: each written before the reply to the one before it.
    for (const char* typed : {"100", "200", "300"}) {
        QVERIFY(gate.admit(
            test::pulseConstantRequest(QStringLiteral("COM1"), QString::fromLatin1(typed)),
            problem));
        // The first request has no predecessor to settle. When "200" is admitted the outcome goes
        // to "100", and when "300" is admitted it goes to "200". The rows expected below hold
        // because settling closes the oldest open entry first.
        if (qstrcmp(typed, "100") != 0)
            gate.settle(ExchangeOutcome::Superseded, {});
    }
    // By now only "300" is open, so the time-out belongs to the newest entry and has to appear in
    // the top row.
    gate.settle(ExchangeOutcome::Timeout, {});

    Desk desk;
    // The entries are all written before the records are set up over the same file, so this test
    // covers reading an existing journal; theJournalWindowShowsNewEntriesWhileOpen covers entries
    // that arrive later.
    Records records(setupOf(database));
    ui::CalibrationJournalWindow window(records, desk.seams());
    QCOMPARE(window.objectName(), QStringLiteral("CalibrationJournal"));
    QCOMPARE(window.accessibleDescription(), QStringLiteral("CalibrationJournal"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Calibration Journal"));
    QCOMPARE(child<QPushButton>(window, "JournalExport")->text(), QStringLiteral("Export CSV..."));
    window.show();

    QTableView* table = child<QTableView>(window, "JournalTable");
    QVERIFY(table);
    QAbstractItemModel* model = table->model();
    QTRY_COMPARE(model->rowCount(), 3);
    // Reads the text through the model as the table displays it, so the wording of the outcomes is
    // checked too and not just the stored values.
    const auto cell = [&](int row, int column) {
        return model->data(model->index(row, column)).toString();
    };
    QCOMPARE(cell(0, JournalModel::TypedText), QStringLiteral("300"));
    QCOMPARE(cell(0, JournalModel::Outcome), QStringLiteral("FAILED: time-out"));
    QCOMPARE(cell(1, JournalModel::Outcome), QStringLiteral("superseded"));
    QCOMPARE(cell(2, JournalModel::TypedText), QStringLiteral("100"));
    QCOMPARE(cell(2, JournalModel::Outcome), QStringLiteral("superseded"));
    // No board identity was set on the writer; an entry without one is shown with these words
    // instead of an empty cell.
    QCOMPARE(cell(2, JournalModel::Board), QStringLiteral("not given"));
    // The newest is chosen on opening and its every field is in the details.
    QTRY_COMPARE(table->currentIndex().row(), 0);
    const QString details = window.details()->toPlainText();
    QVERIFY2(details.contains(QLatin1String("Frame (hex): FF 00 67 02")), qPrintable(details));
    QVERIFY2(details.contains(QLatin1String("Typed: 300")), qPrintable(details));
    QVERIFY(desk.problems.isEmpty());
}

void RecordsWindowsTest::theJournalWindowFiltersByComEntryBoardAndDates()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    test::JournalWriter gate(journal);
    QString problem;
    // The pairs are chosen so that each filter step gives a telling count. COM2 matches two
    // entries, COM2 with board B matches one, no COM entry with board B matches one, and no filter
    // matches all five. The last pair has no board, which brings "not given" into the list of
    // boards.
    const QList<std::pair<QString, QString>> made{{QStringLiteral("COM1"), QStringLiteral("A")},
                                                  {QStringLiteral("COM2"), QStringLiteral("A")},
                                                  {QStringLiteral("COM2"), QStringLiteral("B")},
                                                  {QString(), QStringLiteral("B")},
                                                  {QStringLiteral("COM6"), QString()}};
    for (const auto& [port, board] : made) {
        // The identity has to be set before the request is admitted, since the entry carries the
        // board that was current when it was written.
        gate.setBoardIdentity(board);
        QVERIFY(gate.admit(test::pulseConstantRequest(port), problem));
    }

    Desk desk;
    Records records(setupOf(database));
    ui::CalibrationJournalWindow window(records, desk.seams());
    // The spy is made before the window is shown, so that a refresh that comes early is not missed
    // and the wait does not run into its time-out.
    QSignalSpy refreshed(&window, &ui::CalibrationJournalWindow::refreshed);
    window.show();
    QVERIFY(refreshed.wait());
    JournalModel& journalModel = window.model();
    // Each change of the filter reads again; the rows are those of the page that arrives.
    const auto shownAfter = [&](const std::function<void()>& change) {
        // The wait tests its condition at once, so this works because a change of the filter has
        // already started the fetch when it returns. If the fetch never ends the result is -1,
        // which no expected count equals.
        change();
        if (!QTest::qWaitFor([&] { return !journalModel.isFetching(); }))
            return -1;
        return journalModel.rowCount();
    };
    QAbstractItemModel* model = child<QTableView>(window, "JournalTable")->model();
    // The refreshed signal alone is not taken as a sign that the rows are in; the count is
    // compared once no fetch is running.
    QTRY_VERIFY(!journalModel.isFetching());
    QCOMPARE(model->rowCount(), 5);

    QComboBox* port = child<QComboBox>(window, "JournalComEntry");
    QComboBox* board = child<QComboBox>(window, "JournalBoard");
    QCOMPARE(board->count(), 4); // All, A, B, not given
    // Must be greater than 0, because a missing text gives -1 and index 0 is the choice that shows
    // all boards.
    QVERIFY(board->findText(QStringLiteral("not given")) > 0);

    // The filters add up from step to step. COM2 leaves two entries, and choosing board B on top
    // of it leaves one. The step after that changes the port only, so it still runs with board B
    // and finds the fourth entry.
    QCOMPARE(shownAfter([&] { port->setCurrentIndex(port->findText(QStringLiteral("COM2"))); }), 2);
    QCOMPARE(shownAfter([&] { board->setCurrentIndex(board->findText(QStringLiteral("B"))); }), 1);
    QCOMPARE(
        shownAfter([&] { port->setCurrentIndex(port->findText(QStringLiteral("No COM entry"))); }),
        1);
    // An entry without a COM name can still be told apart by its device path, so this shows that
    // the right one was found and not merely one entry.
    QCOMPARE(window.model().entry(0).devicePath, QStringLiteral("/dev/serial/by-id/usb-board"));
    // Index 0 lifts a filter. Both are lifted in one step, which starts two reads. The rows after
    // the first of them would be the two entries of board B, so a count of 5 shows that the result
    // of the second read is the one on display.
    QCOMPARE(shownAfter([&] {
                 port->setCurrentIndex(0);
                 board->setCurrentIndex(0);
             }),
             5);

    // Dates: every entry was made today (local); a range that ends yesterday shows none.
    auto* untilOn = window.findChild<QWidget*>(QStringLiteral("JournalToOn"));
    auto* until = window.findChild<QDateEdit*>(QStringLiteral("JournalTo"));
    QVERIFY(untilOn && until);
    // Not applied while unticked.
    QCOMPARE(shownAfter([&] { until->setDate(QDate::currentDate().addDays(-1)); }), 5);
    // Ticking the box brings the date into force without touching the date itself, and all five
    // entries vanish. Moving the end to today brings them back, because the last day of the range
    // counts as a whole.
    QCOMPARE(shownAfter([&] { QTest::mouseClick(untilOn, Qt::LeftButton); }), 0);
    QCOMPARE(shownAfter([&] { until->setDate(QDate::currentDate()); }), 5);
}

void RecordsWindowsTest::theJournalWindowShowsNewEntriesWhileOpen()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Records records(setupOf(database));
    Desk desk;
    ui::CalibrationJournalWindow window(records, desk.seams());
    QSignalSpy refreshed(&window, &ui::CalibrationJournalWindow::refreshed);
    window.show();
    QVERIFY(refreshed.wait());
    QAbstractItemModel* model = child<QTableView>(window, "JournalTable")->model();
    QTRY_VERIFY(!window.model().isFetching());
    // An empty journal is a normal state: the window shows no rows, and the test then sees the
    // first one arrive.
    QCOMPARE(model->rowCount(), 0);

    // Written by the program's own records, as a send point writes them.
    std::optional<qint64> id;
    // The entry is written elsewhere and its id comes back later through the callback, while the
    // event loop runs. The id is therefore empty when this call returns and must not be used until
    // it has been waited for.
    records.record(test::pulseConstantRequest(), {}, this,
                   [&](std::optional<qint64> entryId, const QString&) { id = entryId; });
    // The test never tells the window to read again; the row has to come from the window following
    // the records. Row and id may arrive in either order, so each is waited for separately.
    QTRY_COMPARE(model->rowCount(), 1);
    QTRY_VERIFY(id.has_value());
    // Settling needs the id of the entry. The row is already on display with no reply yet, so this
    // checks that a later change to an entry reaches the window, and not just new entries.
    records.settle(*id, QStringLiteral("OK"), QByteArray::fromHex("ff0068009ae0"));
    QTRY_COMPARE(model->data(model->index(0, JournalModel::Outcome)).toString(),
                 QStringLiteral("OK"));
}

void RecordsWindowsTest::theJournalWindowExportsTheEntriesItShows()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    test::JournalWriter gate(journal);
    QString problem;
    for (const char* port : {"COM1", "COM2", "COM2"})
        QVERIFY(gate.admit(test::pulseConstantRequest(QString::fromLatin1(port)), problem));

    Desk desk;
    Records records(setupOf(database));
    ui::CalibrationJournalWindow window(records, desk.seams());
    QSignalSpy refreshed(&window, &ui::CalibrationJournalWindow::refreshed);
    window.show();
    QVERIFY(refreshed.wait());
    QComboBox* port = child<QComboBox>(window, "JournalComEntry");
    // Two of the three entries remain under this filter. The export has to follow it, so the file
    // must hold fewer entries than the journal.
    port->setCurrentIndex(port->findText(QStringLiteral("COM2")));
    QTRY_VERIFY(!window.model().isFetching());

    // The name has to be set before the click, because the window asks for it while the click is
    // being handled.
    desk.nextFileName = m_databases.folder() + QStringLiteral("/journal.csv");
    QSignalSpy exported(&window, &ui::CalibrationJournalWindow::exported);
    child<QPushButton>(window, "JournalExport")->click();
    QVERIFY(exported.wait());
    QCOMPARE(desk.asked, QStringList{QStringLiteral("calibration-journal.csv")});
    QVERIFY(desk.problems.isEmpty());
    const auto rows = readCsvFile(desk.nextFileName);
    QVERIFY(rows);
    // One header line and the two entries of COM2; the entry of COM1 would make it four.
    QCOMPARE(rows->size(), 3);
    QCOMPARE(rows->at(0), journalCsvHeader());
    // The column is looked up by its name, so the test goes on working when columns are added or
    // moved.
    const qsizetype comEntry = journalCsvHeader().indexOf(QStringLiteral("com_entry"));
    QCOMPARE(rows->at(1).at(comEntry), QStringLiteral("COM2"));
    QCOMPARE(rows->at(2).at(comEntry), QStringLiteral("COM2"));

    // Cancelled: no file.
    desk.nextFileName.clear();
    // The file from the export above is removed first. Otherwise the last check would find that
    // one and say nothing about the cancelled dialog.
    QFile::remove(m_databases.folder() + QStringLiteral("/journal.csv"));
    child<QPushButton>(window, "JournalExport")->click();
    QVERIFY(!QFile::exists(m_databases.folder() + QStringLiteral("/journal.csv")));
}

void RecordsWindowsTest::theJournalWindowSaysWhenTheJournalCannotBeRead()
{
    // A plain file is used where a folder is needed, so the database below it can be neither
    // opened nor created. This fails for every user, whereas a folder without write permission
    // would not stop a privileged one.
    QFile plain(m_databases.folder() + QStringLiteral("/plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    Records records({Location::sqliteFile(plain.fileName() + QStringLiteral("/vantrel.sqlite")),
                     std::nullopt, QStringLiteral("vantrel")});
    Desk desk;
    ui::CalibrationJournalWindow window(records, desk.seams());
    window.show();
    // The failure comes from the reading thread, so it is waited for. One box is expected, not one
    // for each part of the window that wanted data.
    QTRY_COMPARE(desk.problems.size(), 1);
    QCOMPARE(desk.problems[0].first, QStringLiteral("Calibration Journal"));
    // Only the start of the text is fixed. What follows is the cause of the failure, which is not
    // compared here.
    QVERIFY2(desk.problems[0].second.startsWith(QLatin1String("The records could not be read.")),
             qPrintable(desk.problems[0].second));
}

void RecordsWindowsTest::theJournalWindowMarksARequestThatDidNotTakeEffect_data()
{
    // The columns are the stored outcome, the text the cell shows and whether the cell is marked.
    // "superseded" and "unknown" stay unmarked because neither says that the request failed. The
    // plain literals in the rows are turned into QString by Qt Test, so the columns must have that
    // type.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("marked");
    QTest::newRow("ok") << "OK"
                        << "OK" << false;
    QTest::newRow("time-out") << "time-out"
                              << "FAILED: time-out" << true;
    QTest::newRow("error") << "error"
                           << "FAILED: error" << true;
    QTest::newRow("not sent") << "not sent"
                              << "NOT SENT" << true;
    QTest::newRow("superseded") << "superseded"
                                << "superseded" << false;
    QTest::newRow("unknown") << "unknown"
                             << "unknown" << false;
}

void RecordsWindowsTest::theJournalWindowMarksARequestThatDidNotTakeEffect()
{
    QFETCH(QString, outcome);
    QFETCH(QString, shown);
    QFETCH(bool, marked);
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Records records(setupOf(database));
    std::optional<qint64> id;
    records.record(test::pulseConstantRequest(), {}, this,
                   [&](std::optional<qint64> entryId, const QString&) { id = entryId; });
    QTRY_VERIFY(id.has_value());
    // The settling may still be under way when the window is built, so the test waits for the
    // expected text in the cell and not just for a row.
    records.settle(*id, outcome, {});

    Desk desk;
    ui::CalibrationJournalWindow window(records, desk.seams());
    window.show();
    QTableView* table = window.table();
    QAbstractItemModel* model = table->model();
    QTRY_COMPARE(model->data(model->index(0, JournalModel::Outcome)).toString(), shown);
    const QModelIndex cell = model->index(0, JournalModel::Outcome);
    // The role is what the model says about the entry; the pixels below are what the delegate
    // makes of it. Checking both tells a wrong classification from a wrong drawing.
    QCOMPARE(model->data(cell, JournalModel::FailedRole).toBool(), marked);
    // The colour as drawn: a corner of the cell, away from its text. The row is not the chosen
    // one here, so the selection's highlight is not what is seen.
    table->clearSelection();
    // Dropping the selection is not enough, since the window chooses the newest entry by itself
    // and the table would keep it as its current cell. The background is compared by exact colour,
    // so nothing else may be painted over it.
    table->setCurrentIndex({});
    const QRect rect = table->visualRect(cell);
    QVERIFY(!rect.isEmpty());
    // The picture is read at widget coordinates, which agree with its pixels at a device pixel
    // ratio of 1.
    const QImage drawn = table->viewport()->grab().toImage();
    const QColor corner = drawn.pixelColor(rect.topLeft() + QPoint(2, 2));
    // Compares two truth values, so the test also fails when an outcome that needs no mark is
    // painted in the failure colour.
    QCOMPARE(corner == ui::OutcomeDelegate::failedBackground(), marked);
    // The time cell of the same row must keep its usual background whatever the outcome: the mark
    // belongs to the outcome cell, not to the row.
    const QColor otherCorner = drawn.pixelColor(
        table->visualRect(model->index(0, JournalModel::Time)).topLeft() + QPoint(2, 2));
    QVERIFY(otherCorner != ui::OutcomeDelegate::failedBackground());
}

void RecordsWindowsTest::theJournalWindowShowsWhatMattersWithoutScrolling()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    test::JournalWriter gate(journal);
    // A long label, as it has to fit into the board column together with the long texts of the
    // request below.
    gate.setBoardIdentity(QStringLiteral("SN-2026-000417"));
    QString problem;
    // The longest parameters a calibration window writes, and more entries than fit.
    GatedRequest request = test::pulseConstantRequest(QStringLiteral("COM6"));
    request.source = QStringLiteral("Current / Voltage Calibration");
    request.parameters = QStringLiteral("phase C, region 100%, channel voltage");
    request.typedText = QStringLiteral("231.5");
    // The 40 entries are settled as time-outs, so the outcome column is tested with the long text
    // "FAILED: time-out". They also overfill the view from top to bottom, so the vertical scroll
    // bar takes its share of the width.
    for (int i = 0; i < 40; ++i) {
        QVERIFY(gate.admit(request, problem));
        gate.settle(ExchangeOutcome::Timeout, {});
    }
    // A different typed text makes the top row recognisable: if the list were sorted the other way
    // or scrolled down, another text would stand there.
    request.typedText = QStringLiteral("newest");
    QVERIFY(gate.admit(request, problem));
    gate.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0068009ae0"));

    Desk desk;
    Records records(setupOf(database));
    ui::CalibrationJournalWindow window(records, desk.seams());
    window.show();
    QTableView* table = window.table();
    QTRY_COMPARE(table->model()->rowCount(), 41);
    QTRY_COMPARE(table->currentIndex().row(), 0);
    QHeaderView* head = table->horizontalHeader();
    // One bench: no host column.
    QVERIFY(table->isColumnHidden(JournalModel::Host));
    int used = 0;
    for (int column = 0; column < JournalModel::ColumnCount; ++column) {
        // A hidden column has no width and no rectangle on screen, so the checks below would be
        // meaningless for it.
        if (table->isColumnHidden(column))
            continue;
        const QString caption = table->model()->headerData(column, Qt::Horizontal).toString();
        // No header cut: each is at least as wide as its caption needs.
        QVERIFY2(head->sectionSize(column) >= head->sectionSizeHint(column), qPrintable(caption));
        used += head->sectionSize(column);
        // Every column in view without scrolling, the outcome included.
        const QRect shown = table->visualRect(table->model()->index(0, column));
        // Row 0 stands for the whole column. A column that is partly cut off at the right edge
        // fails here, and the message names its caption.
        QVERIFY2(table->viewport()->rect().contains(shown), qPrintable(caption));
    }
    // The widths of the visible columns are added up as well, so that the table as a whole is
    // known to fit, which is what keeps the horizontal scroll bar away.
    QVERIFY(used <= table->viewport()->width());
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    // The newest entry in view and chosen.
    QCOMPARE(table->verticalScrollBar()->value(), 0);
    QCOMPARE(table->model()->data(table->model()->index(0, JournalModel::TypedText)).toString(),
             QStringLiteral("newest"));
    // Cells that fit are shown whole.
    for (int column :
         {int(JournalModel::Time), int(JournalModel::Board), int(JournalModel::ComEntry),
          int(JournalModel::Source), int(JournalModel::Parameters), int(JournalModel::TypedText),
          int(JournalModel::Outcome)}) {
        // Row 1 is taken and not row 0, since it is one of the 40 entries with the long texts:
        // "231.5" typed and "FAILED: time-out" as the outcome. The top row has the shorter "OK".
        const QString text = table->model()->data(table->model()->index(1, column)).toString();
        // The width of the text alone is a lower limit; the margins of the cell come on top of it.
        // A column narrower than this would certainly show an ellipsis.
        QVERIFY2(head->sectionSize(column) >= table->fontMetrics().horizontalAdvance(text),
                 qPrintable(text));
    }
}

void RecordsWindowsTest::theJournalWindowKeepsTheChosenEntryAndCopiesItsDetails()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Records records(setupOf(database));
    // Writes one entry and waits until it is in the journal, so that entries made one after the
    // other have a certain order. The wait also keeps the local id alive for the callback that
    // fills it.
    const auto record = [&](const char* typed) {
        std::optional<qint64> id;
        records.record(test::pulseConstantRequest(QStringLiteral("COM2"), QLatin1String(typed)), {},
                       this, [&](std::optional<qint64> entryId, const QString&) { id = entryId; });
        // Gives -1 when no id arrives in time, and callers check for a result of at least 0.
        return QTest::qWaitFor([&] { return id.has_value(); }) ? *id : -1;
    };
    QVERIFY(record("111") >= 0);
    QVERIFY(record("222") >= 0);

    Desk desk;
    ui::CalibrationJournalWindow window(records, desk.seams());
    window.show();
    QTableView* table = window.table();
    QTRY_COMPARE(table->model()->rowCount(), 2);
    QTRY_COMPARE(table->currentIndex().row(), 0);
    QVERIFY(window.details()->toPlainText().contains(QLatin1String("Typed: 222")));

    // The older one chosen; a new entry arrives and the list is read again: the choice stays.
    table->setCurrentIndex(table->model()->index(1, 0));
    // The details follow the choice at once, with no waiting: the entry is already loaded, so
    // nothing has to be read for it.
    QVERIFY(window.details()->toPlainText().contains(QLatin1String("Typed: 111")));
    QVERIFY(record("333") >= 0);
    QTRY_COMPARE(table->model()->rowCount(), 3);
    // The new entry takes row 0 and pushes the chosen one from row 1 to row 2. The choice has to
    // follow the entry, not the row number; a window that kept the number would now show "222".
    QTRY_COMPARE(table->currentIndex().row(), 2);
    QVERIFY(window.details()->toPlainText().contains(QLatin1String("Typed: 111")));

    auto* copy = child<QPushButton>(window, "JournalCopyDetails");
    QVERIFY(copy && copy->isEnabled());
    // Emptied first, so that text left over from earlier cannot be mistaken for the copy.
    QGuiApplication::clipboard()->clear();
    copy->click();
    const QString copied = QGuiApplication::clipboard()->text();
    // Row 2 is the chosen entry with "111". The copied text has to be exactly what
    // journalDetailsText makes of it, and the two checks after this make sure that the text has
    // the frame and the device in it.
    QCOMPARE(copied, journalDetailsText(window.model().entry(2)));
    QVERIFY(copied.contains(QLatin1String("Frame (hex): FF 00 67 02")));
    QVERIFY(copied.contains(QLatin1String("Device: /dev/ttyS0")));
}

void RecordsWindowsTest::theJournalWindowsDatesAreLocalDays_data()
{
    // The last two columns are the limits expected in UTC. The lower one is the start of the first
    // day and the upper one the start of the day after the last, so the last day is wholly inside
    // the range.
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("until");
    QTest::addColumn<qint64>("fromUtcMs");
    QTest::addColumn<qint64>("untilUtcMs");
    // Local midnight at +05:45 is 18:15 UTC the day before.
    QTest::newRow("one day") << QDate(2026, 12, 16) << QDate(2026, 12, 16)
                             << qint64(1797358500000)  // 2026-12-15T18:15:00Z
                             << qint64(1797444900000); // 2026-12-16T18:15:00Z
    // Two local days, so the limits lie 172,800,000 ms apart, across the change of the year. The
    // single day above gives 86,400,000 ms.
    QTest::newRow("new year") << QDate(2026, 12, 31) << QDate(2027, 1, 1)
                              << qint64(1798654500000)  // 2026-12-30T18:15:00Z
                              << qint64(1798827300000); // 2027-01-01T18:15:00Z
}

void RecordsWindowsTest::theJournalWindowsDatesAreLocalDays()
{
    QFETCH(QDate, from);
    QFETCH(QDate, until);
    QFETCH(qint64, fromUtcMs);
    QFETCH(qint64, untilUtcMs);
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Records records(setupOf(database));
    Desk desk;
    ui::CalibrationJournalWindow window(records, desk.seams());
    // The window is never shown here: the filter is worked out from the state of its boxes, so no
    // journal has to be read to test it.
    child<QDateEdit>(window, "JournalFrom")->setDate(from);
    child<QDateEdit>(window, "JournalTo")->setDate(until);
    // Setting a date alone sets no limit. Each limit stays empty until its box is ticked, which is
    // why the dates are set first and the boxes ticked afterwards.
    QVERIFY(!window.currentFilter().fromUtcMs && !window.currentFilter().untilUtcMs);
    child<QCheckBox>(window, "JournalFromOn")->setChecked(true);
    child<QCheckBox>(window, "JournalToOn")->setChecked(true);
    // Compared as optional values, so a limit that is still missing counts as a difference instead
    // of being read while empty.
    QCOMPARE(window.currentFilter().fromUtcMs, std::optional<qint64>(fromUtcMs));
    QCOMPARE(window.currentFilter().untilUtcMs, std::optional<qint64>(untilUtcMs));
}

// Lets the two types travel in columns of a test table. The declarations must stand outside any
// function and before the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(vantrel::records::CopyStatus)
Q_DECLARE_METATYPE(std::optional<vantrel::records::VerifyReport>)

void RecordsWindowsTest::theStatusLinesSayHowTheCopyAndTheCheckStand_data()
{
    QTest::addColumn<CopyStatus>("copy");
    QTest::addColumn<std::optional<VerifyReport>>("check");
    QTest::addColumn<QString>("copyLine");
    QTest::addColumn<QString>("ownerLine");
    QTest::addColumn<QString>("checkLine");

    // Today at 14:02 local time, as the status bar shows times.
    const qint64 at1402 = QDateTime(QDate::currentDate(), QTime(14, 2)).toMSecsSinceEpoch();
    // The untouched value stands for a bench without a workshop database; the states after it are
    // built up from there or from allCopied, each setting only what it needs.
    CopyStatus none;
    CopyStatus allCopied;
    allCopied.configured = true;
    allCopied.reachable = true;
    // 1234 entries make the thousands separator visible in the line: "1,234 entries". The state
    // called down has exactly one, which tests the singular "1 entry".
    CopyStatus waiting = allCopied;
    waiting.pendingEntries = 1234;
    waiting.oldestPendingUtcMs = at1402;
    // Starts from an empty status and not from allCopied, so reachable is not set. The time since
    // when the workshop has been silent is what adds the second half of the sentence.
    CopyStatus down;
    down.configured = true;
    down.pendingEntries = 1;
    down.oldestPendingUtcMs = at1402;
    down.unreachableSinceUtcMs = at1402;
    CopyStatus owner = allCopied;
    owner.asOwner = true;

    // The figures differ on purpose. The line has to say "1,234 entries", the entry count of the
    // chain, and not 2,470, which is the number of rows checked: a journal has more rows than
    // entries.
    VerifyReport intact;
    intact.chains.append({QStringLiteral("db"), 2470, 1234, 2470, QStringLiteral("ab")});
    intact.rowsChecked = 2470;
    // Keeps the same figures as the intact report and adds a finding. A finding takes precedence,
    // so the line gives its text and no longer the count or the time.
    VerifyReport changed = intact;
    changed.finding = ChainFinding{ChainProblem::FieldChanged,
                                   {},
                                   QStringLiteral("typed_text"),
                                   QStringLiteral("entry 17 (seq 33) does not match its hash")};
    // A check that could not read the journal says nothing about its content. The line therefore
    // reads "not checked" with the cause, and neither "intact" nor "changed".
    VerifyReport unreadable;
    unreadable.readable = false;
    unreadable.fault.cause = QStringLiteral("database is locked");

    // No warning is an empty text; QString compares null and empty as equal, so either would do.
    const QString noOwner;
    QTest::newRow("no workshop, not checked yet")
        << none << std::optional<VerifyReport>()
        << "No workshop database is configured: the journal is this bench's file alone." << noOwner
        << "Journal not checked yet.";
    QTest::newRow("all copied, intact")
        << allCopied << std::optional(intact) << "Every entry is in the workshop database."
        << noOwner << "Journal intact: 1,234 entries, checked 14:02";
    QTest::newRow("copying, changed")
        << waiting << std::optional(changed)
        << "1,234 entries not yet in the workshop database (the oldest from 14:02)." << noOwner
        << "Journal changed: entry 17 (seq 33) does not match its hash";
    QTest::newRow("the workshop down, unreadable")
        << down << std::optional(unreadable)
        << "1 entry not yet in the workshop database (the oldest from 14:02); the workshop "
           "database has not answered since 14:02. They stay in this bench's file and are "
           "copied once it answers."
        << noOwner << "Journal not checked: database is locked";
    // Being connected as the owner leaves the line about the copy as it was; the warning is a line
    // of its own, so the two can be judged separately.
    QTest::newRow("connected as the owner")
        << owner << std::optional(intact) << "Every entry is in the workshop database."
        << QString::fromUtf8(ui::recordstext::kAsOwner)
        << "Journal intact: 1,234 entries, checked 14:02";
}

void RecordsWindowsTest::theStatusLinesSayHowTheCopyAndTheCheckStand()
{
    QFETCH(CopyStatus, copy);
    QFETCH(std::optional<VerifyReport>, check);
    QFETCH(QString, copyLine);
    QFETCH(QString, ownerLine);
    QFETCH(QString, checkLine);
    const qint64 at1402 = QDateTime(QDate::currentDate(), QTime(14, 2)).toMSecsSinceEpoch();
    QCOMPARE(ui::copyStatusText(copy), copyLine);
    QCOMPARE(ui::ownerWarningText(copy), ownerLine);
    // A missing report is passed as a null pointer and means that no check has been made yet. The
    // address of the value inside the optional stays valid for the whole call.
    QCOMPARE(ui::verifyStatusText(check ? &*check : nullptr, at1402), checkLine);
}

void RecordsWindowsTest::theJournalWindowShowsTheChecksResult()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    test::JournalWriter gate(journal);
    QString problem;
    QVERIFY(gate.admit(test::pulseConstantRequest(), problem));
    // The entry stays in the journal after this, as the check further down counts "1 entry".
    gate.abandon();

    Records records(setupOf(database));
    Desk desk;
    ui::CalibrationJournalWindow window(records, desk.seams());
    window.show();
    // Read directly after showing, without waiting: the lines have their text from the start and
    // are not blank until the first answer arrives.
    QCOMPARE(window.copyLine()->text(),
             QStringLiteral("No workshop database is configured: the journal is this bench's "
                            "file alone."));
    QVERIFY(!window.ownerLine()->isVisible());
    QCOMPARE(window.verifyLine()->text(), QStringLiteral("Journal not checked yet."));

    // The spy listens to the records and not to the window. The wait ends only after the signal
    // has been delivered and control is back in the event loop, so the window has had its turn by
    // the time its line is read.
    QSignalSpy verified(&records, &Records::verified);
    child<QPushButton>(window, "JournalCheck")->click();
    QVERIFY(verified.wait());
    QVERIFY2(
        window.verifyLine()->text().startsWith(QStringLiteral("Journal intact: 1 entry, checked ")),
        qPrintable(window.verifyLine()->text()));
    // An intact journal is shown in the ordinary style. The coloured style is kept for the changed
    // journal below, so that it stands out.
    QCOMPARE(window.verifyLine()->styleSheet(), QString());

    // Another program changes the entry behind the journal's back.
    QCOMPARE(test::execute(database, QStringLiteral("DROP TRIGGER journal_entries_no_update")),
             QString());
    // The trigger that was dropped just before would otherwise stand in the way of this update.
    // The typed text changes while the stored hash stays as it was, which is the mismatch the next
    // check has to find. An empty result means that the statement succeeded.
    QCOMPARE(test::execute(database, QStringLiteral("UPDATE journal_entries SET typed_text = '9'")),
             QString());
    child<QPushButton>(window, "JournalCheck")->click();
    // Waits for a further signal after this call, so the one from the first check does not satisfy
    // it.
    QVERIFY(verified.wait());
    QVERIFY2(window.verifyLine()->text().startsWith(QStringLiteral("Journal changed: ")),
             qPrintable(window.verifyLine()->text()));
    QVERIFY(window.verifyLine()->styleSheet().contains(QLatin1String("color")));
    QVERIFY(desk.problems.isEmpty());
}

// ---- Export Readings -----------------------------------------------------------------------

void RecordsWindowsTest::theExportWindowListsEachRecordingsPages()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    // Writes readings through the same journal, and so into the same file, that the window lists
    // afterwards.
    Recorder recorder(journal);
    QString problem;
    QVERIFY(recorder.start(
        {QStringLiteral("B-7"), QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")}, problem));
    for (int i = 0; i < 3; ++i) {
        // Polls at 05:04:00.0, 05:04:00.5 and 05:04:01.0 UTC. Fixed times make the cells below
        // predictable, and the half seconds show that the polls are counted one by one although
        // the table shows whole seconds.
        recorder.recordAt(1797397440000 + 500 * i, 1, ui::pageTitle(1),
                          ui::boxReadings(decodedSample(1)));
    }
    recorder.recordAt(1797397442000, 6, ui::pageTitle(6), ui::boxReadings(decodedSample(6)));
    // The recording is ended before the records are set up over the file, so the window lists a
    // finished recording.
    recorder.stop();

    Desk desk;
    Records records(setupOf(database));
    ui::ExportReadingsWindow window(records, desk.seams());
    QCOMPARE(window.objectName(), QStringLiteral("ExportReadings"));
    QCOMPARE(window.accessibleDescription(), QStringLiteral("ExportReadings"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Export Readings"));
    QSignalSpy refreshed(&window, &ui::ExportReadingsWindow::refreshed);
    window.show();
    QVERIFY(refreshed.wait());
    QTableWidget* table = child<QTableWidget>(window, "ReadingsTable");
    QCOMPARE(table->rowCount(), 2);
    const auto cell = [&](int row, int column) { return table->item(row, column)->text(); };
    // Times here are in UTC although the zone of the test is +05:45; in local time this cell would
    // read 10:49:02. The energy page was polled last, so it comes first: the list runs from newest
    // to oldest.
    QCOMPARE(cell(0, 0), QStringLiteral("2026-12-16 05:04:02"));
    QCOMPARE(cell(0, 2), QStringLiteral("Energy Cumulation"));
    QCOMPARE(cell(1, 0), QStringLiteral("2026-12-16 05:04:00"));
    QCOMPARE(cell(1, 1), QStringLiteral("2026-12-16 05:04:01"));
    QCOMPARE(cell(1, 2), QStringLiteral("Basic Parameters"));
    QCOMPARE(cell(1, 3), QStringLiteral("B-7"));
    QCOMPARE(cell(1, 4), QStringLiteral("COM1"));
    // The three polls of one page in one recording make a single row with their number, not three
    // rows.
    QCOMPARE(cell(1, 6), QStringLiteral("3"));
    // With two rows the window makes no choice by itself, so there is nothing to export yet. With
    // a single row it does choose, as theExportWindowWritesTheChosenPageWithItsCaptions shows.
    QVERIFY(!child<QPushButton>(window, "ReadingsExport")->isEnabled());
    table->selectRow(1);
    QVERIFY(child<QPushButton>(window, "ReadingsExport")->isEnabled());
}

void RecordsWindowsTest::theExportWindowWritesTheChosenPageWithItsCaptions()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    Recorder recorder(journal);
    QString problem;
    // Started without a board, a COM name or a device: none of them is needed to record or to
    // export.
    QVERIFY(recorder.start({}, problem));
    // Kept for the whole test, because the cells of the file are compared with these texts at the
    // end.
    const PageTexts decoded = decodedSample(1);
    for (int i = 0; i < 3; ++i)
        recorder.recordAt(1797397440000 + 500 * i, 1, ui::pageTitle(1), ui::boxReadings(decoded));
    recorder.stop();

    Desk desk;
    Records records(setupOf(database));
    ui::ExportReadingsWindow window(records, desk.seams());
    QSignalSpy refreshed(&window, &ui::ExportReadingsWindow::refreshed);
    window.show();
    QVERIFY(refreshed.wait());
    // The only page recorded is chosen already: nothing to click before exporting it.
    QCOMPARE(child<QTableWidget>(window, "ReadingsTable")->rowCount(), 1);
    QVERIFY(child<QPushButton>(window, "ReadingsExport")->isEnabled());
    desk.nextFileName = m_databases.folder() + QStringLiteral("/basic.csv");
    QSignalSpy exported(&window, &ui::ExportReadingsWindow::exported);
    child<QPushButton>(window, "ReadingsExport")->click();
    QVERIFY(exported.wait());
    QVERIFY(desk.problems.isEmpty());
    // The suggested name is made of the page title, with a hyphen for the space, and the time of
    // the first poll in UTC: 05:04:00 on 16 December 2026 gives 20261216-050400.
    QCOMPARE(desk.asked,
             QStringList{QStringLiteral("readings-Basic-Parameters-20261216-050400.csv")});

    const auto rows = readCsvFile(desk.nextFileName);
    QVERIFY(rows);
    QCOMPARE(rows->size(), 4);
    const QList<CsvColumn> columns = ui::readingColumns(1);
    // The time comes before the boxes, so the box at position c in columns stands at position c +
    // 1 in the file. The search below adds that 1.
    QStringList header{QStringLiteral("time_utc")};
    for (const CsvColumn& column : columns)
        header.append(column.header);
    QCOMPARE(rows->at(0), header);
    QCOMPARE(rows->at(0).at(1), QStringLiteral("Total Apparent(VA)"));
    QVERIFY(header.contains(QStringLiteral("Voltage(V) Phase A")));
    for (const BoxText& shown : decoded) {
        const QString box =
            QStringLiteral("Text10(%1)").arg(shown.index); // the basic page has Text10 only
        // Stays at -1 when no column belongs to the box. A box that is found gives at least 1, so
        // the check for more than 0 also rules out the time column.
        qsizetype at = -1;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (columns[c].box == box)
                at = c + 1;
        }
        QVERIFY2(at > 0, qPrintable(box));
        // The same decoded texts were recorded three times, so each of the three rows has to
        // repeat them. Row 0 is the header.
        for (int row = 1; row <= 3; ++row)
            QCOMPARE(rows->at(row).at(at), shown.text);
    }
    // The third poll was 1000 ms after the first. The file keeps milliseconds and names the zone
    // with a Z, which the table in the window does not.
    QCOMPARE(rows->at(3).at(0), QStringLiteral("2026-12-16T05:04:01.000Z"));
    QCOMPARE(child<QLabel>(window, "ReadingsStatus")->text(),
             QStringLiteral("3 polls written to %1").arg(desk.nextFileName));
}

void RecordsWindowsTest::theExportWindowSaysWhenTheFileCannotBeWritten()
{
    Database database(m_databases.fresh(QString::fromLatin1(test::kSqlite)));
    Journal journal(database, QStringLiteral("vantrel"));
    Recorder recorder(journal);
    QString problem;
    QVERIFY(recorder.start({}, problem));
    // Uses the variant that takes no time, since no time is compared in this test.
    recorder.record(1, ui::pageTitle(1), ui::boxReadings(decodedSample(1)));
    recorder.stop();

    Desk desk;
    Records records(setupOf(database));
    ui::ExportReadingsWindow window(records, desk.seams());
    QSignalSpy refreshed(&window, &ui::ExportReadingsWindow::refreshed);
    window.show();
    QVERIFY(refreshed.wait());
    child<QTableWidget>(window, "ReadingsTable")->selectRow(0);
    // As in the test of the unreadable journal, a plain file stands where the path needs a folder,
    // so creating the CSV file fails whatever the user's rights are.
    QFile plain(m_databases.folder() + QStringLiteral("/not-a-folder"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    desk.nextFileName = plain.fileName() + QStringLiteral("/basic.csv");
    QSignalSpy exported(&window, &ui::ExportReadingsWindow::exported);
    child<QPushButton>(window, "ReadingsExport")->click();
    // The signal also comes when the export failed, so it marks the end of the attempt and not its
    // success; the outcome is told by the problem box.
    QVERIFY(exported.wait());
    QCOMPARE(desk.problems.size(), 1);
    QCOMPARE(desk.problems[0].first, QStringLiteral("Export Readings"));
    QVERIFY2(desk.problems[0].second.startsWith(QLatin1String("The CSV file was not written.")),
             qPrintable(desk.problems[0].second));
}

// ---- the pages' columns --------------------------------------------------------------------

void RecordsWindowsTest::eachPagesColumnsAreItsBoxesUnderTheirAccessibleNames_data()
{
    addPageRows();
}

void RecordsWindowsTest::eachPagesColumnsAreItsBoxesUnderTheirAccessibleNames()
{
    QFETCH(int, pageId);
    // Declared before the pages that are built into it, so it is destroyed after them.
    QWidget pageArea;
    ui::Pages pages(&pageArea);
    pages.buildAll();
    const std::vector<forms::Control> controls =
        ui::pageControls(static_cast<std::int16_t>(pageId));
    // Must come before the first element is taken, as front() on an empty vector is undefined.
    QVERIFY(!controls.empty());
    const forms::Control& frameRow = controls.front(); // a page's controls start with its frame
    auto* frame = pageArea.findChild<QGroupBox*>(forms::controlName(frameRow.name, frameRow.index));
    QVERIFY(frame);

    // Gathered from the real widgets, so the columns are held against what is on the page and not
    // against a second list. A set is enough, because the order of the columns is not compared
    // here.
    std::set<QString> boxesOfFrame;
    for (const QLineEdit* box : frame->findChildren<QLineEdit*>())
        boxesOfFrame.insert(box->objectName());
    std::set<QString> columnBoxes;
    for (const CsvColumn& column : ui::readingColumns(static_cast<std::int16_t>(pageId))) {
        QVERIFY2(columnBoxes.insert(column.box).second, qPrintable(column.box)); // once each
        // Searched inside the frame of this page alone, so a column that names a box of another
        // page is not found and fails here.
        const auto* box = frame->findChild<QLineEdit*>(column.box);
        QVERIFY2(box, qPrintable(column.box));
        QCOMPARE(column.header, box->accessibleName());
    }
    // The loop above has shown that each column has a box. Equal sets add the other direction: a
    // box put on the page without a column in the export fails here.
    QCOMPARE(columnBoxes, boxesOfFrame);
    QCOMPARE(ui::pageTitle(static_cast<std::int16_t>(pageId)),
             QString::fromUtf8(catalogue::findPage(static_cast<std::int16_t>(pageId))->title));
}

void RecordsWindowsTest::eachDecodedBoxIsAColumnOfItsPage_data()
{
    addPageRows();
}

void RecordsWindowsTest::eachDecodedBoxIsAColumnOfItsPage()
{
    QFETCH(int, pageId);
    const PageTexts decoded = decodedSample(static_cast<std::int16_t>(pageId));
    // Without this an empty sample would pass the loop below without comparing a single text.
    QVERIFY(!decoded.empty());
    const QList<BoxReading> readings = ui::boxReadings(decoded);
    // Equal sizes have to be known before the loop, which reads both lists by the same index. It
    // also shows that no decoded box was dropped or added.
    QCOMPARE(readings.size(), static_cast<qsizetype>(decoded.size()));
    std::set<QString> decodedBoxes;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        QCOMPARE(readings[i].text, decoded[static_cast<std::size_t>(i)].text);
        decodedBoxes.insert(readings[i].box);
    }
    std::set<QString> columnBoxes;
    for (const CsvColumn& column : ui::readingColumns(static_cast<std::int16_t>(pageId)))
        columnBoxes.insert(column.box);
    // Works in both directions: a decoded box without a column would be lost from the export, and
    // a column that is never decoded would stay empty in it.
    QCOMPARE(decodedBoxes, columnBoxes);
}

// Supplies main() with the application object that the widgets need. The include after it brings
// in the generated code for the class, which has to be compiled here because the class is declared
// in this source file and not in a header.
QTEST_MAIN(RecordsWindowsTest)
#include "tst_recordswindows.moc"
