// Every calibration procedure through the window and through vantrel-cli, each against a
// simulated meter of its own: the two meters receive the same frames, the frames the procedure
// sends.

#include "clirun.h"
#include "simulatedmeter.h"
#include "windowsession.h"

#include <QLineEdit>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// One thing the user does in the window, written as a line of the script: "menu PWR_CAL e" (a
// menu entry, then the reply to the 'e' it sends), "click Command3 d", "option Option4",
// "type Text3 -0.25", and "mark": the procedure starts here, what the window sent before it is
// not the procedure's.
struct WindowRun {
    QStringList frames; // what the meter received from the mark on
    QStringList problems;
};

WindowRun runInWindow(const QStringList& script)
{
    WindowRun result;
    Session s;
    if (!s.meter.isReady()) {
        result.problems.append(QStringLiteral("the meter did not start"));
        return result;
    }
    s.trigger("CO1");
    qsizetype mark = 0;
    for (const QString& line : script) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString& what = words.value(0);
        const QByteArray name = words.value(1).toLatin1();
        // Everything sent before this action has had its reply: the log holds it.
        if (what == QLatin1String("mark")) {
            mark = s.meter.frames(QStringLiteral("rx")).size();
            continue;
        }
        if (what == QLatin1String("type")) {
            auto* entry = s.named<QLineEdit>(QString::fromLatin1(name));
            if (entry == nullptr) {
                result.problems.append(QStringLiteral("no entry ") + QString::fromLatin1(name));
                continue;
            }
            entry->selectAll();
            QTest::keyClicks(entry, words.value(2));
            continue;
        }
        if (what == QLatin1String("menu"))
            s.trigger(name.constData());
        else
            s.click(name.constData()); // "click" and "option"
        if (words.size() > 2) {
            const QString ok = QStringLiteral("Communication OK !Command:%1")
                                   .arg(int(words.at(2).at(0).unicode()));
            if (!waitForOutcome(s, ok))
                result.problems.append(line + QStringLiteral(": no ") + ok);
        }
    }
    result.frames = s.meter.frames(QStringLiteral("rx")).mid(mark);
    // Only the questions of the resets may have been asked: no box tells of a problem.
    for (const FakePrompts::Shown& shown : s.prompts.shown()) {
        if (shown.kind != FakePrompts::Kind::Ask)
            result.problems.append(shown.title + QStringLiteral(": ") + shown.text);
    }
    return result;
}

} // namespace

class Procedures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theWindowAndTheCommandLineSendTheSameFrames_data();
    void theWindowAndTheCommandLineSendTheSameFrames();

private:
    QTemporaryDir m_home;
};

void Procedures::initTestCase()
{
    // The settings of whoever runs the tests must not change what a COM name opens.
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
}

void Procedures::theWindowAndTheCommandLineSendTheSameFrames_data()
{
    QTest::addColumn<QStringList>("script"); // the user in the window
    QTest::addColumn<QString>("line");       // vantrel-cli, @M the meter
    QTest::addColumn<QStringList>("frames"); // what both meters receive

    QTest::newRow("setup: the pulse constant")
        << QStringList{"menu PULSE_CONST", "mark", "type Text4 1600", "click PLS_CNST g"}
        << "calibrate setup --port @M --pulse-constant 1600"
        << QStringList{"FF 00 67 02 40 06 23 E0"};
    QTest::newRow("setup: the working mode")
        << QStringList{"menu PULSE_CONST", "mark", "option Opt_mode2", "click WORKING_MODE h"}
        << "calibrate setup --port @M --mode calibration" << QStringList{"FF 00 68 02 00 00 6A E0"};
    QTest::newRow("current and voltage: phase B, 10%, current")
        << QStringList{"menu SETX_CAL",    "mark",           "option Option_ML",
                       "option Option_B1", "type Text1 0.5", "click Command5 b"}
        << "calibrate current-voltage --port @M --phase B --region 10% --channel current "
           "--standard 0.5"
        << QStringList{"FF 00 62 07 02 01 00 00 00 00 3F 59 E0"};
    // The window's opening enters for phase A before the phase is chosen; the procedure is
    // "Set Apparent", "Set" and "Close Window".
    QTest::newRow("apparent power: phase B, region 3")
        << QStringList{"menu PWR_CAL e",   "mark",
                       "option Option4",   "option Opt_3",
                       "type Text3 -0.25", "click SET_APP e",
                       "click Command3 d", "click Command6 e"}
        << "calibrate apparent-power --port @M --phase B --region 3 --error -0.25"
        << QStringList{"FF 00 65 02 02 01 64 E0", "FF 00 64 06 02 03 00 00 80 BE 5D E0",
                       "FF 00 65 02 00 00 67 E0"};
    QTest::newRow("phase lag: phase C, region 7")
        << QStringList{"mark",
                       "menu SETX_SENSOR e",
                       "option option_C",
                       "option Option_I7",
                       "type Text2 0.1",
                       "click SET_PHASE_COMP c"}
        << "calibrate phase-lag --port @M --phase C --region 7 --error 0.1"
        << QStringList{"FF 00 65 02 01 00 66 E0", "FF 00 63 06 03 07 CC CC CC 3D 90 E0"};
    QTest::newRow("reset all") << QStringList{"mark", "menu INIT_CAL f"}
                               << "reset all --port @M --yes"
                               << QStringList{"FF 00 66 04 55 00 00 00 37 E0"};
    QTest::newRow("reset current and voltage")
        << QStringList{"menu SETX_CAL", "mark", "click RESET_LNR f"}
        << "reset current-voltage --port @M --yes" << QStringList{"FF 00 66 04 A1 00 00 00 C3 E0"};
    QTest::newRow("reset apparent power: phase B, region 2")
        << QStringList{"mark",         "menu PWR_CAL e",    "option Option4",
                       "option Opt_2", "click RESET_PWR f", "click Command6 e"}
        << "reset apparent-power --port @M --phase B --region 2 --yes"
        << QStringList{"FF 00 65 02 01 01 67 E0", "FF 00 66 04 A2 A2 A2 00 C0 E0",
                       "FF 00 65 02 00 00 67 E0"};
    QTest::newRow("reset phase lag: phase C, region 7")
        << QStringList{"mark", "menu SETX_SENSOR e", "option option_C", "option Option_I7",
                       "click RESET_PHASE f"}
        << "reset phase-lag --port @M --phase C --region 7 --yes"
        << QStringList{"FF 00 65 02 01 00 66 E0", "FF 00 66 04 A3 A3 A7 00 C5 E0"};
    QTest::newRow("clear energy") << QStringList{"menu DN", "mark", "click Clear_Energy H"}
                                  << "clear-energy --port @M --yes"
                                  << QStringList{"FF 00 48 00 48 E0"};
}

void Procedures::theWindowAndTheCommandLineSendTheSameFrames()
{
    QFETCH(QStringList, script);
    QFETCH(QString, line);
    QFETCH(QStringList, frames);

    const WindowRun window = runInWindow(script);
    QVERIFY2(window.problems.isEmpty(), qPrintable(window.problems.join(QLatin1Char('\n'))));

    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    const Result cli = run(withMeter(line, meter));
    QVERIFY2(cli.code == cli::exitcode::kDone, cli.err.constData());
    const QStringList fromCli = meter.frames(QStringLiteral("rx"));

    QCOMPARE(window.frames, fromCli);
    QCOMPARE(fromCli, frames);
}

QTEST_MAIN(Procedures)
#include "tst_procedures.moc"
