#pragma once

#include "acquisition/decoders.h"
#include "acquisition/pollcycle.h"
#include "calibration/calibrationhost.h"
#include "link/meterlink.h"
#include "link/statuspanels.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace vantrel {

class Calibration;
class Prompts;
class SerialLine;

// Form1: the pages, the Work Status frame, the menus and the status bar, wired to the meter link,
// the poll cycle and the calibration windows. It decides nothing about the protocol.
class MainWindow : public QMainWindow, public CalibrationHost {
    Q_OBJECT
public:
    MainWindow(SerialLine& line, Prompts& prompts, QWidget* parent = nullptr);
    ~MainWindow() override;

    MeterLink& link() { return m_link; }
    PollCycle& poll() { return m_poll; }
    Calibration& calibration() { return *m_calibration; }
    StatusPanels& status() { return m_status; }

    // The display box of a decoder's array, or nullptr for an index the window does not have.
    QLineEdit* box(TextBox array, int index) const;
    // Writes a page's decoded texts into their boxes.
    void showPageTexts(const vantrel::PageTexts& texts);

    // Hides every page frame and calibration window, then shows the page of PageId and writes
    // its title into Text5. A PageId without a page shows nothing and leaves Text5 alone.
    void ShowPage();

    // CalibrationHost
    void showCalibrationFrame(int index, const QString& text5) override;
    void setWorkModeEntriesEnabled(bool enabled) override;
    void RestorePage() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWorkStatus(QWidget* clientArea);
    void buildStatusBar();
    void buildMenus();
    void collectControls(QWidget* clientArea);
    void startUp();

    void chooseWorkMode(std::int16_t pageId);
    void startTest();
    void stopTest();
    void setTestMenusEnabled(bool enabled);
    void hideAllFrames();
    void showCheckedPort(int portNumber);
    void updateClock();

    StatusPanels m_status;
    MeterLink m_link;
    PollCycle m_poll;
    std::unique_ptr<Calibration> m_calibration;

    // Control arrays, indexed as the window names them. Text11(0) does not exist.
    std::array<QGroupBox*, 4> m_frame1{};
    std::array<QGroupBox*, 3> m_frame3{};
    std::array<QLineEdit*, 29> m_text10{};
    std::array<QLineEdit*, 6> m_text9{};
    std::array<QLineEdit*, 13> m_text11{};
    std::array<QLineEdit*, 9> m_text44{};
    std::array<QLineEdit*, 9> m_text45{};
    std::array<QLineEdit*, 90> m_text7{};
    std::array<QLineEdit*, 90> m_text8{};

    QGroupBox* m_frame2 = nullptr;
    QLineEdit* m_text5 = nullptr;
    QLineEdit* m_text6 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QLabel* m_image1 = nullptr;

    std::array<QLabel*, 6> m_panels{}; // indexed by panel number; 0 unused
    QTimer* m_clock = nullptr;

    QMenu* m_setx = nullptr;
    std::array<QAction*, 3> m_portEntries{};
    std::array<QAction*, 7> m_workModeEntries{};
    bool m_exiting = false;
};

} // namespace vantrel
