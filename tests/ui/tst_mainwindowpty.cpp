/*
 * Drives a MainWindow and a QSerialPortLine against pseudo-terminals: the tests trigger menu
 * actions by object name and read the bytes sent at the far end. One test maps the port to its
 * terminal through an environment variable, the other through a path typed into the port dialog
 * and used again by a second window. The environment is prepared before each window is built, so
 * the mapping is in place when a port action opens the line.
 */
#include "fakeprompts.h"
#include "forms/forms.h"
#include "link/qserialportline.h"
#include "pty.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

// The window over the real QSerialPort line, with a pseudo-terminal standing in for the meter.
class MainWindowPty : public QObject {
    Q_OBJECT
private slots:
    void linkFromTheMenuReachesTheFarEndOfCom1();
    void anAdapterChosenInPortSettingsFollowsItsLinkAfterARestart();
};

void MainWindowPty::linkFromTheMenuReachesTheFarEndOfCom1()
{
    forms::installFontSubstitutions();
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    qputenv("VANTREL_COM1", pty.slavePath().toLocal8Bit());
    QSerialPortLine line;
    test::FakePrompts prompts;
    NoJournalGate gate;
    MainWindow window(line, prompts, gate);

    window.findChild<QAction*>(QStringLiteral("CO1"))->trigger();
    QVERIFY2(line.isOpen(), qPrintable(prompts.texts().join('|')));
    QCOMPARE(line.devicePath(), pty.slavePath());
    QVERIFY(window.findChild<QAction*>(QStringLiteral("CO1"))->isChecked());

    window.findChild<QAction*>(QStringLiteral("LCOM"))->trigger();
    QCOMPARE(pty.read(6).toHex(' '), QByteArray("ff 00 41 00 41 e0"));
    QVERIFY(prompts.shown().isEmpty());
}

void MainWindowPty::anAdapterChosenInPortSettingsFollowsItsLinkAfterARestart()
{
    // A USB adapter as udev shows it: a stable link in a by-id folder to whatever tty it got.
    forms::installFontSubstitutions();
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    // A variable for COM2 would win over the stored choice, so it is cleared before anything is
    // opened.
    qunsetenv("VANTREL_COM2");
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("by-id"))));
    const QString byId = home.filePath(QStringLiteral("by-id/usb-Vantrel_Bench_Adapter-if00"));
    test::PtyPair first;
    QVERIFY(first.isValid());
    QVERIFY(QFile::link(first.slavePath(), byId));

    {
        // The inner scope destroys the first window and line, so the choice can reach the second
        // window only through the settings under the temporary config folder.
        QSerialPortLine line;
        test::FakePrompts prompts;
        NoJournalGate gate;
        MainWindow window(line, prompts, gate);
        window.findChild<QAction*>(QStringLiteral("PORT_SETTINGS"))->trigger();
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("PortSettings"));
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Port Settings"));
        auto* com2 = dialog->findChild<QComboBox*>(QStringLiteral("PortDevice2"));
        QCOMPARE(com2->currentText(), QStringLiteral("/dev/ttyS1"));
        com2->setEditText(byId);
        dialog->accept();
        QVERIFY(prompts.shown().isEmpty());
    }

    // The adapter comes back as another tty; the program starts again.
    test::PtyPair second;
    QVERIFY(second.isValid());
    // QFile::link does not overwrite an existing entry, so the old link goes first.
    QVERIFY(QFile::remove(byId));
    QVERIFY(QFile::link(second.slavePath(), byId));
    QSerialPortLine line;
    test::FakePrompts prompts;
    NoJournalGate gate;
    MainWindow window(line, prompts, gate);
    window.findChild<QAction*>(QStringLiteral("CO2"))->trigger();
    QVERIFY2(line.isOpen(), qPrintable(prompts.texts().join('|')));
    // The line reports the link itself and not the tty behind it, which is why the same setting
    // still fits once the link points elsewhere.
    QCOMPARE(line.devicePath(), byId);
    window.findChild<QAction*>(QStringLiteral("LCOM"))->trigger();
    QCOMPARE(second.read(6).toHex(' '), QByteArray("ff 00 41 00 41 e0"));
    // Nothing may reach the terminal the link pointed to before.
    QCOMPARE(first.read(1, 100), QByteArray());
}

QTEST_MAIN(MainWindowPty)
#include "tst_mainwindowpty.moc"
