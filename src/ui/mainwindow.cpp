#include "mainwindow.h"

#include "calibration/windows/calibration.h"
#include "forms/forms.h"
#include "inputhold.h"
#include "menus.h"
#include "pages.h"
#include "portsettingsdialog.h"
#include "settings/portmap.h"
#include "statusbar.h"
#include "toolsmenu.h"
#include "windowtexts.h"
#include "workstatus.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace vantrel {

namespace {

// The client area holds every frame: Frame1(0), the tallest, ends at 6615 twips and Frame2,
// the widest reach, at 12015. The status bar and the menu bar lie outside it.
constexpr int kClientWidth = 12135;
constexpr int kClientHeight = 6735;

} // namespace

MainWindow::MainWindow(SerialLine& line, Prompts& prompts, SendGate& gate,
                       records::Records* records, QWidget* parent)
    : QMainWindow(parent), m_prompts(prompts), m_tap(line), m_link(m_tap, prompts, m_status, gate),
      m_poll(m_link, m_status)
{
    // The traffic view learns each reply's outcome from the reply handler.
    connect(&m_poll, &PollCycle::replyOutcome, &m_tap, &LineTap::noteOutcome);
    forms::setControlName(this, QStringLiteral("Form1"));
    setWindowTitle(QLatin1String(text::window::kCaption));
    setFont(forms::makeFont(forms::kArial105Bold));

    m_clientArea = new QWidget(this);
    m_clientArea->setFixedSize(forms::toPixels({0, 0, kClientWidth, kClientHeight}).size());
    setCentralWidget(m_clientArea);

    m_pages = new ui::Pages(m_clientArea, this);
    m_workStatus = new ui::WorkStatus(m_clientArea);
    m_statusBar = new ui::StatusBar(statusBar(), m_status);
    m_menus = new ui::Menus(menuBar());
    wireMenus();
    m_tools =
        new ui::Tools(m_menus->tools(), menuBar(), m_tap, m_link, m_poll, m_prompts, records, this);
    connect(&m_link, &MeterLink::lineLost, m_tools, &ui::Tools::portGoingAway);

    // While a reply comes in the thread stays free for painting, the tool windows and the
    // accessibility bus; what the user does to this window waits for the reply, in order, as
    // it did when the pause held the whole thread.
    m_inputHold = new ui::InputHold(this, this);
    connect(&m_poll, &PollCycle::pauseStarted, m_inputHold, &ui::InputHold::hold);
    connect(&m_poll, &PollCycle::pauseEnded, m_inputHold, &ui::InputHold::release);

    connect(&m_poll, &PollCycle::pageDecoded, m_pages, &ui::Pages::showPage);
    connect(&m_link, &MeterLink::checkedPortChanged, m_menus, &ui::Menus::showCheckedPort);
    connect(m_workStatus->startTest(), &QPushButton::clicked, this, &MainWindow::startTest);
    connect(m_workStatus->stopTest(), &QPushButton::clicked, this, &MainWindow::stopTest);
    connect(m_pages, &ui::Pages::clearEnergyClicked, this, [this] { calibration().clearEnergy(); });

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    startUp();
}

MainWindow::~MainWindow()
{
    // The calibration windows and the tools refer to the link and the poll cycle: they go first,
    // while those members still exist (child objects are deleted only after the members).
    m_calibration.reset();
    delete m_tools;
    m_tools = nullptr;
}

void MainWindow::wireMenus()
{
    connect(m_menus, &ui::Menus::portChosen, this, &MainWindow::choosePort);
    connect(m_menus, &ui::Menus::portSettingsChosen, this, &MainWindow::openPortSettings);
    connect(m_menus, &ui::Menus::linkChosen, &m_link, &MeterLink::linkCheck);
    connect(m_menus, &ui::Menus::pageChosen, this, [this](std::int16_t pageId) {
        m_poll.setPageId(pageId);
        ShowPage();
    });
    connect(m_menus, &ui::Menus::refreshSpeedChosen, this, &MainWindow::chooseRefreshSpeed);
    connect(m_menus, &ui::Menus::calibrationChosen, this,
            [this](ui::CalibrationOpener open) { (calibration().*open)(); });
    connect(m_menus, &ui::Menus::exitChosen, this, &QWidget::close);
}

