// Verify Board, Calibration Report and Report Settings, driven directly in the window over a
// real records file: a check worked out from the meter's polls and recorded, bad numbers
// refused with nothing recorded, and a report built from the journal and saved.

#include "calibration/numberentry.h"
#include "records/database.h"
#include "records/journalquery.h"
#include "samplereplies.h"
#include "settings/places.h"
#include "ui/inputhold.h"
#include "ui/tools/verification/calibrationreportwindow.h"
#include "ui/tools/verification/reportsettingsdialog.h"
#include "ui/tools/verification/verifyboardwindow.h"
#include "ui/toolsmenu.h"
#include "verification/reportsettings.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <array>
#include <atomic>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The file is opened a second time through a reader of its own, so a row is seen here only once it
// has been written there. Callers rely on the order of the rows: the newest stands at index 0.
QList<records::JournalRow> journal(WindowFixture& f)
{
    records::Database reader(f.records->localLocation());
    QString problem;
    const auto rows = records::fetchJournalPage(reader, {}, std::nullopt, 100, problem);
    // QVERIFY returns without a value and so cannot stand in a function that returns a list;
    // qFatal ends the program with the reason instead.
    if (!rows)
        qFatal("journal unreadable: %s", qPrintable(problem));
    return *rows;
}

ui::VerifyBoardWindow* openVerifyBoard(WindowFixture& f)
{
    f.trigger("VERIFY_BOARD");
    return qobject_cast<ui::VerifyBoardWindow*>(
        f.window.tools().toolWindow(QStringLiteral("VerifyBoard")));
}

// Items are picked by the data they carry, not by caption, so the tests do not depend on wording.
// A missing item has to stop the run: findData gives -1 for it, and setCurrentIndex(-1) would
// quietly leave the box with nothing selected.
void choose(QComboBox* box, const QVariant& data)
{
    const int index = box->findData(data);
    if (index < 0)
        qFatal("%s has no item for %s", qPrintable(box->objectName()), qPrintable(data.toString()));
    box->setCurrentIndex(index);
}

// One basic parameters poll through the window's own poll cycle.
void pollBasicParameters(WindowFixture& f)
{
    f.trigger("CO1");
    f.trigger("SX");
    QTest::mouseClick(f.named<QPushButton>(QStringLiteral("Command1")), Qt::LeftButton);
    // The timer's slot is called by hand, so the poll goes out now and the test waits for no
    // interval.
    f.window.poll().onTimer2Tick();
    f.line.takeWritten();
    // The board window's reading is looked at straight after this call with no wait in between, so
    // the reply has to be worked through before deliver returns.
    f.line.deliver(samples::basicParametersReply());
}

QString pdfText(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // waitForFinished is also false when the program could not be started, so a missing pdftotext,
    // a run over 30 seconds and a failed run all come back as an empty text, for which the caller
    // has a message.
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Two checks of board B-12's voltage A through the records, as Verify Board records them: as
// found 0.75 % (PASS), as left 1.50 % (FAIL).
void recordFoundAndLeft(WindowFixture& f)
{
    // The fields are filled by position, so their order here must follow the struct. Error and
    // verdict are given as ready text and have to agree with the readings by hand: (221.66 -
    // 220.0) / 220.0 is 0.7545 %, written 0.75, which is inside the limit of 1.0.
    records::CheckRecord found{QStringLiteral("as found"),
                               QStringLiteral("voltage"),
                               1,
                               2,
                               QStringLiteral("balanced"),
                               QStringLiteral("220.0"),
                               QStringLiteral("221.66"),
                               1,
                               QStringLiteral("0.75"),
                               QStringLiteral("1.0"),
                               QStringLiteral("0"),
                               QStringLiteral("PASS")};
    // Copying keeps kind, phase, region and reference the same, so that both stages belong to one
    // point and the report pairs them in one row. The new reading gives 3.30 / 220.0 = 1.50 %,
    // over the limit.
    records::CheckRecord left = found;
    left.stage = QStringLiteral("as left");
    left.meterReading = QStringLiteral("223.30");
    left.errorPercent = QStringLiteral("1.50");
    left.verdict = QStringLiteral("FAIL");
    for (const records::CheckRecord& check : {found, left}) {
        bool done = false;
        f.records->recordCheck(check, QStringLiteral("a check"), check.reference, QString(),
                               QStringLiteral("B-12"), &f.window,
                               [&](std::optional<qint64> entry, const QString& problem) {
                                   QVERIFY2(entry.has_value(), qPrintable(problem));
                                   done = true;
                               });
        // Waits with the event loop running so that the answer can arrive. A failure returns from
        // this helper alone; the tests that call it look at currentTestFailed() afterwards for
        // that reason.
        QTRY_VERIFY(done);
    }
}

// The desktop as the report window meets it: files go to a temporary folder, problems are kept.
struct SaveDesk {
    QTemporaryDir out;
    QString asked; // the name the window suggested last
    QStringList problems;
    // Both functions hold a pointer to this struct, so a SaveDesk has to outlive the window that
    // is given its seams; the tests declare it before the window.
    ui::RecordsSeams seams()
    {
        ui::RecordsSeams s;
        s.askSaveFileName = [this](QWidget*, const QString&, const QString& suggested) {
            asked = suggested;
            return out.filePath(suggested);
        };
        s.showProblem = [this](QWidget*, const QString&, const QString& text) {
            problems.append(text);
        };
        return s;
    }
};

} // namespace

