#include "fakeprompts.h"
#include "forms/forms.h"
#include "link/qserialportline.h"
#include "pty.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QTest>

using namespace vantrel;

// The window over the real QSerialPort line, with a pseudo-terminal standing in for the meter.
class MainWindowPty : public QObject {
    Q_OBJECT
private slots:
    void linkFromTheMenuReachesTheFarEndOfCom1();
};

void MainWindowPty::linkFromTheMenuReachesTheFarEndOfCom1()
{
    forms::installFontSubstitutions();
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    qputenv("VANTREL_COM1", pty.slavePath().toLocal8Bit());
    QSerialPortLine line;
    test::FakePrompts prompts;
    MainWindow window(line, prompts);

    window.findChild<QAction*>(QStringLiteral("CO1"))->trigger();
    QVERIFY2(line.isOpen(), qPrintable(prompts.texts().join('|')));
    QCOMPARE(line.devicePath(), pty.slavePath());
    QVERIFY(window.findChild<QAction*>(QStringLiteral("CO1"))->isChecked());

    window.findChild<QAction*>(QStringLiteral("LCOM"))->trigger();
    QCOMPARE(pty.read(6).toHex(' '), QByteArray("ff 00 41 00 41 e0"));
    QVERIFY(prompts.shown().isEmpty());
}

QTEST_MAIN(MainWindowPty)
#include "tst_mainwindowpty.moc"
