#include "mainwindow.h"

#include "calibration/calibration.h"
#include "forms/forms.h"
#include "link/portmap.h"
#include "logo.h"
#include "pages.h"
#include "texts.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTime>
#include <QTimer>

#include <span>

namespace vantrel {

namespace {

using forms::Kind;
using ui::control;

// The client area holds every frame: Frame1(0), the tallest, ends at 6615 twips and Frame2,
// the widest reach, at 12015. The status bar and the menu bar lie outside it.
constexpr int kClientWidth = 12135;
constexpr int kClientHeight = 6735;
constexpr int kStatusBarHeight = 375;

constexpr std::array<forms::Control, 3> kWorkStatus{{
    control(Kind::Frame, "Frame2", -1, text::window::kWorkStatus, {8880, 360, 3135, 2295}),
    control(Kind::Display, "Text5", -1, "", {240, 600, 2655, 435}, "Frame2"),
    control(Kind::Display, "Text6", -1, "", {240, 1440, 2655, 375}, "Frame2"),
}};
constexpr forms::Control kCommand1 =
    control(Kind::Button, "Command1", -1, text::window::kStartTest, {9000, 3000, 975, 855});
constexpr forms::Control kCommand2 =
    control(Kind::Button, "Command2", -1, text::window::kStopTest, {10920, 3000, 975, 855});
constexpr forms::Twips kImage1{9720, 4920, 1530, 1095};

struct MenuEntry {
    const char* name;
    const char* caption;
};

constexpr MenuEntry kCommu{"COMMU", "Comm Port"};
constexpr MenuEntry kLcom{"LCOM", "Link"};
constexpr MenuEntry kMod{"MOD", "Work Mode"};
constexpr MenuEntry kSys{"SYS", "Refresh Speed"};
constexpr MenuEntry kSetx{"SETX", "Calibration"};
constexpr MenuEntry kExit{"EXIT", "Exit"};

struct CalibrationEntry {
    const char* name;
    const char* caption;
    void (Calibration::*open)();
};

constexpr std::array<CalibrationEntry, 5> kCalibrationEntries{{
    {"PULSE_CONST", "Calibration Setup", &Calibration::openSetup},
    {"INIT_CAL", "Reset All Calibration", &Calibration::resetAllCalibration},
    {"SETX_CAL", "Current / Voltage Calibration", &Calibration::openCurrentVoltage},
    {"PWR_CAL", "Apparent Power Calibration", &Calibration::openApparentPower},
    {"SETX_SENSOR", "Phase Lag Calibration", &Calibration::openPhaseLag},
}};

struct PanelSpec {
    int minimumWidth; // pixels; panel 4 takes the rest
    const char* accessibleName;
};

// Indexed by panel number; 0 unused.
constexpr std::array<PanelSpec, 6> kPanels{{
    {0, ""},
    {64, "Port"},
    {96, "Date"},
    {76, "Time"},
    {0, "Outcome of the last exchange"},
    {190, "Activity"},
}};

constexpr double kSmallestFitPoints = 7;

// Width a line edit has for its text: its contents rectangle less the margins it keeps.
int textRoom(const QLineEdit* box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    option.lineWidth =
        box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QMargins margins = box->textMargins();
    constexpr int kLineEditInnerMargin = 2; // QLineEdit's own, each side
    return contents.width() - margins.left() - margins.right() - 2 * kLineEditInnerMargin;
}

// The Work Status boxes are narrower than their longest titles ("Apparent Power Calibration" in
// 12 point bold): a title that would not fit is written in a smaller size of the same font.
void fitText(QLineEdit* box, const QFont& base)
{
    QFont font = base;
    const int room = textRoom(box);
    while (font.pointSizeF() > kSmallestFitPoints &&
           QFontMetrics(font).horizontalAdvance(box->text()) > room) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    box->setFont(font);
}

void keepFitted(QLineEdit* box)
{
    const QFont base = box->font();
    QObject::connect(box, &QLineEdit::textChanged, box, [box, base] { fitText(box, base); });
}

template <typename W, std::size_t N>
void collect(QWidget* root, const char* name, std::array<W*, N>& into, std::size_t first = 0)
{
    for (std::size_t i = first; i < N; ++i)
        into[i] = root->findChild<W*>(forms::controlName(name, static_cast<int>(i)));
}

QMenu* addNamedMenu(QMenuBar* bar, const MenuEntry& entry)
{
    QMenu* menu = bar->addMenu(QString::fromUtf8(entry.caption));
    forms::setControlName(menu, QLatin1String(entry.name));
    menu->menuAction()->setObjectName(QLatin1String(entry.name));
    return menu;
}

QAction* addEntry(QWidget* onto, const char* name, const char* caption)
{
    auto* action = new QAction(QString::fromUtf8(caption), onto);
    action->setObjectName(QLatin1String(name));
    onto->addAction(action);
    return action;
}

} // namespace

MainWindow::MainWindow(SerialLine& line, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), m_link(line, prompts, m_status), m_poll(m_link)
{
    forms::setControlName(this, QStringLiteral("Form1"));
    setWindowTitle(QLatin1String(text::window::kCaption));
    setFont(forms::makeFont(forms::kArial105Bold));

    auto* clientArea = new QWidget(this);
    clientArea->setFixedSize(forms::toPixels({0, 0, kClientWidth, kClientHeight}).size());
    setCentralWidget(clientArea);

    ui::buildPages(clientArea);
    buildWorkStatus(clientArea);
    collectControls(clientArea);
    buildStatusBar();

    // The calibration windows take the page's place in the same client area.
    m_calibration = std::make_unique<Calibration>(clientArea, m_link, m_poll, *this);
    buildMenus();

    connect(&m_poll, &PollCycle::pageDecoded, this, &MainWindow::showPageTexts);
    connect(&m_link, &MeterLink::checkedPortChanged, this, &MainWindow::showCheckedPort);
    connect(m_command1, &QPushButton::clicked, this, &MainWindow::startTest);
    connect(m_command2, &QPushButton::clicked, this, &MainWindow::stopTest);
    if (auto* clear =
            clientArea->findChild<QPushButton*>(forms::controlName(ui::kClearEnergyButton.name))) {
        connect(clear, &QPushButton::clicked, m_calibration.get(), &Calibration::clearEnergy);
    }

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    startUp();
}

MainWindow::~MainWindow()
{
    // The calibration windows refer to the link and the poll cycle: they go first.
    m_calibration.reset();
}

void MainWindow::buildWorkStatus(QWidget* clientArea)
{
    forms::buildAll(clientArea, kWorkStatus);
    m_frame2 = clientArea->findChild<QGroupBox*>(QStringLiteral("Frame2"));
    m_text5 = clientArea->findChild<QLineEdit*>(QStringLiteral("Text5"));
    m_text6 = clientArea->findChild<QLineEdit*>(QStringLiteral("Text6"));
    m_text5->setAccessibleName(QLatin1String(text::window::kText5AccessibleName));
    m_text6->setAccessibleName(QLatin1String(text::window::kText6AccessibleName));
    keepFitted(m_text5);
    keepFitted(m_text6);

    m_command1 = static_cast<QPushButton*>(forms::build(clientArea, kCommand1));
    m_command2 = static_cast<QPushButton*>(forms::build(clientArea, kCommand2));

    m_image1 = new QLabel(clientArea);
    forms::setControlName(m_image1, QStringLiteral("Image1"));
    m_image1->setGeometry(forms::toPixels(kImage1));
    m_image1->setPixmap(ui::drawLogo(m_image1->size()));
    m_image1->setAccessibleName(QLatin1String(text::window::kLogoAccessibleName));
}

void MainWindow::collectControls(QWidget* clientArea)
{
    collect(clientArea, "Frame1", m_frame1);
    collect(clientArea, "Frame3", m_frame3);
    collect(clientArea, "Text10", m_text10);
    collect(clientArea, "Text9", m_text9);
    collect(clientArea, "Text11", m_text11, 1);
    collect(clientArea, "Text44", m_text44);
    collect(clientArea, "Text45", m_text45);
    collect(clientArea, "Text7", m_text7);
    collect(clientArea, "Text8", m_text8);
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    forms::setControlName(bar, QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(forms::toPixels({0, 0, 0, kStatusBarHeight}).height());
    for (int panel = 1; panel <= 5; ++panel) {
        const PanelSpec& tableRow = kPanels[static_cast<std::size_t>(panel)];
        auto* label = new QLabel(bar);
        forms::setControlName(label, QStringLiteral("Panel%1").arg(panel));
        label->setAccessibleName(QLatin1String(tableRow.accessibleName));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(tableRow.minimumWidth);
        // Permanent, so that no temporary status message ever covers a panel.
        bar->addPermanentWidget(label, panel == StatusPanels::Outcome ? 1 : 0);
        m_panels[static_cast<std::size_t>(panel)] = label;
    }
    for (int panel : {StatusPanels::Port, StatusPanels::Outcome, StatusPanels::Activity})
        m_panels[static_cast<std::size_t>(panel)]->setText(m_status.text(panel));
    connect(&m_status, &StatusPanels::changed, this, [this](int panel, const QString& text) {
        if (panel == StatusPanels::Port || panel == StatusPanels::Outcome ||
            panel == StatusPanels::Activity) {
            m_panels[static_cast<std::size_t>(panel)]->setText(text);
        }
    });

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("StatusClock"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::updateClock);
    updateClock();
    m_clock->start();
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();

    QMenu* commu = addNamedMenu(bar, kCommu);
    for (std::size_t i = 0; i < kPortEntries.size(); ++i) {
        const PortEntry& entry = kPortEntries[i];
        QAction* action = addEntry(commu, entry.objectName, entry.caption);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, number = entry.number] {
            m_link.choosePort(number);
            // Triggering toggled the mark by itself; the link says which entry holds it.
            showCheckedPort(m_link.checkedPort());
        });
        m_portEntries[i] = action;
    }

