/*
 * Fills the Tools menu and carries out its entries. Dialogs are made anew for each opening, while
 * the tool windows are made on first use, kept, and shown through bringUp(), which also places
 * each one the first time. The records may be absent, so what depends on them asks haveRecords()
 * first. While a recording runs, every decoded page is passed on to the records. Window places are
 * remembered when a window is closed and again in keepWindows(); setWindowPlaces() has to come
 * before reopenWindows(), which does nothing without them.
 */
#include "toolsmenu.h"

#include "inputhold.h"

#include "acquisition/pollcycle.h"
#include "feedback/prompts.h"
#include "forms/forms.h"
#include "link/meterlink.h"
#include "link/serialline.h"
#include "log/categories.h"
#include "records/boardidentity.h"
#include "records/records.h"
#include "settings/portmap.h"
#include "ui/tools/records/boardidentitydialog.h"
#include "ui/tools/records/calibrationjournalwindow.h"
#include "ui/tools/records/exportreadingswindow.h"
#include "ui/tools/records/readingcolumns.h"
#include "ui/tools/records/recordsseams.h"
#include "ui/tools/verification/calibrationreportwindow.h"
#include "ui/tools/verification/reportsettingsdialog.h"
#include "ui/tools/verification/verifyboardwindow.h"
#include "ui/tools/views/harmonicspectrumwindow.h"
#include "ui/tools/views/linetrafficwindow.h"
#include "ui/tools/views/livetrends.h"
#include "ui/tools/views/trenddata.h"
#include "ui/tools/views/trendswindow.h"
#include "windowplaces.h"
#include "windowtexts.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace vantrel::ui {