// The tests share nothing but m_home. Each builds its own WindowFixture after init() has pointed
// the environment at a new folder. Records are written while the event loop runs, so a spy is
// attached first, the action follows, and the wait for the signal comes last.
class VerificationWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void verifyBoardWorksOutACheckFromThePollsAndRecordsIt();
    void verifyBoardRefusesWhatCannotBeUsedAndRecordsNothing_data();
    void verifyBoardRefusesWhatCannotBeUsedAndRecordsNothing();
    void calibrationReportBuildsTheRunAndSavesItAsPdfAndCsv();
    void aReportFileThatStallsIsNotSavedAndItsLateEndDoesNotCount();
    void reportSettingsRefuseValuesThatCannotBeUsedAndKeepTheRest();

private:
    // Held as a member because the folder must still be there while the test function runs; the
    // next init() replaces it and thereby deletes the old one.
    std::unique_ptr<QTemporaryDir> m_home;
};

void VerificationWindowsTest::init()
{
    // Each test gets settings and a database of its own.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Set before the fixture is built, because the places for data and settings are looked up from
    // these variables.
    qputenv("XDG_DATA_HOME", m_home->filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral("config")).toUtf8());
    qunsetenv("VANTREL_DATABASE");
}

// One window makes two checks of different kinds. The voltage check takes the meter's reading from
// a delivered poll and works out its error from a typed reference; the apparent power check has
// its error typed directly. The journal in the file and the table on screen must then tell the
// same story.
void VerificationWindowsTest::verifyBoardWorksOutACheckFromThePollsAndRecordsIt()
{
    WindowFixture f(true);
    f.records->setBoardIdentity(QStringLiteral("B-7"));
    ui::VerifyBoardWindow* w = openVerifyBoard(f);
    QVERIFY(w != nullptr);
    QVERIFY(ui::isFreeOfInputHold(w));
    // Attached before the event loop next runs, so the first listing cannot slip by unseen.
    QSignalSpy listed(w, &ui::VerifyBoardWindow::checksListed);
    QVERIFY(listed.wait());

    // No poll yet: said plainly, and the meter's reading may be typed.
    choose(w->kind(), static_cast<int>(verification::PointKind::Voltage));
    choose(w->phase(), 1);
    QVERIFY(w->meterStatus()->text().contains(QStringLiteral("No basic-parameters reading")));
    QVERIFY(!w->meterReading()->isReadOnly());

    pollBasicParameters(f);
    const QString meter = w->meterReading()->text();
    const std::optional<double> meterValue = parseDecimal(meter);
    QVERIFY2(meterValue.has_value(), qPrintable(meter));
    QVERIFY(w->meterReading()->isReadOnly());

    // A reference 1.5 % under the meter's reading: the error shows before Record, and fails
    // class 1's ±1.0 %.
    const QString reference = QString::number(*meterValue / 1.015, 'f', 2);
    QTest::keyClicks(w->reference(), reference);
    // Worked from the typed text, not from 1.5, since the reference was rounded to two decimals. A
    // reading of 220.00 would give the reference 216.75 and the error 3.25 / 216.75 = 1.50 %.
    const double referenceValue = reference.toDouble();
    const QString error =
        QString::number((*meterValue - referenceValue) / referenceValue * 100.0, 'f', 2);
    QVERIFY2(w->result()->text().contains(error), qPrintable(w->result()->text()));
    QVERIFY2(w->result()->text().contains(QStringLiteral("FAIL")), qPrintable(w->result()->text()));

    QSignalSpy recorded(w, &ui::VerifyBoardWindow::recorded);
    QTest::mouseClick(w->recordButton(), Qt::LeftButton);
    QVERIFY(recorded.wait());
    QCOMPARE(recorded.first().first().toBool(), true);
    QVERIFY(f.prompts.shown().isEmpty());

    // Then a typed one: apparent power as left at region 6, within its limit.
    QVERIFY(listed.wait());
    choose(w->kind(), static_cast<int>(verification::PointKind::ApparentPower));
    choose(w->region(), 6);
    choose(w->stage(), static_cast<int>(verification::Stage::AsLeft));
    QTest::keyClicks(w->error(), QStringLiteral("-0.40"));
    QVERIFY2(w->result()->text().contains(QStringLiteral("PASS")), qPrintable(w->result()->text()));
    // Both spies still hold the signals of the first check, and first() would go on reading those.
    recorded.clear();
    listed.clear();
    QTest::mouseClick(w->recordButton(), Qt::LeftButton);
    QVERIFY(recorded.wait());
    QCOMPARE(recorded.first().first().toBool(), true);
    QVERIFY(listed.wait());

    const QList<records::JournalRow> rows = journal(f);
    QCOMPARE(rows.size(), 2);
    const records::JournalRow& voltage = rows.at(1);
    QVERIFY(voltage.check.has_value());
    QCOMPARE(voltage.source, QStringLiteral("Verification"));
    QCOMPARE(voltage.boardIdentity, QStringLiteral("B-7"));
    QCOMPARE(voltage.frameHex, QString());
    QCOMPARE(voltage.outcome, QString());
    QCOMPARE(voltage.check->stage, QStringLiteral("as found"));
    QCOMPARE(voltage.check->pointKind, QStringLiteral("voltage"));
    QCOMPARE(voltage.check->phase, 1);
    // Neither stage nor region was chosen for this check: "as found" and region 2 are what the
    // window offered by itself.
    QCOMPARE(voltage.check->region, 2);
    QCOMPARE(voltage.check->reference, reference);
    QCOMPARE(voltage.check->meterReading, meter);
    // One reply was delivered, so the reading rests on one poll. The typed check below counts
    // none.
    QCOMPARE(voltage.check->meterPolls, 1);
    QCOMPARE(voltage.check->errorPercent, error);
    QCOMPARE(voltage.check->limitPercent, QStringLiteral("1.0"));
    QCOMPARE(voltage.check->verdict, QStringLiteral("FAIL"));
    const records::JournalRow& power = rows.at(0);
    QVERIFY(power.check.has_value());
    QCOMPARE(power.check->stage, QStringLiteral("as left"));
    QCOMPARE(power.check->pointKind, QStringLiteral("apparent power"));
    QCOMPARE(power.check->region, 6);
    QCOMPARE(power.check->errorPercent, QStringLiteral("-0.40"));
    QCOMPARE(power.check->meterPolls, 0);
    QCOMPARE(power.check->verdict, QStringLiteral("PASS"));
    QCOMPARE(power.typedText, QStringLiteral("-0.40"));

    // Newest first.
    QTableWidget* table = w->checks();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("as left"));
    QCOMPARE(table->item(0, 6)->text(), QStringLiteral("-0.40"));
    QCOMPARE(table->item(0, 8)->text(), QStringLiteral("PASS"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("as found"));
    QCOMPARE(table->item(1, 6)->text(), error);
    QCOMPARE(table->item(1, 8)->text(), QStringLiteral("FAIL"));
}

