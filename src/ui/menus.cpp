/*
 * Builds the menu bar from constant tables and turns each triggered entry into a signal that
 * carries the table's value: a port number, a page id, a refresh speed or a calibration opener.
 * Nothing is carried out here; the receiver acts and then calls back to set check marks or enable
 * entries. Those calls use the pointers stored by the constructor.
 */
#include "menus.h"

#include "acquisition/pollcycle.h"
#include "calibration/windows/calibration.h"
#include "forms/forms.h"
#include "settings/portmap.h"
#include "windowtexts.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace vantrel::ui {

namespace {

struct MenuEntry {
    const char* name;
    const char* caption;
};

constexpr MenuEntry kCommu{"COMMU", "Comm Port"};
constexpr MenuEntry kLcom{"LCOM", "Link"};
constexpr MenuEntry kMod{"MOD", "Work Mode"};
constexpr MenuEntry kSys{"SYS", "Refresh Speed"};
constexpr MenuEntry kSetx{"SETX", "Calibration"};
constexpr MenuEntry kTools{"TOOLS", text::window::kToolsMenu};
constexpr MenuEntry kExit{"EXIT", "Exit"};

struct CalibrationEntry {
    const char* name;
    const char* caption;
    CalibrationOpener open;
};

// Rows appear in the menu in this order. Each holds a member pointer, not a bound call, so the
// menu can be built before a Calibration exists; the receiver supplies the object.
constexpr std::array<CalibrationEntry, 5> kCalibrationEntries{{
    {"PULSE_CONST", "Calibration Setup", &Calibration::openSetup},
    {"INIT_CAL", "Reset All Calibration", &Calibration::resetAllCalibration},
    {"SETX_CAL", "Current / Voltage Calibration", &Calibration::openCurrentVoltage},
    {"PWR_CAL", "Apparent Power Calibration", &Calibration::openApparentPower},
    {"SETX_SENSOR", "Phase Lag Calibration", &Calibration::openPhaseLag},
}};

QMenu* addNamedMenu(QMenuBar* bar, const MenuEntry& entry)
{
    QMenu* menu = bar->addMenu(QString::fromUtf8(entry.caption));
    forms::setControlName(menu, QLatin1String(entry.name));
    // The bar shows the menu's action rather than the menu, so the action needs the name as well.
    menu->menuAction()->setObjectName(QLatin1String(entry.name));
    return menu;
}

// addAction() does not take ownership; the parent given to the constructor does, so the entry goes
// when its menu or bar goes.
QAction* addEntry(QWidget* onto, const char* name, const char* caption)
{
    auto* action = new QAction(QString::fromUtf8(caption), onto);
    action->setObjectName(QLatin1String(name));
    onto->addAction(action);
    return action;
}

} // namespace

Menus::Menus(QMenuBar* bar) : QObject(bar)
{
    QMenu* commu = addNamedMenu(bar, kCommu);
    for (std::size_t i = 0; i < kPortEntries.size(); ++i) {
        const PortEntry& entry = kPortEntries[i];
        QAction* action = addEntry(commu, entry.objectName, entry.caption);
        action->setCheckable(true);
        // Captures the port number, not the index: the third entry emits 6.
        connect(action, &QAction::triggered, this,
                [this, number = entry.number] { emit portChosen(number); });
        m_portEntries[i] = action;
    }
    commu->addSeparator();
    QAction* portSettings = addEntry(commu, "PORT_SETTINGS", text::window::kPortSettingsEntry);
    connect(portSettings, &QAction::triggered, this, &Menus::portSettingsChosen);

    QAction* lcom = addEntry(bar, kLcom.name, kLcom.caption);
    connect(lcom, &QAction::triggered, this, &Menus::linkChosen);

    QMenu* mod = addNamedMenu(bar, kMod);
    for (const catalogue::Page& page : catalogue::kPages) {
        QAction* action = addEntry(mod, page.menuEntry, page.title);
        connect(action, &QAction::triggered, this,
                [this, pageId = page.pageId] { emit pageChosen(pageId); });
        // Each page must fill its own slot, since setWorkModeEntriesEnabled() dereferences them
        // all.
        m_workModeEntries[catalogue::placeOf(page)] = action;
    }

    QMenu* sys = addNamedMenu(bar, kSys);
    for (const RefreshSpeedRow& row : kRefreshSpeeds) {
        QAction* action = addEntry(sys, row.objectName, row.caption);
        connect(action, &QAction::triggered, this,
                [this, value = row.value] { emit refreshSpeedChosen(value); });
    }

    m_setx = addNamedMenu(bar, kSetx);
    for (const CalibrationEntry& entry : kCalibrationEntries) {
        QAction* action = addEntry(m_setx, entry.name, entry.caption);
        connect(action, &QAction::triggered, this,
                [this, open = entry.open] { emit calibrationChosen(open); });
    }

    // Stays empty here.
    m_tools = addNamedMenu(bar, kTools);

    QAction* exit = addEntry(bar, kExit.name, kExit.caption);
    connect(exit, &QAction::triggered, this, &Menus::exitChosen);
}

// Compares numbers, so 6 marks only COM6 and 0 clears every mark. setChecked() does not emit
// triggered(), so no port is chosen again from here.
void Menus::showCheckedPort(int portNumber)
{
    for (std::size_t i = 0; i < kPortEntries.size(); ++i)
        m_portEntries[i]->setChecked(kPortEntries[i].number == portNumber);
}

void Menus::setWorkModeEntriesEnabled(bool enabled)
{
    for (QAction* entry : m_workModeEntries)
        entry->setEnabled(enabled);
}

void Menus::setCalibrationEnabled(bool enabled)
{
    // Disables the menu's title on the bar, so it cannot be opened; the entries keep their own
    // state.
    m_setx->menuAction()->setEnabled(enabled);
}

} // namespace vantrel::ui
