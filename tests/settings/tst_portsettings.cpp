#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/meterlink.h"
#include "link/openfailure.h"
#include "link/qserialportline.h"
#include "pty.h"
#include "records/boardidentity.h"
#include "settings/places.h"
#include "settings/portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>

using namespace vantrel;

Q_DECLARE_METATYPE(vantrel::OpenFailure)

namespace {

// A machine with the ports a test says.
class ListedPorts final : public PortLister {
public:
    explicit ListedPorts(QList<SerialPortDescription> ports) : m_ports(std::move(ports)) {}
    QList<SerialPortDescription> ports() const override { return m_ports; }

private:
    QList<SerialPortDescription> m_ports;
};

SerialPortDescription adapter()
{
    SerialPortDescription d;
    d.devicePath = QStringLiteral("/dev/ttyUSB0");
    d.byIdPath = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    d.description = QStringLiteral("FT232R USB UART");
    d.manufacturer = QStringLiteral("FTDI");
    d.serialNumber = QStringLiteral("A50285BI");
    d.vendorId = 0x0403;
    d.productId = 0x6001;
    return d;
}

// Writes the settings file as a person would with an editor.
void writeSettingsFile(const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(places::settingsFilePath()).absolutePath());
    QFile file(places::settingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

} // namespace

// Which device each COM entry opens, and what the user is told when it does not open.
class PortSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void theDeviceComesFromTheEnvironmentThenTheSettingsThenTheDefault_data();
    void theDeviceComesFromTheEnvironmentThenTheSettingsThenTheDefault();
    void aValueThatCannotBeUsedIsRefusedAndNeverReplaced_data();
    void aValueThatCannotBeUsedIsRefusedAndNeverReplaced();
    void aStoredPathIsKeptExactlyAsTypedInTheSharedSettingsFile();
    void valuesComeBackFromTheSettingsFileExactlyAsWritten_data();
    void valuesComeBackFromTheSettingsFileExactlyAsWritten();
    void anUnreadableSettingsFileRefusesEveryEntryButTheVariables_data();
    void anUnreadableSettingsFileRefusesEveryEntryButTheVariables();
    void aRefusedEntryClosesThePortOpensNothingAndSaysHowToFixIt_data();
    void aRefusedEntryClosesThePortOpensNothingAndSaysHowToFixIt();
    void eachCauseHasItsOwnExplanation_data();
    void eachCauseHasItsOwnExplanation();
    void permissionIsJudgedBeforeTheLockAndTheAdviceFitsTheDevice_data();
    void permissionIsJudgedBeforeTheLockAndTheAdviceFitsTheDevice();
    void theRealLineTellsWhyItDidNotOpen_data();
    void theRealLineTellsWhyItDidNotOpen();
    void aPtyHeldByAnotherPortIsBusy();
    void theFailureBoxCarriesTheCauseAndThePortsPresent();

private:
    QTemporaryDir m_home;
};

void PortSettingsTest::init()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.path());
    for (int n : {1, 2, 6})
        qunsetenv(qPrintable(QStringLiteral("VANTREL_COM%1").arg(n)));
}

void PortSettingsTest::theDeviceComesFromTheEnvironmentThenTheSettingsThenTheDefault_data()
{
    QTest::addColumn<QString>("environment"); // VANTREL_COM2, or none when empty
    QTest::addColumn<QVariant>("stored");     // ports/COM2, or none when invalid QVariant
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("source");

    const QString byId = adapter().byIdPath;
    const int def = int(PortDevice::Source::Default);
    const int set = int(PortDevice::Source::Settings);
    const int env = int(PortDevice::Source::Environment);
    QTest::newRow("nothing set") << "" << QVariant() << "/dev/ttyS1" << def;
    QTest::newRow("settings") << "" << QVariant(byId) << byId << set;
    QTest::newRow("environment wins") << "/tmp/meter" << QVariant(byId) << "/tmp/meter" << env;
    QTest::newRow("environment wins over a value that cannot be used")
        << "/tmp/meter" << QVariant("ttyUSB0") << "/tmp/meter" << env;
    QTest::newRow("4096 bytes") << "" << QVariant("/" + QString(4095, 'a'))
                                << "/" + QString(4095, 'a') << set;
    QTest::newRow("a comma in double quotes")
        << "" << QVariant("/dev/serial/by-id/usb-ACME,_bench-7-if00")
        << "/dev/serial/by-id/usb-ACME,_bench-7-if00" << set;
}

