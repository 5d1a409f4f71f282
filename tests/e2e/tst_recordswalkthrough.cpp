// The records as a new user meets them: the real window, the real serial line, the simulated
// meter on a pseudo-terminal and the bench's own SQLite file in the data folder, with or without
// a workshop PostgreSQL database to copy it into. Type a board identity, calibrate, find the
// entry in the journal, record basic parameters, export them and read the CSV file back; then
// find the same in the workshop's copy.

#include "acquisition/decoders.h"
#include "acquisition/pagecatalogue.h"
#include "csvreader.h"
#include "fakeprompts.h"
#include "link/linetap.h"
#include "link/qserialportline.h"
#include "postgrescluster.h"
#include "records/boardidentity.h"
#include "records/chainverify.h"
#include "records/database.h"
#include "records/journalgate.h"
#include "records/journalquery.h"
#include "records/recordings.h"
#include "records/records.h"
#include "records/workshopcopy.h"
#include "records/workshopsetup.h"
#include "simulatedmeter.h"
#include "ui/mainwindow.h"
#include "ui/tools/records/readingcolumns.h"
#include "ui/toolsmenu.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace vantrel;
using vantrel::test::FakePrompts;
using vantrel::test::PostgresCluster;
using vantrel::test::SimulatedMeter;

namespace {

// A reply takes the 500 ms pause plus its line time; a poll at "0.5S" comes every 500 ms.
constexpr int kExchangeMs = 4000;
// The basic-parameters page.
constexpr std::int16_t kBasicPage = 1;

// How many polls to record: a short walk by default, VANTREL_WALKTHROUGH_POLLS=240 for the two
// minutes at "0.5S" a user would record.
int pollsToRecord()
{
    bool given = false;
    const int polls = qEnvironmentVariableIntValue("VANTREL_WALKTHROUGH_POLLS", &given);
    return given && polls > 0 ? polls : 6;
}

// "FF 00 62 ..." and "ff0062..." are the same bytes.
QString bare(QString hex)
{
    return hex.remove(QLatin1Char(' ')).toLower();
}

// Answers the next file dialog as a user would: puts `path` in as the file name and saves.
// QFileDialog::getSaveFileName runs its own event loop, so the answer is queued from its show.
class SaveDialogAnswer : public QObject {
public:
    explicit SaveDialogAnswer(QString path) : m_path(std::move(path))
    {
        qApp->installEventFilter(this);
    }
    ~SaveDialogAnswer() override { qApp->removeEventFilter(this); }
    SaveDialogAnswer(const SaveDialogAnswer&) = delete;
    SaveDialogAnswer& operator=(const SaveDialogAnswer&) = delete;