void MainWindow::choosePort(int portNumber)
{
    m_tools->portGoingAway();
    m_link.choosePort(portNumber);
    // Triggering toggled the mark by itself; the link says which entry holds it.
    m_menus->showCheckedPort(m_link.checkedPort());
}

void MainWindow::setPortLister(const PortLister& lister)
{
    m_lister = &lister;
    m_link.setPortLister(&lister);
}

void MainWindow::openPortSettings()
{
    auto* dialog = new ui::PortSettingsDialog(*m_lister, m_prompts, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is window-modal: the checked entry cannot change while it is open.
    const int checked = m_link.checkedPort();
    const QString before = checked != 0 ? portDevicePath(checked) : QString();
    connect(dialog, &QDialog::accepted, this, [this, checked, before] {
        // A new device for the checked entry takes effect at once, as choosing it again would.
        if (checked != 0 && portDevicePath(checked) != before)
            choosePort(checked);
    });
    dialog->open();
}

void MainWindow::startUp()
{
    m_status.set(StatusPanels::Port, QString());
    m_status.set(StatusPanels::Outcome, QString());
    for (QTimer* timer : {&m_poll.Timer1(), &m_poll.Timer2()}) {
        timer->setInterval(1000);
        timer->stop();
    }
    m_menus->showCheckedPort(0);
    m_poll.setPageId(1);
    ShowPage();
    chooseRefreshSpeed(2);
    m_poll.setPollDue(0);
}

Calibration& MainWindow::calibration()
{
    if (!m_calibration) {
        // The calibration windows take the page's place in the same client area.
        m_calibration =
            std::make_unique<Calibration>(m_clientArea, m_link, m_poll, m_status, m_prompts, *this);
    }
    return *m_calibration;
}

void MainWindow::buildAll()
{
    m_pages->buildAll();
    calibration();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The window's own paint event comes first in a frame, before its children's: build what
    // the first frame does not show once control is back in the event loop after it.
    if (event->type() == QEvent::Paint && !m_restScheduled) {
        m_restScheduled = true;
        QTimer::singleShot(0, this, &MainWindow::buildAll);
    }
    return handled;
}

QLineEdit* MainWindow::box(TextBox array, int index)
{
    return m_pages->box(array, index);
}

void MainWindow::hideAllFrames()
{
    m_pages->hideAll();
    if (m_calibration) {
        for (int i = 0; i < 4; ++i) {
            if (QWidget* frame = m_calibration->frame(i))
                frame->hide();
        }
    }
}

void MainWindow::ShowPage()
{
    hideAllFrames();
    if (const catalogue::Page* page = m_pages->show(m_poll.PageId()))
        m_workStatus->text5()->setText(QString::fromUtf8(page->title));
}

void MainWindow::showCalibrationFrame(int index, const QString& text5)
{
    hideAllFrames();
    if (QWidget* frame = calibration().frame(index))
        frame->show();
    m_workStatus->frame()->show();
    m_workStatus->setTestButtonsShown(false);
    m_workStatus->text5()->setText(text5);
}

void MainWindow::setWorkModeEntriesEnabled(bool enabled)
{
    m_menus->setWorkModeEntriesEnabled(enabled);
}

void MainWindow::RestorePage()
{
    ShowPage();
    m_workStatus->setTestButtonsShown(true);
    setTestMenusEnabled(true);
}

void MainWindow::chooseRefreshSpeed(std::int16_t refreshSpeed)
{
    m_poll.setRefreshSpeed(refreshSpeed);
    for (const RefreshSpeedRow& row : kRefreshSpeeds) {
        if (row.value == refreshSpeed)
            m_workStatus->text6()->setText(QLatin1String(row.text));
    }
}

void MainWindow::startTest()
{
    if (m_poll.startTest())
        setTestMenusEnabled(false);
}

void MainWindow::stopTest()
{
    m_poll.stopTest();
    setTestMenusEnabled(true);
}

void MainWindow::setTestMenusEnabled(bool enabled)
{
    m_menus->setCalibrationEnabled(enabled);
    m_menus->setWorkModeEntriesEnabled(enabled);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Title-bar close and "Exit" alike: the port is closed and the program ends at once.
    m_tools->keepWindows();
    m_tools->portGoingAway();
    m_link.closeForExit();
    event->accept();
    if (!m_exiting) {
        m_exiting = true;
        QCoreApplication::quit();
    }
}

} // namespace vantrel
