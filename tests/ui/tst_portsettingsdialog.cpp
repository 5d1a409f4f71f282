/*
 * Tests the port settings dialog, mostly on its own with a fixed port list and, for reopening,
 * inside a main window with a fake line. The init step gives each test an empty settings folder,
 * no port variables, the same two ports and no recorded prompts. The tests then edit the device
 * boxes, accept or reject, and compare the dialog with what portDevicePath and the settings file
 * say afterwards. Three sources compete for a port's device: an environment variable comes before
 * the stored choice, and the stored choice before the default.
 */
#include "fakeprompts.h"
#include "settings/places.h"
#include "settings/portmap.h"
#include "ui/portsettingsdialog.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vantrel;
using vantrel::test::WindowFixture;

namespace {

// Stands in for the system's port search. The list is a plain public member, so a test can plug
// ports in or out while a dialog that refers to this object is open.
class ListedPorts final : public PortLister {
public:
    QList<SerialPortDescription> ports() const override { return list; }
    QList<SerialPortDescription> list;
};

// Builds one entry of the fake list. An empty byId stands for a port without a stable link, which
// the dialog then lists by its device path.
SerialPortDescription port(const char* device, const char* byId, const char* description)
{
    SerialPortDescription d;
    d.devicePath = QLatin1String(device);
    d.byIdPath = QLatin1String(byId);
    d.description = QLatin1String(description);
    return d;
}

const char kById[] = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

} // namespace

// "Comm Port" > "Port Settings...": the device of each entry, picked from the ports present or
// typed, kept in the settings file.
class PortSettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void listsThePortsPresentByTheirStablePath();
    void aRefreshKeepsWhatIsBeingTyped();
    void okStoresTheChoicesAndRestoreDefaultsBringsTheDefaultsBack();
    void aPathThatCannotBeADeviceIsRefusedAndNothingIsStored_data();
    void aPathThatCannotBeADeviceIsRefusedAndNothingIsStored();
    void anEntrySetByTheEnvironmentIsReadOnly();
    void theCheckedEntryIsReopenedOnItsNewDevice_data();
    void theCheckedEntryIsReopenedOnItsNewDevice();
    void aStoredValueThatCannotBeUsedIsShownWithWhyAndCanBeCorrected_data();
    void aStoredValueThatCannotBeUsedIsShownWithWhyAndCanBeCorrected();

private:
    QTemporaryDir m_home;
    ListedPorts m_ports;
    test::FakePrompts m_prompts;
};

// Runs before each test function and before each of its data rows, so no row sees settings,
// variables or prompts left by the one before.
void PortSettingsDialogTest::init()
{
    QVERIFY(m_home.isValid());
    // This removes the temporary folder itself along with its content, so a test that writes the
    // settings file by hand has to create the folder again.
    QDir(m_home.path()).removeRecursively();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    // These are the port numbers that have a row in the dialog. A variable left in the developer's
    // shell would override the stored choice and lock that row.
    for (int n : {1, 2, 6})
        qunsetenv(qPrintable(QStringLiteral("VANTREL_COM%1").arg(n)));
    m_ports.list = {port("/dev/ttyUSB0", kById, "FT232R USB UART"), port("/dev/ttyS0", "", "")};
    // The prompts object outlives a single test, and the refusal test expects exactly one recorded
    // prompt.
    m_prompts.take();
}

void PortSettingsDialogTest::listsThePortsPresentByTheirStablePath()
{
    ui::PortSettingsDialog dialog(m_ports, m_prompts);
    QCOMPARE(dialog.objectName(), QStringLiteral("PortSettings"));
    QCOMPARE(dialog.accessibleDescription(), QStringLiteral("PortSettings"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Port Settings"));
    for (int n : {1, 2, 6}) {
        QComboBox* box = dialog.findChild<QComboBox*>(QStringLiteral("PortDevice%1").arg(n));
        QVERIFY(box != nullptr);
        QVERIFY(box->isEditable());
        QCOMPARE(box->count(), 2);
        // The first port has a by-id link and is listed under it; the second has none and falls
        // back to its device path.
        QCOMPARE(box->itemText(0), QLatin1String(kById));
        QCOMPARE(box->itemText(1), QStringLiteral("/dev/ttyS0"));
        // Nothing is stored yet, so each row shows its default even when that port is absent: COM2
        // shows /dev/ttyS1 although the list holds only the by-id link and /dev/ttyS0.
        QCOMPARE(box->currentText(), defaultPortDevice(n));
    }
    // Choosing the adapter says what it is.
    QComboBox* com1 = dialog.deviceBox(1);
    // Picking the first item sets the by-id path as the choice and makes the label under the row
    // show the port's description.
    com1->setCurrentIndex(0);
    QCOMPARE(dialog.chosenDevice(1), QLatin1String(kById));
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("PortAbout1"))
                ->text()
                .contains(QLatin1String("FT232R USB UART")));
    QVERIFY(dialog.refreshTimer()->isActive());
    QCOMPARE(dialog.refreshTimer()->interval(), 2000);
}