namespace {

QAction* addEntry(QMenu* menu, const char* name, const char* caption)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// LiveTrends is made here rather than with the Trends window, so it can gather points from the
// start, before that window is first opened.
Tools::Tools(QMenu* menu, QMenuBar* bar, LineTap& tap, MeterLink& link, PollCycle& poll,
             Prompts& prompts, records::Records* records, QWidget* window)
    : QObject(window), m_tap(tap), m_link(link), m_poll(poll), m_prompts(prompts), m_window(window),
      m_records(records), m_liveTrends(new LiveTrends(poll, this))
{
    connect(addEntry(menu, "BOARD_IDENTITY", text::window::kBoardIdentityEntry),
            &QAction::triggered, this, &Tools::openBoardIdentity);
    connect(addEntry(menu, "CAL_JOURNAL", text::window::kCalibrationJournalEntry),
            &QAction::triggered, this, &Tools::showJournal);
    m_recordEntry = addEntry(menu, "RECORD_READINGS", text::window::kRecordReadingsEntry);
    m_recordEntry->setCheckable(true);
    // triggered() comes from the user's choice and not from setChecked(), so the code below can
    // set the tick without starting or stopping a recording.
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
    menu->addSeparator();
    connect(addEntry(menu, "VERIFY_BOARD", text::window::kVerifyBoardEntry), &QAction::triggered,
            this, &Tools::showVerifyBoard);
    connect(addEntry(menu, "CALIBRATION_REPORT", text::window::kCalibrationReportEntry),
            &QAction::triggered, this, &Tools::showCalibrationReport);
    connect(addEntry(menu, "REPORT_SETTINGS", text::window::kReportSettingsEntry),
            &QAction::triggered, this, &Tools::openReportSettings);

    // While recording, a sign in the menu bar's corner: the caption, the status panels and the
    // layout stay as they are.
    m_recordingSign = new QLabel(QString::fromUtf8(text::window::kRecordingSign), bar);
    forms::setControlName(m_recordingSign, QStringLiteral("RecordingSign"));
    m_recordingSign->setStyleSheet(QStringLiteral("QLabel { color: #c00000; padding: 0 6px; }"));
    m_recordingSign->setToolTip(QLatin1String(text::window::kRecordingSignTip));
    bar->setCornerWidget(m_recordingSign, Qt::TopRightCorner);
    m_recordingSign->hide();

    // Without records the entries stay in the menu, and haveRecords() tells the user why nothing
    // opens. Only the connections that need the object are left out.
    if (m_records == nullptr)
        return;
    connect(m_records, &records::Records::recordingChanged, this, &Tools::showRecording);
    // From the event loop, never from inside the reply handler.
    connect(m_records, &records::Records::recordingFailed, this, [this](const QString& problem) {
        m_prompts.warn(QLatin1String(text::window::kRecordReadingsTitle), problem);
    });
    // Connected for good and checked at each page, so starting or stopping a recording needs no
    // change to the connections.
    connect(&m_poll, &PollCycle::pageDecoded, this, [this](const DecodedPage& page) {
        if (m_records->isRecording())
            m_records->recordPage(page.atUtcMs, page.pageId, pageTitle(page.pageId),
                                  boxReadings(page.boxes));
    });
}

Tools::~Tools()
{
    // The windows are children of m_window, not of this object, and the Trends window draws from
    // m_liveTrends, which goes with this object's children after this body. They therefore have to
    // be deleted first. A window that was never opened is null, and deleting null does nothing.
    delete m_journalWindow;
    delete m_exportWindow;
    delete m_trafficWindow;
    delete m_spectrumWindow;
    delete m_trendsWindow;
    delete m_verifyWindow;
    delete m_reportWindow;
    portGoingAway();
}

void Tools::portGoingAway()
{
    if (m_records != nullptr)
        m_records->stopRecording();
}

void Tools::setWindowPlaces(std::unique_ptr<WindowPlaces> places)
{
    m_places = std::move(places);
}

void Tools::reopenWindows()
{
    if (!m_places)
        return;
    // The names have to equal the windows' own object names, because keep() and place() file the
    // geometry under objectName().
    const std::pair<const char*, void (Tools::*)()> windows[] = {
        {"CalibrationJournal", &Tools::showJournal},
        {"ExportReadings", &Tools::showExport},
        {"LineTraffic", &Tools::showLineTraffic},
        {"HarmonicSpectrum", &Tools::showHarmonicSpectrum},
        {"Trends", &Tools::showTrends},
        {"VerifyBoard", &Tools::showVerifyBoard},
        {"CalibrationReport", &Tools::showCalibrationReport},
    };
    // A window whose show method begins with haveRecords() also belongs in the needsRecords test,
    // or its message would appear at start-up.
    for (const auto& [name, show] : windows) {
        // The records' windows only when there are records: no box at start-up.
        const bool needsRecords = std::string_view(name) == "CalibrationJournal" ||
                                  std::string_view(name) == "ExportReadings" ||
                                  std::string_view(name) == "VerifyBoard" ||
                                  std::string_view(name) == "CalibrationReport";
        if (m_places->wasOpen(QLatin1String(name)) && (!needsRecords || m_records != nullptr))
            (this->*show)();
    }
    // Each bringUp() activates the window it shows, so the main window is made active again at the
    // end.
    m_window->activateWindow();
}

void Tools::keepWindows()
{
    // A second call changes nothing: by then the windows may be hidden, and they would be noted as
    // closed.
    if (!m_places || m_ending)
        return;
    m_ending = true; // the windows hidden as the program ends stay "open" for the next start
    // Only windows opened in this run are in m_placed. One closed earlier is noted as not visible,
    // and so stays closed at the next start.
    for (QWidget* window : m_placed)
        keep(window, window->isVisible());
    if (!m_places->save())
        qCWarning(log::lcSettings).noquote()
            << QStringLiteral("The tool windows' places could not be kept in %1")
                   .arg(m_places->filePath());
}

// Gives null for an unknown name and also for a window that has not been opened yet.
QWidget* Tools::toolWindow(const QString& name) const
{
    for (QWidget* window : std::initializer_list<QWidget*>{
             m_journalWindow, m_exportWindow, m_trafficWindow, m_spectrumWindow, m_trendsWindow,
             m_verifyWindow, m_reportWindow}) {
        if (window != nullptr && window->objectName() == name)
            return window;
    }
    return nullptr;
}

void Tools::bringUp(QWidget* window)
{
    // The tool windows only read or record: they answer while a reply comes in.
    setFreeOfInputHold(window);
    // Done once per window and before show(), so it first appears in its place. Later openings
    // skip this and leave the window where the user put it, and the event filter is installed just
    // once.
    if (std::find(m_placed.begin(), m_placed.end(), window) == m_placed.end()) {
        place(window);
        m_placed.push_back(window);
        window->installEventFilter(this);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void Tools::place(QWidget* window)
{
    if (m_places) {
        const QByteArray kept = m_places->geometry(window->objectName());
        // Geometry that Qt cannot restore makes this false, and the window is then placed as if
        // none had been kept.
        if (!kept.isEmpty() && window->restoreGeometry(kept))
            return;
    }
    const QScreen* screen = m_window->screen();
    if (screen == nullptr)
        return;
    // The tool window has no frame yet: the main window's tells how much one adds.
    const QRect main = m_window->frameGeometry();
    // With a main window of 1000 x 700 inside a frame of 1016 x 739, the extra is 16 x 39. A tool
    // window of 800 x 600 is then placed as 816 x 639, and the 16 x 39 is taken off again before
    // resize().
    const QSize frameExtra = main.size() - m_window->geometry().size();
    // Counts the tool windows now on screen: with two visible the step is 2, and closed ones do
    // not count. The window being placed is not among them, since bringUp() adds it to m_placed
    // only afterwards.
    int cascade = 0;
    for (QWidget* other : m_placed)
        cascade += other->isVisible() ? 1 : 0;
    // placeBeside() is given frame sizes throughout. The smallest size allowed is the larger of
    // the layout's hint and the minimum set on the window, in each direction.
    const QRect frame =
        placeBeside(main, window->size() + frameExtra,
                    window->minimumSizeHint().expandedTo(window->minimumSize()) + frameExtra,
                    screen->availableGeometry(), cascade);
    // Best effort: a Wayland compositor places windows itself and keeps only the size.
    window->resize(frame.size() - frameExtra);
    // move() sets the frame's corner while resize() sets the size inside the frame, so only the
    // size needed correcting.
    window->move(frame.topLeft());
}

// Only hands the place to m_places; the callers follow it with save().
void Tools::keep(QWidget* window, bool open)
{
    if (m_places)
        m_places->keep(window->objectName(), window->saveGeometry(), open);
}

bool Tools::eventFilter(QObject* watched, QEvent* event)
{
    // Closed by the user: kept closed, where it was.
    if (event->type() == QEvent::Close && !m_ending) {
        // The filter runs before the window handles its own close event, so the geometry is read
        // while the window is still up. It is saved at once instead of waiting for the program's
        // end.
        if (auto* window = qobject_cast<QWidget*>(watched)) {
            keep(window, false);
            if (m_places)
                m_places->save();
        }
    }
    // The event is only watched, not swallowed, so the window goes on to close as usual.
    return QObject::eventFilter(watched, event);
}

// Besides answering, this tells the user when there are no records, so callers simply return on
// false.
bool Tools::haveRecords()
{
    if (m_records != nullptr)
        return true;
    m_prompts.inform(QString::fromUtf8(text::window::kNoRecords));
    return false;
}

void Tools::openBoardIdentity()
{
    auto* dialog = new BoardIdentityDialog(m_window);
    // open() returns at once and the dialog lives on after this method, so it has to delete itself
    // when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // It only records what the user types: it answers while a reply comes in.
    setFreeOfInputHold(dialog);
    connect(dialog, &BoardIdentityDialog::boardIdentityChanged, this,
            [this](const QString& identity) {
                // Without records the dialog still opens, but the identity typed has nowhere to go
                // and is passed over.
                if (m_records != nullptr)
                    m_records->setBoardIdentity(identity);
            });
    dialog->open();
}

namespace {

// The function keeps a reference to `prompts`, which must outlive every window and dialog given
// these seams. Problems then go through the program's own prompts instead of the desktop default.
RecordsSeams seamsFor(Prompts& prompts)
{
    RecordsSeams seams = RecordsSeams::desktop();
    seams.showProblem = [&prompts](QWidget*, const QString& title, const QString& text) {
        prompts.warn(title, text);
    };
    return seams;
}

} // namespace

void Tools::showJournal()
{
    if (!haveRecords())
        return;
    // Made only at the first opening; later calls bring up the same window again.
    if (m_journalWindow == nullptr)
        m_journalWindow = new CalibrationJournalWindow(*m_records, seamsFor(m_prompts), m_window);
    bringUp(m_journalWindow);
}

void Tools::showExport()
{
    if (!haveRecords())
        return;
    if (m_exportWindow == nullptr)
        m_exportWindow = new ExportReadingsWindow(*m_records, seamsFor(m_prompts), m_window);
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
    // The window draws the shared m_liveTrends, so even its first opening shows the points
    // gathered before it. The chooser is set once, together with the window.
    if (m_trendsWindow == nullptr) {
        m_trendsWindow = new TrendsWindow(*m_liveTrends, m_prompts, m_window);
        m_trendsWindow->setRecordedSessionChooser([this] { chooseRecordedTrends(); });
    }
    bringUp(m_trendsWindow);
}

void Tools::showVerifyBoard()
{
    if (!haveRecords())
        return;
    // The device path is passed as a function, so the window gets the path the line has when it
    // asks, not the one at the time the window was made.
    if (m_verifyWindow == nullptr)
        m_verifyWindow = new VerifyBoardWindow(
            *m_records, m_poll, seamsFor(m_prompts), [this] { return m_link.line().devicePath(); },
            m_window);
    bringUp(m_verifyWindow);
}

void Tools::showCalibrationReport()
{
    if (!haveRecords())
        return;
    if (m_reportWindow == nullptr)
        m_reportWindow = new CalibrationReportWindow(*m_records, seamsFor(m_prompts), m_window);
    bringUp(m_reportWindow);
}

void Tools::openReportSettings()
{
    auto* dialog = new ReportSettingsDialog(seamsFor(m_prompts), m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // It only edits the settings file: it answers while a reply comes in.
    setFreeOfInputHold(dialog);
    // What the windows judge by follows the settings at once.
    connect(dialog, &ReportSettingsDialog::saved, this, [this] {
        // A window that was never opened is null and a closed one is not visible; neither is
        // touched here.
        if (m_verifyWindow != nullptr && m_verifyWindow->isVisible())
            m_verifyWindow->refresh();
        if (m_reportWindow != nullptr && m_reportWindow->isVisible())
            m_reportWindow->showReport();
    });
    dialog->open();
}

namespace {

QString describe(const records::RecordedPage& page)
{
    // A recording without a board identity shows "?", and one without a port entry shows its
    // device path, so no column of the line is dropped.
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

// `answer` gets no list and the problem when the listing fails; otherwise it gets the sessions,
// possibly none, and an empty problem. Without records the user is told and `answer` is not
// called.
void Tools::recordedTrendSessions(
    std::function<void(std::optional<QList<records::RecordedPage>>, const QString&)> answer)
{
    if (!haveRecords())
        return;
    m_records->listRecordedPages(
        this, [answer = std::move(answer)](std::optional<QList<records::RecordedPage>> pages,
                                           const QString& problem) {
            if (!pages) {
                answer(std::nullopt, problem);
                return;
            }
            QList<records::RecordedPage> basic;
            for (const records::RecordedPage& page : *pages) {
                // Trends can draw only this page, so recordings of other pages are not offered.
                if (page.pageId == kTrendPage)
                    basic.append(page);
            }
            answer(basic, {});
        });
}

void Tools::chooseRecordedTrends()
{
    recordedTrendSessions(
        [this](std::optional<QList<records::RecordedPage>> sessions, const QString& problem) {
            const QString title = QString::fromUtf8(text::window::kRecordedTrendsTitle);
            if (!sessions) {
                // A failed listing is a warning that carries its cause, while finding no sessions
                // is just information.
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
            bool chosen = false;
            // Blocks until the user closes the list. The first session is preselected and the
            // entries cannot be edited; `chosen` stays false on cancel, whatever text is returned.
            const QString item = QInputDialog::getItem(
                m_trendsWindow, title, QString::fromUtf8(text::window::kChooseRecording), items, 0,
                false, &chosen);
            if (chosen)
                showRecordedTrends(sessions->at(items.indexOf(item)));
        });
}

void Tools::showRecordedTrends(const records::RecordedPage& page)
{
    if (!haveRecords())
        return;
    // Worked out now and captured as a string, because `page` is a reference that need not last
    // until the polls have been read.
    const QString described = describe(page);
    m_records->readRecordedPolls(
        page.recordingId, page.pageId, this,
        [this, described](std::optional<std::vector<records::RecordedPoll>> recorded,
                          const QString& problem) {
            if (!recorded) {
                m_prompts.warn(QString::fromUtf8(text::window::kRecordedTrendsTitle), problem);
                // Sent on failure as well as on success, so whoever waits for the read to end
                // hears of both.
                emit recordedTrendsShown();
                return;
            }
            std::vector<TimedTexts> polls;
            polls.reserve(recorded->size());
            for (const records::RecordedPoll& poll : *recorded) {
                // The recorded boxes carry names such as "Text10(3)", and textsOfNamedBoxes()
                // turns them into the form a live page has. The order of the polls does not
                // matter, since showRecorded() sorts them.
                std::vector<std::pair<QString, QString>> named;
                named.reserve(static_cast<std::size_t>(poll.boxes.size()));
                for (const auto& [box, shown] : poll.boxes)
                    named.emplace_back(box, shown);
                polls.push_back({poll.atUtcMs, textsOfNamedBoxes(named)});
            }
            // Comes first because it creates m_trendsWindow when there is none, and the next line
            // uses it.
            showTrends();
            m_trendsWindow->showRecorded(described, std::move(polls));
            emit recordedTrendsShown();
        });
}

void Tools::setRecording(bool on)
{
    if (!on) {
        if (m_records != nullptr)
            m_records->stopRecording();
        return;
    }
    if (!haveRecords()) {
        // The click has already ticked the entry, so the tick is taken back when nothing can be
        // recorded.
        m_recordEntry->setChecked(false);
        return;
    }
    // The checked port may have no entry. Its caption is then left empty, and the source still
    // carries the device path.
    const PortEntry* entry = findPortEntry(m_link.checkedPort());
    const records::RecordingSource source{
        m_records->boardIdentity(),
        entry != nullptr ? QLatin1String(entry->caption) : QString(),
        m_link.line().devicePath(),
    };
    // Checked once the recording has begun (recordingChanged).
    m_recordEntry->setChecked(false);
    // An empty problem means the recording began. The tick and the sign are left to
    // showRecording(), so they follow the records' own state and not the click.
    m_records->startRecording(source, this, [this](const QString& problem) {
        if (!problem.isEmpty())
            m_prompts.warn(QLatin1String(text::window::kRecordReadingsTitle), problem);
    });
}

// Run by recordingChanged, so the entry and the sign in the menu bar change together, whichever
// call started or stopped the recording.
void Tools::showRecording(bool recording)
{
    m_recordEntry->setChecked(recording);
    m_recordingSign->setVisible(recording);
}

} // namespace vantrel::ui
