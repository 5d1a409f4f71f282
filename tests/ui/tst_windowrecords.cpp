// The main window and its records: the journal every meter-changing request passes before it
// goes out, the recording of decoded pages, and the Tools menu that stands for both.

#include "acquisition/pollcycle.h"
#include "records/database.h"
#include "records/journalquery.h"
#include "records/recorder.h"
#include "records/recordings.h"
#include "samplereplies.h"
#include "ui/tools/views/harmonicspectrumwindow.h"
#include "ui/tools/views/linetrafficwindow.h"
#include "ui/tools/views/livetrends.h"
#include "ui/tools/views/trafficmodel.h"
#include "ui/tools/views/trendchart.h"
#include "ui/tools/views/trendswindow.h"
#include "ui/toolsmenu.h"
#include "windowfixture.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;
using namespace vantrel::test;
using namespace vantrel::samples;

namespace {

void click(WindowFixture& f, const char* button)
{
    QTest::mouseClick(f.named<QPushButton>(QLatin1String(button)), Qt::LeftButton);
}

// The journal as another program reads it: a connection of its own to the window's file.
QList<records::JournalRow> journal(WindowFixture& f)
{
    records::Database reader(f.records->localLocation());
    QString problem;
    const auto rows = records::fetchJournalPage(reader, {}, std::nullopt, 100, problem);
    if (!rows)
        qFatal("journal unreadable: %s", qPrintable(problem));
    return *rows;
}

QList<records::RecordedPage> recordedPages(WindowFixture& f)
{
    records::Database reader(f.records->localLocation());
    QString problem;
    const auto pages = records::listRecordedPages(reader, problem);
    if (!pages)
        qFatal("recordings unreadable: %s", qPrintable(problem));
    return *pages;
}

} // namespace

class WindowRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void aMeterChangingRequestIsJournaledBeforeItsFrameGoesOut();
    void pollsAreNotJournaled();
    void whenTheJournalCannotBeWrittenNothingIsSent();
    void recordingKeepsDecodedPagesAndEndsWhenThePortChanges();
    void aLostLineEndsTheRecording();
    void theToolWindowsOpenFromTheMenuAndFollowTheWindowsLine();
    void trendsShowWhatWasPolledBeforeTheyWereFirstOpened();
    void trendsDrawARecordedSession();

private:
    // Each test gets a data folder, and so a database, of its own.
    std::unique_ptr<QTemporaryDir> m_data;
};

void WindowRecordsTest::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
    qputenv("XDG_DATA_HOME", m_data->path().toUtf8());
    qunsetenv("VANTREL_DATABASE");
}

void WindowRecordsTest::aMeterChangingRequestIsJournaledBeforeItsFrameGoesOut()
{
    WindowFixture f(true);
    f.trigger("CO1");
    f.trigger("DN");

    // What the journal holds at the moment the frame is written.
    qsizetype entriesWhenWritten = -1;
    connect(&f.window.link(), &MeterLink::requestWritten, this,
            [&] { entriesWhenWritten = journal(f).size(); });
    click(f, "Clear_Energy");
    // The click returns before the commit: the frame follows it through the event loop.
    QVERIFY(f.line.written().isEmpty());
    QTRY_COMPARE(f.line.written(), QList<QByteArray>{hex("FF 00 48 00 48 E0")});
    QCOMPARE(entriesWhenWritten, 1);

    const QByteArray reply = sampleReply('H');
    f.line.deliver(reply);
    QTRY_COMPARE(journal(f).value(0).outcome, QStringLiteral("OK"));
    const auto rows = journal(f);
    QCOMPARE(rows.size(), 1);
    const records::JournalRow& row = rows.at(0);
    QCOMPARE(row.source, QStringLiteral("Clear Energy Cumulation"));
    QCOMPARE(row.command, QStringLiteral("H"));
    QCOMPARE(row.portEntry, QStringLiteral("COM1"));
    QCOMPARE(row.program, QStringLiteral("vantrel"));
    QCOMPARE(row.frameHex.toLower().remove(QLatin1Char(' ')), QStringLiteral("ff00480048e0"));
    QCOMPARE(row.outcome, QStringLiteral("OK"));
    QCOMPARE(row.replyHex.toLower().remove(QLatin1Char(' ')), QString::fromLatin1(reply.toHex()));
}