void PortSettingsDialogTest::aRefreshKeepsWhatIsBeingTyped()
{
    ui::PortSettingsDialog dialog(m_ports, m_prompts);
    QComboBox* com2 = dialog.deviceBox(2);
    // The half-typed text is a prefix of the device that appears next, so a refill that completed
    // the text or selected an item would show up as a changed text.
    com2->setEditText(QStringLiteral("/dev/ttyAC"));
    // The cursor is put in the middle because replacing the text, even with the same text, would
    // move it to the end.
    com2->lineEdit()->setCursorPosition(5);
    m_ports.list.append(port("/dev/ttyACM0", "/dev/serial/by-id/usb-Board-if00", "Board"));
    dialog.refreshPorts(); // what the 2 s timer does
    QCOMPARE(com2->count(), 3);
    QCOMPARE(com2->currentText(), QStringLiteral("/dev/ttyAC"));
    QCOMPARE(com2->lineEdit()->cursorPosition(), 5);
    // With no ports left the drop-down is empty, but the typed text does not depend on the list
    // and stays.
    m_ports.list.clear();
    dialog.refreshPorts();
    QCOMPARE(com2->count(), 0);
    QCOMPARE(com2->currentText(), QStringLiteral("/dev/ttyAC"));
}

void PortSettingsDialogTest::okStoresTheChoicesAndRestoreDefaultsBringsTheDefaultsBack()
{
    {
        ui::PortSettingsDialog dialog(m_ports, m_prompts);
        // COM1 is picked from the list and COM6 typed by hand, while COM2 is left alone, so one OK
        // covers a listed, a typed and an untouched row.
        dialog.deviceBox(1)->setCurrentIndex(0);
        dialog.deviceBox(6)->setEditText(QStringLiteral("/tmp/meter"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(portDevicePath(1), QLatin1String(kById));
    QCOMPARE(portDevicePath(2), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(portDevicePath(6), QStringLiteral("/tmp/meter"));
    // The file is read directly because portDevicePath(2) gives /dev/ttyS1 whether that default
    // was stored or not.
    QSettings file(places::settingsFilePath(), QSettings::IniFormat);
    QVERIFY(!file.contains(QStringLiteral("ports/COM2"))); // a default is not written down

    ui::PortSettingsDialog again(m_ports, m_prompts);
    QCOMPARE(again.chosenDevice(6), QStringLiteral("/tmp/meter"));
    // Restoring changes only the rows of the open dialog; the stored paths change when OK is
    // pressed. That is why COM6 still resolves to /tmp/meter after the reject.
    again.restoreDefaults();
    QCOMPARE(again.chosenDevice(1), QStringLiteral("/dev/ttyS0"));
    again.reject(); // Cancel keeps what was stored
    QCOMPARE(portDevicePath(6), QStringLiteral("/tmp/meter"));
}

void PortSettingsDialogTest::aPathThatCannotBeADeviceIsRefusedAndNothingIsStored_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty") << ""
                           << "it is empty";
    // A bare name would depend on the program's working folder, so only a path that starts at the
    // root is taken.
    QTest::newRow("relative") << "ttyUSB0"
                              << "not an absolute path";
    QTest::newRow("control character") << "/dev/tty\tUSB0"
                                       << "control characters";
}

void PortSettingsDialogTest::aPathThatCannotBeADeviceIsRefusedAndNothingIsStored()
{
    QFETCH(QString, typed);
    QFETCH(QString, why);
    ui::PortSettingsDialog dialog(m_ports, m_prompts);
    // COM1 gets a valid new choice on purpose. It must still resolve to its default at the end,
    // which shows that one bad row keeps the good ones from being stored too.
    dialog.deviceBox(1)->setCurrentIndex(0);
    dialog.deviceBox(2)->setEditText(typed);
    dialog.accept();
    // A dialog that has not been closed reports 0, which is the value of QDialog::Rejected.
    QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open
    QCOMPARE(m_prompts.shown().size(), 1);
    QVERIFY2(m_prompts.shown().first().text.contains(why), qPrintable(m_prompts.texts().join('|')));
    // The message has to name the row at fault, since the dialog has several.
    QVERIFY(m_prompts.shown().first().text.contains(QLatin1String("COM2")));
    QCOMPARE(portDevicePath(1), QStringLiteral("/dev/ttyS0"));
}

void PortSettingsDialogTest::anEntrySetByTheEnvironmentIsReadOnly()
{
    qputenv("VANTREL_COM6", "/tmp/simulated-meter");
    // The stored path differs from the variable's, so the checks can tell which of the two is
    // shown and which is in the file.
    savePortDevice(6, QStringLiteral("/dev/ttyUSB9"));
    ui::PortSettingsDialog dialog(m_ports, m_prompts);
    QComboBox* com6 = dialog.deviceBox(6);
    QVERIFY(!com6->isEnabled());
    QCOMPARE(com6->currentText(), QStringLiteral("/tmp/simulated-meter"));
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("PortAbout6"))
                ->text()
                .contains(QLatin1String("VANTREL_COM6")));
    // Restoring defaults and pressing OK are the two actions that could write to this row; neither
    // may replace the stored path with the default or with the variable's value.
    dialog.restoreDefaults();
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The stored choice is untouched; the variable still wins.
    QSettings file(places::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("ports/COM6")).toString(), QStringLiteral("/dev/ttyUSB9"));
    QCOMPARE(portDevicePath(6), QStringLiteral("/tmp/simulated-meter"));
}