// Each row has one thing wrong and the rest usable, so a refusal can be put down to that one
// cause. Kinds are passed as int because the combo boxes carry them so.
void VerificationWindowsTest::verifyBoardRefusesWhatCannotBeUsedAndRecordsNothing_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("meter");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("named"); // what the box must name

    const int voltage = static_cast<int>(verification::PointKind::Voltage);
    const int current = static_cast<int>(verification::PointKind::Current);
    const int power = static_cast<int>(verification::PointKind::ApparentPower);
    const int lag = static_cast<int>(verification::PointKind::PhaseLag);
    const QString b = QStringLiteral("B-9");
    QTest::newRow("a reference that is no number") << b << voltage << 2 << "22o.0"
                                                   << "220.0"
                                                   << ""
                                                   << "22o.0";
    QTest::newRow("an empty reference") << b << current << 2 << ""
                                        << "5.000"
                                        << ""
                                        << "";
    // The error is a share of the reference, here (0.5 - 0) / 0, which has no value.
    QTest::newRow("a reference of zero") << b << current << 1 << "0"
                                         << "0.5"
                                         << ""
                                         << "";
    QTest::newRow("a meter reading with a comma") << b << voltage << 2 << "220.0"
                                                  << "220,1"
                                                  << ""
                                                  << "220,1";
    // Both numbers are good and agree; the pair of voltage and region 1 is what gets refused, and
    // the message has to give the 10 per cent.
    QTest::newRow("voltage at 10%") << b << voltage << 1 << "22.0"
                                    << "22.0"
                                    << ""
                                    << "10";
    QTest::newRow("an error with an exponent") << b << power << 6 << ""
                                               << ""
                                               << "1e2"
                                               << "1e2";
    QTest::newRow("an error of two signs") << b << lag << 3 << ""
                                           << ""
                                           << "--1"
                                           << "--1";
    QTest::newRow("no board identity") << QString() << power << 6 << ""
                                       << ""
                                       << "0.25"
                                       << "Board Identity";
}