void WindowRecordsTest::pollsAreNotJournaled()
{
    WindowFixture f(true);
    f.trigger("CO1");
    f.trigger("SX");
    click(f, "Command1");
    f.window.poll().onTimer2Tick();
    QCOMPARE(f.line.takeWritten().size(), 1);
    f.line.deliver(basicParametersReply());
    QCOMPARE(f.panel(4), QStringLiteral("Communication OK !Command:66"));
    QVERIFY(journal(f).isEmpty());
}

void WindowRecordsTest::whenTheJournalCannotBeWrittenNothingIsSent()
{
    // The data folder cannot be made: a plain file stands where its parent should be.
    const QString blocked = m_data->filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", blocked.toUtf8());

    WindowFixture f(true);
    f.trigger("CO1");
    f.trigger("DN");
    click(f, "Clear_Energy");
    QTRY_COMPARE(f.prompts.shown().size(), 1);
    QVERIFY(f.line.written().isEmpty());
    QCOMPARE(f.prompts.shown().at(0).title, QStringLiteral("Not Sent"));
    QVERIFY2(f.prompts.shown().at(0).text.endsWith(QLatin1String("Request: clear energy")),
             qPrintable(f.prompts.shown().at(0).text));
    // The line stays free for the polls, which need no record.
    f.trigger("SX");
    click(f, "Command1");
    f.window.poll().onTimer2Tick();
    QCOMPARE(f.line.written().size(), 1);
}

void WindowRecordsTest::recordingKeepsDecodedPagesAndEndsWhenThePortChanges()
{
    WindowFixture f(true);
    f.trigger("CO1");
    f.trigger("SX");
    auto* sign = f.named<QLabel>(QStringLiteral("RecordingSign"));
    QVERIFY(!sign->isVisibleTo(&f.window));

    f.trigger("RECORD_READINGS");
    QTRY_VERIFY(f.action("RECORD_READINGS")->isChecked());
    QVERIFY(f.prompts.shown().isEmpty());
    QVERIFY(sign->isVisibleTo(&f.window));

    click(f, "Command1");
    for (int poll = 0; poll < 3; ++poll) {
        f.window.poll().onTimer2Tick();
        f.line.deliver(basicParametersReply());
    }

    // Another port: the recording ends, everything it kept is written.
    f.trigger("CO2");
    QTRY_VERIFY(!f.action("RECORD_READINGS")->isChecked());
    QVERIFY(!sign->isVisibleTo(&f.window));
    const auto pages = recordedPages(f);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.at(0).polls, 3);
    QCOMPARE(pages.at(0).portEntry, QStringLiteral("COM1"));
    QCOMPARE(pages.at(0).pageTitle, QStringLiteral("Basic Parameters"));
}

void WindowRecordsTest::aLostLineEndsTheRecording()
{
    WindowFixture f(true);
    f.trigger("CO1");
    f.trigger("RECORD_READINGS");
    QTRY_VERIFY(f.records->isRecording());
    f.line.hangUp();
    // The notice comes after the handler has returned.
    QTRY_VERIFY(!f.records->isRecording());
    QVERIFY(!f.action("RECORD_READINGS")->isChecked());
}

void WindowRecordsTest::theToolWindowsOpenFromTheMenuAndFollowTheWindowsLine()
{
    WindowFixture f(true);
    f.trigger("CO1");
    f.trigger("SX");
    for (const char* entry : {"LINE_TRAFFIC", "HARMONIC_SPECTRUM", "TRENDS"})
        f.trigger(entry);
    auto* traffic = f.named<ui::LineTrafficWindow>(QStringLiteral("LineTraffic"));
    auto* trends = f.named<ui::TrendsWindow>(QStringLiteral("Trends"));
    QVERIFY(f.named<ui::HarmonicSpectrumWindow>(QStringLiteral("HarmonicSpectrum"))->isVisible());
    QVERIFY(traffic->isVisible() && trends->isVisible());
    QVERIFY(traffic->isWindow() && trends->isWindow());
    // Opening again brings the same window up.
    f.trigger("LINE_TRAFFIC");
    QCOMPARE(f.window.findChildren<ui::LineTrafficWindow*>().size(), 1);

    click(f, "Command1");
    f.window.poll().onTimer2Tick();
    f.line.deliver(basicParametersReply());
    // The request and its reply with the outcome the status bar states.
    const auto& rows = f.window.tap().rows();
    QCOMPARE(rows.size(), 2u);
    QCOMPARE(rows.back().note, QStringLiteral("Communication OK !Command:66"));
    QTRY_COMPARE(traffic->model().rowCount(), 2);
    QVERIFY(!trends->liveHistory().empty());
    // Each says that it keeps what came before it was opened.
    QVERIFY(f.named<QLabel>(QStringLiteral("TrafficKept"))
                ->text()
                .startsWith(QLatin1String("Every frame since the program started is kept here")));
}

