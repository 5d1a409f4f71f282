/*
 * Builds the menu's entries, connects the journal gate, the recorder and the poll cycle, and opens
 * the windows on demand. Decoded pages flow from the poll cycle to the recorder while a recording
 * runs, and recorded polls flow back from the database into the trends window. The gate is set on
 * the link at construction and taken off in the destructor. Each window is built at its first
 * opening and then kept, so reopening brings the same one forward. Problems are shown through the
 * shared prompts.
 */
#include "tools.h"

#include "acquisition/pollcycle.h"
#include "feedback/prompts.h"
#include "forms/forms.h"
#include "link/meterlink.h"
#include "link/portmap.h"
#include "link/serialline.h"
#include "records/boardidentity.h"
#include "texts.h"
#include "ui/records/boardidentitydialog.h"
#include "ui/records/calibrationjournalwindow.h"
#include "ui/records/exportreadingswindow.h"
#include "ui/records/readingcolumns.h"
#include "ui/records/recordsseams.h"
#include "ui/tools/harmonicspectrumwindow.h"
#include "ui/tools/linetrafficwindow.h"
#include "ui/tools/trenddata.h"
#include "ui/tools/trendswindow.h"

#include <QAction>
#include <QDateTime>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace vantrel::ui {

namespace {

// The object name gives the action a fixed handle that does not depend on its caption. The menu
// owns the action.
QAction* addEntry(QMenu* menu, const char* name, const char* caption)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

Tools::Tools(QMenu* menu, QMenuBar* bar, LineTap& tap, MeterLink& link, PollCycle& poll,
             Prompts& prompts, QWidget* window)
    : QObject(window), m_tap(tap), m_link(link), m_poll(poll), m_prompts(prompts), m_window(window)
{
    connect(addEntry(menu, "BOARD_IDENTITY", text::window::kBoardIdentityEntry),
            &QAction::triggered, this, &Tools::openBoardIdentity);
    connect(addEntry(menu, "CAL_JOURNAL", text::window::kCalibrationJournalEntry),
            &QAction::triggered, this, &Tools::showJournal);
    m_recordEntry = addEntry(menu, "RECORD_READINGS", text::window::kRecordReadingsEntry);
    m_recordEntry->setCheckable(true);
    // The triggered signal follows a user's click but not setChecked, so the check marks set in
    // showRecording and setRecording do not come back here as new requests.
    connect(m_recordEntry, &QAction::triggered, this, &Tools::setRecording);
    connect(addEntry(menu, "EXPORT_READINGS", text::window::kExportReadingsEntry),
            &QAction::triggered, this, &Tools::showExport);
    menu->addSeparator();
    connect(addEntry(menu, "LINE_TRAFFIC", text::window::kLineTrafficEntry), &QAction::triggered,
            this, &Tools::showLineTraffic);
    connect(addEntry(menu, "HARMONIC_SPECTRUM", text::window::kHarmonicSpectrumEntry),
            &QAction::triggered, this, &Tools::showHarmonicSpectrum);
    connect(addEntry(menu, "TRENDS", text::window::kTrendsEntry), &QAction::triggered, this,
            &Tools::showTrends);

    // While recording, a sign in the menu bar's corner: the caption, the status panels and the
    // layout stay as they are.
    m_recordingSign = new QLabel(QString::fromUtf8(text::window::kRecordingSign), bar);
    forms::setControlName(m_recordingSign, QStringLiteral("RecordingSign"));
    m_recordingSign->setStyleSheet(QStringLiteral("QLabel { color: #c00000; padding: 0 6px; }"));
    m_recordingSign->setToolTip(QLatin1String(text::window::kRecordingSignTip));
    bar->setCornerWidget(m_recordingSign, Qt::TopRightCorner);
    m_recordingSign->hide();

    // The link keeps a pointer to a member of this object, which is why the destructor has to take
    // it back.
    m_link.setSendGate(&m_gate);
    connect(&m_recorder, &records::Recorder::recordingChanged, this, &Tools::showRecording);
    connect(&m_recorder, &records::Recorder::failed, this, [this](const QString& problem) {
        m_prompts.warn(QLatin1String(text::window::kRecordReadingsTitle), problem);
    });
    // The slot receives only the texts, so the page id is read from the poll cycle while the
    // signal is being handled; a queued connection could pair the texts with a later page.
    connect(&m_poll, &PollCycle::pageDecoded, this, [this](const PageTexts& texts) {
        if (m_recorder.isRecording()) {
            const std::int16_t pageId = m_poll.PageId();
            m_recorder.record(pageId, pageTitle(pageId), boxReadings(texts));
        }
    });
}

Tools::~Tools()
{
    // Its windows refer to the journal and the database held here.
    delete m_journalWindow;
    delete m_exportWindow;
    delete m_trafficWindow;
    delete m_spectrumWindow;
    delete m_trendsWindow;
    // The gate is destroyed with the other members after this body, so the link must let go of it
    // first. The recording is then stopped before the journal it was built on is ended.
    m_link.setSendGate(nullptr);
    portGoingAway();
    m_journal.end();
}

void Tools::start()
{
    records::openAtStartUp(m_journal);
    // The gate starts with the stored identity; later changes reach it through the dialog's signal
    // in openBoardIdentity.
    m_gate.setBoardIdentity(records::storedBoardIdentity());
}

void Tools::portGoingAway()
{
    m_recorder.stop();
    m_gate.abandon();
}

void Tools::openBoardIdentity()
{
    // The dialog lives on the heap and deletes itself on closing, because open() returns at once
    // while it is still on the screen. For the same reason the new identity arrives by signal and
    // not as a result.
    auto* dialog = new BoardIdentityDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &BoardIdentityDialog::boardIdentityChanged, this,
            [this](const QString& identity) { m_gate.setBoardIdentity(identity); });
    dialog->open();
}

