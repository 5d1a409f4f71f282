#pragma once

#include "records/database.h"
#include "records/journal.h"
#include "records/recorder.h"
#include "records/recordings.h"

#include <QObject>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QWidget;

namespace vantrel {

class LineTap;
class MeterLink;
class PollCycle;
class Prompts;

namespace ui {

class CalibrationJournalWindow;
class ExportReadingsWindow;
class HarmonicSpectrumWindow;
class LineTrafficWindow;
class TrendsWindow;

// The "Tools" menu and what stands behind it: the records (the calibration journal every
// meter-changing request passes, the recorded readings), the board identity, and the windows
// that show them. The main window builds it and tells it when the port goes away.
class Tools : public QObject {
    Q_OBJECT
public:
    Tools(QMenu* menu, QMenuBar* bar, LineTap& tap, MeterLink& link, PollCycle& poll,
          Prompts& prompts, QWidget* window);
    ~Tools() override;

    // Opens the database (or says once on stderr that it cannot), after the first frame: an
    // unreachable server must not hold the window back.
    void start();
    // The port changed, closed or was lost, or the program ends: the recording ends cleanly and
    // a request whose reply can no longer come is left "unknown".
    void portGoingAway();

    records::Database& database() { return m_database; }
    records::Journal& journal() { return m_journal; }
    records::JournalGate& gate() { return m_gate; }
    records::Recorder& recorder() { return m_recorder; }

    // The recorded basic-parameters pages, newest first, that Trends can draw; nullopt, with a
    // problem text, when the records cannot be read.
    std::optional<QList<records::RecordedPage>> recordedTrendSessions(QString& problem);
    // Draws one of them in Trends (opening it); a box says why when it cannot be read.
    void showRecordedTrends(const records::RecordedPage& page);

private:
    void openBoardIdentity();
    void showJournal();
    void setRecording(bool on);
    void showExport();
    void showRecording(bool recording);
    void showLineTraffic();
    void showHarmonicSpectrum();
    void showTrends();
    void chooseRecordedTrends();

    LineTap& m_tap;
    MeterLink& m_link;
    PollCycle& m_poll;
    Prompts& m_prompts;
    QWidget* m_window;
    // In this order: the gate and the recorder go before the journal, the journal before the
    // database.
    records::Database m_database{records::localLocation()};
    records::Journal m_journal{m_database, QStringLiteral("vantrel")};
    records::JournalGate m_gate{m_journal};
    records::Recorder m_recorder{m_journal};
    QAction* m_recordEntry = nullptr;
    QLabel* m_recordingSign = nullptr;
    CalibrationJournalWindow* m_journalWindow = nullptr;
    ExportReadingsWindow* m_exportWindow = nullptr;
    // Built when first opened: none of them costs a poll anything until then.
    LineTrafficWindow* m_trafficWindow = nullptr;
    HarmonicSpectrumWindow* m_spectrumWindow = nullptr;
    TrendsWindow* m_trendsWindow = nullptr;
};

} // namespace ui
} // namespace vantrel