    int answered() const { return m_answered; }
    // The file name the dialog offered before it was answered.
    const QString& suggested() const { return m_suggested; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (dialog != nullptr && event->type() == QEvent::Show) {
            QPointer<QFileDialog> shown(dialog);
            QMetaObject::invokeMethod(
                this, [this, shown] { answer(shown.data()); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void answer(QFileDialog* dialog)
    {
        if (dialog == nullptr || !dialog->isVisible())
            return;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (name == nullptr || buttons == nullptr || buttons->buttons().isEmpty()) {
            dialog->reject();
            return;
        }
        m_suggested = name->text();
        // Chosen as if pasted: typed keys would go to the completer's popup as it opens.
        dialog->selectFile(m_path);
        if (name->text().isEmpty()) {
            dialog->reject();
            return;
        }
        // The accepting button of a save dialog: "Save".
        QAbstractButton* save = buttons->button(QDialogButtonBox::Save);
        if (save == nullptr)
            save = buttons->button(QDialogButtonBox::Open);
        if (save == nullptr) {
            dialog->reject();
            return;
        }
        ++m_answered;
        QTest::mouseClick(save, Qt::LeftButton);
    }

    QString m_path;
    QString m_suggested;
    int m_answered = 0;
};

struct Bench {
    SimulatedMeter meter;
    QSerialPortLine line;
    FakePrompts prompts;
    // The records as the program makes them, in the test's own data folder.
    records::Records journal{records::configuredRecords(QStringLiteral("vantrel"))};
    records::JournalGate gate{journal};
    std::unique_ptr<MainWindow> window;

    // The meter's log goes to its file only: a long walk would fill the test's output.
    Bench() : meter({QStringLiteral("--quiet")})
    {
        qputenv("VANTREL_COM1", meter.linkPath().toLocal8Bit());
        window = std::make_unique<MainWindow>(line, prompts, gate, &journal);
        journal.start();
    }
    ~Bench()
    {
        // The export and journal windows are the main window's children and go with it.
        window.reset();
    }
    template <typename T> T* named(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    bool trigger(const char* name) const
    {
        auto* entry = named<QAction>(QLatin1String(name));
        if (entry == nullptr || !entry->isEnabled())
            return false;
        entry->trigger();
        return true;
    }
    bool click(const char* name) const
    {
        auto* button = named<QPushButton>(QLatin1String(name));
        if (button == nullptr || !button->isVisible() || !button->isEnabled())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
};

// Counts what panel 4 is told from now on.
class OutcomeLog {
public:
    explicit OutcomeLog(StatusPanels& status) : m_changed(&status, &StatusPanels::changed) {}

    // Waits until panel 4 has been written `text` `count` times since the log began; false when
    // an exchange takes longer than `perExchangeMs`.
    bool waitFor(const QString& text, int count, int perExchangeMs = kExchangeMs)
    {
        while (this->count(text) < count) {
            if (!m_changed.wait(perExchangeMs)) {
                qWarning("panel 4 was written %d times \"%s\" of %d; it reads \"%s\"",
                         this->count(text), qPrintable(text), count, qPrintable(last()));
                return false;
            }
        }
        return true;
    }
    int count(const QString& text) const { return static_cast<int>(outcomes().count(text)); }
    QStringList outcomes() const
    {
        QStringList written;
        for (const QList<QVariant>& change : m_changed) {
            if (change.at(0).toInt() == StatusPanels::Outcome && !change.at(1).toString().isEmpty())
                written.append(change.at(1).toString());
        }
        return written;
    }
    QString last() const
    {
        const QStringList written = outcomes();
        return written.isEmpty() ? QString() : written.last();
    }

private:
    QSignalSpy m_changed;
};

// The column of a view's model headed `caption`, or -1.
int columnHeaded(const QAbstractItemModel& model, const QString& caption)
{
    for (int column = 0; column < model.columnCount(); ++column) {
        if (model.headerData(column, Qt::Horizontal).toString() == caption)
            return column;
    }
    return -1;
}

// The replies to basic-parameters polls the meter sent, oldest first.
QList<QByteArray> basicParameterReplies(const SimulatedMeter& meter)
{
    QList<QByteArray> replies;
    for (const QString& frame : meter.frames(QStringLiteral("tx"))) {
        const QByteArray bytes = QByteArray::fromHex(frame.toLatin1().replace(' ', ""));
        if (bytes.size() > 2 && bytes.at(2) == 'B' + 1)
            replies.append(bytes);
    }
    return replies;
}

// Each box of a decoded page by its object name.
std::map<QString, QString> byObjectName(const PageTexts& texts)
{
    std::map<QString, QString> named;
    for (const BoxText& t : texts)
        named[catalogue::objectName(t.box, t.index)] = t.text;
    return named;
}

} // namespace

class RecordsWalkThrough : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aNewUserCalibratesFindsTheEntryRecordsAndExports_data();
    void aNewUserCalibratesFindsTheEntryRecordsAndExports();

private:
    PostgresCluster m_cluster;
};

void RecordsWalkThrough::initTestCase()
{
    QString error;
    QVERIFY2(m_cluster.start(error), qPrintable(error));
}

void RecordsWalkThrough::aNewUserCalibratesFindsTheEntryRecordsAndExports_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

void RecordsWalkThrough::aNewUserCalibratesFindsTheEntryRecordsAndExports()
{
    QFETCH(bool, postgres);
    const int polls = pollsToRecord();
    const QString identity = QStringLiteral("A-0042 bench 3");
    const QString reference = QStringLiteral("221.37");

    // A user who has never run the program: no settings, no data, no database yet.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    const QString sqliteFile = home.filePath(QStringLiteral("data/vantrel/vantrel.sqlite"));
    QString database;
    if (postgres) {
        QString error;
        database = m_cluster.createDatabase(error);
        QVERIFY2(!database.isEmpty(), qPrintable(error));
        qputenv("VANTREL_DATABASE", m_cluster.address(database).toUtf8());
        records::Database owner(*records::workshopLocation());
        records::Fault fault;
        QVERIFY2(records::setUpWorkshop(owner, {}, fault), qPrintable(fault.cause));
    } else {
        qunsetenv("VANTREL_DATABASE");
    }

    Bench bench;
    QVERIFY(bench.meter.isReady());
    MainWindow& window = *bench.window;
    bench.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.window.get()));
    // The records open on their own thread: every entry is committed to the local file first,
    // whatever else is configured.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sqliteFile), kExchangeMs);

    // 1. Tools → Board Identity...
    QVERIFY(bench.trigger("BOARD_IDENTITY"));
    QPointer<QDialog> identityDialog = bench.named<QDialog>(QStringLiteral("BoardIdentity"));
    QVERIFY(identityDialog);
    QVERIFY(identityDialog->isVisible());
    auto* identityText = identityDialog->findChild<QLineEdit*>(QStringLiteral("BoardIdentityText"));
    QVERIFY(identityText);
    QCOMPARE(identityText->text(), QString());
    QTest::keyClicks(identityText, identity);
    auto* identityButtons =
        identityDialog->findChild<QDialogButtonBox*>(QStringLiteral("BoardIdentityButtons"));
    QVERIFY(identityButtons);
    QTest::mouseClick(identityButtons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(identityDialog.isNull());
    QCOMPARE(records::storedBoardIdentity(), identity);

    // 2. Comm Port → COM1, Calibration → Current / Voltage Calibration: phase A's voltage at
    // 100 % against the reference meter's reading.
    QVERIFY(bench.trigger("CO1"));
    QVERIFY(bench.line.isOpen());
    QVERIFY(bench.trigger("SETX_CAL"));
    auto* standard = bench.named<QLineEdit>(QStringLiteral("Text1"));
    QVERIFY(standard);
    QVERIFY(standard->isVisible());
    standard->selectAll();
    QTest::keyClicks(standard, reference);
    QCOMPARE(standard->text(), reference);
    {
        OutcomeLog log(window.status());
        QVERIFY(bench.click("Command5"));
        QVERIFY(log.waitFor(QStringLiteral("Communication OK !Command:98"), 1));
    }
    const QStringList received = bench.meter.frames(QStringLiteral("rx"));
    const QStringList sent = bench.meter.frames(QStringLiteral("tx"));
    QCOMPARE(received.size(), 1);
    QCOMPARE(sent.size(), 1);
    QVERIFY(bare(received.at(0)).startsWith(QStringLiteral("ff0062")));

    // 3. Tools → Calibration Journal: the entry, newest first, as the window's table shows it.
    QVERIFY(bench.trigger("CAL_JOURNAL"));
    auto* journalWindow = bench.named<QWidget>(QStringLiteral("CalibrationJournal"));
    QVERIFY(journalWindow);
    QVERIFY(journalWindow->isVisible());
    auto* journalTable = journalWindow->findChild<QTableView*>();
    QVERIFY(journalTable);
    const QAbstractItemModel& journal = *journalTable->model();
    QTRY_COMPARE(journal.rowCount(), 1);
    const auto shown = [&journal](const char* caption) {
        const int column = columnHeaded(journal, QString::fromUtf8(caption));
        return column < 0 ? QStringLiteral("<no column %1>").arg(QLatin1String(caption))
                          : journal.index(0, column).data().toString();
    };
    QTRY_COMPARE(shown("Outcome"), QStringLiteral("OK"));
    QCOMPARE(shown("Board"), identity);
    QCOMPARE(shown("Source"), QStringLiteral("Current / Voltage Calibration"));
    QCOMPARE(shown("Typed"), reference);
    QCOMPARE(shown("COM Entry"), QStringLiteral("COM1"));
    // The rest of the entry is in the details pane of the entry chosen (the newest).
    auto* detailsPane = journalWindow->findChild<QPlainTextEdit*>();
    QVERIFY(detailsPane);
    const auto detail = [detailsPane](const char* caption) {
        const QString prefix = QString::fromUtf8(caption) + QStringLiteral(": ");
        for (const QString& line : detailsPane->toPlainText().split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return QStringLiteral("<no detail %1>").arg(QLatin1String(caption));
    };
    QTRY_COMPARE(bare(detail("Frame (hex)")), bare(received.at(0)));
    QCOMPARE(bare(detail("Reply (hex)")), bare(sent.at(0)));
    QCOMPARE(detail("Command"), QStringLiteral("b"));
    QCOMPARE(detail("Program"), QStringLiteral("vantrel"));
    journalWindow->close();

    // 4. Close the calibration window; record basic parameters at "0.5S".
    QVERIFY(bench.click("Command4"));
    QVERIFY(bench.trigger("SX"));
    QVERIFY(bench.trigger("S0"));
    QVERIFY(bench.trigger("RECORD_READINGS"));
    QTRY_VERIFY(bench.journal.isRecording());
    QVERIFY(bench.named<QAction>(QStringLiteral("RECORD_READINGS"))->isChecked());

    // What the boxes show after each page recorded, in the order of the export's columns.
    const QList<records::CsvColumn> columns = ui::readingColumns(kBasicPage);
    QVERIFY(!columns.isEmpty());
    QList<QLineEdit*> boxes;
    for (const records::CsvColumn& column : columns) {
        boxes.append(bench.named<QLineEdit>(column.box));
        QVERIFY2(boxes.last(), qPrintable(column.box));
    }
    QList<QStringList> shownWhileRecording;
    // Connected after the window's own: the boxes are written when it runs.
    connect(&window.poll(), &PollCycle::pageDecoded, this, [&] {
        if (!bench.journal.isRecording())
            return;
        QStringList texts;
        for (const QLineEdit* box : boxes)
            texts.append(box->text());
        shownWhileRecording.append(texts);
    });

    const qint64 recordingStarted = QDateTime::currentMSecsSinceEpoch();
    {
        OutcomeLog log(window.status());
        QVERIFY(bench.click("Command1"));
        QVERIFY(log.waitFor(QStringLiteral("Communication OK !Command:66"), polls));
        QVERIFY(bench.click("Command2"));
        // A poll already on the line still has its reply read and shown (Stop Test stops the
        // timers, not the reply): wait until every poll the window wrote has been shown.
        const auto pollsWritten = [&window] {
            qsizetype count = 0;
            for (const TrafficRow& row : window.tap().rows())
                count += row.direction == TrafficRow::Direction::Sent && row.bytes.size() > 2 &&
                         row.bytes.at(2) == 'B';
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownWhileRecording.size(), pollsWritten(), kExchangeMs);
        QCOMPARE(log.count(QStringLiteral("Communication OK !Command:66")), log.outcomes().size());
    }
    QVERIFY(bench.trigger("RECORD_READINGS"));
    QTRY_VERIFY(!bench.journal.isRecording());
    const qint64 recordingEnded = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(shownWhileRecording.size() >= polls);
    // The reference reading shows as phase A's voltage: the meter took the calibration.
    QCOMPARE(bench.window->box(TextBox::Text10, 1)->text(), reference);

    // 5. Tools → Export Readings...: the recording's page to a CSV file.
    QVERIFY(bench.trigger("EXPORT_READINGS"));
    auto* exportWindow = bench.named<QWidget>(QStringLiteral("ExportReadings"));
    QVERIFY(exportWindow);
    QVERIFY(exportWindow->isVisible());
    auto* pages = exportWindow->findChild<QTableWidget*>(QStringLiteral("ReadingsTable"));
    QVERIFY(pages);
    QTRY_COMPARE(pages->rowCount(), 1);
    const auto pageCell = [pages](const char* caption) {
        const int column = columnHeaded(*pages->model(), QString::fromUtf8(caption));
        return column < 0 ? QStringLiteral("<no column %1>").arg(QLatin1String(caption))
                          : pages->item(0, column)->text();
    };
    QCOMPARE(pageCell("Page"), QStringLiteral("Basic Parameters"));
    QCOMPARE(pageCell("Board"), identity);
    QCOMPARE(pageCell("COM Entry"), QStringLiteral("COM1"));
    QCOMPARE(pageCell("Polls"), QString::number(shownWhileRecording.size()));
    QTest::mouseClick(pages->viewport(), Qt::LeftButton, {},
                      pages->visualItemRect(pages->item(0, 0)).center());
    QCOMPARE(pages->selectedItems().size(), pages->columnCount());

    const QString csvPath = home.filePath(QStringLiteral("basic parameters, walk.csv"));
    {
        SaveDialogAnswer answer(csvPath);
        QSignalSpy exported(exportWindow, SIGNAL(exported(bool)));
        QVERIFY(bench.click("ReadingsExport"));
        QVERIFY(exported.wait());
        QCOMPARE(exported.at(0).at(0).toBool(), true);
        QCOMPARE(answer.answered(), 1);
        QVERIFY2(answer.suggested().startsWith(QStringLiteral("readings-Basic-Parameters-")) &&
                     answer.suggested().endsWith(QStringLiteral(".csv")),
                 qPrintable(answer.suggested()));
    }
    QVERIFY(bench.prompts.shown().isEmpty());
    QFile csvFile(csvPath);
    QVERIFY2(csvFile.open(QIODevice::ReadOnly), qPrintable(csvPath));
    const std::optional<QList<QStringList>> csv = test::readCsv(csvFile.readAll());
    QVERIFY2(csv.has_value(), "the export is not RFC 4180 CSV");

    QStringList header{QStringLiteral("time_utc")};
    for (const records::CsvColumn& column : columns)
        header.append(column.header);
    QCOMPARE(csv->size(), shownWhileRecording.size() + 1);
    QCOMPARE(csv->at(0), header);
    QVERIFY(header.contains(QStringLiteral("Frequency(Hz)")));
    QVERIFY(header.contains(QStringLiteral("Voltage(V) Phase A")));

    // Every row holds what the boxes showed, and what the decoder makes of the meter's reply to
    // that poll.
    const QList<QByteArray> replies = basicParameterReplies(bench.meter);
    QCOMPARE(replies.size(), shownWhileRecording.size());
    qint64 previousMs = recordingStarted;
    for (qsizetype row = 0; row < shownWhileRecording.size(); ++row) {
        const QStringList& record = csv->at(row + 1);
        QCOMPARE(record.size(), header.size());
        const QDateTime at = QDateTime::fromString(record.at(0), Qt::ISODateWithMs);
        QVERIFY2(at.isValid() && at.timeSpec() == Qt::UTC, qPrintable(record.at(0)));
        QVERIFY(at.toMSecsSinceEpoch() >= previousMs);
        QVERIFY(at.toMSecsSinceEpoch() <= recordingEnded);
        previousMs = at.toMSecsSinceEpoch();

        QCOMPARE(record.mid(1), shownWhileRecording.at(row));
        const std::map<QString, QString> decoded =
            byObjectName(decodeBasicParameters(replies[row]));
        for (qsizetype column = 0; column < columns.size(); ++column) {
            const auto found = decoded.find(columns[column].box);
            QVERIFY2(found != decoded.end(), qPrintable(columns[column].box));
            QCOMPARE(record.at(column + 1), found->second);
        }
        QCOMPARE(record.at(header.indexOf(QStringLiteral("Voltage(V) Phase A"))), reference);
        bool number = false;
        const double hertz =
            record.at(header.indexOf(QStringLiteral("Frequency(Hz)"))).toDouble(&number);
        QVERIFY(number && hertz > 45.0 && hertz < 55.0);
    }
    QVERIFY(bench.prompts.shown().isEmpty());

    // 6. The workshop's copy holds the same entry and readings, and anchors the bench's chain.
    if (postgres) {
        // The window's records copy everything there in the background.
        records::Database local(records::localLocation());
        records::Database workshop(*records::workshopLocation());
        QString problem;
        const auto copiedPolls = [&] {
            const auto listed = records::listRecordedPages(workshop, problem);
            return listed && listed->size() == 1 ? listed->at(0).polls : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(copiedPolls(), qint64(shownWhileRecording.size()), 60000);
        QTRY_COMPARE(bench.journal.copyStatus().pendingRows, 0);
        const auto entries = records::fetchJournalPage(workshop, {}, std::nullopt, 10, problem);
        QVERIFY2(entries, qPrintable(problem));
        QCOMPARE(entries->size(), 1);
        QCOMPARE(bare(entries->at(0).frameHex), bare(received.at(0)));
        QCOMPARE(entries->at(0).boardIdentity, identity);
        QCOMPARE(entries->at(0).outcome, QStringLiteral("OK"));
        const auto copiedPages = records::listRecordedPages(workshop, problem);
        QVERIFY2(copiedPages, qPrintable(problem));
        QCOMPARE(copiedPages->size(), 1);
        QCOMPARE(copiedPages->at(0).polls, shownWhileRecording.size());
        const records::VerifyReport report = records::verifyJournal(local, &workshop);
        QVERIFY2(report.intact(), qPrintable(report.lines().join(QLatin1Char('\n'))));
        QCOMPARE(report.anchor, records::AnchorState::Agrees);
    }
}

QTEST_MAIN(RecordsWalkThrough)
#include "tst_recordswalkthrough.moc"