namespace {

// Takes the desktop's seams and replaces just the way problems are shown. The lambda holds prompts
// by reference, so the prompts must outlive each window given these seams.
RecordsSeams seamsFor(Prompts& prompts)
{
    RecordsSeams seams = RecordsSeams::desktop();
    seams.showProblem = [&prompts](QWidget*, const QString& title, const QString& text) {
        prompts.warn(title, text);
    };
    return seams;
}

// show() alone would leave a window that is already open behind the others, hence the raise and
// the activation.
void bringUp(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void Tools::showJournal()
{
    if (m_journalWindow == nullptr)
        m_journalWindow = new CalibrationJournalWindow(m_journal, seamsFor(m_prompts), m_window);
    bringUp(m_journalWindow);
}

void Tools::showExport()
{
    if (m_exportWindow == nullptr)
        m_exportWindow = new ExportReadingsWindow(m_database, seamsFor(m_prompts), m_window);
    bringUp(m_exportWindow);
}

void Tools::showLineTraffic()
{
    if (m_trafficWindow == nullptr)
        m_trafficWindow = new LineTrafficWindow(m_tap, m_window);
    bringUp(m_trafficWindow);
}

void Tools::showHarmonicSpectrum()
{
    if (m_spectrumWindow == nullptr)
        m_spectrumWindow = new HarmonicSpectrumWindow(m_poll, m_window);
    bringUp(m_spectrumWindow);
}

void Tools::showTrends()
{
    if (m_trendsWindow == nullptr) {
        m_trendsWindow = new TrendsWindow(m_poll, m_prompts, m_window);
        // Set once, when the window is built. The window only calls back, and the reading of the
        // recordings stays here.
        m_trendsWindow->setRecordedSessionChooser([this] { chooseRecordedTrends(); });
    }
    bringUp(m_trendsWindow);
}

namespace {

// The basic-parameters page, the only one Trends draws.
constexpr std::int16_t kTrendPage = 1;

// Makes the line that names a recording both in the list and in the trends window, with its start
// in local time. An empty identity becomes "?" and an empty port entry gives way to the device
// path: no identity, COM2 and 120 polls end as "?  COM2  (120 polls)".
QString describe(const records::RecordedPage& page)
{
    const QString board = page.boardIdentity.isEmpty() ? QStringLiteral("?") : page.boardIdentity;
    const QString port = page.portEntry.isEmpty() ? page.devicePath : page.portEntry;
    return QStringLiteral("%1  %2  %3  (%4 polls)")
        .arg(QDateTime::fromMSecsSinceEpoch(page.firstUtcMs)
                 .toLocalTime()
                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             board, port)
        .arg(page.polls);
}

} // namespace

// An empty list is not a failure: it means that the records were read and hold no such page, which
// chooseRecordedTrends reports with a different box.
std::optional<QList<records::RecordedPage>> Tools::recordedTrendSessions(QString& problem)
{
    const auto pages = records::listRecordedPages(m_database, problem);
    if (!pages)
        return std::nullopt;
    QList<records::RecordedPage> basic;
    for (const records::RecordedPage& page : *pages) {
        if (page.pageId == kTrendPage)
            basic.append(page);
    }
    return basic;
}

void Tools::chooseRecordedTrends()
{
    QString problem;
    const auto sessions = recordedTrendSessions(problem);
    const QString title = QString::fromUtf8(text::window::kRecordedTrendsTitle);
    if (!sessions) {
        m_prompts.warn(title, problem);
        return;
    }
    if (sessions->isEmpty()) {
        m_prompts.inform(QString::fromUtf8(text::window::kNoRecordedTrends), title);
        return;
    }
    QStringList items;
    for (const records::RecordedPage& page : *sessions)
        items.append(describe(page));
    // The box runs its own event loop until it is closed. Cancelling leaves chosen false, and
    // nothing is drawn.
    bool chosen = false;
    const QString item = QInputDialog::getItem(m_trendsWindow, title,
                                               QString::fromUtf8(text::window::kChooseRecording),
                                               items, 0, false, &chosen);
    if (chosen)
        showRecordedTrends(sessions->at(items.indexOf(item)));
}

// Gathers all the polls in memory before touching the window, so a read that fails halfway opens
// nothing and draws no partial curve.
void Tools::showRecordedTrends(const records::RecordedPage& page)
{
    std::vector<TimedTexts> polls;
    QString problem;
    const bool read = records::forEachRecordedPoll(
        m_database, page.recordingId, page.pageId,
        [&polls](const records::RecordedPoll& poll) {
            std::vector<std::pair<QString, QString>> named;
            named.reserve(static_cast<std::size_t>(poll.boxes.size()));
            for (const auto& [box, shown] : poll.boxes)
                named.emplace_back(box, shown);
            polls.push_back({poll.atUtcMs, textsOfNamedBoxes(named)});
        },
        problem);
    if (!read) {
        m_prompts.warn(QString::fromUtf8(text::window::kRecordedTrendsTitle), problem);
        return;
    }
    // This must come first: it builds the window if it was never opened, and m_trendsWindow is
    // null until then.
    showTrends();
    m_trendsWindow->showRecorded(describe(page), std::move(polls));
}

void Tools::setRecording(bool on)
{
    if (!on) {
        m_recorder.stop();
        return;
    }
    // A checked port without an entry in the port map gives null. The recording then has an empty
    // port caption, and describe falls back on its device path.
    const PortEntry* entry = findPortEntry(m_link.checkedPort());
    const records::RecordingSource source{
        m_gate.boardIdentity(),
        entry != nullptr ? QLatin1String(entry->caption) : QString(),
        m_link.line().devicePath(),
    };
    QString problem;
    if (!m_recorder.start(source, problem)) {
        // The click has already checked the entry, so a failed start has to uncheck it.
        m_recordEntry->setChecked(false);
        m_prompts.warn(QLatin1String(text::window::kRecordReadingsTitle), problem);
    }
}

// Follows the recorder's signal and not the click, so the check mark and the sign agree whichever
// caller caused the change.
void Tools::showRecording(bool recording)
{
    m_recordEntry->setChecked(recording);
    m_recordingSign->setVisible(recording);
}

} // namespace vantrel::ui