void PortSettingsTest::theDeviceComesFromTheEnvironmentThenTheSettingsThenTheDefault()
{
    QFETCH(QString, environment);
    QFETCH(QVariant, stored);
    QFETCH(QString, device);
    QFETCH(int, source);
    if (!environment.isEmpty())
        qputenv("VANTREL_COM2", environment.toLocal8Bit());
    if (stored.isValid())
        places::openSettings()->setValue(QStringLiteral("ports/COM2"), stored);

    const PortDevice resolved = resolvePortDevice(2);
    QCOMPARE(resolved.path, device);
    QCOMPARE(int(resolved.source), source);
    QCOMPARE(resolved.variable, environment.isEmpty() ? QString() : QStringLiteral("VANTREL_COM2"));
    // The other entries keep their defaults.
    QCOMPARE(portDevicePath(1), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(portDevicePath(6), QStringLiteral("/dev/ttyS5"));
}

void PortSettingsTest::aValueThatCannotBeUsedIsRefusedAndNeverReplaced_data()
{
    QTest::addColumn<QByteArray>("environment"); // VANTREL_COM2; null: unset
    QTest::addColumn<QByteArray>("file");        // the settings file as written by hand
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("problem");

    const int value = int(PortRefusal::Kind::Value);
    const int variable = int(PortRefusal::Kind::Variable);
    QTest::newRow("empty value") << QByteArray() << QByteArray("[ports]\nCOM2=\n") << value
                                 << "it is empty";
    QTest::newRow("relative path") << QByteArray() << QByteArray("[ports]\nCOM2=ttyUSB0\n") << value
                                   << "it is not an absolute path";
    QTest::newRow("control character")
        << QByteArray() << QByteArray("[ports]\nCOM2=\"/dev/tty\\x1b[2JUSB0\"\n") << value
        << "it holds control characters";
    QTest::newRow("4097 bytes") << QByteArray() << "[ports]\nCOM2=/" + QByteArray(4096, 'a') + '\n'
                                << value << "it is longer than 4096 bytes";
    QTest::newRow("a comma outside quotes")
        << QByteArray() << QByteArray("[ports]\nCOM2=/dev/serial/by-id/usb-ACME,_bench-7-if00\n")
        << value << "it holds a comma outside double quotes";
    QTest::newRow("not text") << QByteArray() << QByteArray("[ports]\nCOM2=@Invalid()\n") << value
                              << "it is not text";
    QTest::newRow("a variable that is no absolute path")
        << QByteArray("ttyUSB0") << QByteArray() << variable << "it is not an absolute path";
}

void PortSettingsTest::aValueThatCannotBeUsedIsRefusedAndNeverReplaced()
{
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, file);
    QFETCH(int, kind);
    QFETCH(QString, problem);
    if (!environment.isNull())
        qputenv("VANTREL_COM2", environment);
    if (!file.isNull())
        writeSettingsFile(file);

    const PortDevice device = resolvePortDevice(2);
    QVERIFY(!device.usable());
    QCOMPARE(device.path, QString()); // never /dev/ttyS1 in its place
    QCOMPARE(int(device.refusal.kind), kind);
    QCOMPARE(device.refusal.problem.left(problem.size()), problem);
    QCOMPARE(portDevicePath(2), QString());

    // The words the box and the command line give: the key, the file, what is wrong, the fix.
    const QString said = explainRefusedPort(QStringLiteral("COM2"), device);
    QVERIFY2(said.startsWith(QLatin1String("COM2 opens nothing: ")), qPrintable(said));
    QVERIFY2(said.contains(problem), qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("/dev/ttyS1")), qPrintable(said));
    if (kind == int(PortRefusal::Kind::Value)) {
        QVERIFY2(said.contains(QLatin1String("ports/COM2 in ") + places::settingsFilePath()),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("\"Comm Port → Port Settings...\"")),
                 qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("\"Restore Defaults\"")), qPrintable(said));
    } else {
        QVERIFY2(said.contains(QLatin1String("VANTREL_COM2")), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("unset it")), qPrintable(said));
    }
    // Nothing in the message drives a terminal, and the other entries are untouched.
    QVERIFY2(!said.contains(QChar(0x1B)), qPrintable(said));
    QCOMPARE(portDevicePath(1), QStringLiteral("/dev/ttyS0"));
}

