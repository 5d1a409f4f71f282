#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/meterlink.h"
#include "link/openfailure.h"
#include "link/places.h"
#include "link/portmap.h"
#include "link/qserialportline.h"
#include "pty.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace

// Which device each COM entry opens, and what the user is told when it does not open.
class PortSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void theDeviceComesFromTheEnvironmentThenTheSettingsThenTheDefault_data();
    void theDeviceComesFromTheEnvironmentThenTheSettingsThenTheDefault();
    void aStoredPathIsKeptExactlyAsTypedInTheSharedSettingsFile();
    void anUnreadableSettingsFileFallsBackToTheDefaults();
    void eachCauseHasItsOwnExplanation_data();
    void eachCauseHasItsOwnExplanation();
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
    QTest::newRow("empty value") << "" << QVariant(QString()) << "/dev/ttyS1" << def;
    QTest::newRow("relative path") << "" << QVariant("ttyUSB0") << "/dev/ttyS1" << def;
    QTest::newRow("control character") << "" << QVariant("/dev/tty\nUSB0") << "/dev/ttyS1" << def;
    QTest::newRow("4097 bytes") << "" << QVariant("/" + QString(4096, 'a')) << "/dev/ttyS1" << def;
    QTest::newRow("4096 bytes") << "" << QVariant("/" + QString(4095, 'a'))
                                << "/" + QString(4095, 'a') << set;
    QTest::newRow("a list, not a path")
        << "" << QVariant(QStringList{"/dev/a", "/dev/b"}) << "/dev/ttyS1" << def;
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

void PortSettingsTest::anUnreadableSettingsFileFallsBackToTheDefaults()
{
    // A folder where the file should be: QSettings cannot read it.
    QVERIFY(QDir().mkpath(places::settingsFilePath()));
    QCOMPARE(portDevicePath(1), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(int(resolvePortDevice(1).source), int(PortDevice::Source::Default));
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

    OpenFailure file;
    file.cause = OpenFailure::Cause::NotSerial;
    file.devicePath = QStringLiteral("/home/user/notes.txt");
    file.kind = QStringLiteral("a plain file");
    QTest::newRow("plain file") << file << false
                                << QStringList{"it is a plain file, not a serial device"};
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
