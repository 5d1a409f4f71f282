#pragma once

#include "acquisition/pollcycle.h"
#include "calibration/windows/calibrationhost.h"
#include "feedback/statuspanels.h"
#include "link/linetap.h"
#include "link/meterlink.h"
#include "link/portlist.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>

class QLineEdit;

namespace vantrel {

class Calibration;
class Prompts;
class SendGate;
class SerialLine;

namespace records {
class Records;
}

namespace ui {
class InputHold;
class Menus;
class Pages;
class StatusBar;
class Tools;
class WorkStatus;
} // namespace ui

// Form1: builds the window's parts in order and wires them to the meter link, the poll cycle and
// the calibration windows. It decides nothing about the protocol.
class MainWindow : public QMainWindow, public CalibrationHost {
    Q_OBJECT
public:
    // `gate` records every meter-changing request before it is written (the journal, or a
    // NoJournalGate); `records` stands behind the Tools menu's records entries (none: they say
    // so). Both outlive the window.
    MainWindow(SerialLine& line, Prompts& prompts, SendGate& gate,
               records::Records* records = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    MeterLink& link() { return m_link; }
    // Every byte to and from the line passes it, for the traffic view.
    LineTap& tap() { return m_tap; }
    PollCycle& poll() { return m_poll; }
    StatusPanels& status() { return m_status; }
    ui::Pages& pages() { return *m_pages; }
    Calibration& calibration();
    ui::Tools& tools() { return *m_tools; }
    // Holds the user's input to this window while a reply comes in.
    ui::InputHold& inputHold() { return *m_inputHold; }
    // Lists the serial ports present for the port settings and the failure box.
    void setPortLister(const PortLister& lister);

    // The window shows its first page before the others exist; they and the calibration windows
    // are built after the first paint. This builds everything now.
    void buildAll();

    // The display box of a decoder's array, or nullptr for an index the window does not have.
    QLineEdit* box(TextBox array, int index);

    // Hides every page frame and calibration window, then shows the page of PageId and writes
    // its title into Text5. A PageId without a page shows nothing and leaves Text5 alone.
    void ShowPage();

    // CalibrationHost
    void showCalibrationFrame(int index, const QString& text5) override;
    void setWorkModeEntriesEnabled(bool enabled) override;
    void RestorePage() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void wireMenus();
    void startUp();

    void choosePort(int portNumber);
    void openPortSettings();
    void chooseRefreshSpeed(std::int16_t refreshSpeed);
    void startTest();
    void stopTest();
    void setTestMenusEnabled(bool enabled);
    void hideAllFrames();

    Prompts& m_prompts;
    SystemPortLister m_systemLister;
    const PortLister* m_lister = &m_systemLister;
    StatusPanels m_status;
    LineTap m_tap;
    MeterLink m_link;
    PollCycle m_poll;
    QWidget* m_clientArea = nullptr;
    ui::Pages* m_pages = nullptr;
    ui::StatusBar* m_statusBar = nullptr;
    ui::Menus* m_menus = nullptr;
    ui::Tools* m_tools = nullptr;
    ui::InputHold* m_inputHold = nullptr;
    std::unique_ptr<Calibration> m_calibration; // built on first use or after the first paint

    ui::WorkStatus* m_workStatus = nullptr;
    bool m_restScheduled = false;
    bool m_exiting = false;
};

} // namespace vantrel