void VerificationWindowsTest::verifyBoardRefusesWhatCannotBeUsedAndRecordsNothing()
{
    QFETCH(QString, board);
    QFETCH(int, kind);
    QFETCH(int, region);
    QFETCH(QString, reference);
    QFETCH(QString, meter);
    QFETCH(QString, error);
    QFETCH(QString, named);

    WindowFixture f(true);
    f.records->setBoardIdentity(board);
    ui::VerifyBoardWindow* w = openVerifyBoard(f);
    QVERIFY(w != nullptr);
    QSignalSpy listed(w, &ui::VerifyBoardWindow::checksListed);
    QVERIFY(listed.wait());
    choose(w->kind(), kind);
    choose(w->region(), region);
    QTest::keyClicks(w->reference(), reference);
    QTest::keyClicks(w->meterReading(), meter);
    QTest::keyClicks(w->error(), error);

    QSignalSpy recorded(w, &ui::VerifyBoardWindow::recorded);
    QTest::mouseClick(w->recordButton(), Qt::LeftButton);
    // No wait here: a refusal is decided before the click returns, and the signal comes exactly
    // once, with false.
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded.first().first().toBool(), false);
    const QList<FakePrompts::Shown> shown = f.prompts.take();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, QStringLiteral("The check was not recorded"));
    QVERIFY2(shown.first().text.contains(named), qPrintable(shown.first().text));
    QVERIFY(!shown.first().text.isEmpty());
    // Nothing is recorded, and nothing was posted that could be recorded later.
    QVERIFY(w->recordButton()->isEnabled());
    QVERIFY(journal(f).isEmpty());
}

