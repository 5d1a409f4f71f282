#include "statusbar.h"

#include "feedback/statuspanels.h"
#include "forms/forms.h"

#include <QAccessible>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

namespace vantrel::ui {

namespace {

constexpr int kStatusBarHeight = 375; // twips

struct PanelSpec {
    int minimumWidth; // pixels; panel 4 takes the rest
    const char* purpose;
};

// Indexed by panel number; 0 unused. What each panel is for goes in its tooltip: its accessible
// name is its text, as a plain label's is, so that a screen reader reads what it shows.
constexpr std::array<PanelSpec, 6> kPanels{{
    {0, ""},
    {64, "Port"},
    {96, "Date"},
    {76, "Time"},
    {0, "Outcome of the last exchange"},
    {190, "Activity"},
}};

} // namespace

StatusBar::StatusBar(QStatusBar* bar, StatusPanels& status) : QObject(bar)
{
    forms::setControlName(bar, QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(forms::toPixels({0, 0, 0, kStatusBarHeight}).height());
    for (int number = 1; number <= 5; ++number) {
        const PanelSpec& panel = kPanels[static_cast<std::size_t>(number)];
        auto* label = new QLabel(bar);
        forms::setControlName(label, QStringLiteral("Panel%1").arg(number));
        label->setToolTip(QLatin1String(panel.purpose));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(panel.minimumWidth);
        // Permanent, so that no temporary status message ever covers a panel.
        bar->addPermanentWidget(label, number == StatusPanels::Outcome ? 1 : 0);
        m_panels[static_cast<std::size_t>(number)] = label;
    }
    for (int number : {StatusPanels::Port, StatusPanels::Outcome, StatusPanels::Activity})
        setPanelText(number, status.text(number));
    connect(&status, &StatusPanels::changed, this, [this](int number, const QString& text) {
        if (number == StatusPanels::Port || number == StatusPanels::Outcome ||
            number == StatusPanels::Activity) {
            setPanelText(number, text);
        }
    });

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("StatusClock"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &StatusBar::updateClock);
    updateClock();
    m_clock->start();
}

QLabel* StatusBar::panel(int number) const
{
    return number >= 1 && number <= 5 ? m_panels[static_cast<std::size_t>(number)] : nullptr;
}

void StatusBar::setPanelText(int number, const QString& text)
{
    // A label without an accessible name of its own is read by its text. Qt 6.4's QLabel does
    // not announce a new text, so a screen reader would not speak a new outcome: say it here.
    QLabel* label = m_panels[static_cast<std::size_t>(number)];
    if (label->text() == text)
        return;
    label->setText(text);
    QAccessibleEvent changed(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void StatusBar::updateClock()
{
    setPanelText(StatusPanels::Date,
                 QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    setPanelText(StatusPanels::Time, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

} // namespace vantrel::ui