void PortSettingsTest::aStoredPathIsKeptExactlyAsTypedInTheSharedSettingsFile()
{
    const QString byId = adapter().byIdPath;
    savePortDevice(6, byId);
    QCOMPARE(places::settingsFilePath(),
             m_home.path() + QStringLiteral("/config/vantrel/vantrel.conf"));
    QVERIFY(QFile::exists(places::settingsFilePath()));
    QSettings file(places::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("ports/COM6")).toString(), byId);
    QCOMPARE(portDevicePath(6), byId); // a link stays a link: never resolved
    savePortDevice(6, QString());
    QCOMPARE(portDevicePath(6), QStringLiteral("/dev/ttyS5"));
}

void PortSettingsTest::valuesComeBackFromTheSettingsFileExactlyAsWritten_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("a comma") << "/dev/serial/by-id/usb-ACME,_bench-7-if00";
    QTest::newRow("commas and spaces") << "/dev/serial/by-id/usb-ACME Bench, Rig 7 ,-if00 ";
    QTest::newRow("double and single quotes") << "/dev/serial/by-id/usb-\"ACME\"_'7'-if00";
    QTest::newRow("letters of other scripts") << "/dev/serial/by-id/usb-Prüfstand_计量板_№7-if00";
    QTest::newRow("a semicolon, an equals sign, a hash") << "/dev/serial/by-id/usb-A;B=C#D-if00";
    QTest::newRow("backslashes and percent signs") << "/dev/serial/by-id/usb-\\x20%41%-if00";
    QTest::newRow("an at sign first in a part") << "/@ByteArray(x)/ttyUSB0";
}

void PortSettingsTest::valuesComeBackFromTheSettingsFileExactlyAsWritten()
{
    QFETCH(QString, value);
    QCOMPARE(savePortDevice(1, value), QString());
    QCOMPARE(portDevicePath(1), value);
    // The other values the settings keep go through the same file alike.
    records::storeBoardIdentity(value);
    QCOMPARE(records::storedBoardIdentity(), value);
    places::openSettings()->setValue(QStringLiteral("database/url"), value);
    QCOMPARE(places::openSettings()->value(QStringLiteral("database/url")), QVariant(value));
}

void PortSettingsTest::anUnreadableSettingsFileRefusesEveryEntryButTheVariables_data()
{
    QTest::addColumn<QByteArray>("file"); // null: a folder where the file should be
    QTest::addColumn<QString>("problem");
    QTest::newRow("a folder in its place") << QByteArray() << "it cannot be read";
    QTest::newRow("a section header without its end")
        << QByteArray("[ports\nCOM1=/dev/ttyUSB0\n") << "it is not in the INI format";
    QTest::newRow("a good value after a broken header")
        << QByteArray("[ports]\nCOM2=/dev/ttyUSB1\n[board\nidentity=x\n")
        << "it is not in the INI format";
}

void PortSettingsTest::anUnreadableSettingsFileRefusesEveryEntryButTheVariables()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    if (file.isNull())
        QVERIFY(QDir().mkpath(places::settingsFilePath()));
    else
        writeSettingsFile(file);
    qputenv("VANTREL_COM6", "/tmp/meter");

    QVERIFY2(settingsFileProblem().startsWith(problem), qPrintable(settingsFileProblem()));
    for (const int n : {1, 2}) {
        const PortDevice device = resolvePortDevice(n);
        QCOMPARE(int(device.refusal.kind), int(PortRefusal::Kind::SettingsFile));
        QCOMPARE(device.path, QString());
        const QString said = explainRefusedPort(QStringLiteral("COM%1").arg(n), device);
        QVERIFY2(said.contains(places::settingsFilePath()), qPrintable(said));
        QVERIFY2(said.contains(problem), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("VANTREL_COM%1").arg(n)), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("Correct the file or remove it")), qPrintable(said));
    }
    QCOMPARE(portDevicePath(6), QStringLiteral("/tmp/meter"));
    // Nor is it written over with only what could be read.
    const QString refused = savePortDevice(1, QStringLiteral("/dev/ttyUSB0"));
    QVERIFY2(refused.contains(QLatin1String("is not written over")), qPrintable(refused));
    if (!file.isNull()) {
        QFile kept(places::settingsFilePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), file);
    }
}