void PortSettingsDialogTest::theCheckedEntryIsReopenedOnItsNewDevice_data()
{
    QTest::addColumn<bool>("firstOpenFails");
    QTest::addColumn<bool>("newDeviceFails");
    QTest::newRow("was open, new device opens") << false << false;
    QTest::newRow("had failed, new device opens") << true << false;
    // The failure while reopening must look like a failure while opening from the menu: one prompt
    // with the same text, and the entry stays checked.
    QTest::newRow("was open, new device fails: the same box") << false << true;
}

void PortSettingsDialogTest::theCheckedEntryIsReopenedOnItsNewDevice()
{
    QFETCH(bool, firstOpenFails);
    QFETCH(bool, newDeviceFails);
    WindowFixture f;
    f.window.setPortLister(m_ports);
    // Set before CO1 is triggered, so that in the failing row the entry is checked while the line
    // is closed when the dialog opens.
    f.line.setPortFails(1, firstOpenFails);
    f.trigger("CO1");
    // Drops the prompt of the first failed opening, so the final count covers only the reopening.
    f.prompts.take();
    f.line.setPortFails(1, newDeviceFails);
    // Taken after the first attempt as the baseline. Failed attempts count too: the row whose new
    // device fails also expects opens + 1.
    const int opens = f.line.openCount();

    f.trigger("PORT_SETTINGS");
    auto* dialog = f.window.findChild<ui::PortSettingsDialog*>(QStringLiteral("PortSettings"));
    QVERIFY(dialog != nullptr);
    QVERIFY(dialog->isVisible());
    // Another entry's new device changes nothing now.
    dialog->deviceBox(2)->setEditText(QStringLiteral("/dev/ttyUSB1"));
    dialog->accept();
    // COM1 is the checked entry, so a new device for COM2 is stored without touching the line.
    QCOMPARE(f.line.openCount(), opens);
    // A deferred delete waits for the event loop, which does not run here. Without this call the
    // closed dialog would still be a child of the window, and the next findChild could return it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed dialog goes
    QVERIFY(f.window.findChild<ui::PortSettingsDialog*>() == nullptr);

    f.trigger("PORT_SETTINGS");
    dialog = f.window.findChild<ui::PortSettingsDialog*>(QStringLiteral("PortSettings"));
    QVERIFY(dialog != nullptr);
    // The fake line's devices are "/dev/fake<n>": any other path is new.
    dialog->deviceBox(1)->setCurrentIndex(0);
    dialog->accept();
    QCOMPARE(f.line.openCount(), opens + 1);
    QVERIFY(f.action("CO1")->isChecked());
    QCOMPARE(f.panel(1), QStringLiteral("COM1"));
    QCOMPARE(f.line.isOpen(), !newDeviceFails);
    // One prompt when the new device fails and none when it opens, even if the first opening had
    // failed.
    QCOMPARE(f.prompts.shown().size(), newDeviceFails ? 1 : 0);
    if (newDeviceFails)
        QCOMPARE(f.prompts.shown().first().text, QStringLiteral("Serial Port Failure"));
}