// The two recorded checks become one report row, which is saved in both formats through the desk's
// seams. The files are read back from disk, the PDF by an outside program, so the test does not
// take the window's own word for a good save.
void VerificationWindowsTest::calibrationReportBuildsTheRunAndSavesItAsPdfAndCsv()
{
    WindowFixture f(true);
    recordFoundAndLeft(f);
    if (QTest::currentTestFailed())
        return;

    SaveDesk desk;
    QVERIFY(desk.out.isValid());
    const QString& asked = desk.asked;
    const QStringList& problems = desk.problems;
    ui::CalibrationReportWindow w(*f.records, desk.seams());
    QSignalSpy shown(&w, &ui::CalibrationReportWindow::reportShown);
    // Filled in before show(), so that the first report can carry them; both texts are looked for
    // in the PDF.
    w.ambient()->setText(QStringLiteral("23.5"));
    w.operatorName()->setText(QStringLiteral("R. Tester"));
    w.show();
    QVERIFY(shown.wait());
    QCOMPARE(shown.first().first().toBool(), true);
    QCOMPARE(w.board()->currentText(), QStringLiteral("B-12"));
    // The run is the board's last day with entries: today's.
    QCOMPARE(w.from()->dateTime(), QDate::currentDate().startOfDay());
    QCOMPARE(w.until()->dateTime(), QDate::currentDate().addDays(1).startOfDay());
    QVERIFY(w.report().has_value());
    // Two checks, one row: they differ in stage, not in point. The check as left decides the
    // verdict shown, although the one as found passed.
    QCOMPARE(w.report()->rows.size(), 1);
    QVERIFY(w.report()->rows.first().asFound.has_value());
    QCOMPARE(w.report()->rows.first().asFound->check.errorPercent, QStringLiteral("0.75"));
    QVERIFY(w.report()->rows.first().asLeft.has_value());
    QCOMPARE(w.report()->rows.first().shownVerdict, QStringLiteral("FAIL"));
    QCOMPARE(w.report()->overall, verification::Overall::Fail);
    QVERIFY(w.preview()->pages() >= 1);

    QSignalSpy saved(&w, &ui::CalibrationReportWindow::saved);
    w.savePdf();
    QVERIFY(saved.wait());
    QVERIFY2(saved.first().first().toBool(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(asked.endsWith(QLatin1String(".pdf")));
    const QString pdfPath = desk.out.filePath(asked);
    QFile pdf(pdfPath);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    const QString text = pdfText(pdfPath);
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) reads the PDF back; "
                              "scripts/install-deps installs it");
    // Found as text in the PDF, so the values were written as characters and not drawn as a
    // picture.
    for (const char* held :
         {"B-12", "R. Tester", "23.5", "221.66", "223.30", "0.75", "1.50", "FAIL"})
        QVERIFY2(text.contains(QLatin1String(held)), held);
    QCOMPARE(w.report()->header.number, 1);

    saved.clear();
    w.saveCsv();
    QVERIFY(saved.wait());
    QVERIFY(saved.first().first().toBool());
    QVERIFY(asked.endsWith(QLatin1String(".csv")));
    QFile csv(desk.out.filePath(asked));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Lines end in CR LF; the empty piece after the last one is dropped so that it does not count
    // as a line.
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // the header and the one point
    QVERIFY2(lines.at(1).contains(QLatin1String("1.50")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).contains(QLatin1String("FAIL")), qPrintable(lines.at(1)));
    // The same board and run keep their number.
    QCOMPARE(w.report()->header.number, 1);
    QVERIFY(problems.isEmpty());
}

