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

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace vantrel::ui {

namespace {

QAction* addEntry(QMenu* menu, const char* name, const char* caption)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

Tools::Tools(QMenu* menu, QMenuBar* bar, MeterLink& link, PollCycle& poll, Prompts& prompts,
             QWidget* window)
    : QObject(window), m_link(link), m_poll(poll), m_prompts(prompts), m_window(window)
{
    connect(addEntry(menu, "BOARD_IDENTITY", text::window::kBoardIdentityEntry),
            &QAction::triggered, this, &Tools::openBoardIdentity);
    connect(addEntry(menu, "CAL_JOURNAL", text::window::kCalibrationJournalEntry),
            &QAction::triggered, this, &Tools::showJournal);
    m_recordEntry = addEntry(menu, "RECORD_READINGS", text::window::kRecordReadingsEntry);
    m_recordEntry->setCheckable(true);
    connect(m_recordEntry, &QAction::triggered, this, &Tools::setRecording);
    connect(addEntry(menu, "EXPORT_READINGS", text::window::kExportReadingsEntry),
            &QAction::triggered, this, &Tools::showExport);

    // While recording, a sign in the menu bar's corner: the caption, the status panels and the
    // layout stay as they are.
    m_recordingSign = new QLabel(QString::fromUtf8(text::window::kRecordingSign), bar);
    forms::setControlName(m_recordingSign, QStringLiteral("RecordingSign"));
    m_recordingSign->setStyleSheet(QStringLiteral("QLabel { color: #c00000; padding: 0 6px; }"));
    m_recordingSign->setToolTip(QLatin1String(text::window::kRecordingSignTip));
    bar->setCornerWidget(m_recordingSign, Qt::TopRightCorner);
    m_recordingSign->hide();

    m_link.setSendGate(&m_gate);
    connect(&m_recorder, &records::Recorder::recordingChanged, this, &Tools::showRecording);
    connect(&m_recorder, &records::Recorder::failed, this, [this](const QString& problem) {
        m_prompts.warn(QLatin1String(text::window::kRecordReadingsTitle), problem);
    });
    connect(&m_poll, &PollCycle::pageDecoded, this, [this](const PageTexts& texts) {
        if (m_recorder.isRecording()) {
            const std::int16_t pageId = m_poll.PageId();
            m_recorder.record(pageId, pageTitle(pageId), boxReadings(texts));
        }
    });
}

Tools::~Tools()
{
    m_link.setSendGate(nullptr);
    portGoingAway();
    m_journal.end();
}

void Tools::start()
{
    records::openAtStartUp(m_journal);
    m_gate.setBoardIdentity(records::storedBoardIdentity());
}

void Tools::portGoingAway()
{
    m_recorder.stop();
    m_gate.abandon();
}

void Tools::openBoardIdentity()
{
    auto* dialog = new BoardIdentityDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &BoardIdentityDialog::boardIdentityChanged, this,
            [this](const QString& identity) { m_gate.setBoardIdentity(identity); });
    dialog->open();
}

namespace {

RecordsSeams seamsFor(Prompts& prompts)
{
    RecordsSeams seams = RecordsSeams::desktop();
    seams.showProblem = [&prompts](QWidget*, const QString& title, const QString& text) {
        prompts.warn(title, text);
    };
    return seams;
}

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

void Tools::setRecording(bool on)
{
    if (!on) {
        m_recorder.stop();
        return;
    }
    const PortEntry* entry = findPortEntry(m_link.checkedPort());
    const records::RecordingSource source{
        m_gate.boardIdentity(),
        entry != nullptr ? QLatin1String(entry->caption) : QString(),
        m_link.line().devicePath(),
    };
    QString problem;
    if (!m_recorder.start(source, problem)) {
        m_recordEntry->setChecked(false);
        m_prompts.warn(QLatin1String(text::window::kRecordReadingsTitle), problem);
    }
}

void Tools::showRecording(bool recording)
{
    m_recordEntry->setChecked(recording);
    m_recordingSign->setVisible(recording);
}

} // namespace vantrel::ui
