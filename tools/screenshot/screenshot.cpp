// Grabs the real main window after it has polled a meter for a while, for the README.
// Usage: vantrel-screenshot OUT.png [WORK_MODE_ENTRY] [REPLIES]
//        vantrel-screenshot --tools DIR
// COM1 must reach a meter (VANTREL_COM1). Run it offscreen: QT_QPA_PLATFORM=offscreen.
//
// --tools calibrates the phase A voltage to 231.5 V, opens Line Traffic and Harmonic Spectrum
// from the menu, polls the basic parameters for 20 s, opens Trends (which shows those 20 s at
// once) and polls the harmonics of phase A, opens the Calibration Journal, and writes
// DIR/line-traffic.png, DIR/harmonic-spectrum.png, DIR/trends.png and DIR/calibration-journal.png;
// Verify Board, opened for board KB-2041 while the basic parameters are polled, with phase A's
// voltage checked against a reference of 231.5 V, to DIR/verify-board.png.
#include "feedback/prompts.h"
#include "feedback/statuspanels.h"
#include "forms/forms.h"
#include "link/qserialportline.h"
#include "records/journalgate.h"
#include "records/journalmodel.h"
#include "records/records.h"
#include "ui/mainwindow.h"
#include "ui/tools/records/calibrationjournalwindow.h"
#include "ui/tools/views/harmonicspectrumwindow.h"
#include "ui/tools/views/linetrafficwindow.h"
#include "ui/tools/views/trendswindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>

namespace {

// A screenshot run has nobody to answer a box: say it on stderr and go on.
class StderrPrompts final : public vantrel::Prompts {
public:
    void inform(const QString& text, const QString& title) override { say(title, text); }
    void warn(const QString& title, const QString& text, const QString& detail) override
    {
        say(title, text + QLatin1Char(' ') + detail);
    }
    bool askYesNo(const QString& title, const QString& text) override
    {
        say(title, text);
        return false;
    }

private:
    static void say(const QString& title, const QString& text)
    {
        QTextStream(stderr) << "box: " << title << ": " << text << '\n';
    }
};

// Polls the basic parameters, then phase A's harmonics, with the three windows open, and grabs
// each window.
int grabToolWindows(const QString& dir)
{
    vantrel::forms::installFontSubstitutions();
    vantrel::QSerialPortLine port;
    StderrPrompts prompts;
    vantrel::records::Records journal(
        vantrel::records::configuredRecords(QStringLiteral("vantrel")));
    vantrel::records::JournalGate gate(journal);
    journal.start();
    journal.setBoardIdentity(QStringLiteral("KB-2041"));
    vantrel::MainWindow window(port, prompts, gate, &journal);
    window.show();
    const auto trigger = [&](const char* name) {
        if (auto* action = window.findChild<QAction*>(QLatin1String(name)))
            action->trigger();
    };
    const auto click = [&](const char* name) {
        if (auto* button = window.findChild<QAbstractButton*>(QLatin1String(name)))
            button->click();
    };
    trigger("CO1");
    // A calibration, so that the journal has an entry to show: the test is not running yet.
    trigger("SETX_CAL");
    for (const char* option : {"Option_V", "Option_A1", "Option_MF"})
        click(option);
    if (auto* typed = window.findChild<QLineEdit*>(QStringLiteral("Text1")))
        typed->setText(QStringLiteral("231.5"));
    QSignalSpy journaled(&journal, &vantrel::records::Records::journalChanged);
    click("Command5");
    // The entry, then its outcome.
    while (journaled.size() < 2 && journaled.wait(5000)) {
    }
    click("Command4");
    for (const char* entry : {"LINE_TRAFFIC", "HARMONIC_SPECTRUM"})
        trigger(entry);
    auto& traffic =
        *window.findChild<vantrel::ui::LineTrafficWindow*>(QStringLiteral("LineTraffic"));
    auto& spectrum =
        *window.findChild<vantrel::ui::HarmonicSpectrumWindow*>(QStringLiteral("HarmonicSpectrum"));
    trigger("SX");
    trigger("S0");
    if (auto* start = window.findChild<QPushButton*>(QStringLiteral("Command1")))
        start->click();

    constexpr int kBasicReplies = 40; // 20 s at "0.5S"
    constexpr int kHarmonicsReplies = 3;
    int replies = 0;
    int status = 1;
    QObject::connect(
        &window.status(), &vantrel::StatusPanels::changed, [&](int panel, const QString& text) {
            if (panel != vantrel::StatusPanels::Outcome ||
                !text.startsWith(QLatin1String("Communication OK")))
                return;
            ++replies;
            if (replies == kBasicReplies - 6) {
                QTimer::singleShot(0, &window, [&] {
                    trigger("VERIFY_BOARD");
                    if (auto* reference =
                            window.findChild<QLineEdit*>(QStringLiteral("VerifyReference")))
                        reference->setText(QStringLiteral("231.5"));
                    if (auto* polls = window.findChild<QSpinBox*>(QStringLiteral("VerifyPolls")))
                        polls->setValue(3);
                });
            }
            if (replies == kBasicReplies) {
                // The page menu waits for Stop Test; and not inside this reply's handler.
                QTimer::singleShot(0, &window, [&, dir] {
                    // While its readings are fresh: the page changes next.
                    if (auto* verify = window.findChild<QWidget*>(QStringLiteral("VerifyBoard")))
                        verify->grab().save(QDir(dir).filePath(QStringLiteral("verify-board.png")));
                    // Opened only now: it shows the polls from the start.
                    trigger("TRENDS");
                    window.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
                    trigger("AX");
                    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
                });
            }
            if (replies < kBasicReplies + kHarmonicsReplies)
                return;
            if (replies > kBasicReplies + kHarmonicsReplies)
                return;
            QTimer::singleShot(0, &window, [&] {
                trigger("CAL_JOURNAL");
                auto* journalWindow = window.findChild<vantrel::ui::CalibrationJournalWindow*>(
                    QStringLiteral("CalibrationJournal"));
                auto& trends =
                    *window.findChild<vantrel::ui::TrendsWindow*>(QStringLiteral("Trends"));
                QObject::connect(
                    &journalWindow->model(), &vantrel::records::JournalModel::pageArrived, &window,
                    [&, journalWindow] {
                        // Once the table has laid out its columns for the rows that came.
                        QCoreApplication::processEvents();
                        const QDir out(dir);
                        const bool saved =
                            traffic.grab().save(out.filePath(QStringLiteral("line-traffic.png"))) &&
                            spectrum.grab().save(
                                out.filePath(QStringLiteral("harmonic-spectrum.png"))) &&
                            trends.grab().save(out.filePath(QStringLiteral("trends.png"))) &&
                            journalWindow->grab().save(
                                out.filePath(QStringLiteral("calibration-journal.png")));
                        status = saved ? 0 : 1;
                        QApplication::quit();
                    });
            });
        });
    QTimer::singleShot(60000, qApp, [] {
        QTextStream(stderr) << "vantrel-screenshot: too few replies from COM1\n";
        QApplication::exit(1);
    });
    const int rc = QApplication::exec();
    return rc != 0 ? rc : status;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--tools"))
        return grabToolWindows(args.at(2));
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: vantrel-screenshot OUT.png [WORK_MODE_ENTRY] [REPLIES]\n"
                               "       vantrel-screenshot --tools DIR\n";
        return 2;
    }
    const QString out = args.at(1);
    const QString entry = args.size() > 2 ? args.at(2) : QStringLiteral("SX");
    const int wanted = args.size() > 3 ? args.at(3).toInt() : 3;

