#pragma once

#include "records/recordings.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

namespace records {
class Records;
}

namespace ui {

class CalibrationJournalWindow;
class CalibrationReportWindow;
class ExportReadingsWindow;
class HarmonicSpectrumWindow;
class LineTrafficWindow;
class LiveTrends;
class TrendsWindow;
class VerifyBoardWindow;
class WindowPlaces;

// The "Tools" menu and its windows: the board identity, the calibration journal, recording
// readings and their export (over the records the program made and passed in), the views of
// the line and the readings, and the verification of a board with its calibration report. The main
// window builds it and tells it when the port goes away.
class Tools : public QObject {
    Q_OBJECT
public:
    // `records` may be null (a test of the window alone): the records' entries then say so.
    Tools(QMenu* menu, QMenuBar* bar, LineTap& tap, MeterLink& link, PollCycle& poll,
          Prompts& prompts, records::Records* records, QWidget* window);
    ~Tools() override;

    // The port changed, closed or was lost, or the program ends: the recording ends cleanly.
    void portGoingAway();

    // Keeps the windows' places and sizes, and which are open, in `places` from now on (the
    // program does; tests of the window alone keep nothing).
    void setWindowPlaces(std::unique_ptr<WindowPlaces> places);
    WindowPlaces* windowPlaces() const { return m_places.get(); }
    // Opens the windows that were open when the program last ended, where they were.
    void reopenWindows();
    // The program ends: every window's place and size, and whether it is open, are kept.
    void keepWindows();
    const LiveTrends& liveTrends() const { return *m_liveTrends; }
    // The windows built so far, by object name.
    QWidget* toolWindow(const QString& name) const;

    records::Records* records() const { return m_records; }

    // The recorded basic-parameters pages, newest first, that Trends can draw, given to
    // `answer` once read; nullopt, with a problem text, when the records cannot be read.
    void recordedTrendSessions(
        std::function<void(std::optional<QList<records::RecordedPage>>, const QString&)> answer);
    // Draws one of them in Trends (opening it) once read; a box says why when it cannot be.
    void showRecordedTrends(const records::RecordedPage& page);

signals:
    // A recorded session was read and handed to Trends, or its problem shown.
    void recordedTrendsShown();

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
    void showVerifyBoard();
    void showCalibrationReport();
    void openReportSettings();
    bool haveRecords();
    // Shows a tool window: the first time where it was kept, or beside the main window.
    void bringUp(QWidget* window);
    void place(QWidget* window);
    void keep(QWidget* window, bool open);
    bool eventFilter(QObject* watched, QEvent* event) override;

    LineTap& m_tap;
    MeterLink& m_link;
    PollCycle& m_poll;
    Prompts& m_prompts;
    QWidget* m_window;
    records::Records* m_records;
    QAction* m_recordEntry = nullptr;
    QLabel* m_recordingSign = nullptr;
    CalibrationJournalWindow* m_journalWindow = nullptr;
    ExportReadingsWindow* m_exportWindow = nullptr;
    // Built when first opened: none of them costs a poll anything until then.
    LineTrafficWindow* m_trafficWindow = nullptr;
    HarmonicSpectrumWindow* m_spectrumWindow = nullptr;
    TrendsWindow* m_trendsWindow = nullptr;
    VerifyBoardWindow* m_verifyWindow = nullptr;
    CalibrationReportWindow* m_reportWindow = nullptr;
    // Fed from the start, so that Trends shows the last hour when first opened.
    LiveTrends* m_liveTrends = nullptr;
    std::unique_ptr<WindowPlaces> m_places;
    std::vector<QWidget*> m_placed; // shown at least once, in the order first shown
    bool m_ending = false;
};

} // namespace ui
} // namespace vantrel