void PortSettingsTest::aRefusedEntryClosesThePortOpensNothingAndSaysHowToFixIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("detail");
    QTest::newRow("a value that is no path")
        << QByteArray("[ports]\nCOM2=ttyUSB0\n")
        << "COM2 opens nothing: ports/COM2 in @FILE@ cannot be used (it is not an absolute path), "
           "and no other device stands in for it. Choose the device in \"Comm Port → Port "
           "Settings...\" (or \"Restore Defaults\" there), then use COM2 again.";
    QTest::newRow("a settings file that cannot be read")
        << QByteArray("[ports\n")
        << "COM2 opens nothing: the settings file @FILE@ cannot be used (it is not in the INI "
           "format Vantrel writes (a section header without its closing ']', for instance)), so "
           "the device chosen for COM2 is not known, and no other device stands in for it. "
           "Correct the file or remove it (\"Comm Port → Port Settings...\" then writes a new "
           "one, and \"Restore Defaults\" there brings back the default devices), or name the "
           "device in VANTREL_COM2.";
}

void PortSettingsTest::aRefusedEntryClosesThePortOpensNothingAndSaysHowToFixIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, detail);
    test::FakeSerialLine line;
    test::FakePrompts prompts;
    StatusPanels status;
    NoJournalGate gate;
    MeterLink link(line, prompts, status, gate);
    link.choosePort(1);
    QVERIFY(line.isOpen());
    QCOMPARE(line.openCount(), 1);

    writeSettingsFile(file);
    link.choosePort(2);
    // As any port choice: the open port is closed first and the entry is checked and named.
    QVERIFY(!line.isOpen());
    QCOMPARE(line.closeCount(), 1);
    QCOMPARE(line.openCount(), 1); // nothing else was opened in its place
    QCOMPARE(link.checkedPort(), 2);
    QCOMPARE(status.text(StatusPanels::Port), QStringLiteral("COM2"));
    QCOMPARE(prompts.shown().size(), 1);
    const test::FakePrompts::Shown box = prompts.shown().first();
    QCOMPARE(int(box.kind), int(test::FakePrompts::Kind::Warn));
    QCOMPARE(box.title, QStringLiteral("Error Message"));
    QCOMPARE(box.text, QStringLiteral("Serial Port Failure"));
    QCOMPARE(box.detail,
             QString(detail).replace(QLatin1String("@FILE@"), places::settingsFilePath()));

    // Nothing goes out through a refused entry.
    QVERIFY(!link.PortOpenCheck(QStringLiteral("Open port firstly")));
    QVERIFY(line.written().isEmpty());
}

