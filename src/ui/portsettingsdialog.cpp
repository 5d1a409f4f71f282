/*
 * Edits the device path of each COM entry in a row made of an editable list and a line of text
 * about the path in it. The constructor fills the rows from the resolved devices; a timer then
 * calls refreshPorts, which renews the lists but keeps the typed text. describe rewrites a row's
 * text after each refresh and each edit. accept checks the rows before it saves them, and like
 * restoreDefaults it passes over rows set by the environment.
 */
#include "portsettingsdialog.h"

#include "feedback/prompts.h"
#include "forms/forms.h"
#include "settings/portmap.h"
#include "windowtexts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace vantrel::ui {

namespace {
// A port plugged in or pulled out while the dialog is open shows up after about this time at the
// latest.
constexpr int kRefreshMs = 2000;
}

PortSettingsDialog::PortSettingsDialog(const PortLister& lister, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_lister(lister), m_prompts(prompts)
{
    forms::setControlName(this, QStringLiteral("PortSettings"));
    setWindowTitle(QLatin1String(text::window::kPortSettingsTitle));

    auto* grid = new QGridLayout(this);
    // The same index serves kPortEntries and m_rows, so the table may not have more entries than
    // m_rows has places.
    for (std::size_t i = 0; i < kPortEntries.size(); ++i) {
        const PortEntry& entry = kPortEntries[i];
        Row& row = m_rows[i];
        row.number = entry.number;
        auto* caption = new QLabel(QLatin1String(entry.caption), this);
        row.box = new QComboBox(this);
        row.box->setEditable(true);
        // Otherwise Enter would add the typed text to the list, which would then no longer match
        // the ports present.
        row.box->setInsertPolicy(QComboBox::NoInsert);
        row.box->setMinimumContentsLength(40);
        forms::setControlName(row.box, QStringLiteral("PortDevice%1").arg(entry.number));
        row.box->setAccessibleName(QLatin1String(entry.caption));
        caption->setBuddy(row.box);
        row.about = new QLabel(this);
        row.about->setWordWrap(true);
        forms::setControlName(row.about, QStringLiteral("PortAbout%1").arg(entry.number));

        const PortDevice device = resolvePortDevice(entry.number);
        // A value that cannot be used is shown as it is stored, so that it can be corrected.
        row.box->setEditText(device.usable() ? device.path : device.stored);
        if (!device.usable()) {
            // Kept so that describe can show the refusal while the box holds this very text, also
            // when it is typed again later.
            row.refused = device.stored;
            row.refusal = device.refusal.kind == PortRefusal::Kind::SettingsFile
                              ? QStringLiteral("The settings file %1 cannot be used: %2.")
                                    .arg(device.refusal.file, device.refusal.problem)
                              : QStringLiteral("The stored device cannot be used: %1.")
                                    .arg(device.refusal.problem);
        }
        if (device.source == PortDevice::Source::Environment) {
            // The variable wins over the settings: this row cannot be changed here.
            row.fromEnvironment = true;
            row.box->setEnabled(false);
        }
        connect(row.box, &QComboBox::editTextChanged, this, [this, i] { describe(m_rows[i]); });

        // Each entry takes two grid rows: entry 1 has its box in row 2 and its text in row 3. With
        // three entries the buttons follow in row 6.
        const int r = static_cast<int>(2 * i);
        grid->addWidget(caption, r, 0);
        grid->addWidget(row.box, r, 1);
        grid->addWidget(row.about, r + 1, 1);
    }

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    // A button with the reset role emits neither accepted nor rejected, so the dialog stays open
    // after it.
    QPushButton* restore = buttons->addButton(QLatin1String(text::window::kRestoreDefaults),
                                              QDialogButtonBox::ResetRole);
    forms::setControlName(restore, QStringLiteral("PortRestoreDefaults"));
    connect(restore, &QPushButton::clicked, this, &PortSettingsDialog::restoreDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &PortSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 2 * static_cast<int>(kPortEntries.size()), 0, 1, 2);

    // Fills the lists and the texts at once; the timer would do so only after its first interval.
    refreshPorts();
    m_refresh = new QTimer(this);
    m_refresh->setObjectName(QStringLiteral("PortRefresh"));
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &PortSettingsDialog::refreshPorts);
    m_refresh->start();
}

// Searches by number because the entry numbers have gaps and are no positions in m_rows.
QComboBox* PortSettingsDialog::deviceBox(int number) const
{
    for (const Row& row : m_rows) {
        if (row.number == number)
            return row.box;
    }
    return nullptr;
}

// Empty for a number without a row as well as for an empty box.
QString PortSettingsDialog::chosenDevice(int number) const
{
    const QComboBox* box = deviceBox(number);
    return box != nullptr ? box->currentText() : QString();
}