    QAction* lcom = addEntry(bar, kLcom.name, kLcom.caption);
    connect(lcom, &QAction::triggered, this, [this] { m_link.linkCheck(); });

    QMenu* mod = addNamedMenu(bar, kMod);
    for (std::size_t i = 0; i < ui::kPages.size(); ++i) {
        const ui::PageRow& row = ui::kPages[i];
        QAction* action = addEntry(mod, row.menuName, row.menuCaption);
        connect(action, &QAction::triggered, this,
                [this, pageId = row.pageId] { chooseWorkMode(pageId); });
        m_workModeEntries[i] = action;
    }

    QMenu* sys = addNamedMenu(bar, kSys);
    for (const RefreshSpeedRow& row : kRefreshSpeeds) {
        QAction* action = addEntry(sys, row.objectName, row.caption);
        connect(action, &QAction::triggered, this, [this, &row] {
            m_poll.setRefreshSpeed(row.value);
            m_text6->setText(QLatin1String(row.text));
        });
    }

    m_setx = addNamedMenu(bar, kSetx);
    for (const CalibrationEntry& entry : kCalibrationEntries) {
        QAction* action = addEntry(m_setx, entry.name, entry.caption);
        connect(action, &QAction::triggered, this,
                [this, open = entry.open] { (m_calibration.get()->*open)(); });
    }