void PortSettingsDialogTest::aStoredValueThatCannotBeUsedIsShownWithWhyAndCanBeCorrected_data()
{
    // The rows hold raw bytes because the cases depend on how the INI text is written, which
    // QSettings would tidy up if it wrote the file.
    QTest::addColumn<QByteArray>("file");  // the settings file as written by hand
    QTest::addColumn<QString>("shown");    // in the COM1 row
    QTest::addColumn<QString>("about");    // under it
    QTest::addColumn<QString>("okSays");   // what OK answers, as it is; empty: it stores
    QTest::addColumn<QString>("resolved"); // COM1's device after OK

    // The unusable text is shown as it stands, so the user sees what is wrong; Restore Defaults
    // then replaces it with /dev/ttyS0, which OK stores.
    QTest::newRow("a relative path, corrected by Restore Defaults")
        << QByteArray("[ports]\nCOM1=ttyUSB0\n") << "ttyUSB0"
        << "The stored device cannot be used: it is not an absolute path."
        << ""
        << "/dev/ttyS0";
    // QSettings splits an unquoted value at its comma into a list of two. The dialog shows the
    // joined path, and OK writes it back so that it reads as one path and resolves in full.
    QTest::newRow("a by-id name with an unquoted comma, kept by OK")
        << QByteArray("[ports]\nCOM1=/dev/serial/by-id/usb-ACME,_bench-7-if00\n")
        << "/dev/serial/by-id/usb-ACME,_bench-7-if00"
        << "The stored device cannot be used: it holds a comma outside double quotes, so it reads "
           "as a list and not as one path; a path with a comma is written in double quotes."
        << ""
        << "/dev/serial/by-id/usb-ACME,_bench-7-if00";
    // No row value can be taken from such a file, so the box is empty. The last column is not
    // compared for this row, because the test ends once the refusal has been checked.
    QTest::newRow("a settings file that cannot be parsed, not written over")
        << QByteArray("[ports\nCOM1=/dev/ttyUSB0\n") << ""
        << "The settings file @FILE@ cannot be used: it is not in the INI format Vantrel writes (a "
           "section header without its closing ']', for instance)."
        << "The settings file @FILE@ cannot be used (it is not in the INI format Vantrel writes (a "
           "section header without its closing ']', for instance)), so it is not written over. "
           "Correct the file or remove it, then choose the devices again."
        << "";
}

void PortSettingsDialogTest::aStoredValueThatCannotBeUsedIsShownWithWhyAndCanBeCorrected()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QFETCH(QString, about);
    QFETCH(QString, okSays);
    QFETCH(QString, resolved);
    // The init step removed the settings folder, and QFile does not create missing folders.
    QVERIFY(QDir().mkpath(QFileInfo(places::settingsFilePath()).absolutePath()));
    {
        // The block closes the file before the dialog is built, so the whole content is on disk
        // when it is read.
        QFile f(places::settingsFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    // The path lies in the temporary folder and is known only at run time, so the rows carry a
    // marker for it.
    about.replace(QLatin1String("@FILE@"), places::settingsFilePath());
    okSays.replace(QLatin1String("@FILE@"), places::settingsFilePath());

    ui::PortSettingsDialog dialog(m_ports, m_prompts);
    QCOMPARE(dialog.chosenDevice(1), shown);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("PortAbout1"))->text(), about);
    // The comma row skips this step to show that OK alone is enough to repair it. The other two
    // need a usable path first: a relative or empty text would be refused for its own reason.
    if (shown == QLatin1String("ttyUSB0") || shown.isEmpty())
        dialog.restoreDefaults();
    dialog.accept();
    if (!okSays.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open
        QCOMPARE(m_prompts.texts(), QStringList{okSays});
        QFile kept(places::settingsFilePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Byte for byte the same, so the user's hand-written file survives the refused OK.
        QCOMPARE(kept.readAll(), file);
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(m_prompts.shown().isEmpty());
    QCOMPARE(portDevicePath(1), resolved);
}

QTEST_MAIN(PortSettingsDialogTest)
#include "tst_portsettingsdialog.moc"