    vantrel::forms::installFontSubstitutions();
    vantrel::QSerialPortLine line;
    StderrPrompts prompts;
    vantrel::records::Records journal(
        vantrel::records::configuredRecords(QStringLiteral("vantrel")));
    vantrel::records::JournalGate gate(journal);
    journal.start();
    vantrel::MainWindow window(line, prompts, gate, &journal);
    window.show();

    const auto trigger = [&](const char* name) {
        if (auto* action = window.findChild<QAction*>(QLatin1String(name)))
            action->trigger();
    };
    trigger("CO1");
    if (auto* action = window.findChild<QAction*>(entry))
        action->trigger();
    trigger("S0");
    if (auto* start = window.findChild<QPushButton*>(QStringLiteral("Command1")))
        start->click();

    int replies = 0;
    int status = 1;
    QObject::connect(&window.status(), &vantrel::StatusPanels::changed,
                     [&](int panel, const QString& text) {
                         if (panel != vantrel::StatusPanels::Outcome ||
                             !text.startsWith(QLatin1String("Communication OK")))
                             return;
                         if (++replies < wanted)
                             return;
                         status = window.grab().save(out) ? 0 : 1;
                         QApplication::quit();
                     });
    // Give up rather than hang when no meter answers.
    QTimer::singleShot(30000, &app, [] {
        QTextStream(stderr) << "vantrel-screenshot: no replies from COM1\n";
        QApplication::exit(1);
    });
    const int rc = QApplication::exec();
    return rc != 0 ? rc : status;
}