void PortSettingsTest::eachCauseHasItsOwnExplanation_data()
{
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<bool>("portsPresent");
    QTest::addColumn<QStringList>("says");

    OpenFailure missing;
    missing.cause = OpenFailure::Cause::Missing;
    missing.devicePath = QStringLiteral("/dev/ttyUSB3");
    QTest::newRow("missing, a port present")
        << missing << true
        << QStringList{"COM1 could not be opened at /dev/ttyUSB3: the device does not exist",
                       adapter().byIdPath, "FT232R USB UART, FTDI, serial A50285BI"};
    QTest::newRow("missing, no port present")
        << missing << false << QStringList{"does not exist", "no serial port is present"};

    OpenFailure denied;
    denied.cause = OpenFailure::Cause::PermissionDenied;
    denied.devicePath = QStringLiteral("/dev/ttyUSB0");
    denied.group = QStringLiteral("dialout");
    QTest::newRow("permission") << denied << false
                                << QStringList{"permission denied", "\"dialout\"",
                                               "sudo usermod -aG dialout $USER",
                                               "log out and in again"};

    OpenFailure busy;
    busy.cause = OpenFailure::Cause::Busy;
    busy.devicePath = QStringLiteral("/dev/ttyUSB0");
    busy.holderPid = 4242;
    busy.holderName = QStringLiteral("minicom");
    QTest::newRow("busy, holder named")
        << busy << false << QStringList{"another program holds it", "minicom (process 4242)"};
    busy.holderPid = 0;
    busy.holderName.clear();
    QTest::newRow("busy, holder unknown")
        << busy << false << QStringList{"another program holds it"};

    OpenFailure rootAlone;
    rootAlone.cause = OpenFailure::Cause::PermissionDenied;
    rootAlone.devicePath = QStringLiteral("/dev/ttyACM0");
    rootAlone.owner = QStringLiteral("root");
    rootAlone.deviceName = QStringLiteral("ttyACM0");
    QTest::newRow("permission, root alone")
        << rootAlone << false
        << QStringList{"permission denied: the device is open to root alone",
                       "SUBSYSTEM==\"tty\", KERNEL==\"ttyACM0\", GROUP=\"dialout\", MODE=\"0660\"",
                       "/etc/udev/rules.d/"};
    rootAlone.owner = QStringLiteral("bench");
    QTest::newRow("permission, its owner alone")
        << rootAlone << false << QStringList{"open to the user \"bench\" alone", "udev rule"};

    OpenFailure file;
    file.cause = OpenFailure::Cause::NotSerial;
    file.devicePath = QStringLiteral("/home/user/notes.txt");
    file.kind = QStringLiteral("a plain file");
    QTest::newRow("plain file") << file << false
                                << QStringList{"it is a plain file, not a serial device"};
    file.devicePath = QStringLiteral("/dev/null");
    file.kind.clear();
    QTest::newRow("a device without serial settings")
        << file << false
        << QStringList{"/dev/null: it is a device that takes no serial line settings, so it is no "
                       "serial port."};

    OpenFailure lock;
    lock.cause = OpenFailure::Cause::LockFile;
    lock.devicePath = QStringLiteral("/dev/ttyS0");
    lock.lockFile = QStringLiteral("/run/lock/LCK..ttyS0");
    lock.kind = QStringLiteral("a named pipe");
    QTest::newRow("a lock file that is a pipe")
        << lock << false
        << QStringList{"its lock file /run/lock/LCK..ttyS0 is a named pipe, not a regular file, "
                       "so the port was not opened",
                       "sudo rm /run/lock/LCK..ttyS0"};
    lock.kind.clear();
    lock.lockFileSize = 3221225472;
    QTest::newRow("a lock file of gigabytes")
        << lock << false << QStringList{"holds 3221225472 bytes, far more than a lock file does"};

    OpenFailure planted;
    planted.cause = OpenFailure::Cause::Busy;
    planted.devicePath = QStringLiteral("/dev/ttyUSB0\x1b]0;owned\x07");
    planted.holderPid = 4242;
    planted.holderName = QStringLiteral("mini\x1b[2Jcom");
    QTest::newRow("names from outside cannot drive the terminal")
        << planted << false
        << QStringList{"/dev/ttyUSB0\\x1B]0;owned\\x07:", "mini\\x1B[2Jcom (process 4242)"};
}

void PortSettingsTest::eachCauseHasItsOwnExplanation()
{
    QFETCH(OpenFailure, failure);
    QFETCH(bool, portsPresent);
    QFETCH(QStringList, says);
    const QList<SerialPortDescription> present =
        portsPresent ? QList<SerialPortDescription>{adapter()} : QList<SerialPortDescription>{};
    const QString text = explainOpenFailure(QStringLiteral("COM1"), failure, present);
    for (const QString& part : says)
        QVERIFY2(text.contains(part), qPrintable(text));
    QVERIFY2(std::none_of(text.begin(), text.end(),
                          [](QChar c) { return c.category() == QChar::Other_Control; }),
             qPrintable(text));
}

void PortSettingsTest::permissionIsJudgedBeforeTheLockAndTheAdviceFitsTheDevice_data()
{
    QTest::addColumn<unsigned>("mode");
    QTest::addColumn<unsigned>("groupId");
    QTest::addColumn<bool>("mayReadWrite");
    QTest::addColumn<qint64>("lockHolder");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("group"); // the group advised; empty: none

    const unsigned chr = S_IFCHR;
    const int denied = int(OpenFailure::Cause::PermissionDenied);
    const int busy = int(OpenFailure::Cause::Busy);
    QTest::newRow("the group may read and write")
        << (chr | 0660) << 20u << false << qint64(0) << denied << "dialout";
    QTest::newRow("denied, and a lock file names a process")
        << (chr | 0660) << 20u << false << qint64(1) << denied << "dialout";
    QTest::newRow("root's group is never advised")
        << (chr | 0660) << 0u << false << qint64(0) << denied << "";
    QTest::newRow("the group may only read")
        << (chr | 0640) << 20u << false << qint64(0) << denied << "";
    QTest::newRow("the group may only write")
        << (chr | 0620) << 5u << false << qint64(0) << denied << "";
    QTest::newRow("the owner alone") << (chr | 0600) << 20u << false << qint64(0) << denied << "";
    QTest::newRow("allowed, and a live holder")
        << (chr | 0660) << 20u << true << qint64(4242) << busy << "";
}