void PortSettingsDialog::refreshPorts()
{
    const QList<SerialPortDescription> present = m_lister.ports();
    QStringList paths;
    for (const SerialPortDescription& p : present)
        paths.append(p.preferredPath());
    // Set before the loop, because describe looks the typed path up in m_present.
    m_present = present;
    for (Row& row : m_rows) {
        QStringList listed;
        for (int i = 0; i < row.box->count(); ++i)
            listed.append(row.box->itemText(i));
        // An unchanged list is left alone, so a refresh does not disturb a list the user has open.
        // The order of the ports counts as well.
        if (listed != paths) {
            // Rebuilding the list must not touch what is being typed.
            QLineEdit* edit = row.box->lineEdit();
            // Text, cursor and selection are read before clear(), which empties the edit field
            // too.
            const QString typed = edit->text();
            const int cursor = edit->cursorPosition();
            const int selectionStart = edit->selectionStart();
            const int selectionLength = edit->selectionLength();
            // Keeps editTextChanged from running describe on the passing texts between clear() and
            // the restored one.
            const QSignalBlocker quiet(row.box);
            row.box->clear();
            for (const SerialPortDescription& p : present) {
                row.box->addItem(p.preferredPath());
                row.box->setItemData(row.box->count() - 1, p.summary(), Qt::ToolTipRole);
            }
            // Adding the first item to an empty list makes it current and puts its text into the
            // field. This undoes that, and has to come before the typed text is put back.
            row.box->setCurrentIndex(-1);
            edit->setText(typed);
            // selectionStart is -1 without a selection. Only one of the two is restored, since
            // setting the cursor would drop the selection.
            if (selectionStart >= 0)
                edit->setSelection(selectionStart, selectionLength);
            else
                edit->setCursorPosition(cursor);
        }
        // Runs even when the list is unchanged, as it also gives the row its first text.
        describe(row);
    }
}

// The first match decides: environment, refused stored value, port present, default, absent. A
// default device that is plugged in is therefore described by its port, not as the default.
void PortSettingsDialog::describe(Row& row)
{
    if (row.fromEnvironment) {
        row.about->setText(
            QStringLiteral("Set by the environment variable VANTREL_COM%1.").arg(row.number));
        return;
    }
    const QString typed = row.box->currentText();
    if (!row.refusal.isEmpty() && typed == row.refused) {
        row.about->setText(row.refusal);
        return;
    }
    for (const SerialPortDescription& p : m_present) {
        // Either path of a port is recognised, although the list offers only the preferred one.
        if (typed == p.devicePath || typed == p.byIdPath) {
            const QString summary = p.summary();
            row.about->setText(summary.isEmpty()
                                   ? p.devicePath
                                   : QStringLiteral("%1: %2").arg(p.devicePath, summary));
            return;
        }
    }
    row.about->setText(typed == defaultPortDevice(row.number)
                           ? QStringLiteral("The default device.")
                           : QStringLiteral("Not present now."));
}

void PortSettingsDialog::restoreDefaults()
{
    for (Row& row : m_rows) {
        // The new text reaches describe through editTextChanged. Nothing is stored until OK.
        if (!row.fromEnvironment)
            row.box->setEditText(defaultPortDevice(row.number));
    }
}

void PortSettingsDialog::accept()
{
    // All rows are checked before the first is saved, so a bad path in the last row does not leave
    // the earlier ones already written.
    for (const Row& row : m_rows) {
        if (row.fromEnvironment)
            continue;
        const QString problem = devicePathProblem(row.box->currentText());
        if (!problem.isEmpty()) {
            // The last two texts go in with one arg() call, so a percent sign with a digit inside
            // the problem text is not taken for a placeholder.
            m_prompts.inform(QStringLiteral("The device of COM%1 cannot be used: %2. Type the "
                                            "full path of a serial device, such as %3.")
                                 .arg(row.number)
                                 .arg(problem, defaultPortDevice(row.number)),
                             windowTitle());
            row.box->setFocus();
            return;
        }
    }
    for (const Row& row : m_rows) {
        if (row.fromEnvironment)
            continue;
        const QString chosen = row.box->currentText();
        // The default is not written down, so that it stays the default.
        const QString problem = savePortDevice(
            row.number, chosen == defaultPortDevice(row.number) ? QString() : chosen);
        // A failed save ends the loop and keeps the dialog open; pressing OK again goes through
        // all rows from the start.
        if (!problem.isEmpty()) {
            m_prompts.inform(problem, windowTitle());
            return;
        }
    }
    QDialog::accept();
}

} // namespace vantrel::ui