// Two saves run with a writer that the test holds back. The first goes past the limit and is
// reported as failed; it ends while the second is still writing, and its success must neither
// raise saved nor settle the second one.
void VerificationWindowsTest::aReportFileThatStallsIsNotSavedAndItsLateEndDoesNotCount()
{
    WindowFixture f(true);
    recordFoundAndLeft(f);
    if (QTest::currentTestFailed())
        return;
    SaveDesk desk;
    QVERIFY(desk.out.isValid());
    const QStringList& problems = desk.problems;
    ui::CalibrationReportWindow w(*f.records, desk.seams());
    QSignalSpy shown(&w, &ui::CalibrationReportWindow::reportShown);
    w.show();
    QVERIFY(shown.wait());

    // Each write stalls, as a share that does not answer would, until the test lets it go.
    std::array<QSemaphore, 2> release;
    // Null until that write has begun. Atomic because the writing threads set these while the
    // test's thread reads them.
    std::array<std::atomic<QThread*>, 2> writer{};
    std::atomic<int> writes{0};
    // The writer runs on another thread than the test, so what it captures by reference is shared
    // between threads. 1000 is the limit in milliseconds, the "within 1 s" of the message.
    w.setFileWriter(
        [&](const QByteArray& bytes, const QString& path, QString& problem) {
            const int n = writes.fetch_add(1);
            // A third write would index past the two semaphores; it fails at once instead.
            if (n >= 2)
                return false;
            writer[n] = QThread::currentThread();
            // Blocks the writing thread, while the test's event loop goes on and the limit can run
            // out.
            release[n].acquire();
            // The real write follows once released, so the first one ends late but can still
            // succeed, which is the harder case.
            return verification::writeReportFile(bytes, path, problem);
        },
        1000);
    QSignalSpy saved(&w, &ui::CalibrationReportWindow::saved);
    w.savePdf();
    QVERIFY(saved.wait());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toBool(), false);
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains(QLatin1String("did not take the report within 1 s")),
             qPrintable(problems.first()));
    QVERIFY2(w.status()->text().contains(QLatin1String("within 1 s")),
             qPrintable(w.status()->text()));

    // The stalled write ends while the next save is under way: it does not count for that one.
    // Its thread is deleted only after the window has been told that it ended.
    QTRY_VERIFY(writer[0].load() != nullptr);
    const QPointer<QThread> first(writer[0].load());
    w.savePdf();
    // The second write must have begun before the first is let go, or the two would not overlap.
    QTRY_COMPARE(writes.load(), 2);
    release[0].release();
    QTRY_VERIFY(first.isNull());
    QCOMPARE(saved.size(), 1);

    release[1].release();
    QVERIFY(saved.wait());
    QCOMPARE(saved.size(), 2);
    QVERIFY(saved.last().first().toBool());
    QVERIFY2(w.status()->text().contains(QLatin1String(".pdf")), qPrintable(w.status()->text()));
    QCOMPARE(problems.size(), 1);
}

void VerificationWindowsTest::reportSettingsRefuseValuesThatCannotBeUsedAndKeepTheRest()
{
    WindowFixture f(true);
    f.trigger("REPORT_SETTINGS");
    auto* dialog = f.window.findChild<ui::ReportSettingsDialog*>();
    QVERIFY(dialog != nullptr);
    QVERIFY(ui::isFreeOfInputHold(dialog));

    // Starts from what the dialog shows, so fields not set here hold values it gave itself, and
    // the whole struct can be compared at the end.
    verification::ReportSettings wanted = dialog->typed();
    wanted.accuracyClass = verification::AccuracyClass::S05;
    wanted.meterType = QStringLiteral("DTS-3");
    wanted.ib = QStringLiteral("1.5");
    wanted.imax = QStringLiteral("6");
    wanted.referenceName = QStringLiteral("Bench standard");
    wanted.referenceUncertainty = QStringLiteral("0.05");

    // Imax under Ib, and an uncertainty that is no number: refused, named, nothing kept.
    verification::ReportSettings bad = wanted;
    bad.imax = QStringLiteral("1");
    bad.referenceUncertainty = QStringLiteral("0,05");
    dialog->show(bad);
    dialog->accept();
    const QList<FakePrompts::Shown> shown = f.prompts.take();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().text.contains(QLatin1String("0,05")), qPrintable(shown.first().text));
    QVERIFY(dialog->result() != QDialog::Accepted);
    // The file may be missing, or be there for other settings; either way it must hold no Report
    // group. It is opened only if it exists.
    QVERIFY(!QFile::exists(places::settingsFilePath()) ||
            !places::openSettings()->childGroups().contains(QLatin1String("Report")));

    dialog->show(wanted);
    QSignalSpy saved(dialog, &ui::ReportSettingsDialog::saved);
    dialog->accept();
    QCOMPARE(saved.size(), 1);
    QVERIFY(f.prompts.shown().isEmpty());
    verification::ReportSettings kept;
    // Read back from the file through a new settings object, so the dialog's own memory plays no
    // part. An empty list means that loading found nothing to complain of.
    QCOMPARE(verification::loadReportSettings(*places::openSettings(), kept), QStringList());
    QCOMPARE(kept, wanted);
}

QTEST_MAIN(VerificationWindowsTest)
#include "tst_verificationwindows.moc"