    QAction* exit = addEntry(bar, kExit.name, kExit.caption);
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::startUp()
{
    m_status.set(StatusPanels::Port, QString());
    m_status.set(StatusPanels::Outcome, QString());
    for (QTimer* timer : {&m_poll.Timer1(), &m_poll.Timer2()}) {
        timer->setInterval(1000);
        timer->stop();
    }
    showCheckedPort(0);
    m_poll.setPageId(1);
    ShowPage();
    m_poll.setRefreshSpeed(2);
    for (const RefreshSpeedRow& row : kRefreshSpeeds) {
        if (row.value == m_poll.RefreshSpeed())
            m_text6->setText(QLatin1String(row.text));
    }
    m_link.setPollDue(0);
}

QLineEdit* MainWindow::box(TextBox array, int index) const
{
    std::span<QLineEdit* const> boxes;
    switch (array) {
    case TextBox::Text10:
        boxes = m_text10;
        break;
    case TextBox::Text9:
        boxes = m_text9;
        break;
    case TextBox::Text11:
        boxes = m_text11;
        break;
    case TextBox::Text44:
        boxes = m_text44;
        break;
    case TextBox::Text45:
        boxes = m_text45;
        break;
    case TextBox::Text7:
        boxes = m_text7;
        break;
    case TextBox::Text8:
        boxes = m_text8;
        break;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= boxes.size())
        return nullptr;
    return boxes[static_cast<std::size_t>(index)];
}

void MainWindow::showPageTexts(const PageTexts& texts)
{
    for (const BoxText& t : texts) {
        if (QLineEdit* target = box(t.box, t.index))
            target->setText(t.text);
    }
}

void MainWindow::hideAllFrames()
{
    for (QGroupBox* frame : m_frame1)
        frame->hide();
    for (QGroupBox* frame : m_frame3)
        frame->hide();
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
    const ui::PageRow* row = ui::findPage(m_poll.PageId());
    if (row == nullptr)
        return;
    const auto index = static_cast<std::size_t>(row->frameIndex);
    QGroupBox* frame =
        qstrcmp(row->frameName, "Frame3") == 0 ? m_frame3.at(index) : m_frame1.at(index);
    frame->show();
    m_text5->setText(QString::fromUtf8(row->text5));
}

void MainWindow::showCalibrationFrame(int index, const QString& text5)
{
    hideAllFrames();
    if (QWidget* frame = m_calibration ? m_calibration->frame(index) : nullptr)
        frame->show();
    m_frame2->show();
    m_command1->hide();
    m_command2->hide();
    m_text5->setText(text5);
}

void MainWindow::setWorkModeEntriesEnabled(bool enabled)
{
    for (QAction* entry : m_workModeEntries)
        entry->setEnabled(enabled);
}

void MainWindow::RestorePage()
{
    ShowPage();
    m_command1->show();
    m_command2->show();
    setTestMenusEnabled(true);
}

void MainWindow::chooseWorkMode(std::int16_t pageId)
{
    m_poll.setPageId(pageId);
    ShowPage();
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
    m_setx->menuAction()->setEnabled(enabled);
    setWorkModeEntriesEnabled(enabled);
}

void MainWindow::showCheckedPort(int portNumber)
{
    for (std::size_t i = 0; i < kPortEntries.size(); ++i)
        m_portEntries[i]->setChecked(kPortEntries[i].number == portNumber);
}

void MainWindow::updateClock()
{
    m_panels[StatusPanels::Date]->setText(
        QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    m_panels[StatusPanels::Time]->setText(
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Title-bar close and "Exit" alike: the port is closed and the program ends at once.
    m_link.closeForExit();
    event->accept();
    if (!m_exiting) {
        m_exiting = true;
        QCoreApplication::quit();
    }
}

} // namespace vantrel