void PortSettingsTest::permissionIsJudgedBeforeTheLockAndTheAdviceFitsTheDevice()
{
    QFETCH(unsigned, mode);
    QFETCH(unsigned, groupId);
    QFETCH(bool, mayReadWrite);
    QFETCH(qint64, lockHolder);
    QFETCH(int, cause);
    QFETCH(QString, group);
    DeviceFacts facts;
    facts.mode = mode;
    facts.ownerId = 0;
    facts.ownerName = QStringLiteral("root");
    facts.groupId = groupId;
    facts.groupName = groupId == 0 ? QStringLiteral("root") : QStringLiteral("dialout");
    facts.mayReadWrite = mayReadWrite;
    facts.lockHolder = lockHolder;
    facts.kernelName = QStringLiteral("ttyUSB0");
    // Qt says "permission error" for a refused lock and a refused open alike.
    const OpenFailure f = classifyOpenFailure(QStringLiteral("/dev/ttyUSB0"), facts,
                                              QSerialPort::PermissionError, QString());
    QCOMPARE(int(f.cause), cause);
    QCOMPARE(f.group, group);
    const QString text = explainOpenFailure(QStringLiteral("COM1"), f, {});
    if (cause == int(OpenFailure::Cause::PermissionDenied)) {
        QVERIFY2(text.contains(QLatin1String("usermod -aG root")) == false, qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("udev")) == group.isEmpty(), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("holds it")), qPrintable(text));
    }
}

void PortSettingsTest::theRealLineTellsWhyItDidNotOpen_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing path") << "missing" << int(OpenFailure::Cause::Missing) << "";
    QTest::newRow("plain file") << "file" << int(OpenFailure::Cause::NotSerial) << "a plain file";
    QTest::newRow("folder") << "folder" << int(OpenFailure::Cause::NotSerial) << "a folder";
}

void PortSettingsTest::theRealLineTellsWhyItDidNotOpen()
{
    QFETCH(QString, what);
    QFETCH(int, cause);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("no-such-device"));
    if (what == QLatin1String("file")) {
        path = dir.filePath(QStringLiteral("notes.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a port\n");
    } else if (what == QLatin1String("folder")) {
        path = dir.path();
    }
    QSerialPortLine line;
    QVERIFY(!line.openDevice(path));
    QCOMPARE(int(line.openFailure().cause), cause);
    QCOMPARE(line.openFailure().kind, kind);
    QCOMPARE(line.openFailure().devicePath, path);
}

void PortSettingsTest::aPtyHeldByAnotherPortIsBusy()
{
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    QSerialPort holder(pty.slavePath());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    QSerialPortLine line;
    QVERIFY(!line.openDevice(pty.slavePath()));
    const OpenFailure why = line.openFailure();
    QCOMPARE(int(why.cause), int(OpenFailure::Cause::Busy));
    QCOMPARE(why.holderPid, QCoreApplication::applicationPid());
    QVERIFY(explainOpenFailure(QStringLiteral("COM2"), why, {})
                .contains(QLatin1String("this program already holds it")));
    holder.close();
    QVERIFY(line.openDevice(pty.slavePath()));
}

void PortSettingsTest::theFailureBoxCarriesTheCauseAndThePortsPresent()
{
    test::FakeSerialLine line;
    test::FakePrompts prompts;
    StatusPanels status;
    NoJournalGate gate;
    MeterLink link(line, prompts, status, gate);
    const ListedPorts present({adapter()});
    link.setPortLister(&present);
    OpenFailure missing;
    missing.cause = OpenFailure::Cause::Missing;
    line.setPortFails(2, true, missing);

    link.choosePort(2);
    QCOMPARE(prompts.shown().size(), 1);
    const test::FakePrompts::Shown box = prompts.shown().first();
    QCOMPARE(box.title, QStringLiteral("Error Message"));
    QCOMPARE(box.text, QStringLiteral("Serial Port Failure"));
    QVERIFY2(box.detail.startsWith(QLatin1String(
                 "COM2 could not be opened at /dev/fake2: the device does not exist")),
             qPrintable(box.detail));
    QVERIFY2(box.detail.contains(adapter().byIdPath), qPrintable(box.detail));
    // The entry is checked and named all the same, as before.
    QCOMPARE(link.checkedPort(), 2);
    QCOMPARE(status.text(StatusPanels::Port), QStringLiteral("COM2"));
}

QTEST_GUILESS_MAIN(PortSettingsTest)
#include "tst_portsettings.moc"