void WindowRecordsTest::trendsShowWhatWasPolledBeforeTheyWereFirstOpened()
{
    WindowFixture f;
    f.trigger("CO1");
    f.trigger("SX");
    click(f, "Command1");
    for (int poll = 0; poll < 5; ++poll) {
        f.window.poll().onTimer2Tick();
        f.line.deliver(basicParametersReply());
    }
    // Never opened so far.
    QVERIFY(f.window.findChild<ui::TrendsWindow*>() == nullptr);
    QCOMPARE(f.window.tools().liveTrends().history().points(0).size(), 5u);

    f.trigger("TRENDS");
    auto* trends = f.named<ui::TrendsWindow>(QStringLiteral("Trends"));
    QVERIFY(trends->isLive());
    QCOMPARE(trends->chart()->history(), &f.window.tools().liveTrends().history());
    // Every numeric box of the page, five points each, at once.
    for (const ui::TrendBox& box : ui::trendBoxes())
        QCOMPARE(trends->liveHistory().points(box.index).size(), 5u);
    const qint64 firstMs = trends->liveHistory().firstMs();
    QVERIFY(firstMs > 0 && firstMs <= trends->liveHistory().lastMs());

    // Closed, the polls go on into it; opened again, it has them.
    trends->close();
    f.window.poll().onTimer2Tick();
    f.line.deliver(basicParametersReply());
    f.trigger("TRENDS");
    QCOMPARE(trends->liveHistory().points(0).size(), 6u);
    QCOMPARE(f.window.findChildren<ui::TrendsWindow*>().size(), 1);
}

void WindowRecordsTest::trendsDrawARecordedSession()
{
    WindowFixture f(true);
    f.trigger("CO1");
    f.trigger("SX");
    f.trigger("RECORD_READINGS");
    QTRY_VERIFY(f.records->isRecording());
    click(f, "Command1");
    for (int poll = 0; poll < 4; ++poll) {
        f.window.poll().onTimer2Tick();
        f.line.deliver(basicParametersReply());
    }
    f.trigger("RECORD_READINGS");
    QTRY_VERIFY(!f.records->isRecording());

    std::optional<QList<records::RecordedPage>> sessions;
    QString problem;
    f.window.tools().recordedTrendSessions(
        [&](std::optional<QList<records::RecordedPage>> read, const QString& why) {
            sessions = std::move(read);
            problem = why.isEmpty() ? QStringLiteral("read") : why;
        });
    QTRY_VERIFY(!problem.isEmpty());
    QVERIFY2(sessions.has_value(), qPrintable(problem));
    QCOMPARE(sessions->size(), 1);
    QSignalSpy shown(&f.window.tools(), &ui::Tools::recordedTrendsShown);
    f.window.tools().showRecordedTrends(sessions->at(0));
    QVERIFY(shown.wait());
    auto* trends = f.named<ui::TrendsWindow>(QStringLiteral("Trends"));
    QVERIFY(!trends->isLive());
    const ui::TrendHistory* drawn = trends->chart()->history();
    QVERIFY(drawn != &trends->liveHistory());
    // Every recorded poll is a point of each chosen box.
    for (int index : trends->chosenBoxes())
        QCOMPARE(drawn->points(index).size(), 4u);
}

QTEST_MAIN(WindowRecordsTest)
#include "tst_windowrecords.moc"
